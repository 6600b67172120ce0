// The main menu: its bands and keys, the two picture pages, LOG OFF, and the
// menu tune.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

using namespace shelltest;

// The start prompt is answered at once; the menu has faded in by this tick.
constexpr long kMenuUp = 100;

// What the music was asked, without the ticks: "play" or "stop".
std::vector<std::string> requests(const std::vector<std::string>& log) {
    std::vector<std::string> kinds;
    for (const std::string& line : log)
        kinds.push_back(line.find("play") != std::string::npos ? "play" : "stop");
    return kinds;
}

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
        script.tap(3, kEnter);
    }
    Image dump(const std::string& name) const { return readPng(dir.file(name)); }

    // The menu as it must look, with the pointer at (x, y).
    void expectMenu(const std::string& name, int x = 50, int y = 75) const {
        EXPECT_EQ(differences(dump(name), dir.picture(0), x, y), 0) << name;
    }

    GameDir dir;
    Script script;
};

TEST_F(Menu, ClicksOnTheEdgesOfTheBandsChooseNothing) {
    // x must lie strictly between 1 and 101, y strictly between each band's limits.
    const std::pair<int, int> edges[] = {
        {1, 75},   {101, 75},  {50, 64},  {50, 88},  {50, 98},  {50, 114}, {50, 116},
        {50, 140}, {50, 142},  {50, 167}, {50, 169}, {50, 197}, {50, 198},
    };
    long t = kMenuUp;
    for (const auto& [x, y] : edges) {
        script.click(t, x, y);
        t += 10;
    }
    script.mouse(t, 50, 75).dump(t + 5, "after.png");
    // Then one click just inside the options band does choose.
    script.click(t + 10, 2, 99).dump(t + 300, "options.png");
    const RunResult r = dir.run(script, t + 310);
    EXPECT_EQ(r.status, 3) << r.err;
    expectMenu("after.png");
    EXPECT_EQ(differences(dump("options.png"), dir.picture(3), 160, 100) > 0, true);
    // The options page is up: the rounds value "10" in its box.
    EXPECT_EQ(textCheck(dump("options.png"), dir.font(), "10", 25, 43, dir.nearest(8, 63, 0, 0),
                        24, 42, 56, 50), "");
}

TEST_F(Menu, HoldingSAndOStartsAMatch) {
    script.key(kMenuUp, kS, true).key(kMenuUp, kO, true).dump(kMenuUp + 20, "loading.png");
    script.key(kMenuUp + 10, kS, false).key(kMenuUp + 10, kO, false);
    const RunResult r = dir.run(script, kMenuUp + 30);
    EXPECT_EQ(r.status, 3) << r.err;
    // The loading message in the menu's colours, in the font in use so far.
    EXPECT_EQ(lineCheck(dump("loading.png"), FontFile::of(kit::systemFont()),
                        "LOADING... PLEASE WAIT", kit::kCentreX, 95, dir.nearest(5, 36, 10, 50)), "");
    // The menu tune stopped as the match began.
    EXPECT_EQ(requests(dir.midiLog()), (std::vector<std::string>{"stop", "play", "stop"}));
}

