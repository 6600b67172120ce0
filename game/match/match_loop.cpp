// A whole match: asset loading, the rounds with their result screens and
// the final standings, for a match from the menu, the demonstration, a
// replay watched or checked, the editor's test play and network play.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "game/battle/battle.h"
#include "game/battle/match_state.h"
#include "game/computer/computer_player.h"
#include "game/input/controls.h"
#include "game/match/match.h"
#include "game/match/net_match.h"
#include "game/match/replay.h"
#include "game/match/watch_match.h"
#include "game/screens/music.h"
#include "game/screens/screens.h"
#include "kit/platform/command_line/command_line.h"
#include "worlddata/worlddata.h"

namespace game {
namespace {

constexpr int kPlayfieldLayer = 3;

// The demonstration on the title screen: the computer against itself, until
// any key, click or pad button. A press is kept until the round loop has
// seen it: the loop looks for Esc a retrace after the tanks have taken their
// commands. Between frames (a destruction, an area's entry) the waits look
// for it themselves, so the demo ends at once whatever is on the screen.
const DriverChoice kDemoDrivers = {ComputerLevel::Hard, ComputerLevel::Hard};

class DemoSource final : public CommandSource {
public:
    MatchCommand command(const Game&, uint32_t) override {
        MatchCommand c;
        c.abandon = ending();
        return c;
    }
    bool endsWaits() const override { return true; }
    bool ending() override {
        ended_ = ended_ || kit::nextKeyPress().has_value() || kit::mouseLeftClicked() ||
                 kit::mouseRightClicked() || kit::anyPadButtonDown() || kit::padPresses() != padPresses_;
        for (bool held : kit::keyTable()) ended_ = ended_ || held;
        return ended_;
    }

private:
    bool ended_ = false;
    uint32_t padPresses_ = kit::padPresses();
};

// Nearest integer, halves to even.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// What a match is played over: the world file, and whether its areas are
// chosen as usual or the first one is played (a test play).
struct MatchPlan {
    std::string worldFile;
    bool firstAreaOnly = false;
    // The demonstration goes from round to round without the result screens.
    bool demo = false;
};

// Plays the rounds of one match; the scores are left in game.scores.
void playMatch(Game& game, const MatchPlan& plan) {
    game.scores = MatchScores{};
    int16_t currentArea = 0;
    const int16_t rounds = game.settings.roundsToPlay;

    for (int16_t roundNumber = 1; roundNumber <= rounds; ++roundNumber) {
        currentArea = plan.firstAreaOnly ? 1 : chooseArea(game, currentArea);
        // A world that cannot be played gives up the match; the standings
        // show what was won so far.
        if (!enterArea(game, plan.worldFile, kPlayfieldLayer, currentArea)) return;
        const RoundResult result = runRound(game);

        if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) {
            showErrorText(0, "MISSING A FONT FILE");
            waitMatchRetraces(game, 100);
        }
        if (result == RoundResult::Abandoned) return;
        // The demonstration left between frames goes no further.
        if (plan.demo && game.input.source->ending()) return;
        if (!plan.demo) showRoundResult(game, result, roundNumber);
        if (roundNumber == INT16_MAX) break;
    }
}

// The lowest free MATCHn.BRP.
std::string freeMatchName() {
    for (int n = 1; n < 100000; ++n) {
        const std::string name = "MATCH" + std::to_string(n) + ".BRP";
        std::error_code ec;
        if (!std::filesystem::exists(kit::resolvePath(name), ec) && !ec) return name;
    }
    return "";
}

bool writeReplay(const Replay& replay, const std::string& name) { return writePlayerFile(name, encodeReplay(replay)); }

// One match from the menu, recorded: LAST.BRP when it ends, and MATCHn.BRP
// as well when F2 was pressed on its final standings.
void playRecordedMatch(Game& game) {
    ReplayRecorder recorder;
    std::string kept;
    if (!game.input.source) game.input.source = makeControlsSource(game);
    beginMatchInput(game);
    game.input.screenshotsBetweenFrames = true;
    installComputerPlayers(game, driverChoice(game.prefs, game.driverOverrides));
    recorder.begin(game);
    game.input.onCommand = [&recorder](uint32_t tick, const MatchCommand& c, uint32_t checksum) {
        recorder.command(tick, c.pack(), checksum);
    };
    game.input.wantsChecksum = [&recorder](uint32_t tick) { return recorder.wantsChecksum(tick); };
    game.keepReplay = [&] {
        if (!kept.empty()) return;
        kept = freeMatchName();
        if (kept.empty()) return;
        // Written now, so the name on the screen is a file at once; written
        // again, whole, when the match ends.
        recorder.finish(game, matchTick(game));
        if (writeReplay(recorder.replay(), kept))
            kit::showNoticeAt(kKeptReplayNoticeY, "SAVED AS " + kept);
        else
            kept.clear();  // the notice says why
    };
    playMatch(game, MatchPlan{game.settings.worldName + ".WLD"});
    showFinalStandings(game);
    kit::clearNotice();  // a failure of the writes below shows over the menu
    recorder.finish(game, matchTick(game));
    game.keepReplay = nullptr;
    endMatchInput(game);
    removeComputerPlayers(game);
    writeReplay(recorder.replay(), kLastReplayFile);
    if (!kept.empty()) writeReplay(recorder.replay(), kept);
}

// The computer against itself, from the title screen, until any key or
// click; not recorded, and straight back to the menu.
void playDemoMatch(Game& game) {
    game.input.source = std::make_unique<DemoSource>();
    beginMatchInput(game);
    installComputerPlayers(game, kDemoDrivers);
    playMatch(game, MatchPlan{game.settings.worldName + ".WLD", false, true});
    endMatchInput(game);
    removeComputerPlayers(game);
}

}  // namespace

