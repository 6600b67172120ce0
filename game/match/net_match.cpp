#include "game/match/net_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "game/battle/battle_internal.h"
#include "game/computer/computer_player.h"
#include "game/input/controls.h"
#include "game/battle/match_state.h"
#include "game/screens/music.h"
#include "game/net/net_pacer.h"
#include "game/net/net_rollback.h"
#include "kit/scancodes.h"
#include "game/match/replay.h"
#include "game/match/watch_feed.h"
#include "game/match/watch_match.h"

namespace game {

class NetworkMatch final : public RoundRunner {
public:
    NetworkMatch(std::unique_ptr<NetworkSession> session, int inputDelay)
        : session_(std::move(session)),
          local_(session_->localSide()),
          delay_(static_cast<uint32_t>(inputDelay >= 0 ? inputDelay
                                                       : autoInputDelay(session_->handshakeRoundTrip()))),
          window_(local_) {
        stats_.inputDelay = delay_;
        if (session_->rejoined()) catchUpTo_ = static_cast<uint32_t>(session_->theirs().size());
    }

    // A side started again plays the ticks the other side sent it as fast
    // as it can and without a sound, up to where the other side waits.
    bool catchingUp() const { return catchUpTo_ > 0; }
    void startCatchUp() {
        if (!catchingUp()) return;
        kit::setSoundsHeld(true);
        if (!kit::headlessRun()) kit::setRetraceSpeed(kCatchUpSpeed);
    }
    void endCatchUpAt(uint32_t tick) {
        if (!catchingUp() || tick < catchUpTo_) return;
        catchUpTo_ = 0;
        kit::setSoundsHeld(false);
        kit::setRetraceSpeed(1);
    }
    static constexpr int kCatchUpSpeed = 16;

    NetworkSession& session() { return *session_; }
    void setDriver(std::unique_ptr<TankDriver> driver) { driver_ = std::move(driver); }
    void setFileWriter(std::function<void(const std::string&, std::string_view)> write) { writeFile_ = std::move(write); }
    int localSide() const { return local_; }
    // The pace the players saw: the ticks from the first one whose command
    // was looked at to now, and the seconds they took.
    std::pair<uint32_t, double> pace(const Game& game) const {
        if (!paced_) return {0, 0.0};
        return {matchTick(game) - pacedFromTick_, session_->clock().now() - pacedFromTime_};
    }
    const RollbackStats& stats() {
        stats_.roundTripMs = 1000 * session_->roundTrip();
        stats_.held = pacer_.held();
        stats_.doubled = pacer_.doubled();
        return stats_;
    }
    // The joiner plays with the host's settings; from the menus its own
    // come back after the match.
    std::optional<GameSettings> settingsBeforeJoining;

    // ------------------------------------------------ the stream of commands

    MatchCommand command(const Game& game, uint32_t tick) {
        if (!resimulating_) sampleLocal(game, tick);
        // Tick by tick on both sides' commands (the screens between the
        // rounds): this side's goes out at once, so the other side has it
        // within its retrace, not a retrace later, and neither waits.
        if (!resimulating_ && !inFrames_) pump(0);
        if (!paced_) {
            paced_ = true;
            pacedFromTick_ = tick;
            pacedFromTime_ = session_->clock().now();
        }
        lastPlayed_ = std::max(lastPlayed_, tick);
        const uint32_t own = session_->ownAt(tick);
        uint32_t remote;
        if (tick < session_->theirs().size()) {
            remote = session_->theirs()[tick];
        } else if (inFrames_) {
            remote = session_->predicted();
        } else {
            waitForTheirs(tick + 1);
            remote = session_->theirs()[tick];
        }
        if (inFrames_) window_.used(tick, remote);
        const MatchCommand ownCommand = MatchCommand::unpack(own);
        const MatchCommand remoteCommand = MatchCommand::unpack(remote);
        return local_ == 0 ? mergeSides(ownCommand, remoteCommand) : mergeSides(remoteCommand, ownCommand);
    }

