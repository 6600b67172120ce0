// The computer in a tank's seat, through the real program: BROVA.KEY's
// PLAYER1 / PLAYER2 and --computer, and the demonstration the main menu
// shows when it is left alone.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

using namespace shelltest;

constexpr long kMenuUp = 100;
constexpr long kDemoIdle = 2100;

class Computer : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        script.tap(3, kEnter);
    }
    Image dump(const std::string& name) const { return readPng(dir.file(name)); }
    // The playfield of a dump (the HUD below it shows the time).
    static int playfieldDifferences(const Image& a, const Image& b) {
        int n = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
        return n;
    }

    GameDir dir;
    Script script;
};

TEST_F(Computer, TheMenuLeftAloneShowsADemonstrationUntilAKey) {
    // A key at the menu starts the wait again.
    script.tap(1000, kX);
    script.dump(1000 + kDemoIdle - 100, "still-menu.png");
    const long demo = 1000 + kDemoIdle + 300;
    script.dump(demo, "demo1.png").dump(demo + 600, "demo2.png");
    script.tap(demo + 700, kX, 1);  // a press shorter than a frame
    // Within a tank's destruction and the fade-in of the menu.
    script.dump(demo + 1400, "back.png");
    // And it comes again when the menu is left alone once more.
    script.dump(demo + 1400 + kDemoIdle + 300, "demo3.png");
    const RunResult r = dir.run(script, demo + 1400 + kDemoIdle + 310);
    EXPECT_EQ(r.status, 3) << r.err;

    EXPECT_EQ(differences(dump("still-menu.png"), dir.picture(0), 50, 75), 0);
    for (const char* name : {"demo1.png", "demo2.png", "demo3.png"})
        EXPECT_GT(differences(dump(name), dir.picture(0), 50, 75), 10000) << name;
    // The tanks move by themselves.
    EXPECT_GT(playfieldDifferences(dump("demo1.png"), dump("demo2.png")), 0);
    // Back at the menu without the final standings.
    EXPECT_EQ(differences(dump("back.png"), dir.picture(0), 50, 75), 0);
}

TEST_F(Computer, PrefsAndTheOptionPutTheComputerInATanksSeat) {
    script.tap(kMenuUp, kS).dump(kMenuUp + 500, "battle.png");
    auto play = [&](const std::string& prefs, const std::vector<std::string>& options,
                    const std::string& into) {
        dir.write("BROVA.KEY", prefs);
        const RunResult r = dir.run(script, kMenuUp + 510, options);
        EXPECT_EQ(r.status, 3) << r.err;
        std::filesystem::rename(dir.file("battle.png"), dir.file(into));
        return dump(into);
    };
    const std::vector<std::string> seed = {"--seed", "3"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), seed.begin(), seed.end());
        return more;
    };
    const Image players = play("", seed, "players.png");
    const Image stored = play("PLAYER1=HARD\r\nPLAYER2=EASY\r\n", seed, "stored.png");
    const Image given = play("", with({"--computer", "1:hard", "--computer", "2:easy"}), "given.png");
    const Image overridden =
        play("PLAYER1=HARD\r\nPLAYER2=EASY\r\n", with({"--computer", "1:human", "--computer", "2:HUMAN"}),
             "overridden.png");
    // Nobody at the keys: the computer's tanks have moved, the players' not.
    EXPECT_GT(playfieldDifferences(players, stored), 0);
    // The same choice from the file or the option, the same seeds: the same match.
    EXPECT_EQ(playfieldDifferences(stored, given), 0);
    EXPECT_EQ(playfieldDifferences(players, overridden), 0);
    // The option is not kept.
    EXPECT_EQ(dir.read("BROVA.KEY"), "PLAYER1=HARD\r\nPLAYER2=EASY\r\n");

    for (const char* bad : {"3:easy", "1:expert", "easy"}) {
        const RunResult r = dir.run(script, 10, {"--computer", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--computer"), std::string::npos) << r.err;
    }
}

}  // namespace
