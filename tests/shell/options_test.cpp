// The options screen: the arrows and their limits, the switches, the skill
// level and the world name, each checked on the screen it draws.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

using namespace shelltest;

constexpr long kMenuUp = 100;
// Options chosen at kMenuUp: faded out, drawn, a 100-retrace pause, faded in.
constexpr long kOptionsUp = kMenuUp + 300;
// The screen tests its zones every 10 retraces: a button or key held this
// long is seen by exactly one pass.
constexpr long kOnePass = 10;

std::vector<std::string> requests(const std::vector<std::string>& log) {
    std::vector<std::string> kinds;
    for (const std::string& line : log)
        kinds.push_back(line.find("play") != std::string::npos ? "play" : "stop");
    return kinds;
}

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        script.tap(3, kEnter).tap(kMenuUp, kO).mouse(kOptionsUp - 10, 300, 190);
        t = kOptionsUp;
    }
    // One click held for one pass, then a look at the screen.
    // The pointer is then put aside so it covers nothing.
    void clickAndLook(int x, int y, bool left, const std::string& name) {
        script.click(t, x, y, left, kOnePass).mouse(t + kOnePass, 300, 190).dump(t + 15, name);
        t += 40;
    }
    // A key held for one pass (or for one typed character).
    void type(int code) {
        script.tap(t, code, kOnePass);
        t += 25;
    }
    // Escape back to the menu, then LOG OFF.
    void leave() {
        script.tap(t, kEsc, 12).tap(t + 300, kL).tap(t + 500, kY);
        t += 800;
    }
    Image dump(const std::string& name) const { return readPng(dir.file(name)); }
    const Image& background3() {
        if (!page_.ok()) page_ = dir.picture(3);
        return page_;
    }
    Rgb value() const { return dir.nearest(8, 63, 0, 0); }
    Rgb label() const { return dir.nearest(8, 0, 0, 63); }
    // The world name box shows `text`.
    std::string name(const std::string& png, const std::string& text) const {
        return textCheck(dump(png), dir.font(), text, kit::kCentreX, 112, value(), 120, 110, 200, 120);
    }
    std::string rounds(const std::string& name, const std::string& text) const {
        return textCheck(dump(name), dir.font(), text, 25, 43, value(), 24, 42, 56, 50);
    }

    GameDir dir;
    Script script;
    long t = 0;

private:
    Image page_;
};

TEST_F(Options, RoundsArrowsStayWithinOneToAThousand) {
    struct Step {
        int x, y;
        bool left;
        const char* shows;
    };
    const Step steps[] = {
        {83, 24, true, "11"},   // up
        {83, 28, true, "10"},   // down
        {83, 28, false, "1"},   // down by 25, held at 1
        {83, 28, true, "1"},
        {79, 24, true, "1"},    // the arrows' bounds are strict
        {87, 24, true, "1"},
        {80, 22, true, "2"},    // their corners count
        {86, 25, true, "3"},
        {80, 31, true, "3"},
    };
    int n = 0;
    for (const Step& s : steps) clickAndLook(s.x, s.y, s.left, "r" + std::to_string(n++) + ".png");
    // Right button held on the up arrow: 25 a pass, 978 is followed by 1000, not 1003.
    script.mouse(t, 83, 24).button(t, false, true).dump(t + 395, "r978.png");
    script.button(t + 500, false, false).dump(t + 510, "r1000.png");
    t += 530;
    clickAndLook(83, 24, true, "rtop.png");
    // Both buttons on the down arrow: both zones act in the one pass.
    script.mouse(t, 83, 28).button(t + 1, true, true).button(t + 1, false, true);
    script.button(t + 1 + kOnePass, true, false).button(t + 1 + kOnePass, false, false);
    script.mouse(t + 1 + kOnePass, 300, 190).dump(t + 16, "rboth.png");
    t += 40;
    leave();
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;

    n = 0;
    for (const Step& s : steps) {
        const std::string name = "r" + std::to_string(n++) + ".png";
        EXPECT_EQ(rounds(name, s.shows), "") << name;
    }
    EXPECT_EQ(rounds("r978.png", "978"), "");
    EXPECT_EQ(rounds("r1000.png", "1000"), "");
    EXPECT_EQ(rounds("rtop.png", "1000"), "");
    EXPECT_EQ(rounds("rboth.png", "974"), "");
}

