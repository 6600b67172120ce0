// A player's ENet connection to a relay in the test's own process, and the
// fixture that runs a relay and its clients together.
#pragma once

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "relay/relay_server.h"
#include "relay/relay_wire.h"

namespace relaytest {

using relay::ControlMessage;
using relay::Message;

// One player's connection to the relay, speaking ENet as the game does.
struct Client {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    std::vector<ControlMessage> heard;
    std::vector<std::vector<uint8_t>> packets;  // the game's, as they came
    std::vector<std::vector<uint8_t>> feed;     // the match's feed (a viewer)
    bool serviced = true;  // a client whose machine has stopped answers nothing

    // `connectData`: relay::kDirectCapable for a game that can go direct.
    explicit Client(uint16_t port, uint32_t connectData = 0) {
        host = enet_host_create(nullptr, 1, relay::kChannelCount, 0, 0);
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, relay::kChannelCount, connectData);
    }
    ~Client() { enet_host_destroy(host); }
    uint16_t port() const {
        ENetAddress a{};
        enet_socket_get_address(host->socket, &a);
        return a.port;
    }
    void pump() {
        if (!serviced) return;
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.channelID == relay::kRelayChannel) {
                    if (auto m = relay::decodeControl(e.packet->data, e.packet->dataLength)) heard.push_back(*m);
                } else if (e.channelID == relay::kFeedChannel) {
                    feed.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                } else {
                    packets.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                }
                enet_packet_destroy(e.packet);
            }
        }
    }
    void sendRaw(uint8_t channel, const std::vector<uint8_t>& bytes, bool reliable = true) {
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer, channel, p);
        enet_host_flush(host);
    }
    void say(Message type, const std::string& text = "", uint8_t version = relay::kProtocolVersion) {
        sendRaw(relay::kRelayChannel, relay::encodeControl({type, version, text}));
    }
    // The last Refused reason ("" if none).
    std::string refusal() const {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->type == Message::Refused) return it->text;
        return "";
    }
    std::string room() const {
        for (const ControlMessage& m : heard)
            if (m.type == Message::Room) return m.text;
        return "";
    }
    std::string text(Message type) const {
        for (const ControlMessage& m : heard)
            if (m.type == type) return m.text;
        return "";
    }
    bool has(Message type) const { return said(type) != nullptr; }
    const ControlMessage* said(Message type) const {
        for (const ControlMessage& m : heard)
            if (m.type == type) return &m;
        return nullptr;
    }
};

class Relay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(enet_initialize(), 0); }

    void start(relay::RelayConfig config = {}) {
        config.port = 0;
        config.bindAddress = "127.0.0.1";
        server = std::make_unique<relay::RelayServer>(config, nullptr);
        ASSERT_TRUE(server->ok()) << server->error();
    }
    Client& client(uint32_t connectData = 0) {
        clients.push_back(std::make_unique<Client>(server->port(), connectData));
        return *clients.back();
    }
    // Runs the relay and every client until `done` or the time is up.
    template <typename Done>
    bool runUntil(Done done, double seconds = 3) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            server->service(1);
            for (auto& c : clients) c->pump();
            if (done()) return true;
        }
        return false;
    }
    void settle(double seconds) {
        runUntil([] { return false; }, seconds);
    }
    // A host with a room and a joiner in it.
    std::pair<Client*, Client*> pair(uint32_t hostData = 0, uint32_t joinerData = 0) {
        Client& h = client(hostData);
        EXPECT_TRUE(runUntil([&] { return h.connected; }));
        h.say(Message::Host);
        EXPECT_TRUE(runUntil([&] { return !h.room().empty(); }));
        Client& j = client(joinerData);
        EXPECT_TRUE(runUntil([&] { return j.connected; }));
        j.say(Message::Join, h.room());
        EXPECT_TRUE(runUntil([&] { return h.has(Message::Peer) && j.has(Message::Peer); }));
        return {&h, &j};
    }

    // A viewer of `code`, let in (or refused: its refusal()).
    Client& viewer(const std::string& code) {
        Client& v = client();
        EXPECT_TRUE(runUntil([&] { return v.connected; }));
        v.say(Message::Watch, code);
        EXPECT_TRUE(runUntil([&] { return v.has(Message::Watching) || !v.refusal().empty(); }));
        return v;
    }

    std::unique_ptr<relay::RelayServer> server;
    std::vector<std::unique_ptr<Client>> clients;
};

}  // namespace relaytest
