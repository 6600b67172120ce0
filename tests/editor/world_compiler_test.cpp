// MAKE: worlds compiled from level files, and the ways out of the compiler.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

using namespace fixture;
using Button = Script::Button;

const std::string kLevelA = levelBytes("ALPHA", {{10, 20}}, {}, {}, {}, {20, 20, 3}, {280, 140, 2});
const std::string kLevelB = levelBytes("  BRAVO", {}, {{30, 40}, {50, 40}}, {}, {}, {1, 2, 3}, {4, 5, 0});
// A level written by hand: leading blanks in a value, no CR LF after the last line.
const std::string kLevelC = "CHARLIE\r\n0             TREES\r\n0             WALLS\r\n"
                            "0             HOUSES\r\n1             WATER\r\n  140\r\n80\r\n"
                            "20\r\n20\r\n3\r\n280\r\n140\r\n2";

std::string area(int k, const std::string& level) {
    std::string lines = level;
    if (lines.size() < 2 || lines.compare(lines.size() - 2, 2, "\r\n") != 0) lines += "\r\n";
    return "AREA " + std::to_string(k) + "\r\n" + lines + "END AREA " + std::to_string(k) + "\r\n";
}

void installLevels(const TempDir& dir) {
    dir.write("LEVELS/A.LEV", kLevelA);
    dir.write("LEVELS/B.LEV", kLevelB);
    dir.write("LEVELS/C.LEV", kLevelC);
}

TEST(EditorWorldCompiler, ThreeAreasInOrder) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("3").type("TRIO").type("A").type("B").type("C");
    s.dump(dir.scratch("panel.png")).quitFromPanel();
    const RunResult run = runEditor(dir, s, 4000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("TRIO.WLD"), "3\r\n" + area(1, kLevelA) + area(2, kLevelB) + area(3, kLevelC));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "LEVELS",
                                                    "TRIO.WLD"}));
    Image panel;
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    EXPECT_GT(panel.count(rgbOf(kButtonFace), 250, 73, 297, 156), 1500);  // back in the panel
}

// MAKE refusing the world name typed: the message in red at the top left,
// dumped while it shows; then `after` is typed (when given) and the editor
// quits.
RunResult makeRefusingName(const TempDir& dir, const std::string& typed, const std::string& after,
                           Image& shown) {
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("1").type(typed).wait(30).dump(dir.scratch("refused.png")).wait(100);
    if (!after.empty()) s.type(after).type("A");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 4000);
    EXPECT_TRUE(readPng(dir.scratch("refused.png"), shown));
    EXPECT_GT(shown.count(rgbOf(kRed), 0, 0, 200, 10), 50);
    return run;
}

// The game's name entry has no blank key: a world name with a blank could
// never be chosen there, so MAKE asks for the name again.
TEST(EditorWorldCompiler, AWorldNameWithABlankIsAskedForAgain) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    Image shown;
    const RunResult run = makeRefusingName(dir, "MY W", "MYW", shown);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("MYW.WLD"), "1\r\n" + area(1, kLevelA));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "LEVELS",
                                                    "MYW.WLD"}));
}

// MAKE looks at the world's name before it asks for any level: a folder in
// its way is reported at once.
TEST(EditorWorldCompiler, AWorldThatCannotBeWrittenIsReportedBeforeTheLevels) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    dir.write("TAKEN.WLD/keep", "x");
    Image shown;
    const RunResult run = makeRefusingName(dir, "TAKEN", "", shown);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("TAKEN.WLD/keep"), "x");
}

TEST(EditorWorldCompiler, OneLevelNamedForSeveralAreasIsCopiedForEach) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("2").type("TWICE").type("B").type("B");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 3000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("TWICE.WLD"), "2\r\n" + area(1, kLevelB) + area(2, kLevelB));
}