TEST_F(Menu, PicturePagesOptionsAndLogOff) {
    long t = kMenuUp;
    // Options by click, left with Escape.
    script.click(t, 50, 100).dump(t + 300, "options.png").tap(t + 320, kEsc, 12);
    t += 500;
    script.dump(t, "menu1.png");
    // The help page by its band; the page's button leaves it.
    script.click(t + 10, 100, 139).dump(t + 200, "help.png").click(t + 210, 170, 190);
    t += 500;
    script.dump(t, "menu2.png");
    // The credits page by its key; any key leaves it, and the pointer stays where it was.
    script.mouse(t + 5, 60, 80).tap(t + 10, kC).dump(t + 200, "credits.png").tap(t + 210, kSpace);
    t += 500;
    script.dump(t, "menu3.png");
    // LOG OFF by its band, answered NO with a click.
    script.click(t + 10, 50, 196).dump(t + 200, "logoff.png").click(t + 210, 180, 115);
    t += 500;
    script.dump(t, "menu4.png");
    // Escape opens it too; N returns; then L, and YES by key.
    script.tap(t + 10, kEsc).tap(t + 210, kN);
    t += 500;
    script.dump(t, "menu5.png").tap(t + 10, kL).tap(t + 210, kY);
    const RunResult r = dir.run(script, t + 600);
    EXPECT_EQ(r.status, 0) << r.err;

    expectMenu("menu1.png");
    EXPECT_EQ(differences(dump("help.png"), dir.picture(2), 160, 183), 0);
    expectMenu("menu2.png");
    EXPECT_EQ(differences(dump("credits.png"), dir.picture(4), 60, 80), 0);
    expectMenu("menu3.png", 60, 80);
    expectMenu("menu4.png");
    expectMenu("menu5.png");

    const Image box = dump("logoff.png");
    const Rgb face = dir.nearest(5, 0, 0, 50);
    EXPECT_GT(box.count(face, 90, 70, 230, 130), 141 * 61 / 2);
    EXPECT_EQ(box.count(face, 80, 60, 89, 140), 0);  // nothing outside the box
    EXPECT_EQ(textCheck(box, dir.font(), "LOG OFF", kit::kCentreX, 95, dir.nearest(5, 63, 0, 0),
                        91, 71, 229, 109), "");
    // The buttons: face 28 with the text in 31 at (x + 8, y + 4).
    EXPECT_EQ(box.at(140, 112), dir.entry(5, 28));
    EXPECT_EQ(box.at(110, 110), dir.entry(5, 29));
    EXPECT_EQ(box.at(149, 125), dir.entry(5, 27));
    EXPECT_EQ(textCheck(box, dir.font(), "YES", 118, 114, dir.entry(5, 31), 111, 111, 148, 124), "");
    EXPECT_EQ(textCheck(box, dir.font(), "NO!", 178, 114, dir.entry(5, 31), 171, 111, 208, 124), "");

    // One tune for the whole visit, stopped at LOG OFF.
    EXPECT_EQ(requests(dir.midiLog()), (std::vector<std::string>{"stop", "play", "stop"}));
    EXPECT_EQ(dir.emptyFiles(), std::vector<std::string>{});
}

