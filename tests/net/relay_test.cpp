// The relay in one process: players meet by code and their packets pass on
// as they were sent; every bad request is refused with its reason to the
// one who made it, and the rooms in play go on.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/net/relay_link.h"
#include "relay/relay_server.h"
#include "relay/relay_wire.h"
#include "relay_test_client.h"
#include "tests/common/relay_forwarder.h"

namespace {

using namespace relaytest;
using relay::ControlMessage;
using relay::Message;

// A packet of the feed: its kind, then `size` bytes of n.
std::vector<uint8_t> feedPacket(uint8_t kind, uint8_t n, std::size_t size = 20) {
    std::vector<uint8_t> p(size + 1, n);
    p[0] = kind;
    return p;
}

TEST(RelayWire, CodesAndDamagedMessages) {
    for (int i = 0; i < 200; ++i) {
        const std::string code = relay::RelayServer::drawCode();
        ASSERT_TRUE(relay::isCode(code)) << code;
        EXPECT_EQ(code.find_first_of("0O1IL2Z5S8BUV6G"), std::string::npos) << code;
    }
    EXPECT_EQ(relay::normalizeCode("k7q-4x"), "K7Q4X");
    EXPECT_EQ(relay::normalizeCode("K7Q4"), "");
    EXPECT_EQ(relay::normalizeCode("K7Q4O"), "");

    // Every message of the relay's channel is read back as itself: the
    // room's, the direct path's and the viewers' each have a type byte of
    // their own.
    for (const Message type : {Message::Host, Message::Join, Message::LetGo, Message::Room, Message::Peer, Message::Gone,
                               Message::Refused, Message::Welcome, Message::Local, Message::Meet, Message::Watch,
                               Message::Watching}) {
        const std::vector<uint8_t> bytes = relay::encodeControl({type, 1, "K7Q4X"});
        const std::optional<relay::ControlMessage> back = relay::decodeControl(bytes.data(), bytes.size());
        ASSERT_TRUE(back) << static_cast<char>(type);
        EXPECT_EQ(back->type, type);
    }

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
        {"relay's own message", relay::encodeControl({Message::Peer, 1, ""}), "THE RELAY EXPECTED HOST, JOIN OR WATCH"},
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

// The host's feed is kept from the match's start and passed on to each
// viewer whenever it comes, in order; a new match starts the feed again;
// the players' own packets pass as before, and viewers see none of them.
TEST_F(Relay, ViewersGetTheFeedFromTheMatchStart) {
    start();
    auto [h, j] = pair();
    const std::string room = h->room();
    const std::vector<uint8_t> start1 = feedPacket(relay::kFeedStart, 1, 3000);  // more than a game packet
    h->sendRaw(relay::kFeedChannel, start1);
    for (uint8_t n = 2; n <= 40; ++n) h->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedMore, n));
    ASSERT_TRUE(runUntil([&] { return server->stats().feedPackets == 40; }));
    Client& early = viewer(room);
    EXPECT_EQ(early.text(Message::Watching), room + " 40");
    for (uint8_t n = 41; n <= 60; ++n) h->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedMore, n));
    Client& late = viewer(room);
    ASSERT_TRUE(runUntil([&] { return early.feed.size() == 60 && late.feed.size() == 60; }));
    EXPECT_EQ(early.feed[0], start1);
    for (std::size_t i = 1; i < 60; ++i) {
        EXPECT_EQ(early.feed[i], feedPacket(relay::kFeedMore, static_cast<uint8_t>(i + 1)));
        EXPECT_EQ(late.feed[i], early.feed[i]);
    }
    h->sendRaw(0, {'K', 1}, false);
    ASSERT_TRUE(runUntil([&] { return !j->packets.empty(); }));
    EXPECT_TRUE(early.packets.empty() && late.packets.empty());
    EXPECT_EQ(server->viewers(), 2u);

    // The room's next match: what was kept goes, viewers hear the new start.
    h->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedStart, 99));
    ASSERT_TRUE(runUntil([&] { return early.feed.size() == 61; }));
    // 21 bytes and where they start.
    EXPECT_EQ(server->feedBytes(), 25u);
    Client& third = viewer(room);
    ASSERT_TRUE(runUntil([&] { return third.feed.size() == 1; }));
    EXPECT_EQ(third.feed[0], feedPacket(relay::kFeedStart, 99));

    // The host leaves: every viewer has had all, then hears the room close.
    enet_peer_disconnect_later(h->peer, 0);
    ASSERT_TRUE(runUntil([&] { return early.disconnected && late.disconnected && third.disconnected; }));
    EXPECT_TRUE(early.has(Message::Gone));
    EXPECT_EQ(server->viewers(), 0u);
    EXPECT_EQ(server->feedBytes(), 0u);
}

