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
    s.openPanel().pressButton(Button::SaveNoTanks).type("FIELD").type("OPEN FIELD");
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
    s.openPanel().pressButton(Button::SaveNoTanks).type("FULL").type("WALLED");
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
    s.key(kEsc, 8).wait(30);  // Esc opens the panel as the right button does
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

struct PanelClick {
    int x, y;
    const char* what;
};

// The panel reacts only strictly inside the bounds of its table: each bound
// itself (the pictures' and buttons' first columns and rows, the gaps
// between them) and Esc or the right button do nothing, the corners just
// inside choose. Row 124 belongs to MAKE, not to SAVE.
TEST(EditorToolPanel, ChoicesReactStrictlyInsideTheirBounds) {
    static constexpr PanelClick kDead[] = {
        {120, 100, "tank 1 left"},   {130, 90, "tank 1 top"},    {140, 100, "tank 1 | water"},
        {130, 110, "tank 1 | tank 2"}, {120, 120, "tank 2 left"}, {130, 130, "tank 2 bottom"},
        {140, 120, "tank 2 | houses"}, {150, 90, "water top"},   {150, 110, "water | houses"},
        {160, 100, "water | walls"}, {150, 130, "houses bottom"}, {160, 120, "houses | trees"},
        {170, 90, "walls top"},      {180, 100, "walls right"},  {170, 110, "walls | trees"},
        {202, 120, "trees right"},   {170, 130, "trees bottom"}, {10, 10, "empty corner"},
        {250, 81, "NEW left"},       {274, 73, "NEW top"},       {274, 89, "NEW | LOAD"},
        {250, 97, "LOAD left"},      {274, 90, "LOAD top"},      {274, 105, "LOAD bottom row"},
        {274, 106, "LOAD | SAVE"},   {274, 107, "SAVE top"},     {250, 115, "SAVE left"},
        {250, 131, "MAKE left"},     {274, 140, "MAKE | QUIT"},  {250, 149, "QUIT left"},
        {274, 141, "QUIT top"},      {274, 157, "QUIT bottom"},  {298, 149, "QUIT right"},
    };
    struct Choice {
        int x, y;  // a corner just inside the bounds
        int drawX, drawY;
    };
    // Each picture chosen once by its top-left and once by its bottom-right
    // inner corner, each choice followed by one click on the canvas.
    static constexpr Choice kChoices[] = {
        {121, 91, 10, 10},   {139, 109, 50, 50},    // tank 1: placed, then turned
        {121, 111, 280, 10}, {139, 129, 250, 50},   // tank 2: placed, then turned
        {141, 91, 20, 100},  {159, 109, 40, 100},   // water
        {141, 111, 60, 100}, {159, 129, 80, 100},   // houses
        {161, 91, 100, 100}, {179, 109, 120, 100},  // walls
        {161, 111, 140, 130}, {201, 129, 200, 130}, // trees
    };
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome().openPanel();
    for (const PanelClick& c : kDead) s.click(c.x, c.y).wait(6);
    s.rightClick().wait(6).key(kEsc).wait(6);
    s.mouse(0, 0).wait(5).dump(dir.scratch("still_panel.png"));
    for (const Choice& c : kChoices) {
        s.click(c.x, c.y).wait(40);
        s.drawAt(c.drawX, c.drawY).openPanel();
    }
    s.click(251, 108).wait(30).type("EDGES").type("E");          // SAVE, top-left inside
    s.click(251, 124).wait(30).type("1").type("EDGEW").type("EDGES");  // MAKE on row 124
    s.click(297, 104).wait(30).type("EDGES");                    // LOAD, bottom-right inside
    s.openPanel().click(297, 88).wait(30);                       // NEW: saved, so no question
    s.parkPointer().dump(dir.scratch("new.png"));
    s.openPanel().click(297, 156).wait(30).click(130, 117).wait(40);  // QUIT, then YES
    const RunResult run = runEditor(dir, s, s.now() + 200);
    ASSERT_EQ(run.status, 0) << run.err;

    Image still, cleared;
    ASSERT_TRUE(readPng(dir.scratch("still_panel.png"), still));
    ASSERT_TRUE(readPng(dir.scratch("new.png"), cleared));
    // Still the panel: its pictures and buttons, no dialog in front.
    EXPECT_TRUE(still.filled(rgbOf(kTank1Up), 120, 90, 139, 109));
    EXPECT_TRUE(still.filled(rgbOf(kWalls), 162, 90, 181, 109));
    EXPECT_GT(still.count(rgbOf(kButtonFace), 250, 73, 297, 156), 1500);
    EXPECT_EQ(still.count(rgbOf(kDialogFace), 0, 0, 319, 199), 0);
    EXPECT_EQ(still.count(rgbOf(kEntryFace), 0, 0, 319, 199), 0);
    const std::string level = levelBytes("E", {{140, 130}, {200, 130}}, {{100, 100}, {120, 100}},
                                         {{60, 100}, {80, 100}}, {{20, 100}, {40, 100}},
                                         {10, 10, 1}, {280, 10, 1});
    EXPECT_EQ(dir.read("LEVELS/EDGES.LEV"), level);
    EXPECT_EQ(dir.read("EDGEW.WLD"), "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");
    // (With Trees in hand the parked pointer stops at x 277.)
    EXPECT_TRUE(cleared.filled(rgbOf(kWhite), 0, 0, 276, 179));
}

}  // namespace
}  // namespace editortest
