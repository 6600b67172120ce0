// A real ten-round network match in one process: two sides, each with its
// own kit context and game, play the battle's own rules on the shipped
// world over the in-memory link at 20 % loss and 150 ms each way, running
// ahead on predicted commands and going back through the rollback window
// when a guess was wrong. The computer drives each side's tank, so the
// rounds end the way played rounds do. Every confirmed tick's checksum is
// the same on both sides and the same as the match played straight from
// the command streams the two sides ended with.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/battle/battle_internal.h"
#include "game/computer/computer_player.h"
#include "game/battle/match_state.h"
#include "game/net/memory_link.h"
#include "game/net/net_pacer.h"
#include "game/net/net_rollback.h"
#include "game/net/net_session.h"
#include "game/net/relay_link.h"
#include "game/match/match.h"
#include "game/screens/screens.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/kit_state.h"
#include "relay/relay_server.h"
#include "tests/common/relay_forwarder.h"
#include "tests/support/test_backend.h"
#include "worlddata/worlddata.h"

#ifndef BROVA_GAME_DIR
#define BROVA_GAME_DIR "."
#endif

namespace {

using game::FramePhase;
using game::FrameStop;
using game::MatchCommand;
using game::NetworkSession;
using game::RollbackWindow;

constexpr int16_t kRounds = 10;
constexpr uint32_t kSeed = 2024;
constexpr double kStartClock = 36000.0;
constexpr const char* kWorld = "BROVA.WLD";

// Nothing is asked of it: the frames are given their commands.
class NoSource final : public game::CommandSource {
public:
    MatchCommand command(const game::Game&, uint32_t) override { return {}; }
};

// One machine's match: its kit context, its game and, in network play, its
// session with the rollback window and the saved states; played straight,
// the commands of both sides come from the streams given.
class Side {
public:
    Side(std::unique_ptr<NetworkSession> session, uint32_t delay)
        : session_(std::move(session)), local_(session_ ? session_->localSide() : 0), delay_(delay),
          window_(local_) {
        kit::setCurrentContext(&context_);
        kit::setBackend(std::make_unique<testsupport::TestBackend>(
            testsupport::TestBackend::Options{"battle-side", false, 0}));
        started_ = kit::kitInit(4, 6, 0) == 0 &&
                   kit::openDatafile(kit::resolvePath("BROVA.DAT"), game::datafilePassword()) == 0;
        kit::setGraphicsMode();
        game::MatchSettings& s = game_.settings;
        s.roundsToPlay = kRounds;
        s.skillLevel = 2;
        s.timeLimitOn = 1;
        s.detailMode = 2;
        s.musicOn = false;
        s.soundEffectsOn = false;
        s.worldName = "BROVA";
        s.areaCount = static_cast<int16_t>(worlddata::readAreaCount(kit::resolvePath(kWorld)));
        game::seedRandom(game_, kSeed);
        game::loadBattleAssets(game_);
        game_.input.source = std::make_unique<NoSource>();
        game_.input.agreedStartClock = kStartClock;
        game::beginMatchInput(game_);
        if (session_)
            driver_ = game::makeComputerPlayer(game::ComputerLevel::Hard, game::computerSeed(game_, local_));
        kit::setCurrentContext(nullptr);
    }
    ~Side() {
        kit::setCurrentContext(&context_);
        kit::kitClose();
        kit::setCurrentContext(nullptr);
    }

    bool started() const { return started_; }
    bool over() const { return roundsPlayed_ == kRounds; }
    NetworkSession& session() { return *session_; }
    // The checksums of the ticks known right, by tick (network play), or
    // of every tick played (straight).
    const std::map<uint32_t, uint32_t>& sums() const { return sums_; }
    // Ticks of battle, and the tick the match ended at.
    uint32_t battleTicks() const { return battleTicks_; }
    uint32_t endTick() const { return endTick_; }
    const game::MatchScores& scores() const { return game_.scores; }
    // How each round ended, in order (-1: no result).
    const std::vector<int>& results() const { return results_; }
    uint32_t finalChecksum() const { return finalChecksum_; }
    uint64_t rollbacks = 0, rolledBack = 0, waited = 0, frames = 0;
    uint32_t deepest = 0;
    game::TickPacer pacer;