std::string replayStatus(int speed, bool paused) {
    return "REPLAY " + std::to_string(speed) + "X" + (paused ? " PAUSED" : "");
}

namespace {

// A replay checked to the end of a match that ended early.
struct ReplayEndedEarly {};

// Plays back a recorded match; past its last command it answers every wait
// with a key, so even a replay cut short comes to an end.
class ReplaySource final : public CommandSource {
public:
    // A `live` replay grows while it is played (a match watched): each
    // command is waited for, and one far behind is played unseen.
    ReplaySource(const Replay& replay, bool verify, LiveReplay* live = nullptr)
        : replay_(replay), verify_(verify), live_(live) {}
    ~ReplaySource() override {
        if (catchingUp_) catchUp(false);
    }

    MatchCommand command(const Game& game, uint32_t tick) override {
        // The retraces that pass while the replay is held or waits for the
        // match watched (a headless run's clock moves with its polls) are
        // not the match's: its tick counts only the retraces its own loops
        // wait.
        if (!verify_) {
            playbackKeys();
            if (live_) follow(tick);
        }
        if (tick < replay_.commands.size()) {
            MatchCommand c = MatchCommand::unpack(replay_.commands[tick]);
            // A replay played back keeps nothing; a match watched is kept
            // with the viewer's own F2.
            c.keepReplay = live_ && kit::keyHit(kMatchKeyKeepReplay);
            return c;
        }
        (void)game;
        // A match that ended early: checked, it stops here; watched, the
        // corner says so and the replay ends as any cut short does.
        if (replay_.endedEarly) {
            if (verify_) throw ReplayEndedEarly{};
            if (!saidEnd_) kit::showStatus("REPLAY ENDED EARLY");
            saidEnd_ = true;
        }
        MatchCommand end;
        end.abandon = true;
        end.anyKey = (tick - replay_.commands.size()) % 2 == 0 ? kSpaceKey : 0;
        return end;
    }

private:
    static constexpr int kSpaceKey = 57;
    static constexpr int kRightKey = 77;
    static constexpr int kLeftKey = 75;
    static constexpr int kFKey = 33;
    static constexpr int kEscKey = 1;
    static constexpr int kFastest = 16;

    // Far behind the match watched, it is played as fast as it goes, with
    // nothing shown or heard, until it is as far behind as it should be.
    void follow(uint32_t tick) {
        const LiveReplay::Wait wait = live_->waitFor(tick);
        const bool behind = wait == LiveReplay::Wait::Behind;
        if (behind != catchingUp_) catchUp(behind);
        // Sped up to the live edge: on at the players' pace from there.
        if (wait == LiveReplay::Wait::Waited) speed_ = 1;
    }
    void catchUp(bool on) {
        catchingUp_ = on;
        kit::setScreenDrawn(!on);
        kit::setSoundsHeld(on);
        // A headless clock waits for nothing: its retraces are not sped up.
        if (kit::headlessRun()) return;
        kit::setRetraceSpeed(on ? kCatchUpSpeed : speed_);
        speedSet_ = on ? kCatchUpSpeed : speed_;
    }
    static constexpr int kCatchUpSpeed = 1 << 20;

