// Two network sessions in one process, over the in-memory link on a
// virtual clock: the handshake and its refusals, the checks of what a peer
// sends in a match, and a whole match of command streams with rollback
// under loss, delay, jitter, duplication and reordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/battle/bytes.h"
#include "game/net/memory_link.h"
#include "game/net/net_pacer.h"
#include "game/net/net_rollback.h"
#include "game/net/net_session.h"

namespace {

using game::HandshakeStatus;
using game::LinkChannel;
using game::LinkConditions;
using game::MatchCommand;
using game::MatchSettings;
using game::NetworkSession;
using Role = game::NetworkSession::Role;

const game::SessionHello kHello{game::kNetworkVersion, 0x1234};

MatchSettings hostChoice() {
    MatchSettings m;
    m.worldName = "BROVA";
    m.worldCrc = 77;
    m.roundsToPlay = 3;
    m.seed = 99;
    m.startClock = 1234.5;
    return m;
}

// A host session and the network it listens on; joiners are added by the
// tests, as sessions or as raw links that say what they like.
struct Bench {
    explicit Bench(LinkConditions c = {}, game::SessionTimeouts hostTimeouts = {}, uint64_t seed = 1)
        : net(clock, seed) {
        net.setConditions(c, c);
        host = std::make_unique<NetworkSession>(net.listen(), Role::Host, kHello, clock, hostTimeouts);
        host->setDecideStart([](MatchSettings& m) {
            m = hostChoice();
            return std::string();
        });
    }
    std::unique_ptr<NetworkSession> joiner(game::SessionHello hello = kHello) {
        auto j = std::make_unique<NetworkSession>(net.connect(), Role::Joiner, hello, clock);
        j->setPeerName("HOST:7070");
        return j;
    }
    // Steps both until the joiner is done, or `seconds` pass; the host's
    // statuses on the way.
    std::vector<HandshakeStatus> handshake(NetworkSession& j, double seconds = 30) {
        std::vector<HandshakeStatus> seen;
        const double end = clock.now() + seconds;
        while (clock.now() < end) {
            clock.advance(0.01);
            const HandshakeStatus h = host->step(0);
            if (h != HandshakeStatus::Waiting) seen.push_back(h);
            const HandshakeStatus s = j.step(0);
            // A joiner that took the start plays: the host hears it.
            if (s == HandshakeStatus::Ready) j.pump(0);
            if (s != HandshakeStatus::Waiting && (h != HandshakeStatus::Waiting || s == HandshakeStatus::Failed)) break;
            if (h == HandshakeStatus::Ready && s == HandshakeStatus::Ready) break;
        }
        return seen;
    }
    game::VirtualClock clock;
    game::MemoryNetwork net;
    std::unique_ptr<NetworkSession> host;
};

TEST(Handshake, AgreedSettingsReachTheJoiner) {
    Bench b({0.08, 0.02, 0.2, 0.1, 0.1});
    auto j = b.joiner();
    b.handshake(*j);
    ASSERT_EQ(b.host->step(0), HandshakeStatus::Ready);
    ASSERT_EQ(j->step(0), HandshakeStatus::Ready);
    const MatchSettings& got = j->settings();
    EXPECT_EQ(got.worldName, "BROVA");
    EXPECT_EQ(got.worldCrc, 77u);
    EXPECT_EQ(got.roundsToPlay, 3);
    EXPECT_EQ(got.seed, 99u);
    EXPECT_EQ(got.startClock, 1234.5);
    EXPECT_EQ(b.host->localSide(), 0);
    EXPECT_EQ(j->localSide(), 1);
}

// Joiners that fail the handshake are told why (where it helps) and let go;
// the host keeps waiting and the next joiner plays.
struct BadJoiner {
    const char* name;
    std::vector<std::vector<uint8_t>> says;  // on the session channel, once connected
    const char* hostReason;
    const char* joinerHears;  // the refusal, "" for none
};

std::vector<uint8_t> damagedHello() {
    game::ByteWriter w(game::kMsgHello);
    w.u32(0xffffffffu);  // a text length far past the message
    return w.bytes;
}

class TurnedAway : public testing::TestWithParam<BadJoiner> {};

TEST_P(TurnedAway, HostSaysWhyAndTakesTheNext) {
    const BadJoiner& row = GetParam();
    Bench b({0.03, 0, 0, 0, 0});
    std::unique_ptr<game::Link> bad = b.net.connect();
    std::vector<uint8_t> heard;
    std::string refusal;
    bool said = false;
    std::optional<HandshakeStatus> end;
    for (int i = 0; i < 2000 && !end; ++i) {
        b.clock.advance(0.01);
        bad->service(0);
        if (bad->connected() && !said) {
            for (const auto& m : row.says) bad->send(LinkChannel::Session, m);
            said = true;
        }
        while (bad->receive(heard))
            if (heard[0] == game::kMsgRefuse) refusal = game::decodeReason(heard);
        const HandshakeStatus h = b.host->step(0);
        if (h != HandshakeStatus::Waiting) end = h;
    }
    ASSERT_EQ(end, HandshakeStatus::TurnedAway);
    EXPECT_EQ(b.host->reason(), row.hostReason);
    for (int i = 0; i < 50; ++i) {
        b.clock.advance(0.01);
        bad->service(0);
        while (bad->receive(heard))
            if (heard[0] == game::kMsgRefuse) refusal = game::decodeReason(heard);
    }
    EXPECT_EQ(refusal, row.joinerHears);
    EXPECT_TRUE(bad->lost());

    auto good = b.joiner();
    b.handshake(*good);
    EXPECT_EQ(b.host->step(0), HandshakeStatus::Ready);
    EXPECT_EQ(good->step(0), HandshakeStatus::Ready);
}

INSTANTIATE_TEST_SUITE_P(
    Joiners, TurnedAway,
    testing::Values(
        // A joiner is told when the host gives up on it: one that did hear
        // the start must not play on alone.
        BadJoiner{"silent", {}, "IT SAID NO HELLO", "THE HOST WAITED TOO LONG FOR YOUR HELLO"},
        BadJoiner{"no_hello", {{game::kMsgReady}}, "IT SENT SOMETHING UNEXPECTED", "THE HOST EXPECTED A HELLO"},
        BadJoiner{"damaged_hello", {damagedHello()}, "IT SENT A DAMAGED HELLO", "THE HOST COULD NOT READ YOUR HELLO"},
        BadJoiner{"old_version",
                  {game::encodeHello({"BROVA 1.0 NET 0", kHello.dataHash})},
                  "PROGRAM VERSIONS DIFFER: HOST BROVA 1.1 NET 2, JOINER BROVA 1.0 NET 0",
                  // A reason from the other side is cut to what the screen shows.
                  "PROGRAM VERSIONS DIFFER: HOST BROVA 1.1 NET 2, JOINER BROVA "},
        BadJoiner{"other_data",
                  {game::encodeHello({game::kNetworkVersion, 1})},
                  "THE DATA FILES (BROVA.DAT AND THE FONTS) DIFFER",
                  "THE DATA FILES (BROVA.DAT AND THE FONTS) DIFFER"},
        BadJoiner{"no_answer", {game::encodeHello(kHello)}, "IT DID NOT ANSWER", "THE HOST HEARD NO ANSWER TO ITS START"},
        BadJoiner{"refuses",
                  {game::encodeHello(kHello), game::encodeReason(game::kMsgRefuse, "no thanks")},
                  "NO THANKS", ""},
        BadJoiner{"answers_wrong",
                  {game::encodeHello(kHello), game::encodeChecksum(0, 0)},
                  "IT SENT SOMETHING UNEXPECTED", ""}),
    [](const testing::TestParamInfo<BadJoiner>& info) { return info.param.name; });

TEST(Handshake, JoinerRefusesAWorldItDoesNotHave) {
    Bench b;
    auto j = b.joiner();
    j->setCheckStart([](const MatchSettings& m) { return "THE WORLD FILE " + m.worldName + ".WLD DIFFERS"; });
    b.handshake(*j);
    EXPECT_EQ(j->step(0), HandshakeStatus::Failed);
    EXPECT_EQ(j->reason(), "THE WORLD FILE BROVA.WLD DIFFERS");
    for (int i = 0; i < 20; ++i) {
        b.clock.advance(0.01);
        if (b.host->step(0) == HandshakeStatus::TurnedAway) break;
    }
    EXPECT_EQ(b.host->reason(), "THE WORLD FILE BROVA.WLD DIFFERS");
}

TEST(Handshake, HostThatCannotReadItsWorldStops) {
    Bench b;
    b.host->setDecideStart([](MatchSettings&) { return std::string("CANNOT READ BROVA.WLD"); });
    auto j = b.joiner();
    b.handshake(*j);
    EXPECT_EQ(b.host->step(0), HandshakeStatus::Failed);
    EXPECT_EQ(b.host->reason(), "CANNOT READ BROVA.WLD");
    for (int i = 0; i < 20 && j->step(0) == HandshakeStatus::Waiting; ++i) b.clock.advance(0.01);
    EXPECT_EQ(j->reason(), "THE HOST CANNOT READ BROVA.WLD");
}

TEST(Handshake, JoinerGivesUpOnAHostThatIsBusyOrSilent) {
    {
        Bench b;
        auto first = b.joiner();
        b.handshake(*first);
        auto second = b.joiner();
        while (second->step(0) == HandshakeStatus::Waiting) b.clock.advance(0.01);
        EXPECT_EQ(second->reason(), "CANNOT CONNECT TO HOST:7070");
    }
    {
        // A host that connects and never answers: the start time-out.
        game::VirtualClock clock;
        game::MemoryNetwork net(clock);
        std::unique_ptr<game::Link> mute = net.listen();
        game::SessionTimeouts t;
        t.start = 3;
        NetworkSession j(net.connect(), Role::Joiner, kHello, clock, t);
        const double start = clock.now();
        while (j.step(0) == HandshakeStatus::Waiting) {
            clock.advance(0.01);
            mute->service(0);
        }
        EXPECT_EQ(j.reason(), "THE HOST DID NOT ANSWER");
        EXPECT_NEAR(clock.now() - start, 3.0, 0.05);
    }
}

struct HardLinkRow {
    const char* name;
    LinkConditions conditions;
};

class HardLinkHandshake : public testing::TestWithParam<HardLinkRow> {};

// Under heavy loss and long delay a reliable message's retries back off
// for many seconds: the handshake waits on while the other side is heard,
// and the match starts on both sides, in every one of many draws of the
// losses. (With waits of 5 s for the hello and 10 s for the answer, the
// 30 % / 300 ms row lost a handshake in a few draws.)
TEST_P(HardLinkHandshake, BothSidesStartInEveryDraw) {
    const HardLinkRow& row = GetParam();
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        Bench b(row.conditions, {}, seed);
        b.net.setPeerTimeout(game::kLinkPeerTimeoutSeconds);
        auto j = b.joiner();
        const std::vector<HandshakeStatus> seen = b.handshake(*j, 120);
        EXPECT_EQ(b.host->step(0), HandshakeStatus::Ready) << "draw " << seed << ": " << b.host->reason();
        EXPECT_EQ(j->step(0), HandshakeStatus::Ready) << "draw " << seed << ": " << j->reason();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), HandshakeStatus::TurnedAway), 0) << "draw " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, HardLinkHandshake,
                         testing::Values(HardLinkRow{"loss30", {0.001, 0, 0.3, 0, 0}},
                                         HardLinkRow{"loss30_delay150", {0.15, 0.01, 0.3, 0, 0}},
                                         HardLinkRow{"loss10_delay300", {0.3, 0.01, 0.1, 0, 0}},
                                         HardLinkRow{"loss30_delay300", {0.3, 0.01, 0.3, 0, 0}},
                                         HardLinkRow{"loss40_delay150_reorder", {0.15, 0.02, 0.4, 0.05, 0.05}}),
                         [](const testing::TestParamInfo<HardLinkRow>& info) { return info.param.name; });

