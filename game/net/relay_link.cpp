#include "game/net/relay_link.h"

#include <enet/enet.h>

#include "relay/relay_wire.h"

namespace game {
namespace {

constexpr enet_uint32 kPeerTimeoutMs = 5000;

}  // namespace

RelayLink::~RelayLink() {
    // The relay closes the room when its host leaves; told so, it need not
    // wait for the silence.
    leaveRelay(200);
    if (relay_) enet_peer_reset(relay_);
    if (host_) enet_host_destroy(host_);
}

std::unique_ptr<RelayLink> RelayLink::open(const std::string& relayHost, uint16_t port, std::string& error) {
    if (!startNetworkLibrary(error)) return nullptr;
    ENetAddress address{};
    if (enet_address_set_host(&address, relayHost.c_str()) != 0) {
        error = "UNKNOWN RELAY " + relayHost;
        return nullptr;
    }
    address.port = port;
    std::unique_ptr<RelayLink> link(new RelayLink);
    link->host_ = enet_host_create(nullptr, 1, relay::kChannelCount, 0, 0);
    if (!link->host_) {
        error = "CANNOT OPEN A NETWORK SOCKET";
        return nullptr;
    }
    link->relay_ = enet_host_connect(link->host_, &address, relay::kChannelCount, 0);
    if (!link->relay_) {
        error = "CANNOT CONNECT TO THE RELAY " + relayHost;
        return nullptr;
    }
    enet_peer_timeout(link->relay_, 0, kPeerTimeoutMs, kPeerTimeoutMs);
    return link;
}

std::unique_ptr<RelayLink> RelayLink::watchRoom(const std::string& relayHost, uint16_t port, const std::string& code,
                                                std::string& error) {
    std::unique_ptr<RelayLink> link = open(relayHost, port, error);
    if (!link) return nullptr;
    link->isViewer_ = true;
    link->request_ = relay::encodeControl({relay::Message::Watch, relay::kProtocolVersion, code});
    return link;
}

void RelayLink::sendFeed(const std::vector<uint8_t>& packet) {
    if (!feedsViewers() || !relay_) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(relay_, relay::kFeedChannel, p) != 0) enet_packet_destroy(p);
}

void RelayLink::sendControl(const std::vector<uint8_t>& bytes) {
    if (!relay_ || !relayConnected_) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(relay_, relay::kRelayChannel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

void RelayLink::service(int timeoutMs) {
    if (!host_) return;
    ENetEvent event;
    int got = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs));
    while (got > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                relayConnected_ = relayReached_ = true;
                sendControl(request_);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.channelID == relay::kRelayChannel) {
                    control(event.packet->data, event.packet->dataLength);
                } else if (event.channelID == relay::kFeedChannel) {
                    if (watching_) feed_.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                } else if (peerThere_ && event.channelID < relay::kGameChannels) {
                    inbox_.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                    lastHeard_ = std::chrono::steady_clock::now();
                }
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // A viewer's room that closed says goodbye: nothing is lost.
                if (!roomClosed_) relayLost_ = true;
                relayConnected_ = false;
                relay_ = nullptr;
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        got = enet_host_check_events(host_, &event);
    }
}

void RelayLink::send(LinkChannel channel, const std::vector<uint8_t>& bytes) {
    if (connected() && relay_) sendOverEnet(host_, relay_, channel, bytes);
}

void RelayLink::waitDelivered(int waitMs) {
    // Everything sent so far has reached the relay (it has answered for it),
    // so the relay has passed it on before it hears what comes next.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    ENetEvent event;
    while (relay_ && relayConnected_ && std::chrono::steady_clock::now() < end &&
           (!enet_list_empty(&relay_->sentReliableCommands) || !enet_list_empty(&relay_->outgoingCommands))) {
        if (enet_host_service(host_, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            relay_ = nullptr;
            relayConnected_ = false;
            relayLost_ = true;
        }
    }
}

void RelayLink::leaveRelay(int waitMs) {
    if (!host_ || !relay_) return;
    if (relayConnected_) {
        enet_peer_disconnect_later(relay_, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        ENetEvent event;
        while (relay_ && std::chrono::steady_clock::now() < end) {
            if (enet_host_service(host_, &event, 20) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) relay_ = nullptr;
        }
    }
    if (relay_) enet_peer_reset(relay_);
    relay_ = nullptr;
    relayConnected_ = false;
}

bool RelayLink::haveRelay() const { return host_ && relay_; }

}  // namespace game