// Eight viewers a room and the ninth told why; a viewer that stops answering
// gets no more than a window ahead and never holds up the players; what is
// kept of a match stays within its bound; only a room's host feeds it.
TEST_F(Relay, ViewersAreBoundedAndNeverSlowThePlayers) {
    relay::RelayConfig config;
    config.feedBytesPerRoom = 64 * 1024;
    start(config);
    auto [h, j] = pair();
    const std::string room = h->room();
    h->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedStart, 0));
    std::vector<Client*> viewers;
    for (std::size_t i = 0; i < relay::kMaxViewers; ++i) {
        viewers.push_back(&viewer(room));
        ASSERT_TRUE(viewers.back()->has(Message::Watching)) << viewers.back()->refusal();
    }
    Client& ninth = viewer(room);
    EXPECT_EQ(ninth.refusal(), "ROOM " + room + " HAS ALL THE VIEWERS IT TAKES");
    Client& wrongCode = viewer(room == "AAAAA" ? "CCCCC" : "AAAAA");
    EXPECT_NE(wrongCode.refusal().find("NO ROOM"), std::string::npos);

    // One viewer's machine stops answering; the match goes on: 600 feed
    // packets of 1 kB (more than the room keeps) and the players' packets.
    Client* stalled = viewers[0];
    stalled->serviced = false;
    std::size_t passed = 0;
    for (int i = 0; i < 600; ++i) {
        h->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedMore, static_cast<uint8_t>(i), 1000));
        h->sendRaw(0, {'K', static_cast<uint8_t>(i)}, false);
        server->service(0);
        for (auto& c : clients) c->pump();
        passed = j->packets.size();
    }
    ASSERT_TRUE(runUntil([&] { return j->packets.size() >= 590 || passed >= 590; }));
    EXPECT_LE(server->feedBytes(), config.feedBytesPerRoom);
    // The others have all that was kept: the start and the 1 kB packets
    // that fit in the room's bound.
    const std::size_t kept = 1 + (config.feedBytesPerRoom - 25) / 1005;
    ASSERT_TRUE(runUntil([&] { return viewers[1]->feed.size() == kept && viewers[7]->feed.size() == kept; }));
    // The stalled one answers again (before ENet gives it up) and gets the
    // rest from where it was.
    stalled->serviced = true;
    ASSERT_TRUE(runUntil([&] { return stalled->feed.size() == kept; }));

    // A joiner or a viewer that sends a feed is refused; the room goes on.
    j->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedMore, 1));
    ASSERT_TRUE(runUntil([&] { return !j->refusal().empty(); }));
    EXPECT_EQ(j->refusal(), "ONLY A ROOM'S HOST FEEDS ITS VIEWERS");
    viewers[2]->sendRaw(relay::kFeedChannel, feedPacket(relay::kFeedMore, 1));
    ASSERT_TRUE(runUntil([&] { return !viewers[2]->refusal().empty(); }));
    EXPECT_EQ(server->rooms(), 1u);
    EXPECT_EQ(server->viewers(), relay::kMaxViewers - 1);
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