// A host that gives up on the joiner's answer after the joiner took the
// start (here its wait is shorter than the round trip) tells it so: the
// joiner's match ends with the host's reason instead of going on alone.
TEST(Handshake, AJoinerTheHostGaveUpOnDoesNotPlayAlone) {
    game::SessionTimeouts hurried;
    hurried.handshakeLimit = 0.4;
    Bench b({0.3, 0, 0, 0, 0}, hurried);
    auto j = b.joiner();
    std::optional<HandshakeStatus> hostEnd;
    while (j->step(0) == HandshakeStatus::Waiting && b.clock.now() < 10) {
        b.clock.advance(0.01);
        if (const HandshakeStatus h = b.host->step(0); h != HandshakeStatus::Waiting) hostEnd = h;
    }
    ASSERT_EQ(j->step(0), HandshakeStatus::Ready);
    std::string failure;
    try {
        for (uint32_t tick = 0; tick < 700; ++tick) {
            b.clock.advance(1.0 / 70);
            if (const HandshakeStatus h = b.host->step(0); h != HandshakeStatus::Waiting) hostEnd = h;
            j->padOwnTo(tick);
            j->setTick(tick);
            j->pump(0);
        }
    } catch (const game::NetworkFailure& f) {
        failure = f.what();
    }
    EXPECT_EQ(hostEnd, HandshakeStatus::TurnedAway);
    EXPECT_EQ(b.host->reason(), "IT DID NOT ANSWER");
    EXPECT_EQ(failure, "THE HOST HEARD NO ANSWER TO ITS START");
}

