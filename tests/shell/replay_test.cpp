// Every match played is recorded, and a recording plays back to the same
// state, checksum for checksum. The scenarios below are played and then
// verified on every run; the recordings kept in tests/replays, made by an
// earlier build, must still verify with their final scores: a change that
// alters how a match plays shows here first.
//
// To make the kept recordings again after a change that alters behaviour on
// purpose (from the top of the tree, after a build):
//   BROVA_RECORD_REPLAYS=$PWD/tests/replays build/bin/test_shell --gtest_filter='Replays.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "game/match/replay.h"
#include "game_run.h"

#ifndef BROVA_SOURCE_DIR
#define BROVA_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;
using namespace shelltest;

constexpr long kMenuUp = 100;
constexpr long kOptionsUp = kMenuUp + 300;
constexpr int kUp = 72, kRight = 77, kDown = 80, kCtrl = 29, kAlt = 56;
constexpr int kTab = 15, kCaps = 58, kP = 25, kStar = 55, kF2 = 60;
const fs::path kKept = fs::path(BROVA_SOURCE_DIR) / "tests" / "replays";

struct Scenario {
    std::string name;
    std::vector<int> config;  // BROVA.CNF
    std::string world;        // "" for the shipped BROVA.WLD
    int rounds;
    int skillUps;             // clicks on the skill level's up arrow
    // Adds the play from the match's start; returns when all is over.
    std::function<long(Script&, long)> play;
    std::vector<std::string> options = {};
};

// Random play of both tanks with both weapons.
void randomPlay(Script& s, long start, long length, unsigned seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    for (int code : {kUp, 75, kDown, kRight, kCtrl, kAlt, 17, 30, 31, 32, kTab, kCaps}) {
        const bool fire = code == kCtrl || code == kAlt || code == kTab || code == kCaps;
        for (long t = start + uniform(0, 50); t < start + length;) {
            const long hold = uniform(2, fire ? 6 : 80);
            s.tap(t, code, hold);
            t += hold + uniform(fire ? 40 : 5, fire ? 300 : 100);
        }
    }
}

// Esc at `at` (abandons a round in play), then keys for the standings.
long abandonAndLeave(Script& s, long at) {
    s.tap(at, kEsc, 20);
    for (long t = at + 400; t < at + 2400; t += 400) s.tap(t, kSpace, 4);
    return at + 2600;
}

// Keys for the standings from `from` on, long after the rounds are over.
long leaveStandings(Script& s, long from) {
    for (long t = from; t < from + 2000; t += 400) s.tap(t, kSpace, 4);
    return from + 2200;
}

std::vector<Scenario> scenarios() {
    const std::string crash = levelText("CRASH", {100, 100, 3}, {125, 100, 2});
    const std::string walls = levelText("WALLS", {20, 20, 3}, {200, 100, 2}, {{120, 20}, {20, 150}});
    const std::string open = levelText("OPEN", {20, 100, 3}, {280, 100, 2});
    return {
        {"shipped-world", {1, 2, 5, 1, 1, 0, 1}, "", 3, 0,
         [](Script& s, long start) {
             randomPlay(s, start + 300, 9000, 11);
             return abandonAndLeave(s, start + 9400);
         }},
        {"collision", {1, 2, 5, 1, 2, 1, 1}, worldOfLevels({crash}), 1, 0,
         [](Script& s, long start) {
             s.key(start + 300, kRight, true);
             s.key(start + 400, kRight, false);
             return leaveStandings(s, start + 2000);
         }},
        {"time-out", {1, 2, 5, 1, 2, 1, 1}, worldOfLevels({walls}), 1, 0,
         [](Script& s, long start) { return leaveStandings(s, start + 36500); }},
        {"pause-screenshot-nukes", {1, 2, 5, 1, 2, 1, 1}, worldOfLevels({open, walls}), 2, 0,
         [](Script& s, long start) {
             // Player 1 fires along the row at player 2, with a pause, a
             // screenshot and a wall run in between.
             for (long t = start + 300; t < start + 4000; t += 30) s.tap(t, kCtrl, 3);
             s.tap(start + 700, kP, 30);
             s.tap(start + 905, kSpace, 3);
             s.tap(start + 1010, kStar, 3);
             s.key(start + 4200, kDown, true);
             s.key(start + 6000, kDown, false);
             randomPlay(s, start + 6000, 3000, 5);
             s.tap(start + 10500, kF2, 3);
             return abandonAndLeave(s, start + 9500);
         }},
        {"computer-against-computer", {1, 2, 5, 1, 2, 1, 1}, worldOfLevels({walls, open}), 2, 0,
         [](Script& s, long start) { return abandonAndLeave(s, start + 6000); },
         {"--computer", "1:hard", "--computer", "2:easy"}},
        {"advanced-meganukes", {1, 2, 5, 1, 0, 0, 1}, worldOfLevels({open, crash}), 2, 2,
         [](Script& s, long start) {
             // Both fire MegaNukes; player 2 switches weapons in flight.
             for (long t = start + 300; t < start + 3000; t += 50) {
                 s.tap(t, kAlt, 3);
                 s.tap(t + 10, kCaps, 3);
                 s.tap(t + 20, kTab, 2);
             }
             randomPlay(s, start + 3000, 4000, 23);
             return abandonAndLeave(s, start + 7200);
         }},
    };
}