    // Space pauses, right arrow or F doubles the speed up to 16 times, left
    // arrow halves it, Esc ends the program; each press acts once. The
    // window's corner says it is a replay, its speed and a pause. Not while
    // a replay is checked: that reads no keys and shows nothing.
    void playbackKeys() {
        // Every press counts, in order, even those made while nothing of the
        // match was read (a destruction, the screens between rounds).
        bool paused = false;
        for (;;) {
            while (std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
                switch (press->scanCode) {
                    case kEscKey: kit::requestQuit(); break;
                    case kRightKey:
                    case kFKey: speed_ = std::min(speed_ * 2, kFastest); break;
                    case kLeftKey: speed_ = std::max(speed_ / 2, 1); break;
                    case kSpaceKey: paused = !paused; break;
                    default: break;
                }
            }
            // Set only when it changes: setting it starts the count of
            // retraces played in the time of one again.
            if (speed_ != speedSet_ && !catchingUp_) kit::setRetraceSpeed(speed_);
            speedSet_ = speed_;
            const std::string status = replayStatus(speed_, paused);
            if (status != shownStatus_) kit::showStatus(status);
            shownStatus_ = status;
            if (!paused) break;
            // Headless, each look at the keys is a poll of the virtual
            // clock; nothing needs the processor to rest.
            if (kit::headlessRun())
                static_cast<void>(kit::keyTable());
            else
                kit::idle();
        }
    }

