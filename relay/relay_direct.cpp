// The direct path. Two players who meet at the relay often can reach each
// other without it: each home router lets in the answers to what went out,
// so when both send to the other's public address (the one the relay sees)
// from the socket that talks to the relay, each router takes the other's
// datagrams for answers. The relay only tells each the other's addresses;
// the games try them, and the packets keep passing through the relay until
// a direct path answers (or for good, when none does).
//
// Only a game that said it can (kDirectCapable in its connect data) is
// welcomed and introduced; an older game sees none of these messages.
#include <enet/enet.h>

#include "relay/relay_server.h"

namespace relay {

void RelayServer::welcome(ENetPeer* peer) {
    player(peer).direct = true;
    sendControl(peer, Message::Welcome, addressText(peer->address.host, peer->address.port));
}

void RelayServer::takeLocal(ENetPeer* peer, const std::string& text) {
    Player& p = player(peer);
    uint32_t host = 0;
    uint16_t port = 0;
    if (!p.direct || !parseAddress(text, host, port)) return refuse(peer, "THE RELAY COULD NOT READ YOUR ADDRESS");
    if (!p.local.empty()) return;  // said once
    p.local = text;
    if (!p.room.empty()) introduce(p.room);
}

void RelayServer::introduce(const std::string& code) {
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    Room& room = it->second;
    if (room.introduced || !room.host || !room.joiner) return;
    ENetPeer* const sides[2] = {room.host, room.joiner};
    const Player& a = player(sides[0]);
    const Player& b = player(sides[1]);
    if (!a.direct && !b.direct) return;
    // Both can: wait until both have said their own address.
    if (a.direct && b.direct && (a.local.empty() || b.local.empty())) return;
    room.introduced = true;
    for (int i = 0; i < 2; ++i) {
        ENetPeer* const self = sides[i];
        ENetPeer* const other = sides[1 - i];
        if (!player(self).direct) continue;
        const Player& o = player(other);
        std::string text;
        if (o.direct) {
            text = addressText(other->address.host, other->address.port);
            // The address on its own network is only worth trying (and only
            // told) when both come from the same public address: the same
            // home, behind one router.
            if (other->address.host == self->address.host) text += " " + o.local;
        }
        sendControl(self, Message::Meet, text);
    }
    if (log_ && a.direct && b.direct) log_("room's players introduced for a direct path");
}

}  // namespace relay