// Players who went the direct way pass nothing through their room: with
// viewers it stays open (the host's feed may pause between matches, a viewer
// may still be taking it), without it closes idle as any other; and the
// feed that comes reaches the viewer.
TEST_F(Relay, AWatchedRoomIsNeverIdle) {
    relay::RelayConfig config;
    config.idleSeconds = 1;
    start(config);
    const uint32_t can = relay::kDirectCapable;
    auto [watchedHost, watchedJoiner] = pair(can, can);
    auto [h, j] = pair(can, can);
    for (Client* c : {watchedHost, watchedJoiner, h, j}) {
        ASSERT_TRUE(runUntil([&] { return c->has(Message::Welcome); }));
        c->say(Message::Local, "192.168.1.10:" + std::to_string(c->port()));
    }
    ASSERT_TRUE(runUntil([&] { return watchedHost->has(Message::Meet) && h->has(Message::Meet); }));
    Client& v = viewer(watchedHost->room());
    ASSERT_TRUE(v.has(Message::Watching)) << v.refusal();
    ASSERT_TRUE(runUntil([&] { return server->rooms() == 1 && !h->refusal().empty(); }, 4));
    EXPECT_EQ(h->refusal(), "THE ROOM WAS IDLE TOO LONG");
    runUntil([] { return false; }, 1.5);
    EXPECT_EQ(server->rooms(), 1u);
    EXPECT_TRUE(watchedHost->refusal().empty() && watchedJoiner->refusal().empty() && v.refusal().empty());
    watchedHost->sendRaw(relay::kFeedChannel, {relay::kFeedStart, 7});
    ASSERT_TRUE(runUntil([&] { return v.feed.size() == 1; }));

    // The viewer goes: the room is idle like any other.
    enet_peer_disconnect(v.peer, 0);
    ASSERT_TRUE(runUntil([&] { return server->rooms() == 0 && !watchedHost->refusal().empty(); }, 4));
    EXPECT_EQ(watchedHost->refusal(), "THE ROOM WAS IDLE TOO LONG");
}

// The relay welcomes only a game that said it can go direct (so an older
// game never hears of it), and gives the two players of a room each other's
// addresses once both have said their own; one that cannot is told of as "".
TEST_F(Relay, IntroducesOnlyGamesThatCanGoDirect) {
    struct Case {
        const char* what;
        bool hostCan;
        bool joinerCan;
        bool introduce;  // the relay's setting
    };
    for (const Case c : {Case{"both can", true, true, true}, Case{"only the host can", true, false, true},
                         Case{"only the joiner can", false, true, true}, Case{"neither can", false, false, true},
                         Case{"the relay does not introduce", true, true, false}}) {
        SCOPED_TRACE(c.what);
        relay::RelayConfig config;
        config.introduce = c.introduce;
        clients.clear();
        start(config);
        const uint32_t can = relay::kDirectCapable;
        auto [h, j] = pair(c.hostCan ? can : 0, c.joinerCan ? can : 0);
        Client* sides[2] = {h, j};
        const bool able[2] = {c.hostCan && c.introduce, c.joinerCan && c.introduce};
        for (int i = 0; i < 2; ++i) {
            // Its own address, as the relay sees it.
            const ControlMessage* welcome = sides[i]->said(Message::Welcome);
            ASSERT_EQ(welcome != nullptr, able[i]);
            if (welcome) {
                EXPECT_EQ(welcome->text, "127.0.0.1:" + std::to_string(sides[i]->port()));
            }
        }
        // Both say an address on their own network.
        if (able[1]) j->say(Message::Local, "192.168.1.20:4000");
        settle(0.1);
        if (able[0] && able[1]) {
            EXPECT_FALSE(h->has(Message::Meet)) << "not before the host has said its own";
        }
        if (able[0]) h->say(Message::Local, "192.168.1.10:4001");
        settle(0.2);
        for (int i = 0; i < 2; ++i) {
            const ControlMessage* meet = sides[i]->said(Message::Meet);
            ASSERT_EQ(meet != nullptr, able[i]);
            if (!meet) continue;
            if (!able[1 - i]) {
                EXPECT_EQ(meet->text, "");
                continue;
            }
            // The same public address (one machine here): the local one too.
            const std::string other = sides[1 - i]->said(Message::Welcome)->text;
            EXPECT_EQ(meet->text, other + (i == 0 ? " 192.168.1.20:4000" : " 192.168.1.10:4001"));
        }
        EXPECT_TRUE(h->refusal().empty() && j->refusal().empty());
    }
    // An address that is none, or one said by a game that did not say it can.
    clients.clear();
    start();
    Client& bad = client(relay::kDirectCapable);
    ASSERT_TRUE(runUntil([&] { return bad.has(Message::Welcome); }));
    bad.say(Message::Local, "192.168.1.300:4000");
    Client& older = client();
    ASSERT_TRUE(runUntil([&] { return older.connected; }));
    older.say(Message::Local, "192.168.1.3:4000");
    ASSERT_TRUE(runUntil([&] { return !bad.refusal().empty() && !older.refusal().empty(); }));
    EXPECT_EQ(bad.refusal(), "THE RELAY COULD NOT READ YOUR ADDRESS");
    EXPECT_EQ(older.refusal(), "THE RELAY COULD NOT READ YOUR ADDRESS");
}