// ---------------------------------------------------------------- in a match

// A session whose handshake is done with a raw link on the other side:
// the test says what the peer says.
struct HostilePeer {
    HostilePeer() : net(clock) {
        host = std::make_unique<NetworkSession>(net.listen(), Role::Host, kHello, clock);
        host->setDecideStart([](MatchSettings& m) {
            m = hostChoice();
            return std::string();
        });
        peer = net.connect();
        std::vector<uint8_t> m;
        bool hello = false;
        for (int i = 0; i < 100 && host->step(0) != HandshakeStatus::Ready; ++i) {
            clock.advance(0.01);
            peer->service(0);
            if (peer->connected() && !hello) {
                peer->send(LinkChannel::Session, game::encodeHello(kHello));
                hello = true;
            }
            while (peer->receive(m))
                if (m[0] == game::kMsgStart) peer->send(LinkChannel::Session, {game::kMsgReady});
        }
    }
    // Says `m` and lets the host take it in; the failure it caused, if any.
    std::string says(const std::vector<uint8_t>& m, LinkChannel ch = LinkChannel::Commands) {
        peer->send(ch, m);
        clock.advance(0.01);
        peer->service(0);
        try {
            host->pump(0);
        } catch (const game::NetworkFailure& f) {
            return f.what();
        }
        return "";
    }
    game::VirtualClock clock;
    game::MemoryNetwork net;
    std::unique_ptr<NetworkSession> host;
    std::unique_ptr<game::Link> peer;
};

std::vector<uint8_t> runMessage(uint32_t from, uint32_t to, uint32_t count, uint32_t tick = 0) {
    game::ByteWriter w(game::kMsgCommands);
    w.u32(from);
    w.u32(to);
    w.u32(0);
    w.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        w.u32(tick + i);
        w.u32(5);
    }
    return w.bytes;
}

struct Hostile {
    const char* name;
    std::vector<uint8_t> message;
    LinkChannel channel;
    const char* failure;  // "" when it is dropped and the match goes on
};

class HostileMessages : public testing::TestWithParam<Hostile> {};

TEST_P(HostileMessages, CheckedBeforeTakenAndNeverGrowTheStreamsFar) {
    HostilePeer p;
    ASSERT_EQ(p.host->step(0), HandshakeStatus::Ready);
    p.host->putOwn(0, MatchCommand{}.pack());
    EXPECT_EQ(p.says(GetParam().message, GetParam().channel), GetParam().failure);
    EXPECT_LE(p.host->theirs().size(), p.host->mine().size() + game::kMaxRunAhead);
}

