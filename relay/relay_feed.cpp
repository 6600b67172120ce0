// Viewers: a room's host sends the match's confirmed commands on the feed
// channel; the relay keeps the packets' bytes as they came (one after the
// other, a few bytes of bookkeeping each) and passes every packet on to
// each viewer, from the start of the match, so a viewer that comes late
// has the whole match and catches up on its own. The relay reads only each
// packet's first byte (a new match, or more of this one) and its size.
//
// Nothing here can slow the players: a viewer is sent at most a window of
// packets ahead of what it has taken, the rest waits in the room's feed
// (which is bounded), and a viewer that stops answering is let go by ENet.
#include <enet/enet.h>

#include <algorithm>

#include "relay/relay_server.h"
#include "relay/relay_web.h"

namespace relay {
namespace {

// Feed packets a viewer may have on the way at once while it catches up.
constexpr std::size_t kViewerWindow = 128;

}  // namespace

void RelayServer::watchRoom(ENetPeer* peer, const std::string& typed) {
    Player& p = player(peer);
    if (!p.room.empty()) return refuse(peer, "THIS CONNECTION IS IN A ROOM ALREADY");
    // A viewer is paced by what ENet has on the way to it; a browser's
    // WebSocket has no such measure.
    if (web_ && web_->owns(peer)) return refuse(peer, "THE RELAY FEEDS NO VIEWER IN A BROWSER");
    if (!spendTry(peer)) return;
    const std::string code = normalizeCode(typed);
    if (code.empty()) return refuse(peer, "NOT A ROOM CODE");
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return refuse(peer, "NO ROOM " + code + " ON THIS RELAY");
    Room& room = it->second;
    if (room.viewers.size() >= kMaxViewers) return refuse(peer, "ROOM " + code + " HAS ALL THE VIEWERS IT TAKES");
    if (watching_.size() >= config_.maxViewers) return refuse(peer, "THE RELAY TAKES NO MORE VIEWERS");
    if (peer->channelCount <= kFeedChannel) return refuse(peer, "THE RELAY SPEAKS ANOTHER VERSION: UPDATE THE GAME OR THE RELAY");
    // The right code costs no try.
    address(peer->address.host).tries += 1;
    p.room = code;
    p.viewer = true;
    p.fed = 0;
    room.viewers.push_back(peer);
    watching_.push_back(peer);
    // With the count of feed packets the relay holds: the viewer knows
    // what it has to catch up on.
    sendControl(peer, Message::Watching, code + " " + std::to_string(room.feedStarts.size()));
    if (log_) log_("viewer in from " + addressText(peer->address.host) + " (" + std::to_string(room.viewers.size()) + " in the room)");
    feedViewer(peer, room, kViewerWindow);
}

void RelayServer::takeFeed(ENetPeer* peer, ENetPacket* packet) {
    Player& p = player(peer);
    auto it = p.isHost ? rooms_.find(p.room) : rooms_.end();
    const std::size_t size = packet->dataLength;
    if (it == rooms_.end() || size < 1 || size > kMaxFeedPacket) {
        enet_packet_destroy(packet);
        ++stats_.dropped;
        return refuse(peer, it == rooms_.end() ? "ONLY A ROOM'S HOST FEEDS ITS VIEWERS" : "THE RELAY TAKES NO FEED PACKET OF THAT SIZE");
    }
    Room& room = it->second;
    room.lastActive = now();
    if (packet->data[0] == kFeedStart) {
        // A new match: the viewers hear it from its start.
        dropFeed(room);
        for (ENetPeer* viewer : room.viewers) player(viewer).fed = 0;
    } else if (room.feedStarts.empty() || room.feedFull) {
        // More of a match the relay does not keep (it began before a viewer
        // could follow it, or it outgrew the bounds).
        enet_packet_destroy(packet);
        return;
    }
    const std::size_t cost = size + sizeof(uint32_t);
    if (room.feedBytes + cost > config_.feedBytesPerRoom || feedBytes_ + cost > config_.feedBytesInAll) {
        // Viewers have what was kept; the rest of this match is not.
        room.feedFull = true;
        enet_packet_destroy(packet);
        ++stats_.dropped;
        return;
    }
    room.feedStarts.push_back(static_cast<uint32_t>(room.feed.size()));
    room.feed.insert(room.feed.end(), packet->data, packet->data + size);
    enet_packet_destroy(packet);
    room.feedBytes += cost;
    feedBytes_ += cost;
    ++stats_.feedPackets;
}

void RelayServer::feedViewers() {
    for (ENetPeer* viewer : watching_) {
        auto it = rooms_.find(player(viewer).room);
        if (it != rooms_.end()) feedViewer(viewer, it->second, kViewerWindow);
    }
}

void RelayServer::feedViewer(ENetPeer* viewer, Room& room, std::size_t window) {
    Player& v = player(viewer);
    const std::size_t parts = room.feedStarts.size();
    if (v.fed >= parts || viewer->state != ENET_PEER_STATE_CONNECTED) return;
    // What is queued or unanswered for this viewer: only a window of it.
    std::size_t inFlight = enet_list_size(&viewer->outgoingCommands) + enet_list_size(&viewer->sentReliableCommands);
    while (v.fed < parts && inFlight < window) {
        const std::size_t from = room.feedStarts[v.fed];
        const std::size_t to = v.fed + 1 < parts ? room.feedStarts[v.fed + 1] : room.feed.size();
        ENetPacket* packet = enet_packet_create(room.feed.data() + from, to - from, ENET_PACKET_FLAG_RELIABLE);
        if (!packet) return;
        if (!passOn(viewer, kFeedChannel, packet)) {
            enet_packet_destroy(packet);
            return;
        }
        ++v.fed;
        ++inFlight;
    }
}

void RelayServer::dropViewer(ENetPeer* peer) {
    Player& p = player(peer);
    auto it = rooms_.find(p.room);
    if (it != rooms_.end()) {
        std::vector<ENetPeer*>& v = it->second.viewers;
        v.erase(std::remove(v.begin(), v.end(), peer), v.end());
    }
    watching_.erase(std::remove(watching_.begin(), watching_.end(), peer), watching_.end());
    p.room.clear();
    p.viewer = false;
}

void RelayServer::dropFeed(Room& room) {
    feedBytes_ -= room.feedBytes;
    // Given back to the system, not only emptied.
    std::vector<uint8_t>().swap(room.feed);
    std::vector<uint32_t>().swap(room.feedStarts);
    room.feedBytes = 0;
    room.feedFull = false;
}

void RelayServer::closeViewers(Room& room, const std::string& reason) {
    for (ENetPeer* viewer : std::vector<ENetPeer*>(room.viewers)) {
        // The whole rest at once: ENet sends it before it says goodbye.
        feedViewer(viewer, room, room.feedStarts.size());
        if (reason.empty())
            sendControl(viewer, Message::Gone, "");
        else
            sendControl(viewer, Message::Refused, reason);
        dropViewer(viewer);
        letGo(viewer);
    }
    dropFeed(room);
}

}  // namespace relay
