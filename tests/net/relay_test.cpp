// The relay in one process: players meet by code and their packets pass on
// as they were sent; every bad request is refused with its reason to the
// one who made it, and the rooms in play go on.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "relay/relay_server.h"
#include "relay/relay_wire.h"
#include "relay_test_client.h"

namespace {

using namespace relaytest;
using relay::ControlMessage;
using relay::Message;

TEST(RelayWire, CodesAndDamagedMessages) {
    for (int i = 0; i < 200; ++i) {
        const std::string code = relay::RelayServer::drawCode();
        ASSERT_TRUE(relay::isCode(code)) << code;
        EXPECT_EQ(code.find_first_of("0O1IL2Z5S8BUV6G"), std::string::npos) << code;
    }
    EXPECT_EQ(relay::normalizeCode("k7q-4x"), "K7Q4X");
    EXPECT_EQ(relay::normalizeCode("K7Q4"), "");
    EXPECT_EQ(relay::normalizeCode("K7Q4O"), "");

    const std::vector<uint8_t> good = relay::encodeControl({Message::Join, 1, "K7Q4X"});
    ASSERT_TRUE(relay::decodeControl(good.data(), good.size()));
    struct Damage {
        const char* what;
        std::size_t at;
        int value;  // -1: cut the message here
    };
    for (const Damage d : {Damage{"unknown type", 0, 'z'}, Damage{"magic", 2, 'x'}, Damage{"length too long", 6, 9},
                           Damage{"length too short", 6, 1}, Damage{"control character", 8, 7},
                           Damage{"cut short", 4, -1}}) {
        std::vector<uint8_t> bad = good;
        if (d.value < 0)
            bad.resize(d.at);
        else
            bad[d.at] = static_cast<uint8_t>(d.value);
        EXPECT_FALSE(relay::decodeControl(bad.data(), bad.size())) << d.what;
    }
}

TEST_F(Relay, PacketsPassOnAsSentBothWays) {
    start();
    auto [h, j] = pair();
    const std::vector<uint8_t> command = {'K', 1, 2, 3};
    const std::vector<uint8_t> session = {'C', 9, 9};
    h->sendRaw(0, command, false);
    j->sendRaw(1, session);
    ASSERT_TRUE(runUntil([&] { return !j->packets.empty() && !h->packets.empty(); }));
    EXPECT_EQ(j->packets[0], command);
    EXPECT_EQ(h->packets[0], session);
    // The joiner leaves: the host hears it, and its room takes the next one.
    enet_peer_disconnect(j->peer, 0);
    ASSERT_TRUE(runUntil([&] { return h->has(Message::Gone); }));
    Client& next = client();
    ASSERT_TRUE(runUntil([&] { return next.connected; }));
    next.say(Message::Join, h->room());
    EXPECT_TRUE(runUntil([&] { return next.has(Message::Peer); }));
    // The host leaves: the room closes and the joiner hears it.
    enet_peer_disconnect(h->peer, 0);
    EXPECT_TRUE(runUntil([&] { return next.has(Message::Gone) && server->rooms() == 0; }));
}

// Each bad request, from a client of its own while a room is in play: the
// reason comes back to that client, and the room goes on passing packets.
TEST_F(Relay, BadRequestsAreRefusedWithTheReasonAndPlayGoesOn) {
    relay::RelayConfig config;
    config.helloSeconds = 0.5;
    start(config);
    auto [h, j] = pair();
    const std::string room = h->room();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // on the relay's channel; empty: says nothing
        std::string reason;
    };
    std::vector<uint8_t> damaged = relay::encodeControl({Message::Host, 1, ""});
    damaged[1] = 'X';
    const std::vector<Case> cases = {
        {"damaged", damaged, "THE RELAY COULD NOT READ YOUR MESSAGE"},
        {"random bytes", {0xde, 0xad, 0xbe, 0xef}, "THE RELAY COULD NOT READ YOUR MESSAGE"},
        {"another version", relay::encodeControl({Message::Host, 99, ""}),
         "THE RELAY SPEAKS ANOTHER VERSION: UPDATE THE GAME OR THE RELAY"},
        {"relay's own message", relay::encodeControl({Message::Peer, 1, ""}), "THE RELAY EXPECTED HOST OR JOIN"},
        {"not a code", relay::encodeControl({Message::Join, 1, "HELLO WORLD"}), "NOT A ROOM CODE"},
        {"no such room", relay::encodeControl({Message::Join, 1, room == "AAAAA" ? "CCCCC" : "AAAAA"}),
         std::string("NO ROOM ") + (room == "AAAAA" ? "CCCCC" : "AAAAA") + " ON THIS RELAY"},
        {"room full", relay::encodeControl({Message::Join, 1, room}), "ROOM " + room + " IS FULL"},
        {"let go by no host", relay::encodeControl({Message::LetGo, 1, ""}), "ONLY A ROOM'S HOST LETS A PLAYER GO"},
        {"silence", {}, "THE RELAY WAITED FOR HOST OR JOIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client& bad = client();
        ASSERT_TRUE(runUntil([&] { return bad.connected; }));
        if (!c.bytes.empty()) bad.sendRaw(relay::kRelayChannel, c.bytes);
        ASSERT_TRUE(runUntil([&] { return !bad.refusal().empty() && bad.disconnected; }));
        EXPECT_EQ(bad.refusal(), c.reason);
    }
    const std::vector<uint8_t> command = {'K', 7};
    h->sendRaw(0, command, false);
    EXPECT_TRUE(runUntil([&] { return !j->packets.empty(); }));
    EXPECT_EQ(server->rooms(), 1u);
}

TEST_F(Relay, FloodsFromOneAddressAreBounded) {
    start();
    auto [h, j] = pair();
    // Datagrams that are not ENet at all, at the relay's socket.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> junk(1 + random() % 1400);
        for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
        sendto(raw, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (i % 100 == 0) server->service(0);
    }
    close(raw);

    // Guessing codes: ten tries, then the address waits.
    int refusedForTries = 0;
    for (int i = 0; i < 14; ++i) {
        Client& guesser = client();
        ASSERT_TRUE(runUntil([&] { return guesser.connected; }));
        guesser.say(Message::Join, "AAAAA");
        ASSERT_TRUE(runUntil([&] { return !guesser.refusal().empty(); }));
        if (guesser.refusal() == "TOO MANY ROOM CODES TRIED: WAIT A MINUTE") ++refusedForTries;
    }
    // The pair's joiner spent one try (given back for the right code).
    EXPECT_EQ(refusedForTries, 4);

    // Many rooms from one address: four, and each of the rest told why.
    int opened = 0, refused = 0;
    for (int i = 0; i < 20; ++i) {
        Client& opener = client();
        ASSERT_TRUE(runUntil([&] { return opener.connected; }));
        opener.say(Message::Host);
        ASSERT_TRUE(runUntil([&] { return !opener.room().empty() || !opener.refusal().empty(); }));
        opened += !opener.room().empty();
        refused += opener.refusal() == "TOO MANY ROOMS FROM YOUR ADDRESS";
    }
    EXPECT_EQ(opened, 3);  // the pair's room is the address's first
    EXPECT_EQ(refused, 17);
    EXPECT_EQ(server->rooms(), 4u);
    EXPECT_EQ(server->addressesTracked(), 1u);

    // Through all of it, the room in play passed its packets.
    const std::vector<uint8_t> command = {'K', 3};
    j->sendRaw(0, command, false);
    EXPECT_TRUE(runUntil([&] { return !h->packets.empty(); }));
}

TEST_F(Relay, FullRelayIdleRoomsAndOverBudgetSenders) {
    relay::RelayConfig config;
    config.maxRooms = 2;
    config.roomsPerAddress = 10;
    config.idleSeconds = 1;
    start(config);
    auto [h, j] = pair();
    Client& second = client();
    ASSERT_TRUE(runUntil([&] { return second.connected; }));
    second.say(Message::Host);
    ASSERT_TRUE(runUntil([&] { return !second.room().empty(); }));
    Client& third = client();
    ASSERT_TRUE(runUntil([&] { return third.connected; }));
    third.say(Message::Host);
    ASSERT_TRUE(runUntil([&] { return !third.refusal().empty(); }));
    EXPECT_EQ(third.refusal(), "THE RELAY IS FULL: TRY AGAIN LATER");

    // The joiner floods the session channel: more than any game sends.
    for (int i = 0; i < 60; ++i) j->sendRaw(1, std::vector<uint8_t>(1000, 'C'));
    ASSERT_TRUE(runUntil([&] { return !j->refusal().empty(); }));
    EXPECT_EQ(j->refusal(), "YOU SENT MORE THAN THE RELAY PASSES ON");
    EXPECT_TRUE(runUntil([&] { return h->has(Message::Gone); }));

    // Nothing passes through either room: both close.
    ASSERT_TRUE(runUntil([&] { return server->rooms() == 0 && !second.refusal().empty() && !h->refusal().empty(); }, 4));
    EXPECT_EQ(second.refusal(), "THE ROOM WAS IDLE TOO LONG");
    EXPECT_EQ(h->refusal(), "THE ROOM WAS IDLE TOO LONG");
}

}  // namespace