TEST_F(Options, SoundSwitchAndSkillLevels) {
    script.dump(t, "start.png");
    clickAndLook(255, 28, true, "off.png");
    clickAndLook(255, 24, true, "on.png");
    const char* names[] = {"up1.png", "up2.png", "up3.png", "down1.png", "down2.png", "down3.png"};
    for (int i = 0; i < 6; ++i) clickAndLook(119, i < 3 ? 64 : 68, true, names[i]);
    leave();
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;

    auto sound = [&](const std::string& name, const std::string& text) {
        return textCheck(dump(name), dir.font(), text, 140, 43, value(), 140, 42, 235, 50);
    };
    EXPECT_EQ(sound("start.png", "SOUND IS ON "), "");
    EXPECT_EQ(sound("off.png", "SOUND IS OFF"), "");
    EXPECT_EQ(sound("on.png", "SOUND IS ON"), "");

    auto skill = [&](const std::string& name, const std::string& text) {
        return textCheck(dump(name), dir.font(), text, 25, 83, value(), 24, 82, 106, 90);
    };
    EXPECT_EQ(skill("start.png", "BEGINNER"), "");
    const char* shows[] = {"INTERMIDIATE", "ADVANCED", "ADVANCED", "INTERMIDIATE", "BEGINNER",
                           "BEGINNER"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(skill(names[i], shows[i]), "") << names[i];

    // The page itself: labels and arrows where they belong.
    const Image page = dump("start.png");
    const Image background = dir.picture(3);
    EXPECT_EQ(lineCheck(page, dir.font(), "EXTERNAL WORLD NAME", kit::kCentreX, 95, label(),
                        &background), "");
    EXPECT_EQ(textCheck(page, dir.font(), "ROUNDS:", 25, 23, label(), 0, 23, 70, 30, &background),
              "");
    const Rgb arrow = dir.nearest(8, 42, 42, 42);
    EXPECT_EQ(countNew(page, background, arrow, 79, 21, 87, 26), 1 + 3 + 5 + 7);
    EXPECT_EQ(countNew(page, background, arrow, 79, 26, 87, 31), 1 + 3 + 5 + 7);
    EXPECT_EQ(page.at(83, 22), arrow);
    EXPECT_EQ(page.at(83, 30), arrow);
}

TEST_F(Options, ClicksOfOneRetraceOnEveryArrowAllCount) {
    // Each click is down for one retrace, at every phase of the screen's
    // 10-retrace reading; the pointer stays until the next reading.
    struct Arrow {
        int x, y;
        bool left;
        int times;
    };
    const Arrow arrows[] = {
        {83, 24, true, 8},   // rounds +1: 18
        {83, 24, false, 2},  // +25: 68
        {83, 28, false, 1},  // -25: 43
        {83, 28, true, 3},   // -1: 40
        {255, 28, true, 1},  // sound off
        {186, 68, true, 1},  // music off
        {119, 64, true, 2},  // skill up twice: ADVANCED
        {119, 68, true, 1},  // and down: INTERMIDIATE
    };
    int phase = 0;
    for (const Arrow& a : arrows) {
        for (int i = 0; i < a.times; ++i) {
            script.click(t + phase % 10, a.x, a.y, a.left, 1);
            ++phase;
            t += 33;  // the skill arrows add a 20-retrace pause
        }
    }
    script.mouse(t, 300, 190).dump(t + 15, "after.png");
    t += 40;
    // Escape, L and Y, each down and up between two readings, still leave.
    script.tap(t, kEsc, 0).tap(t + 300, kL, 0).tap(t + 500, kY, 0);
    t += 800;
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;
    const Image after = dump("after.png");
    EXPECT_EQ(rounds("after.png", "40"), "");
    EXPECT_EQ(textCheck(after, dir.font(), "SOUND IS OFF", 140, 43, value(), 140, 42, 235, 50), "");
    EXPECT_EQ(textCheck(after, dir.font(), "MUSIC IS OFF", 140, 83, value(), 140, 82, 235, 90), "");
    EXPECT_EQ(textCheck(after, dir.font(), "INTERMIDIATE", 25, 83, value(), 24, 82, 106, 90), "");
}

TEST_F(Options, AWorldNameTypedFastArrivesWholeAndAHeldKeyRepeats) {
    dir.write("MINI2.WLD", worldOfLevels({levelText("MINI ONE", {20, 20, 3}, {200, 100, 2})}));
    script.click(t, 160, 115, true, 1).mouse(t + 12, 300, 190);
    t += 30;
    // A held for 40 retraces: typed at once and again every 15.
    script.key(t, kA, true).key(t + 40, kA, false).dump(t + 45, "held.png");
    t += 50;
    for (int i = 0; i < 3; ++i) script.tap(t + 3 * i, kBackspace, 1);
    t += 9;
    // One letter every 3 retraces, each down for one.
    const int word[] = {kM, kI, kN, kI, kDigit2};
    for (int k : word) {
        script.tap(t, k, 1);
        t += 3;
    }
    script.dump(t + 2, "typed.png").tap(t + 3, kEnter, 1).dump(t + 30, "mini2.png");
    t += 40;
    leave();
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(name("held.png", "AAA"), "");
    EXPECT_EQ(name("typed.png", "MINI2"), "");
    EXPECT_EQ(lineCheck(dump("mini2.png"), dir.font(), "NUMBER OF AREAS: 1", kit::kCentreX, 140,
                        label(), &background3()), "");
}

TEST_F(Options, MusicSwitchRestartsTheMenuTune) {
    clickAndLook(186, 68, true, "off.png");
    clickAndLook(186, 64, true, "on.png");
    clickAndLook(199, 65, true, "again.png");
    leave();
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;

    auto music = [&](const std::string& name, const std::string& text) {
        return textCheck(dump(name), dir.font(), text, 140, 83, value(), 140, 82, 235, 90);
    };
    EXPECT_EQ(music("off.png", "MUSIC IS OFF"), "");
    EXPECT_EQ(music("on.png", "MUSIC IS ON"), "");
    EXPECT_EQ(music("again.png", "MUSIC IS ON"), "");
    // Menu tune, stopped, started twice, no second tune back in the menu,
    // stopped at LOG OFF.
    EXPECT_EQ(requests(dir.midiLog()),
              (std::vector<std::string>{"stop", "play", "stop", "stop", "play", "stop", "play",
                                        "stop"}));
}

TEST_F(Options, MusicWithoutADriverOrWithoutTheTune) {
    // No driver: the switch shows ON, nothing is played, and the page says why.
    clickAndLook(186, 64, true, "on.png");
    leave();
    // The missing driver's message waits for a key before the prompt.
    RunResult r = dir.run(Script().tap(1, kSpace).add(script), t, {"--no-midi"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(textCheck(dump("on.png"), dir.font(), "MUSIC IS ON", 140, 83, value(), 140, 82, 235,
                        90), "");
    EXPECT_TRUE(dir.midiLog().empty());
    EXPECT_EQ(textCheck(dump("on.png"), dir.font(), "NO MUSIC DRIVER", 1, 1, value(), 0, 0, 319, 9,
                        &background3()), "");

    // A driver but no tune: the error at the top left, and no file left behind.
    dir.remove("ZERO.MID");
    r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;
    const Image background = dir.picture(3);
    EXPECT_EQ(textCheck(dump("on.png"), dir.font(), "FILE CONTAINS NO DATA", 1, 1, value(), 0, 0,
                        319, 9, &background), "");
    EXPECT_FALSE(dir.exists("ZERO.MID"));
    EXPECT_EQ(dir.emptyFiles(), std::vector<std::string>{});
}

TEST_F(Options, WorldNameMustNameAWorldThatExists) {
    dir.write("MINI.WLD", worldOfLevels({levelText("MINI ONE", {20, 20, 3}, {200, 100, 2}),
                                         levelText("MINI TWO", {20, 20, 3}, {200, 100, 2})}));
    script.click(t, 160, 115, true, kOnePass).mouse(t + kOnePass, 300, 190);
    t += 30;
    // A and B pressed together: both, in the order pressed.
    script.key(t, kA, true).key(t, kB, true).key(t + kOnePass, kA, false).key(t + kOnePass, kB, false);
    t += 25;
    script.dump(t, "ab.png");
    type(kBackspace);
    type(kBackspace);
    for (int k : {kN, kO, kW}) type(k);
    type(kEnter);
    script.dump(t + 30, "missing.png");
    t += 120;
    script.dump(t, "retype.png");
    for (int i = 0; i < 3; ++i) type(kBackspace);
    // A ninth character never shows.
    for (int k : {kA, kB, kC, kH, kL, kN, kO, kS, kW}) type(k);
    script.dump(t, "eight.png");
    for (int i = 0; i < 8; ++i) type(kBackspace);
    type(kEnter);  // nothing typed: nothing happens
    for (int k : {kM, kI, kN, kI}) type(k);
    type(kEnter);
    script.dump(t + 20, "mini.png");
    t += 40;
    leave();
    const RunResult r = dir.run(script, t);
    EXPECT_EQ(r.status, 0) << r.err;

    const Image background = dir.picture(3);
    EXPECT_EQ(name("ab.png", "AB"), "");
    EXPECT_EQ(textCheck(dump("missing.png"), dir.font(), "FILE DOES NOT EXIST", 1, 1, value(), 0, 0,
                        319, 9, &background), "");
    EXPECT_EQ(name("missing.png", "NOW"), "");
    EXPECT_EQ(countNew(dump("retype.png"), background, value(), 0, 0, 319, 9), 0);  // gone again
    EXPECT_EQ(name("eight.png", "ABCHLNOS"), "");
    EXPECT_EQ(name("mini.png", "MINI"), "");
    EXPECT_EQ(lineCheck(dump("mini.png"), dir.font(), "NUMBER OF AREAS: 2", kit::kCentreX, 140,
                        label(), &background), "");
    EXPECT_FALSE(dir.exists("NOW.WLD"));
    EXPECT_EQ(dir.emptyFiles(), std::vector<std::string>{});
}

}  // namespace
