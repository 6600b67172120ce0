// Drawing on the canvas: the four kinds, both tanks placed and turned, the
// pointer ranges, the limit of 50 objects a kind, and QUIT.
#include <gtest/gtest.h>

#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

using namespace fixture;
using Tool = Script::Tool;
using Button = Script::Button;

TEST(EditorCanvas, DrawnAreaIsSavedInTheLevelFormat) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome();
    // Walls, the tool at start; every pointer stops at x 300 and y 160.
    s.drawAt(20, 30).drawAt(40, 30).drawAt(319, 199);
    s.openPanel().chooseTool(Tool::Water).drawAt(100, 40);
    s.openPanel().chooseTool(Tool::Houses).drawAt(30, 40);  // covers part of the first wall
    // The Trees pointer stops at x 277; the trees cover the last wall.
    s.openPanel().chooseTool(Tool::Trees).drawAt(315, 199);
    // Tank 1: placed, then turned twice by clicks elsewhere.
    s.openPanel().chooseTool(Tool::Tank1).drawAt(150, 100).drawAt(10, 10).drawAt(200, 20);
    s.openPanel().chooseTool(Tool::Tank2).drawAt(250, 120).drawAt(5, 5);
    s.mouse(0, 0).wait(10).dump(dir.scratch("drawn.png"));
    s.openPanel().pressButton(Button::Save).type("FIELD").type("OPEN FIELD");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 6000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "LEVELS"}));
    EXPECT_EQ(dir.list("LEVELS"), (std::vector<std::string>{"FIELD.LEV"}));
    EXPECT_EQ(dir.read("LEVELS/FIELD.LEV"),
              levelBytes("OPEN FIELD", {{277, 160}}, {{20, 30}, {40, 30}, {300, 160}}, {{30, 40}},
                         {{100, 40}}, {150, 100, 2}, {250, 120, 1}));

    Image img;
    ASSERT_TRUE(readPng(dir.scratch("drawn.png"), img));
    // The house covers the corner where the two walls meet.
    EXPECT_TRUE(img.filled(rgbOf(kWalls), 20, 30, 59, 39));
    EXPECT_TRUE(img.filled(rgbOf(kWalls), 20, 40, 29, 49));
    EXPECT_TRUE(img.filled(rgbOf(kWalls), 50, 40, 59, 49));
    EXPECT_TRUE(img.filled(rgbOf(kHouses), 30, 40, 49, 59));
    EXPECT_TRUE(img.filled(rgbOf(kWater), 100, 40, 119, 59));
    EXPECT_TRUE(img.filled(rgbOf(kTrees), 277, 160, 319, 179));
    EXPECT_TRUE(img.filled(rgbOf(kTank1Left), 150, 100, 169, 119));
    EXPECT_TRUE(img.filled(rgbOf(kTank2Down), 250, 120, 269, 139));
    // The turning clicks put nothing where they were made.
    EXPECT_TRUE(img.filled(rgbOf(kWhite), 10, 10, 19, 29));
    EXPECT_TRUE(img.filled(rgbOf(kWhite), 200, 20, 219, 39));
    // Above the status strip nothing but white and pictures.
    EXPECT_TRUE(img.filled(rgbOf(kWhite), 60, 60, 140, 99));
}

TEST(EditorCanvas, FiftyFirstObjectOfAKindIsRefusedButCountsAsAChange) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome();
    std::vector<LevelObject> walls;
    for (int i = 0; i < 50; ++i) {
        walls.push_back({(i % 10) * 30, (i / 10) * 30});
        s.drawAt(walls.back().x, walls.back().y);
    }
    s.drawAt(150, 150);  // the 51st
    s.parkPointer().dump(dir.scratch("full.png"));
    s.openPanel().pressButton(Button::Save).type("FULL").type("WALLED");
    s.chooseTool(Tool::Walls);  // the panel stays up after SAVE
    s.drawAt(200, 150);  // refused again, but the canvas counts as changed
    s.openPanel().pressButton(Button::New).dump(dir.scratch("save_first.png"));
    s.answerSmallBox(false);
    s.parkPointer().dump(dir.scratch("cleared.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 10000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("LEVELS/FULL.LEV"),
              levelBytes("WALLED", {}, walls, {}, {}, {0, 0, 0}, {0, 0, 0}));
    Image full, ask, cleared;
    ASSERT_TRUE(readPng(dir.scratch("full.png"), full));
    ASSERT_TRUE(readPng(dir.scratch("save_first.png"), ask));
    ASSERT_TRUE(readPng(dir.scratch("cleared.png"), cleared));
    EXPECT_TRUE(full.filled(rgbOf(kWalls), 270, 120, 289, 139));  // the 50th
    EXPECT_TRUE(full.filled(rgbOf(kWhite), 150, 150, 169, 169));  // no 51st
    // NEW asks first, so the refused click did count as a change.
    EXPECT_TRUE(ask.filled(rgbOf(kDialogFace), 101, 71, 219, 85));
    EXPECT_GT(ask.count(rgbOf(kRed), 101, 110, 219, 125), 20);
    EXPECT_TRUE(cleared.filled(rgbOf(kWhite), 0, 0, 299, 179));
}

TEST(EditorCanvas, QuitAsksOnlyQuitAndNoReturnsToThePanel) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome().drawAt(60, 60);
    s.key(kEscapeKey, 8).wait(30);  // Esc opens the panel as the right button does
    s.pressButton(Button::Quit).dump(dir.scratch("quit.png"));
    s.click(185, 117).wait(40);  // NO!
    s.mouse(0, 0).wait(5).dump(dir.scratch("panel.png"));
    s.quitFromPanel();                                            // YES, unsaved as it is
    const long lastTick = s.now();
    const RunResult run = runEditor(dir, s, lastTick + 500);
    ASSERT_EQ(run.status, 0) << run.err;

    Image quit, panel;
    ASSERT_TRUE(readPng(dir.scratch("quit.png"), quit));
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    EXPECT_TRUE(quit.filled(rgbOf(kDialogFace), 91, 71, 229, 90));
    EXPECT_GT(quit.count(rgbOf(kRed), 130, 95, 190, 102), 20);                 // QUIT?
    EXPECT_GT(quit.count(rgbOf(kButtonFace), 110, 110, 149, 125), 200);      // YES
    EXPECT_GT(quit.count(rgbOf(kButtonFace), 170, 110, 209, 125), 200);      // NO!
    // The panel: its pictures and its five buttons.
    EXPECT_TRUE(panel.filled(rgbOf(kWalls), 162, 90, 181, 109));
    EXPECT_TRUE(panel.filled(rgbOf(kTrees), 161, 111, 202, 130));  // the houses cover column 160
    EXPECT_TRUE(panel.filled(rgbOf(kHouses), 141, 111, 160, 130));
    EXPECT_TRUE(panel.filled(rgbOf(kWater), 141, 90, 160, 109));
    EXPECT_TRUE(panel.filled(rgbOf(kTank1Up), 120, 90, 139, 109));
    EXPECT_TRUE(panel.filled(rgbOf(kTank2Up), 120, 111, 139, 130));
    for (int y : {73, 90, 107, 124, 141}) EXPECT_GT(panel.count(rgbOf(kButtonFace), 250, y, 297, y + 15), 300) << y;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT"}));
}

}  // namespace
}  // namespace editortest