    const Replay& replay_;
    bool verify_;
    LiveReplay* live_;
    bool catchingUp_ = false;
    int speed_ = 1;
    int speedSet_ = 1;
    std::string shownStatus_;
    bool saidEnd_ = false;
};

// A verify run that found a difference: the match is left at once.
struct ReplayDesync {};

// The world a replay was recorded in: the one it names, or else one beside
// the replay with the replay's own name (KEPT.BRP and KEPT.WLD), so that
// replays of different worlds of one name can be checked side by side.
struct ReplayWorld {
    std::string file;  // "" when neither is the world it was recorded in
    bool namedFound = false;
    uint32_t namedCrc = 0;
};
ReplayWorld findReplayWorld(const std::string& replayFile, const Replay& replay) {
    ReplayWorld w;
    w.namedFound = fileCrc32(kit::resolvePath(replay.settings.worldName + ".WLD"), w.namedCrc);
    if (w.namedFound && w.namedCrc == replay.settings.worldCrc) {
        w.file = replay.settings.worldName + ".WLD";
        return w;
    }
    const std::filesystem::path beside = std::filesystem::path(replayFile).replace_extension(".WLD");
    uint32_t crc = 0;
    if (fileCrc32(beside.string(), crc) && crc == replay.settings.worldCrc) w.file = std::filesystem::absolute(beside).string();
    return w;
}

int runReplay(Game& game) {
    Replay replay;
    std::string error;
    if (!readReplayFile(game.options.replay, replay, error)) {
        commandline::error(error);
        return kExitStartupFailed;
    }
    // A replay that cannot be checked proves nothing: --verify says so
    // unless it is told to play it anyway.
    if (game.options.verify && replay.checksums.empty() && !game.options.allowUnchecked) {
        commandline::error(game.options.replay +
                           ": the replay holds no checksums and cannot be verified (--allow-unchecked plays it anyway)");
        return kExitDesync;
    }
    const ReplayWorld found = findReplayWorld(game.options.replay, replay);
    const std::string& world = found.file;
    if (world.empty() && !found.namedFound) {
        commandline::error("the replay's world " + replay.settings.worldName + ".WLD is missing");
        return kExitStartupFailed;
    }
    if (world.empty()) {
        char crcs[64];
        std::snprintf(crcs, sizeof crcs, " (CRC-32 %08X, expected %08X)", found.namedCrc, replay.settings.worldCrc);
        commandline::error(replay.settings.worldName + ".WLD is not the world the replay was recorded in" + crcs);
        return kExitStartupFailed;
    }
    game.unattended = true;
    if (auto status = startUp(game)) return *status;
    kit::hideMouse();
    loadBattleAssets(game);
    applyReplayStart(game, replay);
    const bool verify = game.options.verify;
    // Nothing is shown while a replay is checked: the screen is not drawn.
    if (verify) kit::setScreenDrawn(false);
    game.input.source = std::make_unique<ReplaySource>(replay, verify);
    beginMatchInput(game);
    game.input.startClock = replay.settings.startClock;
    long desyncAt = -1;
    game.input.wantsChecksum = [&](uint32_t tick) { return desyncAt < 0 && checksumAt(replay, tick) != nullptr; };
    game.input.onCommand = [&](uint32_t tick, const MatchCommand&, uint32_t checksum) {
        if (desyncAt >= 0) return;
        const auto* expected = checksumAt(replay, tick);
        if (expected && expected->second != checksum) desyncAt = tick;
        if (desyncAt >= 0 && verify) throw ReplayDesync{};
    };
    // With --sync-test every tick is played again from a few ticks back.
    std::unique_ptr<SyncTestRunner> tester = game.options.syncTest ? makeSyncTester() : nullptr;
    game.input.rollback = tester.get();
    // Every checksum up to the last tick was met: that much of the match
    // is proved; the standings are those it ended with.
    auto verifiedEndedEarly = [&] {
        game.input.rollback = nullptr;
        endMatchInput(game);
        if (game.settings.musicOn) stopMidi(game.music);
        kit::setRetraceSpeed(1);
        std::printf("%sreplay verified: %zu retraces, %zu checksums, the match ended early, wins then %d:%d\n",
                    game.options.verifyLabel.c_str(), replay.commands.size(), replay.checksums.size(),
                    replay.finalScores.p1Wins, replay.finalScores.p2Wins);
        kit::kitClose();
        return kExitNormal;
    };
    try {
        playMatch(game, MatchPlan{world});
        showFinalStandings(game);
    } catch (const ReplayDesync&) {
        std::fprintf(stderr, "%sdesync at tick %ld\n", game.options.verifyLabel.c_str(), desyncAt);
        kit::kitClose();
        return kExitDesync;
    } catch (const ReplayEndedEarly&) {
        return verifiedEndedEarly();
    } catch (const NetworkFailure& failure) {
        std::fprintf(stderr, "%s%s\n", game.options.verifyLabel.c_str(), failure.what());
        kit::kitClose();
        return kExitDesync;
    }
    game.input.rollback = nullptr;
    if (tester)
        std::fprintf(stderr, "%ssync test: %llu ticks played again, no difference\n",
                     game.options.verifyLabel.c_str(), static_cast<unsigned long long>(tester->ticksPlayedAgain()));
    const uint32_t ticks = matchTick(game);
    // A match that ended early in the retraces after the last command is
    // read (the fades after the final standings' key) is played to its end
    // without a look past the replay's last tick: it ended early all the
    // same, and all that it holds was checked.
    if (verify && replay.endedEarly && desyncAt < 0 && ticks >= replay.commands.size()) return verifiedEndedEarly();
    endMatchInput(game);
    if (game.settings.musicOn) stopMidi(game.music);
    kit::setRetraceSpeed(1);
    kit::showStatus("");
    if (verify) {
        const MatchScores& s = game.scores;
        const MatchScores& f = replay.finalScores;
        if (ticks != replay.commands.size()) desyncAt = ticks;
        if (s.p1Wins != f.p1Wins || s.p2Wins != f.p2Wins || s.p1ObjectKills != f.p1ObjectKills ||
            s.p2ObjectKills != f.p2ObjectKills)
            desyncAt = ticks;
        if (desyncAt >= 0) {
            std::fprintf(stderr, "%sdesync at tick %ld\n", game.options.verifyLabel.c_str(), desyncAt);
            kit::kitClose();
            return kExitDesync;
        }
        std::printf("%sreplay verified: %u retraces, %zu checksums, final wins %d:%d\n",
                    game.options.verifyLabel.c_str(), ticks, replay.checksums.size(), s.p1Wins, s.p2Wins);
    }
    kit::kitClose();
    return kExitNormal;
}

// A match watched through a relay (--watch, or WATCH on the NETWORK page):
// played as its replay grows, a set delay behind the players, with a
// replay's keys; F2 on its final standings keeps it as MATCHn.BRP, written
// again whole once it is. "" or why it could not be watched to its end.
std::string watchMatch(Game& game) {
    MatchWatch& watch = *game.watch;
    const Replay& replay = watch.replay();
    const std::string world = replay.settings.worldName + ".WLD";
    uint32_t crc = 0;
    if (!fileCrc32(kit::resolvePath(world), crc) || crc != replay.settings.worldCrc) {
        game.watch.reset();
        return "THE WORLD FILE " + world + " DIFFERS FROM THE PLAYERS'";
    }
    // The viewer's own settings come back after the match.
    const GameSettings before = game.settings;
    kit::hideMouse();
    loadBattleAssets(game);
    applyReplayStart(game, replay);
    game.input.source = std::make_unique<ReplaySource>(replay, false, &watch);
    beginMatchInput(game);
    game.input.startClock = replay.settings.startClock;
    std::string kept;
    game.keepReplay = [&] {
        if (!kept.empty()) return;
        kept = freeMatchName();
        if (kept.empty()) return;
        if (writeReplay(replay, kept))
            kit::showNoticeAt(kKeptReplayNoticeY, "SAVED AS " + kept);
        else
            kept.clear();
    };
    // The relay is heard through the waits between rounds as well.
    struct HookGuard {
        ~HookGuard() { kit::setRetraceHook(nullptr); }
    };
    kit::setRetraceHook([&watch] { watch.pump(); });
    const HookGuard hookGuard;
    playMatch(game, MatchPlan{world});
    showFinalStandings(game);
    kit::clearNotice();
    game.keepReplay = nullptr;
    endMatchInput(game);
    kit::setRetraceHook(nullptr);
    if (game.settings.musicOn) stopMidi(game.music);
    kit::setRetraceSpeed(1);
    kit::showStatus("");
    if (!kept.empty() && watch.ended()) writeReplay(replay, kept);
    const std::string failure = watch.failure();
    game.watch.reset();
    game.settings = before;
    return failure;
}

int runWatch(Game& game) {
    const std::string failure = watchMatch(game);
    kit::kitClose();
    if (failure.empty()) return kExitNormal;
    commandline::error(failure);
    return kExitStartupFailed;
}

// From the menus: a match that could not be watched to its end says why on
// the screen, and the menus go on.
void watchMenuMatch(Game& game) {
    const std::string failure = watchMatch(game);
    if (failure.empty()) return;
    kit::setPalette(game.paletteBuffer);
    kit::clearLayer(0);
    kit::printText(0, failure, kit::kCentreX, 90, kit::nearestColour(63, 0, 0));
    kit::printText(0, "BACK TO THE MAIN MENU", kit::kCentreX, 105, kit::nearestColour(63, 63, 63));
    kit::waitRetrace(200);
}

// One round in the first area of a world file, for the editor's test play.
int runTestLevel(Game& game) {
    const std::string world = game.options.testLevel;
    if (worlddata::readAreaCount(world) < 1) {
        commandline::error(world + " holds no area to play");
        return kExitStartupFailed;
    }
    game.unattended = true;
    if (auto status = startUp(game)) return *status;
    kit::hideMouse();
    loadBattleAssets(game);
    game.settings.roundsToPlay = 1;
    game.settings.areaCount = 1;
    if (!game.input.source) game.input.source = makeControlsSource(game);
    beginMatchInput(game);
    game.input.screenshotsBetweenFrames = true;
    installComputerPlayers(game, driverChoice(game.prefs, game.driverOverrides));
    playMatch(game, MatchPlan{world, true});
    endMatchInput(game);
    removeComputerPlayers(game);
    if (game.settings.musicOn) stopMidi(game.music);
    kit::kitClose();
    return kExitNormal;
}

// A match whose commands come from elsewhere (network play, the sync
// test): from the asset loading to the end of the final standings.
void playWholeMatch(Game& game) {
    kit::hideMouse();
    loadBattleAssets(game);
    beginMatchInput(game);
    startNetworkReplay(game);
    playMatch(game, MatchPlan{game.settings.worldName + ".WLD"});
    showFinalStandings(game);
    writeNetworkReplay(game);
    endMatchInput(game);
    if (game.settings.musicOn) stopMidi(game.music);
}

NetworkMatchCalls networkCalls() {
    return {playWholeMatch, [](const std::string& name, std::string_view bytes) { writePlayerFile(name, bytes); }};
}

}  // namespace