    void pump(int timeoutMs) {
        session_->pump(timeoutMs);
        feedViewers();
    }
    // After every retrace waited for: the link serviced, telling the other
    // side the tick this side plays next. The tick of the frame before it
    // would make each side see the other a tick behind, and both would hold
    // retraces for nothing. A held retrace (two waited, one tick) does not
    // count twice.
    void retraceDone(const Game& game) {
        uint32_t next = matchTick(game);
        if (inFrames_) next = std::min(next, frameTick_ + 1);
        session_->setTick(next);
        pump(0);
    }

    // The match as a replay: the header as it started, the command both
    // sides played at every tick, the checksums of confirmed ticks.
    void startReplay(const Game& game) {
        recorder_.begin(game);
        replayStarted_ = true;
        // A room's host feeds the relay's viewers the same replay.
        feeding_ = local_ == 0 && session_->link().feedsViewers();
        if (!feeding_) return;
        Replay header = recorder_.replay();
        header.settings.musicOn = true;
        feed_ = FeedSender{};
        session_->link().sendFeed(encodeFeedStart(header));
    }
    // A match that ended early keeps the ticks both sides' commands were
    // known for and played here: the replay verifies up to there, and says
    // it ends early.
    void writeReplay(const Game& game, bool endedEarly = false) {
        if (!replayStarted_) return;
        replayStarted_ = false;
        uint32_t end = matchTick(game);
        if (endedEarly) {
            const std::size_t known = std::min(session_->mine().size(), session_->theirs().size());
            end = static_cast<uint32_t>(std::min<std::size_t>(end, known));
        }
        recorder_.finish(game, end);
        Replay r = recorder_.replay();
        r.endedEarly = endedEarly;
        // The tune's choice is drawn in every round of a network match.
        r.settings.musicOn = true;
        const uint32_t ticks = static_cast<uint32_t>(r.commands.size());
        const std::vector<uint32_t>& mine = session_->mine();
        const std::vector<uint32_t>& theirs = session_->theirs();
        for (uint32_t t = 0; t < ticks; ++t) {
            // Ticks after the last one the match looked at (the waits after
            // the final standings' key) hold nothing on either side: what
            // this side sampled ahead for them, or what arrived of the
            // other's, would differ between the two files.
            if (t > lastPlayed_) {
                r.commands[t] = emptyCommand();
                continue;
            }
            const MatchCommand own = MatchCommand::unpack(t < mine.size() ? mine[t] : emptyCommand());
            const MatchCommand other = MatchCommand::unpack(t < theirs.size() ? theirs[t] : emptyCommand());
            r.commands[t] = (local_ == 0 ? mergeSides(own, other) : mergeSides(other, own)).pack();
        }
        r.checksums.clear();
        for (const auto& sum : replaySums_)
            if (sum.first < ticks) r.checksums.push_back(sum);
        if (feeding_) {
            for (const std::vector<uint8_t>& packet : feed_.end(r)) session_->link().sendFeed(packet);
            feeding_ = false;
        }
        if (writeFile_) writeFile_(kLastReplayFile, encodeReplay(r));
    }

    // ------------------------------------------------ the rounds

    RoundResult playRound(Game& game, RoundState& round) override {
        // Through a relay the players are told which way the packets go, for
        // a moment as the first round starts (the notice band is in no
        // screenshot or dump), below the status corner, which a poor
        // connection shows at the same time.
        if (!routeShown_) {
            routeShown_ = true;
            if (const std::string route = session_->link().route(); !route.empty())
                kit::showNoticeAt(kRouteNoticeY, route + " CONNECTION", kRouteNoticeRetraces);
        }
        betweenRounds_ = false;
        window_.startFrames(matchTick(game));
        // The battle's own pace: its frames against the time they took
        // (not the end of the round, which the last frame goes into, nor
        // the waits for a stop to be certain, counted apart).
        double frameStarted = session_->clock().now();
        for (;;) {
            inFrames_ = true;
            std::optional<RoundResult> result = frame(game, round);
            if (result) {
                inFrames_ = false;
                betweenRounds_ = true;
                screenDelayChosen_ = false;
                return *result;
            }
            const double now = session_->clock().now();
            stats_.battleSeconds += now - frameStarted;
            frameStarted = now;
        }
    }

private:
    [[noreturn]] void fail(const std::string& reason) { session_->fail(reason); }

