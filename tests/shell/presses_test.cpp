// Presses as people make them, held for one retrace, six and thirty, act
// once and on the press wherever the game waits: F2 on the final standings,
// the replay's speed keys, P and keypad * in a pause, and the key that ends
// the title screen's demonstration, even in the middle of a destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_run.h"

namespace {

using namespace shelltest;

constexpr int kRight = 77, kLeft = 75, kF = 33, kP = 25, kStar = 55, kF2 = 60;
constexpr long kHolds[] = {1, 6, 30};
constexpr long kMenuUp = 100;
constexpr long kBattle = 400;  // S at the menu; the first round is under way

// Pixels that differ between two dumps at or below row `fromRow`.
int differencesBelow(const Image& a, const Image& b, int fromRow) {
    int n = 0;
    for (int y = fromRow; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y))) ++n;
    return n;
}

class Presses : public ::testing::Test {
protected:
    void SetUp() override { dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1})); }
    Image dump(const std::string& name) const { return readPng(dir.file(name)); }
    // The start prompt, then S on the menu.
    Script matchScript() const {
        Script s;
        s.tap(3, kEnter).tap(kMenuUp, kS);
        return s;
    }
    // Esc abandons the match at `at`; the standings are left at +300 and the
    // menu logged off after.
    static void abandonAndLogOff(Script& s, long at) {
        s.tap(at, kEsc, 20).tap(at + 300, kSpace, 4).tap(at + 600, kL).tap(at + 800, kY);
    }
    // The tick the program ended at, read from a dump asked for past the end.
    static long endTick(const RunResult& r) {
        const std::size_t at = r.err.find("the program ended at tick ");
        return at == std::string::npos ? -1 : std::stol(r.err.substr(at + 26));
    }
    GameDir dir;
};

TEST_F(Presses, F2OnTheStandingsKeepsTheReplayHoweverLongItIsHeld) {
    for (long hold : kHolds) {
        SCOPED_TRACE("F2 held " + std::to_string(hold) + " retraces");
        for (const char* f : {"LAST.BRP", "MATCH1.BRP", "MATCH2.BRP"}) dir.remove(f);
        Script s = matchScript();
        abandonAndLogOff(s, 600);
        // The standings are up from some 150 retraces after Esc.
        s.tap(800, kF2, hold).tap(850, kF2, hold).dump(880, "standings.png");
        const RunResult r = dir.run(s, 3000);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.exists("LAST.BRP"));
        EXPECT_TRUE(dir.exists("MATCH1.BRP"));
        EXPECT_FALSE(dir.exists("MATCH2.BRP"));  // one match, kept once
        EXPECT_EQ(lineCheck(dump("standings.png"), dir.font(), "F2 KEEPS THE REPLAY", kit::kCentreX, 165,
                            dir.nearest(6, 10, 14, 54)),
                  "");
    }
}