int16_t chooseArea(Game& game, int16_t currentArea) {
    const int areaCount = game.settings.areaCount;
    int area;
    if (areaCount == game.settings.roundsToPlay) {
        area = currentArea + 1;
    } else {
        area = roundHalfEven(rnd(game.menuRandom) * (areaCount + 1));
    }
    if (area > areaCount) area = areaCount;
    if (area < 1) area = 1;
    return static_cast<int16_t>(area);
}

void showRoundResult(Game& game, RoundResult result, int16_t roundNumber) {
    std::string header;
    switch (result) {
        case RoundResult::Player1Wins: header = "PLAYER 1 WINS ROUND"; break;
        case RoundResult::Player2Wins: header = "PLAYER 2 WINS ROUND"; break;
        case RoundResult::Nobody: header = "NOBODY WINS ROUND"; break;
        default: return;  // no screen for anything else
    }
    MatchScores& s = game.scores;
    kit::clearLayer(0);
    kit::printText(0, header + signedNumberText(roundNumber), kit::kCentreX, 95,
                   kit::nearestColour(45, 1, 54));
    // Counted before the lines are drawn, so they show the new total.
    if (result == RoundResult::Player1Wins && s.p1Wins < INT16_MAX) ++s.p1Wins;
    if (result == RoundResult::Player2Wins && s.p2Wins < INT16_MAX) ++s.p2Wins;

    const uint8_t scoreColour = kit::nearestColour(63, 10, 10);
    const uint8_t killColour = kit::nearestColour(63, 30, 30);
    kit::printText(0, "PLAYER 1 SCORE:" + signedNumberText(s.p1Wins), kit::kCentreX, 120, scoreColour);
    kit::printText(0, "SHOOTING SCORE: " + signedNumberText(s.p1ObjectKills), kit::kCentreX, 135,
                   killColour);
    kit::printText(0, "PLAYER 2 SCORE:" + signedNumberText(s.p2Wins), kit::kCentreX, 150, scoreColour);
    kit::printText(0, "SHOOTING SCORE: " + signedNumberText(s.p2ObjectKills), kit::kCentreX, 165,
                   killColour);
    waitBetweenFrames(game, 300);
}