    // The commands both sides played, as far as both are known and the
    // match has looked at them, go to the viewers a few times a second.
    void feedViewers() {
        if (!feeding_) return;
        const std::vector<uint32_t>& mine = session_->mine();
        const std::vector<uint32_t>& theirs = session_->theirs();
        const auto confirmed = static_cast<uint32_t>(std::min<std::size_t>({mine.size(), theirs.size(), lastPlayed_ + 1u}));
        // Half a second, of the clock or of the match (the match
        // may go faster than the clock: a headless run).
        const double now = session_->clock().now();
        if (now - lastFeed_ < kFeedSeconds && confirmed < feed_.sentTicks() + kFeedTicks) return;
        lastFeed_ = now;
        const auto merged = [&](uint32_t t) {
            const MatchCommand own = MatchCommand::unpack(mine[t]);
            const MatchCommand other = MatchCommand::unpack(theirs[t]);
            return (local_ == 0 ? mergeSides(own, other) : mergeSides(other, own)).pack();
        };
        for (const std::vector<uint8_t>& packet : feed_.more(confirmed, merged, replaySums_))
            session_->link().sendFeed(packet);
    }
    static constexpr double kFeedSeconds = 0.5;
    static constexpr uint32_t kFeedTicks = 35;
    // Between the rounds (and in the final standings) each tick waits for
    // the other side's command of it, and with the battle's input delay the
    // screens there would move at most that many ticks each one-way time:
    // this side's commands there are put later (screenInputDelay). Which
    // tick a command is put at is this side's own choice: both sides play
    // the same stream whatever it is. Chosen once a stretch of screens, so
    // no press there is passed over by a delay that shrinks.
    uint32_t screenDelay() {
        if (!screenDelayChosen_) {
            screenDelayChosen_ = true;
            screenDelay_ = static_cast<uint32_t>(
                screenInputDelay(session_->roundTrip(), static_cast<int>(delay_)));
        }
        return screenDelay_;
    }

    void sampleLocal(const Game& game, uint32_t tick) {
        const uint32_t target = tick + (betweenRounds_ ? screenDelay() : delay_);
        if (!keys_) keys_ = makeControlsSource(game);
        if (target < session_->mine().size()) {
            static_cast<void>(keys_->command(game, tick));  // the presses are used up either way
            return;
        }
        MatchCommand keys = keys_->command(game, tick);
        // Both key sets drive this side's tank, or the computer does: its
        // command goes out like the keys'.
        TankCommand tank = mergeCommands(keys.tanks[0], keys.tanks[1]);
        if (driver_) tank = driver_->drive(game, local_, tick, tank);
        keys.tanks = {};
        keys.tanks[static_cast<std::size_t>(local_)] = tank;
        session_->putOwn(target, keys.pack());
    }

    void waitForTheirs(std::size_t count) {
        while (session_->theirs().size() < count) {
            if (session_->peerGone()) fail("THE OTHER PLAYER LEFT THE MATCH");
            pump(2);
            sayIfSilent();
            kit::serviceEvents();
        }
    }

    // While the other side is silent the players are told, with the
    // seconds left before the match ends; in the notice band, which no
    // screenshot or dump has, and gone a moment after word comes again.
    void sayIfSilent() {
        if (!session_->silent()) return;
        const int left = static_cast<int>(std::ceil(session_->silenceLeft()));
        kit::showNotice("CONNECTION LOST, WAITING " + std::to_string(left) + " S", kSilentNoticeRetraces);
    }
    static constexpr int kSilentNoticeRetraces = 35;