// Start-up, the rounds per match and the skill level on the options screen,
// then S. Returns the tick of S.
long startMatch(Script& s, const Scenario& c) {
    s.tap(3, kEnter);
    long t = kMenuUp;
    if (c.rounds != 10 || c.skillUps > 0) {
        s.tap(t, kO);
        t = kOptionsUp;
        if (c.rounds != 10) {
            s.click(t, 83, 28, false, 10);
            t += 40;
            for (int i = 1; i < c.rounds; ++i, t += 40) s.click(t, 83, 24, true, 10);
        }
        for (int i = 0; i < c.skillUps; ++i, t += 40) s.click(t, 119, 64, true, 10);
        s.tap(t, kEsc, 12);
        t += 300;
    }
    s.tap(t, kS);
    return t;
}

struct Verified {
    RunResult run;
    std::string scores;  // "p1wins p1kills p2wins p2kills" as the replay holds them
};

Verified verify(const GameDir& dir, const std::string& file) {
    Verified v;
    v.run = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova",
                       {"--headless", "--replay", file, "--verify", "--max-ticks", "2000000"});
    game::Replay replay;
    std::string error;
    if (game::readReplayFile((dir.path() / file).string(), replay, error)) {
        const auto& f = replay.finalScores;
        v.scores = std::to_string(f.p1Wins) + " " + std::to_string(f.p1ObjectKills) + " " +
                   std::to_string(f.p2Wins) + " " + std::to_string(f.p2ObjectKills);
    }
    return v;
}

