// Browsers' WebSocket connections to the relay: each is a player, and
// everything after it arrives (rooms, budgets, refusals) is the relay's own
// handling (relay/relay_server.cpp).
#include "relay/relay_web.h"

#include <poll.h>

#include <algorithm>

#include "relay/relay_server.h"

namespace relay {
namespace {

// Connections kept for browsers: a player each, as ENet's table has, and
// no more than a relay's usual limit of open files allows beside it.
constexpr std::size_t kMostWebConnections = 900;
// As many as ENet lets one address hold: the players of its rooms (two
// homes' players may share one address behind a router) and a few more.
constexpr std::size_t kWebConnectionsPerAddress = 32;

}  // namespace

bool RelayServer::openWebSockets() {
    WebSocketServer::Limits limits;
    limits.connections = std::min(peerLimit(config_.maxRooms), kMostWebConnections);
    // A packet and its channel byte: anything larger is no game's (a host's
    // feed for its viewers has the largest).
    limits.message = std::max({kMaxGamePacket, kMaxControlMessage, kMaxFeedPacket}) + 1;
    limits.openSeconds = config_.helloSeconds;
    limits.perAddress = kWebConnectionsPerAddress;
    web_ = std::make_unique<RelayWebSide>(limits);
    if (!web_->server.listen(config_.bindAddress, static_cast<uint16_t>(config_.webSocketPort), error_)) {
        web_.reset();
        return false;
    }
    players_.resize(host_->peerCount + limits.connections);
    return true;
}

void RelayServer::waitForPackets(int timeoutMs) {
    std::vector<pollfd> fds;
    fds.push_back({host_->socket, POLLIN, 0});
    web_->server.pollFds(fds);
    poll(fds.data(), fds.size(), std::max(timeoutMs, 0));
}

void RelayServer::serviceWebSockets() {
    WebSocketServer::Events events;
    events.opened = [this](std::size_t id, uint32_t address, uint16_t port) {
        ENetPeer& peer = web_->peers[id];
        peer = ENetPeer{};
        peer.address.host = address;
        peer.address.port = port;
        peer.state = ENET_PEER_STATE_CONNECTED;
        onConnect(&peer);
    };
    events.message = [this](std::size_t id, const uint8_t* data, std::size_t size) {
        ENetPeer* peer = &web_->peers[id];
        if (size < 1 || data[0] >= kChannelCount) {
            if (!player(peer).leaving) refuse(peer, "THE RELAY COULD NOT READ YOUR MESSAGE");
            return;
        }
        // As ENet would have delivered it: the commands' channel unreliable,
        // the others reliable (which is how they go on to an ENet player).
        const uint8_t channel = data[0];
        ENetPacket* packet =
            enet_packet_create(data + 1, size - 1, channel == 0 ? 0u : static_cast<enet_uint32>(ENET_PACKET_FLAG_RELIABLE));
        if (packet) onReceive(peer, channel, packet);
    };
    events.closed = [this](std::size_t id) {
        ENetPeer* peer = &web_->peers[id];
        onDisconnect(peer);
        peer->state = ENET_PEER_STATE_DISCONNECTED;
    };
    web_->server.service(now(), events);
}

}  // namespace relay