    // The connection's figures in the status corner: with F3, or on their
    // own while the connection is poor. Looked at a few times a second.
    void showConnection() {
        // Once a press, however long it is held.
        if (kit::keyHit(kit::scan::kF3)) {
            statusWanted_ = !statusWanted_;
            statusAge_ = kStatusRetraces;
        }
        if (++statusAge_ < kStatusRetraces) return;
        statusAge_ = 0;
        const double pingMs = 1000 * session_->roundTrip();
        const uint64_t waited = stats_.waitedFrames - waitedAtLastStatus_;
        waitedAtLastStatus_ = stats_.waitedFrames;
        const uint32_t depth = deepestSinceStatus_;
        deepestSinceStatus_ = 0;
        const bool poor = pingMs > kPoorPingMs || waited > 0 || depth > kMaxPrediction / 2 || session_->silent();
        std::string status;
        if (statusWanted_ || poor) {
            char text[80];
            std::snprintf(text, sizeof text, "PING %d MS  ROLLBACK %u%s", static_cast<int>(pingMs + 0.5), depth,
                          waited > 0 ? "  WAITING" : "");
            status = text;
        }
        if (status != shownStatus_) kit::showStatus(status);
        shownStatus_ = status;
    }
    static constexpr int kStatusRetraces = 17;
    static constexpr double kPoorPingMs = 250;

    // ------------------------------------------------ frames

    MatchState& stateOf(uint32_t tick) { return states_[RollbackWindow::slotIndex(tick)]; }

    void capture(Game& game, uint32_t tick) {
        // The command is looked at again: it tells what this slot is played with.
        game.input.sampledAt = ~0ull;
        captureState(game, stateOf(tick));
        const bool summed = tick % kNetChecksumInterval == 0 || tick % kChecksumInterval == 0;
        window_.captured(tick, summed ? stateChecksum(game) : 0);
    }

    void restore(Game& game, uint32_t tick) {
        restoreState(game, stateOf(tick));
        setMatchTick(game, tick);
    }

    void report() { window_.report(*session_, replaySums_, kChecksumInterval); }

    // Compares what was played with what arrived, from the first tick not
    // yet known to be right; goes back and plays forward at a difference.
    void correct(Game& game) {
        const uint32_t now = matchTick(game);
        const std::optional<uint32_t> wrong = window_.firstWrong(now, session_->theirs());
        report();
        if (!wrong) return;
        const uint32_t t = *wrong;
        const uint32_t base = window_.base();
        // slot t was played with a wrong guess: from its start again.
        ++stats_.rollbacks;
        stats_.rolledBackTicks += now - t;
        stats_.deepest = std::max(stats_.deepest, now - t);
        deepestSinceStatus_ = std::max(deepestSinceStatus_, now - t);
        resimulating_ = true;
        kit::setSoundsHeld(true);
        // The pictures shown from tick t on were of a wrong guess.
        auto& trusted = game.framesOnTrust;
        trusted.erase(std::remove_if(trusted.begin(), trusted.end(), [t](const auto& f) { return f.first >= t; }),
                      trusted.end());
        restore(game, t);
        for (uint32_t u = t; u < now; ++u) {
            capture(game, u);
            // A frame that stops would block: it is played when it is certain.
            if (playFrame(game, u != base ? FramePhase::Whole : FramePhase::Battle).stop != FrameStop::None) {
                restore(game, u);
                break;
            }
            kit::copyLayer(kPlayfieldLayer, kScreenLayer);
            setMatchTick(game, u + 1);
        }
        kit::setSoundsHeld(false);
        resimulating_ = false;
        // What was played again with known commands is right now.
        window_.firstWrong(matchTick(game), session_->theirs());
        report();
    }

    // Pictures shown on a guess whose commands have all come (and were
    // not played again) were right.
    void logTrustedFrames(Game& game) {
        auto& trusted = game.framesOnTrust;
        const std::size_t known = session_->theirs().size();
        std::size_t kept = 0;
        for (const auto& f : trusted) {
            if (f.first < known)
                writeFrameLog(game, f.first, f.second);
            else
                trusted[kept++] = f;
        }
        trusted.resize(kept);
    }

    // Waits until `check` holds, servicing the link and correcting.
    // After half a second a sign says so; it is drawn over the screen only
    // while nothing is played, and taken away before anything is.
    template <typename Check>
    void waitUntil(Game& game, Check check) {
        const double started = session_->clock().now();
        std::vector<uint8_t> under;
        auto takeSignAway = [&] {
            if (under.empty()) return;
            std::memcpy(kit::layerPixels(kScreenLayer), under.data(), under.size());
            under.clear();
        };
        while (!check()) {
            if (session_->peerGone()) fail("THE OTHER PLAYER LEFT THE MATCH");
            pump(2);
            takeSignAway();
            correct(game);
            sayIfSilent();
            if (session_->clock().now() - started > 0.5 && kit::layerPixels(kScreenLayer)) {
                const uint8_t* screen = kit::layerPixels(kScreenLayer);
                under.assign(screen, screen + kit::kLayerBytes);
                kit::printText(kScreenLayer, "WAITING", kit::kCentreX, 2, kit::nearestColour(63, 63, 0));
            }
            kit::serviceEvents();
        }
        takeSignAway();
    }