// The game's links through an in-process relay. On the loopback address
// the direct path answers and the packets stop passing through the relay.
// A joiner whose way to the relay drops what others send it (its public
// address, as the relay sees it, answers nobody) cannot be reached: both
// settle for the relay after the few seconds of trying. A relay that does
// not introduce players is settled for at once.
class DirectPath : public Relay {
protected:
    std::unique_ptr<game::RelayLink> host;
    std::unique_ptr<game::RelayLink> joiner;
    std::unique_ptr<testnet::RelayForwarder> forwarder;

    template <typename Done>
    bool runLinksUntil(Done done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            server->service(0);
            if (forwarder) forwarder->pump();
            host->service(1);
            if (joiner) joiner->service(1);
            if (done()) return true;
        }
        return false;
    }
};

TEST_F(DirectPath, TakenWhenItAnswersRelayedWhenNot) {
    struct Case {
        const char* what;
        bool introduce;
        bool joinerBehindForwarder;
        const char* route;
    };
    for (const Case c : {Case{"the direct path answers", true, false, "DIRECT"},
                         Case{"the joiner cannot be reached", true, true, "RELAYED"},
                         Case{"the relay does not introduce", false, false, "RELAYED"}}) {
        SCOPED_TRACE(c.what);
        relay::RelayConfig config;
        config.introduce = c.introduce;
        joiner.reset();
        host.reset();
        forwarder.reset();
        start(config);
        std::string error;
        host = game::RelayLink::hostRoom("127.0.0.1", server->port(), error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(runLinksUntil([&] { return !host->roomCode().empty(); }, 3));
        uint16_t relayPort = server->port();
        if (c.joinerBehindForwarder) {
            forwarder = std::make_unique<testnet::RelayForwarder>("127.0.0.2", server->port());
            ASSERT_TRUE(forwarder->ok());
            relayPort = forwarder->port();
        }
        const auto joinedAt = std::chrono::steady_clock::now();
        joiner = game::RelayLink::joinRoom(c.joinerBehindForwarder ? "127.0.0.2" : "127.0.0.1", relayPort,
                                           host->roomCode(), error);
        ASSERT_TRUE(joiner) << error;
        // The joiner speaks first (as its hello does); the host is
        // connected once the way is settled on its side too.
        ASSERT_TRUE(runLinksUntil([&] { return joiner->connected(); }, 8));
        const double settledAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - joinedAt).count();
        const uint64_t passedBefore = server->stats().forwarded;
        joiner->send(game::LinkChannel::Session, {'H', 1});
        ASSERT_TRUE(runLinksUntil([&] { return host->connected(); }, 8));
        EXPECT_EQ(host->route(), c.route);
        EXPECT_EQ(joiner->route(), c.route);
        // Both ways, on both channels.
        std::vector<std::vector<uint8_t>> atHost, atJoiner;
        for (uint8_t i = 0; i < 20; ++i) {
            host->send(game::LinkChannel::Commands, {'K', i});
            joiner->send(game::LinkChannel::Commands, {'K', i});
        }
        host->send(game::LinkChannel::Session, {'S', 2});
        std::vector<uint8_t> m;
        ASSERT_TRUE(runLinksUntil(
            [&] {
                while (host->receive(m)) atHost.push_back(m);
                while (joiner->receive(m)) atJoiner.push_back(m);
                return !atHost.empty() && atHost.back() == std::vector<uint8_t>{'K', 19} && !atJoiner.empty() &&
                       atJoiner.back() == std::vector<uint8_t>{'S', 2};
            },
            3));
        EXPECT_EQ(atHost.front(), (std::vector<uint8_t>{'H', 1}));
        const uint64_t passed = server->stats().forwarded - passedBefore;
        if (std::string(c.route) == "DIRECT") {
            EXPECT_EQ(passed, 0u) << "nothing passes through the relay once direct";
            EXPECT_EQ(host->peerAddress().rfind("127.0.0.1:", 0), 0u) << host->peerAddress();
            EXPECT_LT(settledAfter, game::RelayLink::kDirectSeconds);
        } else {
            EXPECT_GE(passed, 22u);
            EXPECT_EQ(host->peerAddress(), "");
            // Tried for the few seconds only where it could be.
            if (c.introduce) {
                EXPECT_GE(settledAfter, game::RelayLink::kDirectSeconds);
            } else {
                EXPECT_LT(settledAfter, 1.0);
            }
        }
        if (forwarder) {
            EXPECT_GT(forwarder->dropped(), 0u) << "the host's datagrams to the joiner's address";
        }
        // The relay going away no longer matters once the way is direct;
        // through the relay it ends the link.
        server->shutdown(100);
        runLinksUntil([] { return false; }, 0.3);
        EXPECT_EQ(host->lost(), std::string(c.route) != "DIRECT");
    }
}