    // One retrace of network play: a tick, none (held by the pacer, or
    // waiting for the other side) or two.
    void retrace() {
        kit::setCurrentContext(&context_);
        session_->setTick(tick());
        switch (pacer.next(session_->frameAdvantage())) {
            case game::TickPacer::Step::Hold:
                session_->pump(0);
                correct();
                break;
            case game::TickPacer::Step::Twice:
                networkFrame();
                networkFrame();
                break;
            case game::TickPacer::Step::Play:
                networkFrame();
                break;
        }
        kit::setCurrentContext(nullptr);
    }

    // The whole match straight, from the streams both sides sent.
    void playStraight(const std::vector<uint32_t>& host, const std::vector<uint32_t>& joiner) {
        kit::setCurrentContext(&context_);
        streams_ = {&host, &joiner};
        while (!over()) {
            if (!inRound_) {
                enterRound();
                continue;
            }
            const uint32_t t = tick();
            const uint32_t sum = game::stateChecksum(game_);
            const FrameStop stop = play(t, streamCommand(t));
            if (stop != FrameStop::None) {
                endRound(stop);
                continue;
            }
            if (t != base_) sums_[t] = sum;
            game::setMatchTick(game_, t + 1);
        }
        kit::setCurrentContext(nullptr);
    }

private:
    uint32_t tick() const { return game::matchTick(game_); }

    // Area entry and the round's start, as the match loop does them; the
    // frames then start at the tick the waits came to.
    void enterRound() {
        if (over()) return;
        area_ = game::chooseArea(game_, area_);
        ASSERT_TRUE(game::enterArea(game_, kWorld, game::kPlayfieldLayer, area_));
        game::startRound(game_, round_);
        base_ = tick();
        window_.startFrames(base_);
        if (session_) session_->padOwnTo(base_);
        inRound_ = true;
    }

    // The round's end, once its last tick is certain: the destruction or
    // the time's end with their waits, and the round's result counted as
    // the result screen counts it.
    void endRound(FrameStop stop) {
        battleTicks_ += tick() - base_;
        const std::optional<game::RoundResult> result = game::endOfRound(game_, stop);
        game::MatchScores& s = game_.scores;
        if (result == game::RoundResult::Player1Wins) ++s.p1Wins;
        if (result == game::RoundResult::Player2Wins) ++s.p2Wins;
        results_.push_back(result ? static_cast<int>(*result) : -1);
        ++roundsPlayed_;
        inRound_ = false;
        if (!over()) return;
        finalChecksum_ = game::stateChecksum(game_);
        endTick_ = tick();
    }

    FrameStop play(uint32_t t, const MatchCommand& command) {
        game::TickCommands in;
        in.command = command;
        const game::FrameOutput out = game::advanceFrame(game_, t != base_ ? FramePhase::Whole : FramePhase::Battle, in);
        if (out.stop == FrameStop::None) kit::copyLayer(game::kPlayfieldLayer, game::kScreenLayer);
        return out.stop;
    }

    MatchCommand streamCommand(uint32_t t) const {
        auto at = [t](const std::vector<uint32_t>* s) {
            return MatchCommand::unpack(t < s->size() ? (*s)[t] : game::emptyCommand());
        };
        return game::mergeSides(at(streams_[0]), at(streams_[1]));
    }

    // The tick's command: this side's own (the computer's, sampled now for
    // the tick the input delay puts it at) and the other side's, known or
    // guessed.
    MatchCommand command(uint32_t t, bool fresh) {
        if (fresh && t + delay_ >= session_->mine().size()) {
            game::TankCommand tank = driver_->drive(game_, local_, t, {});
            MatchCommand own;
            own.tanks[static_cast<std::size_t>(local_)] = tank;
            session_->putOwn(t + delay_, own.pack());
        }
        const uint32_t remote = t < session_->theirs().size() ? session_->theirs()[t] : session_->predicted();
        window_.used(t, remote);
        const MatchCommand own = MatchCommand::unpack(session_->ownAt(t));
        const MatchCommand other = MatchCommand::unpack(remote);
        return local_ == 0 ? game::mergeSides(own, other) : game::mergeSides(other, own);
    }

    game::MatchState& stateOf(uint32_t t) { return states_[RollbackWindow::slotIndex(t)]; }
    void capture(uint32_t t) {
        game::captureState(game_, stateOf(t));
        // Every tick's: the test compares them all (the session sends the
        // other side every 16th, as in the game).
        window_.captured(t, game::stateChecksum(game_));
    }
    void restore(uint32_t t) {
        game::restoreState(game_, stateOf(t));
        game::setMatchTick(game_, t);
    }
    void report() {
        std::vector<std::pair<uint32_t, uint32_t>> confirmed;
        window_.report(*session_, confirmed, 1);
        for (const auto& [t, sum] : confirmed) sums_[t] = sum;
    }