    // One tick of a round; a value when the round ended.
    std::optional<RoundResult> frame(Game& game, RoundState& round) {
        // The ticks gone by without commands (the screens before the
        // round) hold none from this side: said at once, so the other side
        // never waits for them.
        session_->padOwnTo(matchTick(game));
        session_->setTick(matchTick(game));
        pump(0);
        correct(game);
        if (!game.framesOnTrust.empty()) logTrustedFrames(game);
        uint32_t tick = matchTick(game);
        const std::vector<uint32_t>& theirs = session_->theirs();
        if (tick >= theirs.size() + kMaxPrediction) {
            ++stats_.waitedFrames;
            waitUntil(game, [&] { return matchTick(game) < session_->theirs().size() + kMaxPrediction; });
            tick = matchTick(game);
        }
        ++stats_.frames;
        frameTick_ = tick;
        capture(game, tick);

        MatchCommand command;
        const FrameOutput out =
            playFrame(game, tick != window_.base() ? FramePhase::Whole : FramePhase::Battle, &command);
        switch (out.stop) {
            case FrameStop::None:
                break;
            case FrameStop::TankDestroyed:
                if (!window_.confirmed(tick, false, session_->theirs())) return holdUntilConfirmed(game, tick, false);
                inFrames_ = false;
                return tankDestroyed(game);
            case FrameStop::MatchKeys:
                if (!window_.confirmed(tick, true, session_->theirs())) return holdUntilConfirmed(game, tick, true);
                inFrames_ = false;
                if (std::optional<RoundResult> r = matchKeys(game, round, command)) return r;
                // Pause and screenshots went in step; the frames go on from here.
                window_.startFrames(matchTick(game));
                return std::nullopt;
            case FrameStop::TimeUp:
            case FrameStop::Collision:
                if (!window_.confirmed(tick, true, session_->theirs())) return holdUntilConfirmed(game, tick, true);
                inFrames_ = false;
                return endOfRound(game, out.stop);
        }
        // Only a picture of the other side's real commands is certain.
        game.frameUncertain = tick >= session_->theirs().size();
        showFrame(game, [this, &game, tick] { pacedRetrace(game, tick); });
        game.frameUncertain = false;
        showConnection();
        return std::nullopt;
    }

    // The retrace after a tick, evened out against the other side's clock:
    // now and then one held longer or none waited. A headless run has no
    // clock to even out (its retraces take no time).
    // The match's tick goes on by one whatever the retraces did: a held,
    // doubled or late retrace must neither skip a tick nor play one twice
    // (the other side plays each tick once).
    void pacedRetrace(Game& game, uint32_t tick) {
        if (kit::headlessRun()) {
            kit::waitRetrace(1);
        } else {
            switch (pacer_.next(session_->frameAdvantage())) {
                case TickPacer::Step::Play: kit::waitRetrace(1); break;
                case TickPacer::Step::Hold: kit::waitRetrace(2); break;
                case TickPacer::Step::Twice: break;
            }
        }
        setMatchTick(game, tick + 1);
    }

    // The frame would block: undone, and played again once it is certain.
    std::optional<RoundResult> holdUntilConfirmed(Game& game, uint32_t tick, bool commandToo) {
        restore(game, tick);
        const double started = session_->clock().now();
        waitUntil(game, [&] { return matchTick(game) != tick || window_.confirmed(tick, commandToo, session_->theirs()); });
        stats_.stopSeconds += session_->clock().now() - started;
        return std::nullopt;
    }