// A host that turns away a joiner it met directly (as after a failed
// handshake) lets it go both ways: the joiner hears it, and the next joiner
// by the same code is met directly too.
TEST_F(DirectPath, TheHostTurnsADirectJoinerAwayAndMeetsTheNext) {
    start();
    std::string error;
    host = game::RelayLink::hostRoom("127.0.0.1", server->port(), error);
    ASSERT_TRUE(host) << error;
    ASSERT_TRUE(runLinksUntil([&] { return !host->roomCode().empty(); }, 3));
    for (int joinerNumber = 0; joinerNumber < 2; ++joinerNumber) {
        SCOPED_TRACE(joinerNumber);
        joiner = game::RelayLink::joinRoom("127.0.0.1", server->port(), host->roomCode(), error);
        ASSERT_TRUE(joiner) << error;
        ASSERT_TRUE(runLinksUntil([&] { return joiner->connected() && host->connected(); }, 8));
        EXPECT_EQ(host->route(), "DIRECT");
        EXPECT_EQ(joiner->route(), "DIRECT");
        joiner->send(game::LinkChannel::Session, {'H', static_cast<uint8_t>(joinerNumber)});
        std::vector<uint8_t> m;
        ASSERT_TRUE(runLinksUntil([&] { return host->receive(m); }, 3));
        EXPECT_EQ(m, (std::vector<uint8_t>{'H', static_cast<uint8_t>(joinerNumber)}));
        host->send(game::LinkChannel::Session, {'N', 'O'});
        {
            // The joiner (a program of its own) answers while the host waits.
            std::atomic<bool> done{false};
            std::thread other([&] {
                while (!done) {
                    server->service(0);
                    joiner->service(1);
                }
            });
            host->dropPeer(500);
            done = true;
            other.join();
        }
        EXPECT_FALSE(host->connected());
        EXPECT_FALSE(host->lost());
        ASSERT_TRUE(runLinksUntil([&] { return joiner->lost(); }, 3));
        // What the host said before letting it go came first.
        ASSERT_TRUE(joiner->receive(m));
        EXPECT_EQ(m, (std::vector<uint8_t>{'N', 'O'}));
        EXPECT_EQ(server->rooms(), 1u);
    }
}

}  // namespace