    // Back to the first tick played with a wrong guess, and forward again.
    void correct() {
        if (!inRound_) return;
        const uint32_t now = tick();
        const std::optional<uint32_t> wrong = window_.firstWrong(now, session_->theirs());
        report();
        if (!wrong) return;
        ++rollbacks;
        rolledBack += now - *wrong;
        deepest = std::max(deepest, now - *wrong);
        kit::setSoundsHeld(true);
        restore(*wrong);
        for (uint32_t u = *wrong; u < now; ++u) {
            capture(u);
            // A frame that ends the round is played when it is certain.
            if (play(u, command(u, false)) != FrameStop::None) {
                restore(u);
                break;
            }
            game::setMatchTick(game_, u + 1);
        }
        kit::setSoundsHeld(false);
        window_.firstWrong(tick(), session_->theirs());
        report();
    }

    void networkFrame() {
        if (over()) {
            session_->padOwnTo(tick());
            session_->pump(0);
            return;
        }
        if (!inRound_) enterRound();
        session_->padOwnTo(tick());
        session_->setTick(tick());
        session_->pump(0);
        correct();
        const uint32_t t = tick();
        if (t >= session_->theirs().size() + game::kMaxPrediction) {
            ++waited;
            return;
        }
        ++frames;
        capture(t);
        const FrameStop stop = play(t, command(t, true));
        if (stop == FrameStop::None) {
            game::setMatchTick(game_, t + 1);
            return;
        }
        // A round's end on a guess is undone and played again once the
        // ticks before it (and, but for a destruction, its command) are known.
        if (!window_.confirmed(t, stop != FrameStop::TankDestroyed, session_->theirs())) {
            restore(t);
            return;
        }
        endRound(stop);
    }

    kit::Context context_;
    game::Game game_;
    game::RoundState round_;
    std::unique_ptr<NetworkSession> session_;
    int local_;
    uint32_t delay_;
    RollbackWindow window_;
    std::array<game::MatchState, RollbackWindow::kSlots> states_;
    std::unique_ptr<game::TankDriver> driver_;
    std::array<const std::vector<uint32_t>*, 2> streams_{};
    bool started_ = false;
    bool inRound_ = false;
    int16_t area_ = 0;
    int16_t roundsPlayed_ = 0;
    uint32_t base_ = 0;
    uint32_t finalChecksum_ = 0;
    uint32_t battleTicks_ = 0;
    uint32_t endTick_ = 0;
    std::map<uint32_t, uint32_t> sums_;
    std::vector<int> results_;
};

// Both sides' settings for the match.
void decideTheMatch(NetworkSession& host) {
    host.setDecideStart([](game::MatchSettings& m) {
        m.roundsToPlay = kRounds;
        m.seed = kSeed;
        m.startClock = kStartClock;
        return std::string();
    });
}

// How the match between the two sessions is played: on a virtual clock and
// a link drawn from a seeded generator, the same match every run; on the
// real clock, the ticks each side runs ahead of the other, and so the
// predicted states the computer drives from, change with the machine's load.
enum class Timing { Repeatable, RealClock };

// Plays the match between the two sessions (`tick` before each retrace of
// both: the clock and whatever else must run) and checks that both sides
// hold the same two streams and played, at every confirmed tick and in the
// end of every round, the match played straight from them. The figures go
// to standard output, after `what`.
template <typename Tick>
void playAndCheck(std::unique_ptr<NetworkSession> host, std::unique_ptr<NetworkSession> joiner, Tick tick,
                  const game::SessionClock& clock, const char* what, Timing timing) {
    const auto wallStart = std::chrono::steady_clock::now();
    const auto delay = static_cast<uint32_t>(game::autoInputDelay(joiner->handshakeRoundTrip()));
    Side a(std::move(host), delay), b(std::move(joiner), delay);
    ASSERT_TRUE(a.started() && b.started()) << "the game directory " << BROVA_GAME_DIR << " has no BROVA.DAT";
    const auto matchStart = std::chrono::steady_clock::now();
    const double start = clock.now();
    try {
        while (!a.over() || !b.over()) {
            tick();
            a.retrace();
            b.retrace();
            ASSERT_LT(clock.now() - start, 3600) << "the match does not end";
        }
    } catch (const game::NetworkFailure& f) {
        FAIL() << f.what();
    }
    const double playedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - matchStart).count();