// Checks several replays one after the other, each from a game of its own:
// the worst status of them all (a desync before a file that could not be
// read).
int verifyReplays(const Game& first) {
    std::vector<std::string> files{first.options.replay};
    files.insert(files.end(), first.options.moreReplays.begin(), first.options.moreReplays.end());
    int worst = kExitNormal;
    for (const std::string& file : files) {
        auto game = std::make_unique<Game>();
        game->options = first.options;
        game->options.replay = file;
        game->options.moreReplays.clear();
        game->options.verifyLabel = file + ": ";
        game->driverOverrides = first.driverOverrides;
        const int status = runReplay(*game);
        if (status == kExitDesync || (status != kExitNormal && worst == kExitNormal)) worst = status;
        std::fflush(stdout);
    }
    return worst;
}

std::optional<int> runBeforeStartUp(Game& game) {
    if (!game.options.moreReplays.empty()) return verifyReplays(game);
    if (!game.options.replay.empty()) return runReplay(game);
    if (!game.options.testLevel.empty()) return runTestLevel(game);
    return std::nullopt;
}

std::optional<int> runAfterStartUp(Game& game) {
    if (game.options.network()) return playNetworkMatch(game, networkCalls());
    if (game.watch) return runWatch(game);
    if (game.options.syncTest) return playSyncTest(game, playWholeMatch);
    return std::nullopt;
}

void playMenuMatch(Game& game, bool demo) {
    if (game.watch) {
        watchMenuMatch(game);
        return;
    }
    if (networkMatchReady(game)) {
        playMenuNetworkMatch(game, networkCalls());
        return;
    }
    kit::hideMouse();
    loadBattleAssets(game);
    if (demo)
        playDemoMatch(game);
    else
        playRecordedMatch(game);
    if (game.settings.musicOn) stopMidi(game.music);
}

}  // namespace game