TEST(EditorWorldCompiler, MissingLevelAsksAgainOnNoAndLeavesOnYesKeepingTheOldWorld) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    dir.write("LEVELS/EMPTY.LEV", "");
    const std::string oldWorld = "1\r\n" + area(1, kLevelB);
    dir.write("OLDW.WLD", oldWorld);
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("2").type("OLDW").dump(dir.scratch("overwrite.png")).answerOverwrite(true);
    s.type("A").type("EMPTY").dump(dir.scratch("missing.png")).wait(90);
    s.answerSmallBox(false).dump(dir.scratch("again.png"));  // FILE NAME 2 once more
    s.type("NOPE").wait(90).dump(dir.scratch("exit.png"));
    s.answerSmallBox(true).dump(dir.scratch("panel.png"));
    // The compiler works as before after a way out.
    s.pressButton(Button::Make).type("1").type("OLDW").answerOverwrite(true).type("A");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 5000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("OLDW.WLD"), "1\r\n" + area(1, kLevelA));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "LEVELS",
                                                    "OLDW.WLD"}));
    EXPECT_EQ(dir.list("LEVELS"), (std::vector<std::string>{"A.LEV", "B.LEV", "C.LEV"}));
    Image overwrite, missing, again, exitBox, panel;
    ASSERT_TRUE(readPng(dir.scratch("overwrite.png"), overwrite));
    ASSERT_TRUE(readPng(dir.scratch("missing.png"), missing));
    ASSERT_TRUE(readPng(dir.scratch("again.png"), again));
    ASSERT_TRUE(readPng(dir.scratch("exit.png"), exitBox));
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    EXPECT_TRUE(overwrite.filled(rgbOf(kDialogFace), 76, 71, 244, 85));
    EXPECT_GT(missing.count(rgbOf(kRed), 1, 1, 160, 8), 50);  // FILE DOES NOT EXIST
    EXPECT_TRUE(again.filled(rgbOf(kEntryFace), 51, 71, 269, 74));
    EXPECT_TRUE(exitBox.filled(rgbOf(kDialogFace), 101, 71, 219, 85));
    EXPECT_GT(panel.count(rgbOf(kButtonFace), 250, 73, 297, 156), 1500);
}

TEST(EditorWorldCompiler, MissingLevelAtOnceLeavesTheOldWorldIntact) {
    // The world is only put in place once complete: leaving at the first
    // area keeps the world of that name exactly as it was.
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    const std::string oldWorld = "1\r\n" + area(1, kLevelC);
    dir.write("KEEP.WLD", oldWorld);
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("1").type("KEEP").answerOverwrite(true).type("GONE").wait(90).answerSmallBox(true);
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 3000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("KEEP.WLD"), oldWorld);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "KEEP.WLD",
                                                    "LEVELS"}));
}

TEST(EditorWorldCompiler, NoToOverwritingTheWorldLeavesTheCompiler) {
    TempDir dir;
    installFixtureAssets(dir);
    installLevels(dir);
    const std::string oldWorld = "1\r\n" + area(1, kLevelA);
    dir.write("OLDW.WLD", oldWorld);
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Make);
    s.type("1").type("OLDW").answerOverwrite(false).dump(dir.scratch("panel.png"));
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 3000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("OLDW.WLD"), oldWorld);
    Image panel;
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    EXPECT_GT(panel.count(rgbOf(kButtonFace), 250, 73, 297, 156), 1500);
    EXPECT_FALSE(panel.filled(rgbOf(kEntryFace), 51, 71, 269, 74));  // no level asked for
}

TEST(EditorWorldCompiler, AreaCountIsTheNumberTypedWithinOneToNinetyNine) {
    struct Case {
        const char* typed;
        int areas;
    };
    for (const Case& c : {Case{"7", 7}, Case{"0", 1}, Case{"ABC", 1}, Case{"150", 99},
                          Case{"99", 99}, Case{"1", 1}, Case{"  3", 3}, Case{"12A", 12}}) {
        EXPECT_EQ(editor::areaCountFromText(c.typed), c.areas) << c.typed;
    }
}

}  // namespace
}  // namespace editortest