    // Both sides hold the same two streams, and played the same match.
    const auto& hostOwn = a.session().mine();
    const auto& joinerOwn = b.session().mine();
    ASSERT_GE(a.session().theirs().size(), 1u);
    for (const auto& [theirs, own] : {std::pair{&a.session().theirs(), &joinerOwn}, std::pair{&b.session().theirs(), &hostOwn}}) {
        const std::size_t n = std::min(theirs->size(), own->size());
        EXPECT_TRUE(std::equal(theirs->begin(), theirs->begin() + static_cast<long>(n), own->begin()));
    }
    EXPECT_EQ(a.sums(), b.sums());

    const auto straightStart = std::chrono::steady_clock::now();
    Side straight(nullptr, 0);
    straight.playStraight(hostOwn, joinerOwn);
    const double straightMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - straightStart).count();
    ASSERT_FALSE(a.sums().empty());
    for (const Side* side : {&a, &b}) {
        for (const auto& [t, sum] : side->sums()) ASSERT_EQ(sum, straight.sums().at(t)) << "tick " << t;
        EXPECT_EQ(side->sums().size(), straight.sums().size());
        EXPECT_EQ(side->finalChecksum(), straight.finalChecksum());
        EXPECT_EQ(side->endTick(), straight.endTick());
        EXPECT_EQ(side->scores().p1Wins, straight.scores().p1Wins);
        EXPECT_EQ(side->scores().p2Wins, straight.scores().p2Wins);
        EXPECT_EQ(side->results(), straight.results());
        EXPECT_LE(side->deepest, game::kMaxPrediction + delay + 1);
    }
    EXPECT_EQ(straight.results().size(), static_cast<std::size_t>(kRounds));
    // The repeatable match has the computer win every round. On the real
    // clock which rounds end in a destruction, and which at the time limit
    // or in a collision, is the timing's; that both sides and the match
    // played straight agree on it is the point.
    if (timing == Timing::Repeatable) {
        EXPECT_EQ(straight.scores().p1Wins + straight.scores().p2Wins, kRounds) << "every round ends in a destruction";
    }

    const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%s: ten rounds, %u ticks (%u of battle), %zu checksums compared, wins %d-%d, delay %u, rtt %.0f ms, %.1f s of play: rollbacks %llu/%llu "
                "(mean %.1f/%.1f, deepest %u/%u), frames waited %llu/%llu; wall: match %.0f ms, straight %.0f ms, "
                "match and check %.0f ms\n",
                what, straight.endTick(), straight.battleTicks(), straight.sums().size(), straight.scores().p1Wins, straight.scores().p2Wins, delay,
                1000 * a.session().roundTrip(), clock.now() - start, static_cast<unsigned long long>(a.rollbacks),
                static_cast<unsigned long long>(b.rollbacks),
                a.rollbacks ? static_cast<double>(a.rolledBack) / static_cast<double>(a.rollbacks) : 0.0,
                b.rollbacks ? static_cast<double>(b.rolledBack) / static_cast<double>(b.rollbacks) : 0.0, a.deepest,
                b.deepest, static_cast<unsigned long long>(a.waited), static_cast<unsigned long long>(b.waited),
                playedMs, straightMs, totalMs);
}

TEST(BattleOverTheMemoryLink, TenRoundsAtLoss20Delay150AgreeAtEveryConfirmedTick) {
    kit::setFileFolders({BROVA_GAME_DIR, BROVA_GAME_DIR, ""});

    const game::SessionHello hello{game::kNetworkVersion, 0x5eed};
    game::VirtualClock clock;
    game::MemoryNetwork net(clock);
    const game::LinkConditions conditions{0.15, 0.01, 0.2, 0, 0};
    net.setConditions(conditions, conditions);
    net.setPeerTimeout(game::kLinkPeerTimeoutSeconds);
    auto host = std::make_unique<NetworkSession>(net.listen(), NetworkSession::Role::Host, hello, clock);
    auto joiner = std::make_unique<NetworkSession>(net.connect(), NetworkSession::Role::Joiner, hello, clock);
    decideTheMatch(*host);
    for (int i = 0; i < 3000; ++i) {
        clock.advance(0.01);
        const game::HandshakeStatus h = host->step(0);
        if (joiner->step(0) == game::HandshakeStatus::Ready && h == game::HandshakeStatus::Ready) break;
    }
    ASSERT_EQ(host->step(0), game::HandshakeStatus::Ready);
    ASSERT_EQ(joiner->step(0), game::HandshakeStatus::Ready);
    ASSERT_EQ(joiner->settings().seed, kSeed);
    playAndCheck(std::move(host), std::move(joiner), [&] { clock.advance(1.0 / 70); }, clock, "memory link",
                 Timing::Repeatable);
}