    std::unique_ptr<NetworkSession> session_;
    int local_;
    uint32_t delay_;
    // This machine's keys and pads, with the player's bindings; both sets
    // drive this side's tank.
    std::unique_ptr<CommandSource> keys_;
    std::unique_ptr<TankDriver> driver_;  // the computer in this side's seat
    std::function<void(const std::string&, std::string_view)> writeFile_;

    bool inFrames_ = false;
    // From the end of a round (or the match's start) to the next round's
    // first frame: the screens between the rounds.
    bool betweenRounds_ = true;
    bool screenDelayChosen_ = false;
    uint32_t screenDelay_ = 0;
    uint32_t frameTick_ = 0;  // the tick of the frame played last
    bool resimulating_ = false;
    bool routeShown_ = false;
    static constexpr int kRouteNoticeRetraces = 140;
    static constexpr int kRouteNoticeY = 16;
    uint32_t lastPlayed_ = 0;  // the furthest tick whose command the match looked at
    bool paced_ = false;
    uint32_t pacedFromTick_ = 0;
    double pacedFromTime_ = 0;
    uint32_t catchUpTo_ = 0;   // a side started again catches up to here (0: it does not)
    RollbackWindow window_;
    std::array<MatchState, RollbackWindow::kSlots> states_;
    ReplayRecorder recorder_;
    bool replayStarted_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> replaySums_;
    bool feeding_ = false;
    FeedSender feed_;
    double lastFeed_ = -1e300;
    RollbackStats stats_;
    TickPacer pacer_;
    bool statusWanted_ = false;
    int statusAge_ = 0;
    uint64_t waitedAtLastStatus_ = 0;
    uint32_t deepestSinceStatus_ = 0;
    std::string shownStatus_;
};

namespace {

class NetworkSource final : public CommandSource {
public:
    explicit NetworkSource(NetworkMatch& match) : match_(match) {}
    MatchCommand command(const Game& game, uint32_t tick) override { return match_.command(game, tick); }

private:
    NetworkMatch& match_;
};

// Plays the connected match; "" or why it ended early. The figures of the
// match go to `report`.
std::string playConnected(Game& game, const NetworkMatchCalls& calls, std::string& report) {
    NetworkMatch& net = *game.network;
    net.setFileWriter(calls.writeFile);
    // --computer may put the computer in this side's seat, never in the
    // other side's (a menu match learns which side it is only now).
    const int local = net.localSide();
    if (const std::string refused = refuseRemoteComputer(game.driverOverrides, local); !refused.empty())
        std::cerr << "PX_BROVA: " << refused << "\n";
    if (const auto level = parseComputerLevel(game.driverOverrides[static_cast<std::size_t>(local)]))
        net.setDriver(makeComputerPlayer(*level, computerSeed(game, local)));
    game.input.source = std::make_unique<NetworkSource>(net);
    game.input.sourceIsFinal = true;
    game.input.rollback = &net;
    game.input.networkSide = local;
    const std::string peer = net.session().link().peerAddress();
    kit::setWindowTitle(std::string(local == 0 ? "PX_BROVA - HOST" : "PX_BROVA - PLAYER 2") +
                        (peer.empty() ? "" : " - " + peer));
    // The waits between rounds keep the link serviced. The hook goes
    // however the match ends, also when the program ends inside it.
    struct HookGuard {
        ~HookGuard() { kit::setRetraceHook(nullptr); }
    };
    net.startCatchUp();
    kit::setRetraceHook([&net, &game] {
        net.retraceDone(game);
        if (game.input.active) net.endCatchUpAt(matchTick(game));
    });
    const HookGuard hookGuard;
    std::string reason;
    try {
        calls.match(game);
        const MatchScores& sc = game.scores;
        char line[160];
        std::snprintf(line, sizeof line, "network match over: wins %d-%d, object kills %d-%d, state %08x\n", sc.p1Wins,
                      sc.p2Wins, sc.p1ObjectKills, sc.p2ObjectKills, stateChecksum(game));
        report = line;
    } catch (const NetworkFailure& failure) {
        reason = failure.what();
    }
    const auto [ticks, seconds] = net.pace(game);
    kit::setRetraceHook(nullptr);
    net.endCatchUpAt(UINT32_MAX);
    kit::setSoundsHeld(false);
    kit::showStatus("");
    kit::setWindowTitle("PX_BROVA");
    game.input.rollback = nullptr;
    game.input.networkSide = -1;
    game.input.sourceIsFinal = false;
    const RollbackStats& st = net.stats();
    const double battleSeconds = st.battleSeconds - st.stopSeconds;
    // A headless run is not held to the clock: its pace is the machines'.
    char figures[400];
    std::snprintf(figures, sizeof figures,
                  "network match: %llu frames, %llu rollbacks, mean depth %.2f, deepest %u, %.2f%% of frames waited, "
                  "input delay %u, ping %.0f ms, retraces held %llu, doubled %llu, %u ticks in %.2f s (%.1f%% of 70 a "
                  "second), in battle %llu in %.2f s (%.1f%%) and %.2f s before its stops\n",
                  static_cast<unsigned long long>(st.frames), static_cast<unsigned long long>(st.rollbacks),
                  st.rollbacks ? static_cast<double>(st.rolledBackTicks) / static_cast<double>(st.rollbacks) : 0.0,
                  st.deepest,
                  st.frames ? 100.0 * static_cast<double>(st.waitedFrames) / static_cast<double>(st.frames) : 0.0,
                  st.inputDelay, st.roundTripMs, static_cast<unsigned long long>(st.held),
                  static_cast<unsigned long long>(st.doubled), ticks, seconds,
                  seconds > 0 ? 100.0 * ticks / (70.0 * seconds) : 0.0, static_cast<unsigned long long>(st.frames),
                  battleSeconds, battleSeconds > 0 ? 100.0 * static_cast<double>(st.frames) / (70.0 * battleSeconds) : 0.0,
                  st.stopSeconds);
    report += figures;
    if (reason.empty()) {
        net.session().finish();
    } else {
        // Kept for a look at what went wrong (both sides write theirs).
        net.writeReplay(game, true);
        endMatchInput(game);
        net.session().sayFailure(reason);
    }
    return reason;
}

}  // namespace

void startConnectedMatch(Game& game, std::unique_ptr<NetworkSession> session, int inputDelay,
                         std::optional<GameSettings> settingsBeforeJoining) {
    game.network = std::make_shared<NetworkMatch>(std::move(session), inputDelay);
    game.network->settingsBeforeJoining = std::move(settingsBeforeJoining);
}

bool networkMatchReady(const Game& game) { return game.network != nullptr || game.watch != nullptr; }

void startNetworkReplay(const Game& game) {
    if (game.network) game.network->startReplay(game);
}

void writeNetworkReplay(const Game& game) {
    if (game.network) game.network->writeReplay(game);
}

void leaveNetworkMatch(Game& game) {
    if (!game.network) return;
    kit::setRetraceHook(nullptr);
    // The program ends right after: nothing here is left to tidy.
    game.network->session().sayFailure("THE OTHER PLAYER QUIT THE MATCH");
}

int playNetworkMatch(Game& game, const NetworkMatchCalls& calls) {
    std::string report;
    const std::string reason = playConnected(game, calls, report);
    game.network.reset();
    kit::midiSynthStop();
    kit::kitClose();
    std::cerr << report;
    if (reason.empty()) return kExitNormal;
    std::cerr << "px_brova: " << reason << "\n";
    return kExitStartupFailed;
}

void playMenuNetworkMatch(Game& game, const NetworkMatchCalls& calls) {
    std::string report;
    const std::string reason = playConnected(game, calls, report);
    if (game.network->settingsBeforeJoining) game.settings = *game.network->settingsBeforeJoining;
    game.network.reset();
    std::cerr << report;
    if (reason.empty()) return;
    if (game.settings.musicOn) stopMidi(game.music);
    // Said on the screen, long enough to read, then back to the menu.
    kit::setPalette(game.paletteBuffer);
    kit::clearLayer(0);
    kit::printText(0, reason, kit::kCentreX, 90, kit::nearestColour(63, 0, 0));
    kit::printText(0, "BACK TO THE MAIN MENU", kit::kCentreX, 105, kit::nearestColour(63, 63, 63));
    kit::waitRetrace(200);
}

}  // namespace game