TEST(Replays, EveryScenarioIsRecordedAndVerifies) {
    const char* recordTo = std::getenv("BROVA_RECORD_REPLAYS");
    std::ostringstream expected;
    for (const Scenario& c : scenarios()) {
        SCOPED_TRACE(c.name);
        GameDir dir;
        dir.write("BROVA.CNF", configText(c.config));
        if (!c.world.empty()) dir.write("BROVA.WLD", c.world);
        Script s;
        const long start = startMatch(s, c);
        const long end = c.play(s, start);
        s.tap(end, kL).tap(end + 200, kY);
        const RunResult r = dir.run(s, end + 600, c.options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(dir.exists("LAST.BRP"));

        const Verified v = verify(dir, "LAST.BRP");
        EXPECT_EQ(v.run.status, 0) << v.run.out << v.run.err;
        EXPECT_NE(v.run.out.find("replay verified"), std::string::npos) << v.run.out;
        if (c.name == "pause-screenshot-nukes") {
            EXPECT_TRUE(dir.exists("SHOT1.BMP"));
            EXPECT_FALSE(dir.exists("SHOT2.BMP"));  // one picture a press
        }
        if (recordTo != nullptr) {
            fs::copy_file(dir.file("LAST.BRP"), fs::path(recordTo) / (c.name + ".BRP"),
                          fs::copy_options::overwrite_existing);
            fs::copy_file(dir.file("BROVA.WLD"), fs::path(recordTo) / (c.name + ".WLD"),
                          fs::copy_options::overwrite_existing);
            expected << c.name << " " << v.scores << "\n";
        }
    }
    if (recordTo != nullptr) std::ofstream(fs::path(recordTo) / "EXPECTED.TXT") << expected.str();
}

// A record that cannot be written is said (a notice on the screen, a line
// on standard error naming the file and the reason) and the game goes on:
// LAST.BRP at the end of every match, MATCHn.BRP when F2 keeps one on the
// final standings. What stands in the file's place is left as it was.
TEST(Replays, AFailedWriteOfTheRecordIsSaid) {
    struct Case {
        std::string file;
        bool symlink;  // a symlink to a missing file in its place, else a folder
        bool keep;     // F2 on the final standings
    };
    const Case cases[] = {
        {"LAST.BRP", false, false},
        // A dangling symlink looks free to the search for a MATCHn.BRP name.
        {"MATCH1.BRP", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GameDir dir;
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        if (c.symlink)
            fs::create_symlink("MISSING.BRP", dir.file(c.file));
        else
            fs::create_directory(dir.file(c.file));
        Script s;
        const long start = startMatch(s, Scenario{"", {}, "", 1, 0, nullptr, {}});
        s.tap(start + 300, kEsc, 20);
        const long left = leaveStandings(s, start + 900);
        // F2 goes down and up within a retrace: the standings see the press
        // without a key held to wait out.
        if (c.keep)
            for (long t = start + 700; t < left; t += 400) s.tap(t, kF2, 0);
        std::vector<std::string> dumps;
        for (long t = start + 700; t < left + 100; t += 50) {
            dumps.push_back("at" + std::to_string(t) + ".png");
            s.dump(t, dumps.back());
        }
        s.tap(left + 100, kL).tap(left + 300, kY);
        const RunResult r = dir.run(s, left + 700);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("px_brova: cannot write " + c.file + ": not a regular file"), std::string::npos)
            << r.err;
        if (c.symlink) {
            EXPECT_EQ(fs::read_symlink(dir.file(c.file)), "MISSING.BRP");
            EXPECT_FALSE(fs::exists(dir.file("MISSING.BRP")));
        } else {
            EXPECT_TRUE(fs::is_directory(dir.file(c.file)));
        }
        // The other record is written.
        EXPECT_EQ(fs::is_regular_file(dir.file("LAST.BRP")), c.file != "LAST.BRP");
        int withNotice = 0;
        for (const std::string& d : dumps)
            withNotice += noticeCheck(readPng(dir.file(d)), c.file + ": not a regular file").empty();
        EXPECT_GT(withNotice, 0);
    }
}

TEST(Replays, KeptRecordingsStillVerifyWithTheirScores) {
    std::ifstream list(kKept / "EXPECTED.TXT");
    ASSERT_TRUE(list) << "no " << (kKept / "EXPECTED.TXT");
    int count = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::string scores;
        std::getline(fields, scores);
        if (!scores.empty() && scores[0] == ' ') scores.erase(0, 1);
        SCOPED_TRACE(name);
        GameDir dir;
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        fs::copy_file(kKept / (name + ".WLD"), dir.file("BROVA.WLD"), fs::copy_options::overwrite_existing);
        fs::copy_file(kKept / (name + ".BRP"), dir.file("KEPT.BRP"));
        const Verified v = verify(dir, "KEPT.BRP");
        EXPECT_EQ(v.run.status, 0) << v.run.out << v.run.err;
        EXPECT_EQ(v.scores, scores);
        ++count;
    }
    EXPECT_GE(count, 5);
}