TEST_F(Presses, EachPressOfAReplaySpeedKeyActsOnce) {
    // A match of some 2000 retraces, recorded.
    Script record = matchScript();
    abandonAndLogOff(record, 2400);
    ASSERT_EQ(dir.run(record, 4000).status, 0);
    ASSERT_TRUE(dir.exists("LAST.BRP"));
    const std::vector<std::string> replay = {"--replay", "LAST.BRP", "--dump", "999999:never.png"};
    const long plain = endTick(dir.run(Script{}, 100000, replay));
    ASSERT_GT(plain, 2000);

    constexpr long kAt = 500;
    struct Case {
        const char* name;
        std::vector<std::pair<long, int>> presses;  // (tick, key)
        long expectedEnd;
    };
    const Case cases[] = {
        {"right arrow: 2x", {{kAt, kRight}}, kAt + (plain - kAt) / 2},
        {"F: 2x", {{kAt, kF}}, kAt + (plain - kAt) / 2},
        {"right twice: 4x", {{kAt, kRight}, {kAt + 100, kRight}}, kAt + 100 + (plain - kAt - 200) / 4},
        {"right then left: 1x again", {{kAt, kRight}, {kAt + 100, kLeft}}, plain - 100},
        // 2x, 4x, 8x, 16x 40 retraces apart (80, 160 and 320 retraces
        // played), then two more presses that change nothing.
        {"six presses: no faster than 16x", {{kAt, kRight}, {kAt + 40, kF}, {kAt + 80, kRight}, {kAt + 120, kF},
                                             {kAt + 160, kRight}, {kAt + 200, kF}},
         kAt + 120 + (plain - kAt - 560) / 16},
    };
    for (const Case& c : cases)
        for (long hold : kHolds) {
            SCOPED_TRACE(std::string(c.name) + ", held " + std::to_string(hold) + " retraces");
            Script s;
            for (auto [tick, key] : c.presses) s.tap(tick, key, hold);
            const RunResult r = dir.run(s, 100000, replay);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NEAR(endTick(r), c.expectedEnd, 2) << "a plain playback ends at " << plain;
        }
}

TEST_F(Presses, PAndKeypadStarInAPauseActOnceAndKeepThePause) {
    for (long hold : kHolds) {
        SCOPED_TRACE("held " + std::to_string(hold) + " retraces");
        for (const char* f : {"SHOT1.BMP", "SHOT2.BMP", "SHOT3.BMP"}) dir.remove(f);
        Script s = matchScript();
        const long pause = kBattle, star1 = pause + 100, star2 = pause + 200, resume = pause + 400;
        s.tap(pause, kP, hold).tap(star1, kStar, hold).tap(star2, kStar, hold);
        s.dump(pause + 50, "paused.png").dump(resume - 10, "still-paused.png");
        s.tap(resume, kSpace, hold).dump(resume + 150, "resumed.png");
        abandonAndLogOff(s, resume + 200);
        const RunResult r = dir.run(s, resume + 1500);
        ASSERT_EQ(r.status, 0) << r.err;
        // One picture a press, of the paused round, and the round still
        // paused after them: the clock has not moved.
        EXPECT_TRUE(dir.exists("SHOT1.BMP"));
        EXPECT_TRUE(dir.exists("SHOT2.BMP"));
        EXPECT_FALSE(dir.exists("SHOT3.BMP"));
        EXPECT_EQ(differencesBelow(dump("paused.png"), dump("still-paused.png"), 14), 0);
        EXPECT_GT(differencesBelow(dump("still-paused.png"), dump("resumed.png"), 14), 0);
    }
}

TEST_F(Presses, AKeyEndsTheDemonstrationAtOnceEvenInADestruction) {
    // The tanks start on top of each other: every round opens with the
    // collision's destruction, 550 retraces long.
    dir.write("BROVA.WLD", worldOfLevels({levelText("CRASH", {100, 100, 3}, {104, 100, 2})}));
    // Left alone from the menu, the demonstration starts 2100 retraces on.
    constexpr long kPress = kMenuUp + 2100 + 500;
    for (long hold : kHolds) {
        SCOPED_TRACE("space held " + std::to_string(hold) + " retraces");
        Script s;
        s.tap(3, kEnter).dump(kPress - 1, "demo.png").tap(kPress, kSpace, hold);
        s.dump(kPress + 14, "after.png");  // 0.2 s
        s.tap(kPress + 600, kL).tap(kPress + 800, kY);
        const RunResult r = dir.run(s, kPress + 1500);
        ASSERT_EQ(r.status, 0) << r.err;
        const Image demo = dump("demo.png");
        // The demonstration was in its destruction: the battle's frame is up.
        ASSERT_GT(demo.lit(0, 180, 319, 199), 2000);
        // 0.2 s later it is gone: the menu is fading in.
        EXPECT_GT(differencesBelow(demo, dump("after.png"), 0), 320 * 200 / 2);
    }
}

}  // namespace