INSTANTIATE_TEST_SUITE_P(
    Peer, HostileMessages,
    testing::Values(
        Hostile{"honest_run", runMessage(0, 10, 2), LinkChannel::Commands, ""},
        Hostile{"run_four_billion_ahead", runMessage(0, 4000000000u, 0), LinkChannel::Commands,
                "THE OTHER PLAYER SENT COMMANDS FAR AHEAD OF THE MATCH"},
        Hostile{"run_just_past_the_limit", runMessage(0, game::kMaxRunAhead + 2, 0), LinkChannel::Commands,
                "THE OTHER PLAYER SENT COMMANDS FAR AHEAD OF THE MATCH"},
        Hostile{"count_beyond_the_bytes", runMessage(0, 50, 3000, 0), LinkChannel::Commands, ""},
        Hostile{"tick_outside_its_run", runMessage(0, 10, 1, 20), LinkChannel::Commands, ""},
        Hostile{"truncated_run", {game::kMsgCommands, 1, 0}, LinkChannel::Commands, ""},
        Hostile{"checksum_off_interval", game::encodeChecksum(17, 1), LinkChannel::Session,
                "THE OTHER PLAYER SENT A DAMAGED CHECKSUM"},
        Hostile{"checksum_far_ahead", game::encodeChecksum(16u * 1000000u, 1), LinkChannel::Session,
                "THE OTHER PLAYER SENT A DAMAGED CHECKSUM"},
        Hostile{"timing_far_ahead", game::encodeTiming({1, 0, game::TimingMessage::kNoEcho, 4000000000u}),
                LinkChannel::Commands, "THE OTHER PLAYER SENT A TICK FAR AHEAD OF THE MATCH"},
        Hostile{"timing_echo_from_the_future", game::encodeTiming({1, 900000, 5, 3}), LinkChannel::Commands, ""},
        Hostile{"truncated_timing", {game::kMsgTiming, 1, 2}, LinkChannel::Commands, ""},
        Hostile{"unknown_type", {'Z', 1, 2, 3}, LinkChannel::Session, ""},
        Hostile{"empty", {}, LinkChannel::Session, ""},
        Hostile{"bye_with_reason", game::encodeReason(game::kMsgBye, "i quit\n"), LinkChannel::Session, "I QUIT"}),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(MatchSession, SilenceEndsItWithTheSettingInTheReason) {
    for (const double silence : {5.0, 2.5}) {
        game::SessionTimeouts t;
        t.silence = silence;
        // The same handshake, with the setting.
        game::VirtualClock clock;
        game::MemoryNetwork net(clock);
        NetworkSession host(net.listen(), Role::Host, kHello, clock, t);
        NetworkSession joiner(net.connect(), Role::Joiner, kHello, clock, t);
        host.setDecideStart([](MatchSettings& m) {
            m = hostChoice();
            return std::string();
        });
        for (int i = 0; i < 100 && (host.step(0) != HandshakeStatus::Ready || joiner.step(0) != HandshakeStatus::Ready);
             ++i)
            clock.advance(0.01);
        std::string failure;
        const double start = clock.now();
        const double heardAgo = host.link().silentSeconds();
        while (failure.empty() && clock.now() - start < 20) {
            clock.advance(0.01);
            try {
                host.pump(0);
            } catch (const game::NetworkFailure& f) {
                failure = f.what();
            }
        }
        char expected[80];
        std::snprintf(expected, sizeof expected, "NO WORD FROM THE OTHER PLAYER FOR %g SECONDS", silence);
        EXPECT_EQ(failure, expected);
        EXPECT_NEAR(clock.now() - start + heardAgo, silence, 0.02);
    }
}

// The host decides the usual match and both step, 5 ms apart, until both
// are ready (or 1.5 s have gone).
void shakeHands(game::VirtualClock& clock, NetworkSession& host, NetworkSession& joiner) {
    host.setDecideStart([](MatchSettings& m) {
        m = hostChoice();
        return std::string();
    });
    for (int i = 0; i < 300; ++i) {
        clock.advance(0.005);
        const HandshakeStatus hs = host.step(0);
        if (joiner.step(0) == HandshakeStatus::Ready && hs == HandshakeStatus::Ready) break;
    }
}

// Each side learns the round trip from the other's echoes and how far ahead
// of the other it plays, whichever way the delays lean.
TEST(MatchSession, RoundTripAndFrameAdvantage) {
    struct Row {
        double toHost, toJoiner;
        uint32_t hostTick, joinerTick;
    };
    for (const Row& row : {Row{0.1, 0.1, 500, 480}, Row{0.02, 0.28, 300, 300}, Row{0.001, 0.001, 100, 140}}) {
        game::VirtualClock clock;
        game::MemoryNetwork net(clock);
        LinkConditions toHost, toJoiner;
        toHost.delay = row.toHost;
        toJoiner.delay = row.toJoiner;
        net.setConditions(toHost, toJoiner);
        NetworkSession host(net.listen(), Role::Host, kHello, clock);
        NetworkSession joiner(net.connect(), Role::Joiner, kHello, clock);
        shakeHands(clock, host, joiner);
        const double rtt = row.toHost + row.toJoiner;
        EXPECT_NEAR(joiner.handshakeRoundTrip(), rtt, 0.02);
        // Both play on at 70 ticks a second from their ticks.
        uint32_t h = row.hostTick, j = row.joinerTick;
        for (int i = 0; i < 700; ++i) {
            clock.advance(1.0 / 70);
            host.padOwnTo(h);
            joiner.padOwnTo(j);
            host.setTick(h++);
            joiner.setTick(j++);
            host.pump(0);
            joiner.pump(0);
        }
        const double ahead = static_cast<double>(row.hostTick) - static_cast<double>(row.joinerTick);
        // Each side looks at the link once a frame: what arrived waits for
        // the next look, up to a frame each way (the handshake's first
        // samples, looked at more often, a little less; stamps are whole
        // milliseconds).
        EXPECT_NEAR(host.roundTrip(), rtt + 1.0 / 70, 1.0 / 70 + 0.002);
        EXPECT_NEAR(joiner.roundTrip(), rtt + 1.0 / 70, 1.0 / 70 + 0.002);
        // Half the round trip stands for each way: uneven delays lean the
        // estimate by half their difference.
        const double lean = (row.toHost - row.toJoiner) / 2 * 70;
        EXPECT_NEAR(host.frameAdvantage(), ahead + lean, 2.0);
        EXPECT_NEAR(joiner.frameAdvantage(), -ahead - lean, 2.0);
    }
}

// A link that passes everything on and notes, each time the side waits on
// it, the furthest command it had sent by then.
class WatchedLink final : public game::Link {
public:
    explicit WatchedLink(std::unique_ptr<game::Link> inner) : inner_(std::move(inner)) {}
    void service(int timeoutMs) override {
        if (timeoutMs > 0) sentBeforeWaits.push_back(sentTo_);
        inner_->service(timeoutMs);
    }
    bool connected() const override { return inner_->connected(); }
    bool lost() const override { return inner_->lost(); }
    double silentSeconds() const override { return inner_->silentSeconds(); }
    void send(LinkChannel channel, const std::vector<uint8_t>& bytes) override {
        game::CommandRun run;
        if (channel == LinkChannel::Commands && game::decodeCommandRun(bytes, run)) sentTo_ = std::max(sentTo_, run.to);
        inner_->send(channel, bytes);
    }
    bool receive(std::vector<uint8_t>& message) override { return inner_->receive(message); }
    void close(int waitMs) override { inner_->close(waitMs); }
    void dropPeer(int waitMs) override { inner_->dropPeer(waitMs); }
    std::vector<uint32_t> sentBeforeWaits;

private:
    std::unique_ptr<game::Link> inner_;
    uint32_t sentTo_ = 0;
};

// Between the rounds both sides play tick by tick on each other's
// commands: a side that waits for the other's command of a tick has sent
// its own first, or each waits out its whole service time every tick.
TEST(MatchSession, ACommandPutBeforeAWaitLeavesBeforeIt) {
    game::VirtualClock clock;
    game::MemoryNetwork net(clock);
    auto watched = std::make_unique<WatchedLink>(net.connect());
    WatchedLink& watch = *watched;
    NetworkSession host(net.listen(), Role::Host, kHello, clock);
    NetworkSession joiner(std::move(watched), Role::Joiner, kHello, clock);
    shakeHands(clock, host, joiner);
    ASSERT_EQ(joiner.step(0), HandshakeStatus::Ready);
    for (uint32_t tick = 0; tick < 5; ++tick) {
        clock.advance(0.001);
        joiner.putOwn(tick, MatchCommand{}.pack());
        watch.sentBeforeWaits.clear();
        joiner.pump(2);
        ASSERT_EQ(watch.sentBeforeWaits.size(), 1u);
        EXPECT_EQ(watch.sentBeforeWaits[0], tick + 1) << "tick " << tick;
    }
}

TEST(MatchSession, AutoInputDelayFromTheRoundTrip) {
    const std::pair<double, int> rows[] = {{0, 0}, {0.001, 0}, {0.05, 0}, {0.06, 1}, {0.12, 2}, {0.18, 3}, {0.6, 3}, {-1, 0}};
    for (const auto& [rtt, delay] : rows) EXPECT_EQ(game::autoInputDelay(rtt), delay) << rtt;
}

TEST(MatchSession, ScreensInputDelayFromTheRoundTrip) {
    struct Row {
        double rtt;
        int battle, screens;
    };
    // A near link keeps the battle's delay; a far one the one-way time and
    // four ticks; a second at most; never below the battle's.
    for (const Row& r : {Row{0, 0, 0}, Row{0.0005, 0, 0}, Row{0.01, 0, 0}, Row{0.06, 1, 7}, Row{0.1, 3, 3},
                         Row{0.3, 3, 15}, Row{0.6, 3, 25}, Row{0.6, 1, 25}, Row{5, 3, 70}, Row{-1, 2, 2}})
        EXPECT_EQ(game::screenInputDelay(r.rtt, r.battle), r.screens) << r.rtt << " " << r.battle;
}

// ---------------------------------------------------------------- a match of commands

// What each tick of the stand-in's battle comes from: both tanks' places
// and a running hash of everything played, so a tick played with a wrong
// command shows in every checksum after it.
struct ToyState {
    std::array<int32_t, 2> x{};
    std::array<int32_t, 2> y{};
    uint32_t hash = 2166136261u;
};

ToyState advance(ToyState s, const MatchCommand& c) {
    for (std::size_t t = 0; t < 2; ++t) {
        switch (c.tanks[t].steer) {
            case game::Steer::Up: --s.y[t]; break;
            case game::Steer::Down: ++s.y[t]; break;
            case game::Steer::Left: --s.x[t]; break;
            case game::Steer::Right: ++s.x[t]; break;
            default: break;
        }
        for (const uint32_t v : {static_cast<uint32_t>(s.x[t]), static_cast<uint32_t>(s.y[t]),
                                 static_cast<uint32_t>(c.tanks[t].fireNuke)})
            s.hash = (s.hash ^ v) * 16777619u;
    }
    return s;
}

// A side's own command at a tick: held for a few ticks, as keys are.
MatchCommand ownCommand(int side, uint32_t tick) {
    uint64_t z = 0x9e3779b97f4a7c15ull * (tick / 7 + 1) + static_cast<uint64_t>(side) * 0x51ed27;
    z = (z ^ (z >> 31)) * 0xbf58476d1ce4e5b9ull;
    z ^= z >> 29;
    MatchCommand c;
    c.tanks[static_cast<std::size_t>(side)].steer = static_cast<game::Steer>(z % 5);
    c.tanks[static_cast<std::size_t>(side)].fireNuke = (z >> 8) % 4 == 0;
    return c;
}

struct ScreenRow {
    const char* name;
    LinkConditions conditions;
    bool screenDelay;  // else the battle's input delay
    double minPace;    // ticks a second as a share of 70
    double maxPace;
};

class ScreensBetweenRounds : public testing::TestWithParam<ScreenRow> {};

// The screens between the rounds play each tick only with the other side's
// command of it (nothing is guessed there). With the battle's input delay
// they move that many ticks each one-way time; with the screens' own they
// keep their pace. Both sides see the same commands at every tick either
// way.
TEST_P(ScreensBetweenRounds, KeepTheirPaceWithTheScreensDelay) {
    const ScreenRow& row = GetParam();
    constexpr uint32_t kTicks = 1400;  // twenty seconds of screens
    Bench b(row.conditions);
    b.net.setPeerTimeout(game::kLinkPeerTimeoutSeconds);
    auto j = b.joiner();
    b.handshake(*j);
    ASSERT_EQ(b.host->step(0), HandshakeStatus::Ready);
    ASSERT_EQ(j->step(0), HandshakeStatus::Ready);
    const int battleDelay = game::autoInputDelay(j->handshakeRoundTrip());
    std::array<NetworkSession*, 2> sides{b.host.get(), j.get()};
    std::array<uint32_t, 2> delay{}, tick{};
    for (int s = 0; s < 2; ++s) {
        const double rtt = sides[s]->roundTrip();
        delay[s] = static_cast<uint32_t>(row.screenDelay ? game::screenInputDelay(rtt, battleDelay) : battleDelay);
    }
    // What each side played at each tick: the same on both.
    std::array<std::vector<uint32_t>, 2> played;
    const double start = b.clock.now();
    while ((tick[0] < kTicks || tick[1] < kTicks) && b.clock.now() - start < 600) {
        b.clock.advance(1.0 / 70);
        for (int s = 0; s < 2; ++s) {
            NetworkSession& side = *sides[s];
            if (tick[s] >= kTicks) {
                side.pump(0);
                continue;
            }
            // A press now and then, put at the tick its delay says.
            const uint32_t target = tick[s] + delay[s];
            if (target >= side.mine().size()) side.putOwn(target, ownCommand(s, target).pack());
            side.pump(0);
            if (tick[s] >= side.theirs().size()) continue;  // waits for the other side
            const MatchCommand own = MatchCommand::unpack(side.ownAt(tick[s]));
            const MatchCommand other = MatchCommand::unpack(side.theirs()[tick[s]]);
            played[s].push_back((s == 0 ? game::mergeSides(own, other) : game::mergeSides(other, own)).pack());
            ++tick[s];
        }
    }
    ASSERT_EQ(played[0].size(), kTicks);
    EXPECT_EQ(played[0], played[1]);
    const double pace = kTicks / ((b.clock.now() - start) * 70.0);
    std::printf("%-26s battle delay %d  screens' delay %u/%u  pace %5.1f%%\n", row.name, battleDelay, delay[0], delay[1],
                100 * pace);
    EXPECT_GE(pace, row.minPace);
    EXPECT_LE(pace, row.maxPace);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ScreensBetweenRounds,
    testing::Values(ScreenRow{"lan", {0.001, 0, 0, 0, 0}, true, 0.99, 1.01},
                    ScreenRow{"delay150_battle_delay", {0.15, 0.01, 0, 0, 0}, false, 0, 0.4},
                    ScreenRow{"delay150", {0.15, 0.01, 0, 0, 0}, true, 0.97, 1.01},
                    ScreenRow{"delay300_battle_delay", {0.3, 0.02, 0, 0, 0}, false, 0, 0.2},
                    ScreenRow{"delay300", {0.3, 0.02, 0, 0, 0}, true, 0.97, 1.01},
                    ScreenRow{"loss10_delay300", {0.3, 0.02, 0.1, 0, 0}, true, 0.95, 1.01},
                    ScreenRow{"loss30_delay150", {0.15, 0.01, 0.3, 0, 0}, true, 0.9, 1.01}),
    [](const testing::TestParamInfo<ScreenRow>& info) { return info.param.name; });

// One side: the session, the rollback window and the stand-in's states,
// played frame by frame the way the game's network match plays.
class StandIn {
public:
    StandIn(std::unique_ptr<NetworkSession> s, uint32_t delay)
        : session(std::move(s)), window(session->localSide()), delay_(delay) {}

    // One retrace: a tick, none (held, or waiting for the other side) or
    // two, as the pacer says when it paces.
    void retrace(uint32_t lastTick, bool paced) {
        session->setTick(tick);
        switch (paced ? pacer.next(session->frameAdvantage()) : game::TickPacer::Step::Play) {
            case game::TickPacer::Step::Hold:
                session->pump(0);
                correct();
                break;
            case game::TickPacer::Step::Twice:
                frame(lastTick);
                frame(lastTick);
                break;
            case game::TickPacer::Step::Play:
                frame(lastTick);
                break;
        }
    }

    void frame(uint32_t lastTick) {
        session->padOwnTo(tick);
        session->pump(0);
        correct();
        if (tick >= lastTick) return;
        if (tick >= session->theirs().size() + game::kMaxPrediction) {
            ++waited;
            return;
        }
        capture(tick);
        state = advance(state, command(tick, true));
        ++tick;
    }

    std::unique_ptr<NetworkSession> session;
    game::RollbackWindow window;
    game::TickPacer pacer;
    ToyState state;
    uint32_t tick = 0;
    uint64_t waited = 0, rollbacks = 0, rolledBack = 0;
    uint32_t deepest = 0;
    std::vector<std::pair<uint32_t, uint32_t>> sums;  // confirmed ticks' checksums

private:
    MatchCommand command(uint32_t t, bool fresh) {
        const int side = session->localSide();
        if (fresh && t + delay_ >= session->mine().size())
            session->putOwn(t + delay_, ownCommand(side, t + delay_).pack());
        const uint32_t remote = t < session->theirs().size() ? session->theirs()[t] : session->predicted();
        window.used(t, remote);
        const MatchCommand own = MatchCommand::unpack(session->ownAt(t));
        const MatchCommand other = MatchCommand::unpack(remote);
        return side == 0 ? game::mergeSides(own, other) : game::mergeSides(other, own);
    }
    void capture(uint32_t t) {
        states_[game::RollbackWindow::slotIndex(t)] = state;
        window.captured(t, t % game::kNetChecksumInterval == 0 ? state.hash : 0);
    }
    void correct() {
        const std::optional<uint32_t> wrong = window.firstWrong(tick, session->theirs());
        window.report(*session, sums, game::kNetChecksumInterval);
        if (!wrong) return;
        ++rollbacks;
        rolledBack += tick - *wrong;
        deepest = std::max(deepest, tick - *wrong);
        state = states_[game::RollbackWindow::slotIndex(*wrong)];
        for (uint32_t u = *wrong; u < tick; ++u) {
            capture(u);
            state = advance(state, command(u, false));
        }
        window.firstWrong(tick, session->theirs());
        window.report(*session, sums, game::kNetChecksumInterval);
    }

    uint32_t delay_;
    std::array<ToyState, game::RollbackWindow::kSlots> states_;
};

struct MatchRow {
    const char* name;
    LinkConditions conditions;
    int inputDelay;      // -1: chosen from the handshake's round trip
    double peerTimeout;  // the link's, for its reliable messages
    bool finishes;       // else the link gives up on a reliable message
    double minSpeed;     // share of 70 ticks a second
    double joinerLate = 0;  // seconds the joiner starts after the host
    bool paced = true;      // the sides even out their clocks
    double cutAt = 0;       // nothing gets through for `cutSeconds` from here
    double cutSeconds = 0;
    const char* lost = "THE CONNECTION TO THE OTHER PLAYER WAS LOST";  // the reason when it does not finish
    // A side stopped (not stepped at all, as a machine or process stopped):
    // 0 the host, 1 the joiner, -1 neither.
    int stopSide = -1;
    double stopAt = 0;
    double stopSeconds = 0;
};

// ENet's peer time-out as the game sets it: the session's silence limit
// decides when the other side is gone.
constexpr double kPatient = game::kLinkPeerTimeoutSeconds;

class CommandMatch : public testing::TestWithParam<MatchRow> {};

// Ten rounds' worth of ticks: every confirmed tick's checksum is the same
// on both sides and the same as the match played straight with the real
// commands, whether the match finishes or the link is lost on the way.
TEST_P(CommandMatch, BothSidesAgreeAtEveryConfirmedTick) {
    constexpr uint32_t kTicks = 10 * 1500;
    const MatchRow& row = GetParam();
    const auto wallStart = std::chrono::steady_clock::now();
    Bench b(row.conditions);
    b.net.setPeerTimeout(row.peerTimeout);
    auto j = b.joiner();
    b.handshake(*j);
    ASSERT_EQ(b.host->step(0), HandshakeStatus::Ready);
    ASSERT_EQ(j->step(0), HandshakeStatus::Ready);
    const uint32_t delay = static_cast<uint32_t>(
        row.inputDelay >= 0 ? row.inputDelay : game::autoInputDelay(j->handshakeRoundTrip()));
    StandIn host(std::move(b.host), delay), joiner(std::move(j), delay);
    const double start = b.clock.now();
    std::string failure;
    bool cut = false;
    bool stopTold = false;
    // Each side's longest silence (frames the other was not heard).
    double longestSilence = 0;
    try {
        while (host.tick < kTicks || joiner.tick < kTicks || host.window.verified() < kTicks ||
               joiner.window.verified() < kTicks) {
            b.clock.advance(1.0 / 70);
            if (row.cutSeconds > 0 && !cut && b.clock.now() - start >= row.cutAt) {
                b.net.cut(row.cutSeconds);
                cut = true;
            }
            longestSilence = std::max(longestSilence, host.session->silentSeconds());
            const double at = b.clock.now() - start;
            auto stopped = [&](int side) {
                return row.stopSide == side && at >= row.stopAt && at < row.stopAt + row.stopSeconds;
            };
            if (row.stopSeconds > 0 && !stopTold && at >= row.stopAt) {
                b.net.stopped(row.stopSide == 0, row.stopSeconds);
                stopTold = true;
            }
            if (!stopped(0)) host.retrace(kTicks, row.paced);
            if (at >= row.joinerLate && !stopped(1)) joiner.retrace(kTicks, row.paced);
            ASSERT_LT(b.clock.now() - start, 3600) << "the match does not end";
        }
    } catch (const game::NetworkFailure& f) {
        failure = f.what();
    }
    EXPECT_EQ(failure, row.finishes ? "" : row.lost);
    if (row.cutSeconds > 0 || row.stopSeconds > 0) {
        EXPECT_GE(longestSilence, std::min(row.cutSeconds + row.stopSeconds, game::SessionTimeouts{}.silence) - 0.5);
    }
    const double seconds = b.clock.now() - start;

    // The round's first tick has no checksum of its own in the record.
    std::map<uint32_t, uint32_t> straight;
    ToyState s;
    for (uint32_t t = 0; t < kTicks; ++t) {
        if (t % game::kNetChecksumInterval == 0 && t != 0) straight[t] = s.hash;
        // Nothing is pressed before the input delay has passed.
        const MatchCommand none;
        const bool pressed = t >= delay;
        s = advance(s, game::mergeSides(pressed ? ownCommand(0, t) : none, pressed ? ownCommand(1, t) : none));
    }
    for (const StandIn* side : {&host, &joiner}) {
        if (row.finishes) {
            EXPECT_EQ(side->sums.size(), straight.size());
            EXPECT_EQ(side->state.hash, s.hash);
        }
        for (const auto& [tick, sum] : side->sums) ASSERT_EQ(sum, straight.at(tick)) << "tick " << tick;
        EXPECT_LE(side->deepest, game::kMaxPrediction + delay + 1);
    }
    const double speed = std::min(host.tick, joiner.tick) / (seconds * 70.0);
    auto mean = [](const StandIn& side) {
        return side.rollbacks ? static_cast<double>(side.rolledBack) / static_cast<double>(side.rollbacks) : 0.0;
    };
    std::printf("%-28s %-8s tick %5u  delay %u  rtt %3.0f ms  speed %5.1f%%  rollbacks %5llu/%5llu  mean %4.1f/%4.1f  "
                "deepest %2u/%2u  waited %4llu/%4llu  held %3llu/%3llu  doubled %3llu/%3llu  %.0f ms\n",
                row.name, failure.empty() ? "finished" : "lost", std::min(host.tick, joiner.tick), delay,
                1000 * host.session->roundTrip(), 100 * speed, static_cast<unsigned long long>(host.rollbacks),
                static_cast<unsigned long long>(joiner.rollbacks), mean(host), mean(joiner), host.deepest,
                joiner.deepest, static_cast<unsigned long long>(host.waited),
                static_cast<unsigned long long>(joiner.waited), static_cast<unsigned long long>(host.pacer.held()),
                static_cast<unsigned long long>(joiner.pacer.held()),
                static_cast<unsigned long long>(host.pacer.doubled()),
                static_cast<unsigned long long>(joiner.pacer.doubled()),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
    EXPECT_GE(speed, row.minSpeed);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, CommandMatch,
    // Conditions: one-way delay, jitter, loss, duplication, reordering (each
    // way). With ENet's old 5 s peer time-out a reliable message unanswered
    // for 5 s lost the match at 20 % loss; the game's own silence limit now
    // decides, and the same match finishes in step.
    testing::Values(
        MatchRow{"lan", {0.001, 0, 0, 0, 0}, -1, kPatient, true, 0.99},
        MatchRow{"lan_fixed_delay", {0.001, 0, 0, 0, 0}, 1, kPatient, true, 0.99},
        MatchRow{"jitter_reorder_duplicates", {0.05, 0.03, 0.05, 0.1, 0.1}, -1, kPatient, true, 0.97},
        MatchRow{"loss10_delay50", {0.05, 0.01, 0.1, 0, 0}, -1, kPatient, true, 0.97},
        MatchRow{"loss20_delay150_old_timeout", {0.15, 0, 0.2, 0, 0}, 1, 5, false, 0.3},
        MatchRow{"loss20_delay150", {0.15, 0.01, 0.2, 0, 0}, -1, kPatient, true, 0.95},
        MatchRow{"loss30_delay150", {0.15, 0.01, 0.3, 0, 0}, -1, kPatient, true, 0.9},
        MatchRow{"loss30_delay150_reorder_dup", {0.15, 0.02, 0.3, 0.05, 0.05}, -1, kPatient, true, 0.9},
        MatchRow{"loss40_delay50", {0.05, 0.01, 0.4, 0, 0}, 2, kPatient, true, 0.8},
        MatchRow{"loss40_delay150", {0.15, 0.01, 0.4, 0, 0}, -1, kPatient, true, 0.6},
        MatchRow{"delay150_jitter30", {0.15, 0.03, 0, 0, 0}, -1, kPatient, true, 0.97},
        MatchRow{"delay300_jitter20", {0.3, 0.02, 0, 0, 0}, -1, kPatient, true, 0.95},
        MatchRow{"delay300_fixed_delay1", {0.3, 0.02, 0, 0, 0}, 1, kPatient, true, 0.95},
        // The joiner starts a one-way time later, as a round's start
        // reaches it: the clocks are evened out.
        MatchRow{"delay300_joiner_late", {0.3, 0.02, 0, 0, 0}, -1, kPatient, true, 0.95, 0.3},
        MatchRow{"delay300_joiner_late_unpaced", {0.3, 0.02, 0, 0, 0}, -1, kPatient, true, 0.5, 0.3, false},
        MatchRow{"delay500_jitter20", {0.5, 0.02, 0, 0, 0}, -1, kPatient, true, 0.6},
        // A 10 s cut (or a machine stopped): both sides wait, and go on
        // from where they were when word comes again; one longer than the
        // wait for a silent side ends the match.
        MatchRow{"cut10s_delay50", {0.05, 0.01, 0, 0, 0}, -1, kPatient, true, 0.9, 0, true, 60, 10},
        MatchRow{"cut10s_loss20_delay150", {0.15, 0.01, 0.2, 0, 0}, -1, kPatient, true, 0.85, 0, true, 60, 10},
        MatchRow{"cut25s", {0.05, 0.01, 0, 0, 0}, -1, kPatient, false, 0.0, 0, true, 60, 25,
                 "NO WORD FROM THE OTHER PLAYER FOR 20 SECONDS"},
        // A side stopped 10 s (not stepped at all): the other waits, and
        // both go on in step when it comes back.
        MatchRow{"host_stopped10s", {0.05, 0.01, 0, 0, 0}, -1, kPatient, true, 0.9, 0, true, 0, 0,
                 "", 0, 60, 10},
        MatchRow{"joiner_stopped10s_loss20_delay150", {0.15, 0.01, 0.2, 0, 0}, -1, kPatient, true, 0.85, 0, true, 0, 0,
                 "", 1, 60, 10}),
    [](const testing::TestParamInfo<MatchRow>& info) { return info.param.name; });

}  // namespace