// A match of the same settings between two players who met at a relay (in
// this process, on the loopback address), as fast as the machine goes: on
// the loopback address they reach each other directly and the relay passes
// nothing of the match; a joiner whose way to the relay lets nobody else's
// datagrams in cannot be reached, and every packet passes through the relay.
class BattleThroughARelay : public ::testing::TestWithParam<bool> {};

TEST_P(BattleThroughARelay, DirectWhenItAnswersRelayedWhenNot) {
    const bool behindForwarder = GetParam();
    const std::string route = behindForwarder ? "RELAYED" : "DIRECT";
    kit::setFileFolders({BROVA_GAME_DIR, BROVA_GAME_DIR, ""});
    relay::RelayConfig config;
    config.port = 0;
    config.bindAddress = "127.0.0.1";
    relay::RelayServer server(config, nullptr);
    ASSERT_TRUE(server.ok()) << server.error();
    std::unique_ptr<testnet::RelayForwarder> forwarder;
    if (behindForwarder) {
        forwarder = std::make_unique<testnet::RelayForwarder>("127.0.0.2", server.port());
        ASSERT_TRUE(forwarder->ok());
    }
    const auto pumpRelay = [&] {
        server.service(0);
        if (forwarder) forwarder->pump();
    };
    std::string error;
    auto hostLink = game::RelayLink::hostRoom("127.0.0.1", server.port(), error);
    ASSERT_TRUE(hostLink) << error;
    for (int i = 0; i < 3000 && hostLink->roomCode().empty(); ++i) {
        pumpRelay();
        hostLink->service(1);
    }
    ASSERT_FALSE(hostLink->roomCode().empty());
    auto joinerLink = behindForwarder
                          ? game::RelayLink::joinRoom("127.0.0.2", forwarder->port(), hostLink->roomCode(), error)
                          : game::RelayLink::joinRoom("127.0.0.1", server.port(), hostLink->roomCode(), error);
    ASSERT_TRUE(joinerLink) << error;

    const game::SteadySessionClock clock;
    const game::SessionHello hello{game::kNetworkVersion, 0x5eed};
    game::SessionTimeouts timeouts;
    timeouts.connect += game::RelayLink::kDirectSeconds;
    auto host = std::make_unique<NetworkSession>(std::move(hostLink), NetworkSession::Role::Host, hello, clock);
    auto joiner =
        std::make_unique<NetworkSession>(std::move(joinerLink), NetworkSession::Role::Joiner, hello, clock, timeouts);
    decideTheMatch(*host);
    game::HandshakeStatus h = game::HandshakeStatus::Waiting, j = game::HandshakeStatus::Waiting;
    for (const double end = clock.now() + 10; clock.now() < end;) {
        pumpRelay();
        h = host->step(1);
        j = joiner->step(1);
        if (h == game::HandshakeStatus::Ready && j == game::HandshakeStatus::Ready) break;
        ASSERT_NE(j, game::HandshakeStatus::Failed) << joiner->reason();
    }
    ASSERT_EQ(h, game::HandshakeStatus::Ready);
    ASSERT_EQ(j, game::HandshakeStatus::Ready);
    EXPECT_EQ(host->link().route(), route);
    EXPECT_EQ(joiner->link().route(), route);
    const uint64_t passedBefore = server.stats().forwarded;
    playAndCheck(std::move(host), std::move(joiner), pumpRelay, clock, behindForwarder ? "relayed" : "direct",
                 Timing::RealClock);
    const uint64_t passed = server.stats().forwarded - passedBefore;
    if (behindForwarder) {
        EXPECT_GT(passed, 1000u);
    } else {
        EXPECT_EQ(passed, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, BattleThroughARelay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RelayedWhenTheJoinerCannotBeReached" : "DirectOnLoopback";
                         });

}  // namespace