// Every kept recording in one run, each beside its own world (all of them
// are named BROVA): a desync or a missing file is said for that file, and
// the files after it are still checked.
TEST(Replays, EveryKeptRecordingVerifiesInOneRun) {
    GameDir dir;
    dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    std::vector<std::string> args = {"--headless", "--verify", "--max-ticks", "2000000"};
    // First a recording whose last checksum was changed (and its CRC made
    // anew): it plays to its end before the difference shows.
    game::Replay tampered;
    std::string error;
    ASSERT_TRUE(game::readReplayFile((kKept / "collision.BRP").string(), tampered, error)) << error;
    ASSERT_FALSE(tampered.checksums.empty());
    tampered.checksums.back().second ^= 1;
    dir.write("TAMPERED.BRP", game::encodeReplay(tampered));
    fs::copy_file(kKept / "collision.WLD", dir.file("TAMPERED.WLD"));
    for (const char* first : {"TAMPERED.BRP", "MISSING.BRP"}) args.insert(args.end(), {"--replay", first});
    std::map<std::string, std::string> expected;
    std::ifstream list(kKept / "EXPECTED.TXT");
    for (std::string name, scores; list >> name && std::getline(list, scores);) {
        fs::copy_file(kKept / (name + ".WLD"), dir.file(name + ".WLD"));
        fs::copy_file(kKept / (name + ".BRP"), dir.file(name + ".BRP"));
        args.insert(args.end(), {"--replay", name + ".BRP"});
        expected[name] = scores;
    }
    ASSERT_GE(expected.size(), 5u);
    const RunResult r = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova", args);
    EXPECT_EQ(r.status, game::kExitDesync) << r.out << r.err;
    EXPECT_NE(r.err.find("TAMPERED.BRP: desync at tick " + std::to_string(tampered.checksums.back().first)),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cannot open MISSING.BRP"), std::string::npos) << r.err;
    for (const auto& [name, scores] : expected) {
        game::Replay kept;
        ASSERT_TRUE(game::readReplayFile((kKept / (name + ".BRP")).string(), kept, error)) << error;
        const std::string line = name + ".BRP: replay verified: " + std::to_string(kept.commands.size()) + " retraces";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

// Every kept recording checked in one run with each of its ticks played
// again from saved states, with the commands they were first played with:
// a pause, a screenshot, a time-out, a collision and the computer players
// all go back and forth without a difference, and the checksums still match.
TEST(Replays, EveryKeptRecordingPlaysAgainTheSameInOneRun) {
    GameDir dir;
    dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    std::vector<std::string> args = {"--headless", "--verify", "--sync-test", "--max-ticks", "20000000"};
    std::vector<std::string> names;
    std::ifstream list(kKept / "EXPECTED.TXT");
    for (std::string name, scores; list >> name && std::getline(list, scores);) {
        fs::copy_file(kKept / (name + ".WLD"), dir.file(name + ".WLD"));
        fs::copy_file(kKept / (name + ".BRP"), dir.file(name + ".BRP"));
        args.insert(args.end(), {"--replay", name + ".BRP"});
        names.push_back(name);
    }
    ASSERT_GE(names.size(), 5u);
    const RunResult r = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova", args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& name : names) {
        EXPECT_NE(r.out.find(name + ".BRP: replay verified"), std::string::npos) << name << "\n" << r.out;
        EXPECT_NE(r.err.find(name + ".BRP: sync test: "), std::string::npos) << name << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("differs"), std::string::npos) << r.err;
}

// A match that ended early (a network match lost on the way) keeps its
// commands up to some tick, anywhere in the match: in a round, a pause, a
// tank's explosion or a collision, the time-up sound, an area's title, the
// screen between rounds or the final standings. Wherever it stops, the
// replay checks to there and says the match ended early. Each kept
// recording is cut every few ticks (closer than any of those stretches is
// long), and the cuts of one recording are checked in one run.
// The line of `text` that starts with `start`, "" when none does.
std::string lineFrom(const std::string& text, const std::string& start) {
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        if (at == 0 || text[at - 1] == '\n') return text.substr(at, text.find('\n', at) - at);
    return "";
}

TEST(Replays, AReplayCutShortVerifiesWhereverItEnds) {
    struct Cuts {
        std::string name;
        uint32_t every;  // the ticks between two cuts
    };
    for (const Cuts& c : {Cuts{"collision", 2}, Cuts{"pause-screenshot-nukes", 2}, Cuts{"shipped-world", 7},
                          Cuts{"advanced-meganukes", 7}, Cuts{"computer-against-computer", 17},
                          Cuts{"time-out", 131}}) {
        SCOPED_TRACE(c.name);
        game::Replay whole;
        std::string error;
        ASSERT_TRUE(game::readReplayFile((kKept / (c.name + ".BRP")).string(), whole, error)) << error;
        GameDir dir;
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        fs::copy_file(kKept / (c.name + ".WLD"), dir.file("BROVA.WLD"), fs::copy_options::overwrite_existing);
        std::vector<std::string> args = {"--headless", "--verify", "--max-ticks", "2000000000"};
        std::vector<std::pair<std::string, std::string>> expected;
        // From the first checksum (a replay without one is not checked) to
        // the last tick but one: a cut after the last is the whole match.
        ASSERT_FALSE(whole.checksums.empty());
        for (uint32_t end = whole.checksums.front().first + 1; end < whole.commands.size(); end += c.every) {
            game::Replay cut = whole;
            cut.commands.resize(end);
            std::erase_if(cut.checksums, [end](const auto& sum) { return sum.first >= end; });
            cut.endedEarly = true;
            const std::string file = "CUT" + std::to_string(end) + ".BRP";
            dir.write(file, game::encodeReplay(cut));
            args.insert(args.end(), {"--replay", file});
            expected.emplace_back(file, file + ": replay verified: " + std::to_string(end) + " retraces, " +
                                            std::to_string(cut.checksums.size()) +
                                            " checksums, the match ended early");
        }
        const RunResult r = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova", args);
        EXPECT_EQ(r.status, 0) << r.err;
        int wrong = 0;
        for (const auto& [file, line] : expected)
            if (r.out.find(line + ",") == std::string::npos && ++wrong <= 5)
                ADD_FAILURE() << line << " not said; said: " << lineFrom(r.out + r.err, file + ":");
        EXPECT_EQ(wrong, 0) << "of " << expected.size() << " cuts";
    }
}

}  // namespace