TEST_F(Menu, WithoutAMouseAnyKeyLeavesTheHelpPage) {
    Script s;
    s.tap(3, kSpace).tap(6, kEnter);  // the missing mouse's key wait, then the prompt
    s.tap(kMenuUp, kH).dump(kMenuUp + 200, "help.png").tap(kMenuUp + 210, kSpace);
    s.dump(kMenuUp + 500, "menu.png").tap(kMenuUp + 510, kL).tap(kMenuUp + 700, kY);
    const RunResult r = dir.run(s, kMenuUp + 1000, {"--no-mouse"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(dump("help.png"), dir.picture(2)), 0);  // and no pointer drawn
    EXPECT_EQ(differences(dump("menu.png"), dir.picture(0)), 0);
}

TEST_F(Menu, TapsOfNoLengthOnEveryKeyAndButtonCount) {
    // Every press below goes down and up between two reads of the screen.
    long t = kMenuUp;
    script.tap(t, kO, 0).dump(t + 300, "options.png");
    // Escape held long after leaving the options: one press, so no LOG OFF.
    script.key(t + 320, kEsc, true).key(t + 700, kEsc, false);
    t += 800;
    script.dump(t, "menu1.png");
    script.tap(t + 10, kH, 0).dump(t + 200, "help.png").tap(t + 210, kEsc, 0);
    t += 500;
    script.dump(t, "menu2.png");
    script.tap(t + 10, kC, 0).dump(t + 200, "credits.png").tap(t + 210, kEsc, 0);
    t += 500;
    script.dump(t, "menu3.png");
    // The help page's button, clicked and released in the same instant.
    script.tap(t + 10, kH, 0).button(t + 210, true, true).button(t + 210, true, false);
    t += 500;
    script.dump(t, "menu4.png");
    script.tap(t + 10, kL, 0).dump(t + 200, "logoff.png").tap(t + 210, kN, 0);
    t += 500;
    script.dump(t, "menu5.png").tap(t + 10, kEsc, 0).tap(t + 210, kY, 0);
    const RunResult r = dir.run(script, t + 600);
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(textCheck(dump("options.png"), dir.font(), "10", 25, 43, dir.nearest(8, 63, 0, 0),
                        24, 42, 56, 50), "");
    EXPECT_EQ(differences(dump("help.png"), dir.picture(2), 160, 183), 0);
    EXPECT_EQ(differences(dump("credits.png"), dir.picture(4), 50, 75), 0);
    for (const char* menu : {"menu1.png", "menu2.png", "menu3.png", "menu4.png", "menu5.png"})
        expectMenu(menu);
    EXPECT_GT(dump("logoff.png").count(dir.nearest(5, 0, 0, 50), 90, 70, 230, 130), 141 * 61 / 2);
}

TEST_F(Menu, ATapOfNoLengthOnSStartsAMatch) {
    script.tap(kMenuUp, kS, 0).dump(kMenuUp + 20, "loading.png");
    const RunResult r = dir.run(script, kMenuUp + 30);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(lineCheck(dump("loading.png"), FontFile::of(kit::systemFont()),
                        "LOADING... PLEASE WAIT", kit::kCentreX, 95, dir.nearest(5, 36, 10, 50)), "");
}

TEST_F(Menu, ErrorsOfTheMenuEntryStayOnTheMenuForAHundredRetraces) {
    dir.remove("HCLICK.WAV");
    // Taps made while the error shows still act once it has gone.
    script.dump(kMenuUp, "error.png").dump(kMenuUp + 60, "still.png").tap(kMenuUp + 50, kL, 0);
    script.dump(kMenuUp + 400, "logoff.png").tap(kMenuUp + 410, kY, 0);
    const RunResult r = dir.run(script, kMenuUp + 700);
    EXPECT_EQ(r.status, 0) << r.err;
    const Image menu = dir.picture(0);
    for (const char* name : {"error.png", "still.png"}) {
        EXPECT_EQ(textCheck(dump(name), FontFile::of(kit::systemFont()), "Unable to open file", 1, 1,
                            dir.nearest(5, 63, 0, 0), 0, 0, 200, 9, &menu), "") << name;
        // On a box of the palette's black, wherever the picture behind is light.
        EXPECT_EQ(dump(name).at(0, 0), dir.nearest(5, 0, 0, 0)) << name;
    }
    EXPECT_GT(dump("logoff.png").count(dir.nearest(5, 0, 0, 50), 90, 70, 230, 130), 141 * 61 / 2);
}

TEST_F(Menu, TheProgramToldToStopEndsAsLogOffDoes) {
    // Left waiting in the menu until the signal comes.
    const RunResult r = dir.run(script, 2000000000L, {}, 500);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> kinds = requests(dir.midiLog());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "stop");
}

TEST_F(Menu, MissingMenuTuneLeavesNoFileBehind) {
    dir.remove("ZERO.MID");
    script.tap(kMenuUp, kL).tap(kMenuUp + 200, kY);
    const RunResult r = dir.run(script, kMenuUp + 500);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir.exists("ZERO.MID"));
    // Asked to play all the same: the driver finds no tune in the buffer.
    EXPECT_EQ(requests(dir.midiLog()), (std::vector<std::string>{"stop", "play", "stop"}));
    EXPECT_EQ(dir.emptyFiles(), std::vector<std::string>{});
}

}  // namespace
