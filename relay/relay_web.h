// The relay's side for browsers: their WebSocket connections, each a
// player like an ENet one. Every connection is given a peer record of its
// own (outside ENet's table, with the browser's address) so that rooms,
// budgets, limits per address and refusals treat it as any player; what is
// sent to it goes out over its WebSocket instead of ENet.
//
// Over a WebSocket each binary message is one packet: its channel byte (the
// game's two and the relay's own, as on ENet), then the packet's bytes.
#pragma once

#include <enet/enet.h>

#include <memory>
#include <vector>

#include "relay/web_socket.h"

namespace relay {

struct RelayWebSide {
    explicit RelayWebSide(const WebSocketServer::Limits& limits) : server(limits), peers(limits.connections) {}
    WebSocketServer server;
    std::vector<ENetPeer> peers;  // one for each of the server's connections, by its id

    bool owns(const ENetPeer* peer) const {
        return !peers.empty() && peer >= peers.data() && peer < peers.data() + peers.size();
    }
    std::size_t idOf(const ENetPeer* peer) const { return static_cast<std::size_t>(peer - peers.data()); }
};

}  // namespace relay
