// What level authors rely on beyond drawing: undo and redo, erase and move,
// the grid, Esc in every prompt, the kept title, the file lists, the
// question before unsaved work is closed, the autosave, test-play, and no
// key press or click lost between two reads of a screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/editor/editor_harness.h"
#include "kit/scancodes.h"

namespace editortest {
namespace {

using namespace fixture;
using Tool = Script::Tool;
using Button = Script::Button;
using namespace kit::scan;


// Modifiers go down before the letter and come up after it, so the editor sees them held for the
// whole key press; releasing Ctrl first could leave a bare letter, and a bare S, G or V has its
// own meaning on the canvas. Shift lies inside Ctrl. The closing wait gives the editor time to act
// before the next step of the script.
Script& ctrlKey(Script& s, int code, bool shift = false) {
    s.line("key 29 down");
    if (shift) s.line("key 42 down");
    s.wait(1).key(code, 2);
    if (shift) s.line("key 42 up");
    s.line("key 29 up");
    return s.wait(20);
}

// A key without modifiers, followed by the same pause of 20 as in ctrlKey, so that a dump or a
// further key right after it meets the finished result.
Script& pressKey(Script& s, int code) { return s.key(code, 2).wait(20); }

// A modifier key held, the left button pressed at (x1, y1) and let go at (x2, y2).
Script& modifierDrag(Script& s, int modifier, int x1, int y1, int x2, int y2) {
    // The pointer is at the start point before the button goes down, since that point decides what
    // is grabbed or where a frame or block begins. The stop halfway gives the editor a real
    // movement to follow, and the modifier stays down until the button is up, so the release still
    // counts as part of the modified drag.
    const std::string code = std::to_string(modifier);
    s.line("key " + code + " down").mouse(x1, y1).wait(2).line("button left down").wait(6);
    s.mouse((x1 + x2) / 2, (y1 + y2) / 2).wait(3).mouse(x2, y2).wait(3);
    s.line("button left up").wait(2).line("key " + code + " up");
    return s.wait(20);
}
// Shift moves a picture when the drag starts on one and draws a selection frame when it starts on
// empty canvas; the start point alone decides.
Script& shiftDrag(Script& s, int x1, int y1, int x2, int y2) { return modifierDrag(s, kLeftShift, x1, y1, x2, y2); }
// Ctrl fills a row or block with the chosen tool, between the start and end points.
Script& ctrlDrag(Script& s, int x1, int y1, int x2, int y2) { return modifierDrag(s, kCtrl, x1, y1, x2, y2); }

// SAVE as OUT with the title T, then QUIT (answering NO to "SAVE CHANGES?"
// is not needed: the level has just been saved).
Script& saveAndQuit(Script& s) {
    // The first text answers the file-name prompt and the second the title prompt. Tests that use
    // this helper therefore expect the title "T" in the saved bytes, whatever title the canvas had
    // before.
    s.openPanel().pressButton(Button::SaveNoTanks).type("OUT").type("T");
    return s.quitFromPanel();
}

// Runs the steps on a fresh canvas, dumps it, saves it as OUT and quits:
// the saved bytes and the canvas come back. False when the run failed.
bool drawSaveAndQuit(const TempDir& dir, const std::function<void(Script&)>& steps,
                     std::string& saved, Image& canvas) {
    // The canvas is dumped before SAVE opens the panel, with the pointer parked out of the way, so
    // the picture shows the result of the steps alone. The file is read only after status 0: a run
    // that reaches its tick limit gives 3, and its output would say nothing about the steps. The
    // 300 extra ticks are room for the editor to end by itself.
    Script s;
    s.passWelcome();
    steps(s);
    s.parkPointer().dump(dir.scratch("canvas.png"));
    saveAndQuit(s);
    const RunResult run = runEditor(dir, s, s.now() + 300);
    if (run.status != 0) return false;
    saved = dir.read("LEVELS/OUT.LEV");
    return readPng(dir.scratch("canvas.png"), canvas);
}

// The same in a fresh folder of the fixture assets.
bool drawInFixture(const std::function<void(Script&)>& steps, std::string& saved, Image& canvas) {
    // The folder lives only as long as this call, so both results are copied out to the caller
    // before it goes.
    TempDir dir;
    installFixtureAssets(dir);
    return drawSaveAndQuit(dir, steps, saved, canvas);
}

// The lists after the title are trees first, then walls; the two triples at the end are tank 1 and
// tank 2 as x, y and facing. A triple of zeros stands for a tank that has not been placed.
const std::string kOneWallLevel = levelBytes("ONE", {}, {{200, 100}}, {}, {}, {0, 0, 0}, {0, 0, 0});

// Each case makes changes, steps through the history and then saves. The result is checked twice,
// in the file's bytes and in the canvas pixels, because an undo that restored the data but not the
// picture, or the other way round, would pass one check alone.
TEST(EditorUndo, EveryKindOfChangeCanBeUndoneAndRedone) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::vector<LevelObject> walls;
        std::vector<LevelObject> trees;
        std::array<int, 3> tank1;
    } cases[] = {
        {"place, undo", [](Script& s) { s.drawAt(20, 30).drawAt(40, 30); ctrlKey(s, kZ); },
         {{20, 30}}, {}, {0, 0, 0}},
        {"undo twice, redo with Ctrl+Y",
         [](Script& s) { s.drawAt(20, 30).drawAt(40, 30); ctrlKey(s, kZ); ctrlKey(s, kZ); ctrlKey(s, kY); },
         {{20, 30}}, {}, {0, 0, 0}},
        {"redo with Ctrl+Shift+Z",
         [](Script& s) { s.drawAt(20, 30); ctrlKey(s, kZ); ctrlKey(s, kZ, true); },
         {{20, 30}}, {}, {0, 0, 0}},
        {"a new change drops the redo",
         [](Script& s) { s.drawAt(20, 30); ctrlKey(s, kZ); s.drawAt(60, 60); ctrlKey(s, kY); },
         {{60, 60}}, {}, {0, 0, 0}},
        {"turn of a tank",
         [](Script& s) {
             // The first click places the tank and each later click with the tool turns it where
             // it stands, so the two clicks at (5, 5) take the facing from 0 to 1 to 2. One undo
             // takes back one turn: the tank stays at (100, 100) with facing 1.
             s.openPanel().chooseTool(Tool::Tank1).drawAt(100, 100).drawAt(5, 5).drawAt(5, 5);
             ctrlKey(s, kZ);
         },
         {}, {}, {100, 100, 1}},
        {"erase, undo",
         [](Script& s) { s.drawAt(20, 30).mouse(25, 35).wait(5); pressKey(s, kDelete); ctrlKey(s, kZ); },
         {{20, 30}}, {}, {0, 0, 0}},
        {"move, undo, redo",
         [](Script& s) { s.drawAt(20, 30); shiftDrag(s, 25, 35, 65, 75); ctrlKey(s, kZ); ctrlKey(s, kY); },
         {{60, 70}}, {}, {0, 0, 0}},
        {"NEW, undo",
         [](Script& s) {
             // NEW asks first whether to save the unsaved wall; false declines. The emptied canvas
             // is itself a step in the history, so one undo brings the wall back.
             s.drawAt(20, 30).openPanel().pressButton(Button::New).answerSmallBox(false);
             ctrlKey(s, kZ);
         },
         {{20, 30}}, {}, {0, 0, 0}},
        {"LOAD, undo",
         [](Script& s) {
             // LOAD replaces the whole canvas, and one undo must restore all of it: the trees
             // return and the wall at (200, 100) from ONE.LEV goes. An undo that only removed the
             // loaded wall would leave the canvas empty.
             s.openPanel().chooseTool(Tool::Trees).drawAt(10, 10);
             s.openPanel().pressButton(Button::Load).answerSmallBox(false).type("ONE");
             ctrlKey(s, kZ);
         },
         {}, {{10, 10}}, {0, 0, 0}},
        {"held Ctrl+Z steps every 15 retraces",
         [](Script& s) {
             // Five walls stand at x 20, 60, 100, 140 and 180. Key 44 is Z, held for 40 retraces:
             // the undo runs at the press and again after 15 and 30 retraces, three times in all,
             // so the walls at 20 and 60 remain. A change of the repeat rate changes the number
             // left.
             for (int i = 0; i < 5; ++i) s.drawAt(20 + 40 * i, 30);
             s.line("key 29 down").wait(1).line("key 44 down").wait(40).line("key 44 up");
             s.line("key 29 up").wait(20);
         },
         {{20, 30}, {60, 30}}, {}, {0, 0, 0}},
    };
    // A fresh folder for each case keeps a saved OUT.LEV or a leftover of one case out of the
    // next. ONE.LEV is written for every case although only the LOAD case reads it.
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        dir.write("LEVELS/ONE.LEV", kOneWallLevel);
        std::string saved;
        Image img;
        ASSERT_TRUE(drawSaveAndQuit(dir, c.steps, saved, img)) << c.name;
        EXPECT_EQ(saved, levelBytes("T", c.trees, c.walls, {}, {}, c.tank1, {0, 0, 0})) << c.name;
        // A wall covers 20 by 20 = 400 pixels. The product holds only while no two expected
        // pictures overlap, so new cases must keep them apart. Counting over the whole playfield
        // also catches a picture that was undone in the data but left on the screen, which the
        // check of each wall's own square below cannot see.
        EXPECT_EQ(img.count(rgbOf(kWalls), 0, 0, 319, 179), 400 * static_cast<int>(c.walls.size()))
            << c.name;
        for (const LevelObject& w : c.walls) {
            EXPECT_TRUE(img.filled(rgbOf(kWalls), w.x, w.y, w.x + 19, w.y + 19)) << c.name;
        }
        // Trees are 43 pixels wide and 20 high, hence 860 for each.
        EXPECT_EQ(img.count(rgbOf(kTrees), 0, 0, 319, 179), 860 * static_cast<int>(c.trees.size()))
            << c.name;
    }
}

// The pointer is put on a spot covered by two pictures and one is erased; what is left in the file
// tells which one was hit. The hit follows the order in which the canvas is drawn at that moment,
// so the same spot can give a different answer after V.
TEST(EditorEraseAndMove, TheTopmostPictureInDrawingOrderIsHit) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::vector<LevelObject> walls;
        std::vector<LevelObject> trees;
        std::array<int, 3> tank2;
        // Whether the canvas must hold exactly 400 pixels of the kTank2Down colour, one whole tank
        // picture. Only the moved tank, which is saved with facing 1, expects this.
        bool tank2Drawn;
    } cases[] = {
        // The canvas shows the later picture on top, whatever the kinds.
        {"trees put over a wall",
         [](Script& s) {
             // The wall covers x 30 to 49 and the trees x 20 to 62, both over y 20 to 39, so (35,
             // 25) lies on both. The trees were put last and are on top: Delete takes them and the
             // wall stays.
             s.drawAt(30, 20).openPanel().chooseTool(Tool::Trees).drawAt(20, 20);
             s.mouse(35, 25).wait(5);
             pressKey(s, kDelete);
         },
         {{30, 20}}, {}, {0, 0, 0}, false},
        // Drawn as the game draws (V), the wall lies over the trees.
        {"the same in the game's order",
         [](Script& s) {
             // Same pictures and same pointer position as in the case before, with V pressed in
             // between. Now the wall is on top and goes, while the trees stay.
             s.drawAt(30, 20).openPanel().chooseTool(Tool::Trees).drawAt(20, 20);
             pressKey(s, kV);
             s.mouse(35, 25).wait(5);
             pressKey(s, kDelete);
         },
         {}, {{20, 20}}, {0, 0, 0}, false},
        {"the later of two walls",
         [](Script& s) { s.drawAt(20, 20).drawAt(30, 30).mouse(35, 35).wait(5); pressKey(s, kDelete); },
         {{20, 20}}, {}, {0, 0, 0}, false},
        {"tank over a wall, then the wall",
         [](Script& s) {
             s.drawAt(100, 100).openPanel().chooseTool(Tool::Tank2).drawAt(105, 105);
             s.mouse(110, 110).wait(5);
             pressKey(s, kDelete);
             s.wait(5);
             pressKey(s, kDelete);
         },
         {}, {}, {105, 105, 0}, false},
        {"a middle click erases too",
         [](Script& s) {
             // The walls cover 20 to 39 and 30 to 49 in both directions, and (35, 35) is in both.
             // The later one goes, just as with the Delete key.
             s.drawAt(20, 20).drawAt(30, 30).mouse(35, 35).wait(5);
             s.line("button middle down").wait(1).line("button middle up").wait(20);
         },
         {{20, 20}}, {}, {0, 0, 0}, false},
        {"nothing under the pointer",
         [](Script& s) { s.drawAt(20, 20).mouse(200, 100).wait(5); pressKey(s, kDelete); },
         {{20, 20}}, {}, {0, 0, 0}, false},
        {"tank 2 moved, keeping its facing",
         [](Script& s) {
             // The click at (5, 5) turns the tank to facing 1. The drag starts 5 pixels inside the
             // picture and ends at (210, 60); the grip inside the picture is kept, so the corner
             // lands at (205, 55), not under the pointer.
             s.drawAt(100, 100).openPanel().chooseTool(Tool::Tank2).drawAt(105, 105).drawAt(5, 5);
             shiftDrag(s, 110, 110, 210, 60);
         },
         {{100, 100}}, {}, {205, 55, 1}, true},
        {"a move stops at the drawing edge",
         [](Script& s) { s.drawAt(20, 20); shiftDrag(s, 30, 30, 300, 160); },
         {{290, 150}}, {}, {0, 0, 0}, false},
        {"shift-click on white places nothing",
         [](Script& s) { shiftDrag(s, 50, 50, 60, 60); },
         {}, {}, {0, 0, 0}, false},
    };
    // The exact places come from the saved bytes. The pixel checks only ask whether the canvas
    // agrees with them: wall colour present when a wall is left and absent when none is.
    for (const Case& c : cases) {
        std::string saved;
        Image img;
        ASSERT_TRUE(drawInFixture(c.steps, saved, img)) << c.name;
        EXPECT_EQ(saved, levelBytes("T", c.trees, c.walls, {}, {}, {0, 0, 0}, c.tank2)) << c.name;
        EXPECT_EQ(img.count(rgbOf(kWalls), 0, 0, 319, 179) > 0, !c.walls.empty()) << c.name;
        EXPECT_EQ(img.count(rgbOf(kTank2Down), 0, 0, 319, 179) == 400, c.tank2Drawn) << c.name;
    }
}

// Snapping and the visible grid are separate switches: S changes where objects land and G only
// what is shown. The objects are placed before G is first pressed, so the expected coordinates
// depend on S alone.
TEST(EditorGrid, GShowsTheGridAndSSnapsPlacedObjects) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome();
    s.drawAt(23, 27);  // no snapping at start
    pressKey(s, kS);
    // Snapping rounds to the nearest multiple of 10: 44 becomes 40, 66 becomes 70, 296 becomes 300
    // and 158 becomes 160. The last pair is also the furthest a 20 by 20 wall can go on a 320 by
    // 180 playfield.
    s.drawAt(44, 66).drawAt(296, 158);
    // Trees are 43 wide, so their corner can stand no further right than 320 - 43 = 277. Rounding
    // 277 would give 280, which is past that, so the last grid step that fits, 270, is used.
    s.openPanel().chooseTool(Tool::Trees).drawAt(277, 100);  // 280 lies beyond the Trees edge
    // The pointer returns to the same place before each of the three dumps. The first and third
    // are compared pixel by pixel, and a different pointer position would make them differ by
    // itself.
    s.mouse(150, 150).wait(10).dump(dir.scratch("plain.png"));
    pressKey(s, kG);
    s.mouse(150, 150).wait(10).dump(dir.scratch("grid.png"));
    pressKey(s, kG);
    s.mouse(150, 150).wait(10).dump(dir.scratch("plain_again.png"));
    saveAndQuit(s);
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("LEVELS/OUT.LEV"),
              levelBytes("T", {{270, 100}}, {{23, 27}, {40, 70}, {300, 160}}, {}, {}, {0, 0, 0},
                         {0, 0, 0}));
    // The pixel at (100, 5) lies on a column and (105, 90) on a row, while (105, 95) is clear of
    // both. The indicator is looked for at (165, 165), right and below the pointer at (150, 150).
    Image plain, grid, again;
    ASSERT_TRUE(readPng(dir.scratch("plain.png"), plain));
    ASSERT_TRUE(readPng(dir.scratch("grid.png"), grid));
    ASSERT_TRUE(readPng(dir.scratch("plain_again.png"), again));
    EXPECT_EQ(plain.at(100, 5), rgbOf(kWhite));
    EXPECT_NE(grid.at(100, 5), rgbOf(kWhite));  // a grid column
    EXPECT_NE(grid.at(105, 90), rgbOf(kWhite));  // a grid row
    EXPECT_EQ(grid.at(105, 95), rgbOf(kWhite));  // between the lines
    // The tool indicator: the Trees picture's corner beside the pointer.
    EXPECT_EQ(grid.at(165, 165), rgbOf(kTrees));
    EXPECT_EQ(plain.at(165, 165), rgbOf(kWhite));
    // Full equality shows that the second G takes away the lines and the indicator and puts back
    // what was under them.
    EXPECT_EQ(again.pixels, plain.pixels);
}

// Each case opens the panel over a canvas with one unsaved wall and walks to one prompt, which it
// leaves open; Esc then has to bring back the drawing canvas in one press. Any file that a
// half-finished SAVE or MAKE had already created or changed shows up in the comparison of the
// folder.
TEST(EditorCancel, EscInEveryPromptGoesBackToTheCanvasWithNothingWritten) {
    const std::string oldWorld = "1\r\nAREA 1\r\n" + kOneWallLevel + "END AREA 1\r\n";
    // The steps start with the panel open and must end at an open prompt. Where false is passed to
    // type, the text is entered but not confirmed, so Esc meets a field that already has something
    // in it.
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
    } cases[] = {
        {"SAVE file name", [](Script& s) { s.pressButton(Button::SaveNoTanks).type("NEWONE", false); }},
        {"SAVE overwrite", [](Script& s) { s.pressButton(Button::SaveNoTanks).type("ONE"); }},
        {"SAVE title", [](Script& s) { s.pressButton(Button::SaveNoTanks).type("NEWONE").type("X", false); }},
        {"LOAD file name", [](Script& s) { s.pressButton(Button::Load).type("ONE", false); }},
        {"NEW save first", [](Script& s) { s.pressButton(Button::New); }},
        {"NEW save first, file name",
         [](Script& s) { s.pressButton(Button::New).answerSmallBox(true).type("NEWONE", false); }},
        {"MAKE areas", [](Script& s) { s.pressButton(Button::Make).type("2", false); }},
        {"MAKE world name", [](Script& s) { s.pressButton(Button::Make).type("1").type("NEWW", false); }},
        {"MAKE world overwrite", [](Script& s) { s.pressButton(Button::Make).type("1").type("OLDW"); }},
        {"MAKE level name",
         [](Script& s) { s.pressButton(Button::Make).type("2").type("NEWW").type("ONE").type("ON", false); }},
        {"MAKE exit compiler",
         [](Script& s) { s.pressButton(Button::Make).type("1").type("NEWW").type("NONE").wait(110); }},
    };
    // Both files that a case could overwrite are there with known contents. ONE and OLDW are the
    // names typed in the two overwrite cases, so without them the question would not come up.
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        dir.write("LEVELS/ONE.LEV", kOneWallLevel);
        dir.write("OLDW.WLD", oldWorld);
        Script s;
        s.passWelcome().drawAt(40, 40).openPanel();
        c.steps(s);
        s.wait(10);
        // Scan code 1 is Esc.
        pressKey(s, 1);
        s.parkPointer().dump(dir.scratch("after.png"));
        // Still drawing: a click places a second wall.
        s.drawAt(80, 80).parkPointer().dump(dir.scratch("drawn.png"));
        s.openPanel().quitFromPanel();
        const RunResult run = runEditor(dir, s, s.now() + 300);
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        // The whole folder is compared, not just the names typed. In the "MAKE level name" case
        // the first of two areas has already been accepted when Esc comes, so a NEWW.WLD begun too
        // early would appear here.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT",
                                                        "LEVELS", "OLDW.WLD"}))
            << c.name;
        // Hidden names are listed as well, so this also shows that ending the editor normally
        // leaves no autosave in LEVELS.
        EXPECT_EQ(dir.list("LEVELS"), std::vector<std::string>{"ONE.LEV"}) << c.name;
        EXPECT_EQ(dir.read("LEVELS/ONE.LEV"), kOneWallLevel) << c.name;
        EXPECT_EQ(dir.read("OLDW.WLD"), oldWorld) << c.name;
        Image after, drawn;
        ASSERT_TRUE(readPng(dir.scratch("after.png"), after)) << c.name;
        ASSERT_TRUE(readPng(dir.scratch("drawn.png"), drawn)) << c.name;
        EXPECT_TRUE(after.filled(rgbOf(kWalls), 40, 40, 59, 59)) << c.name;
        EXPECT_EQ(after.count(rgbOf(kWalls), 0, 0, 319, 179), 400) << c.name;
        // No pixel of a panel button anywhere on the 320 by 200 screen: Esc closed the panel under
        // the prompt too, not only the prompt.
        EXPECT_EQ(after.count(rgbOf(kButtonFace), 0, 0, 319, 199), 0) << c.name;
        EXPECT_TRUE(drawn.filled(rgbOf(kWalls), 80, 80, 99, 99)) << c.name;
    }
}

TEST(EditorTitle, LoadKeepsTheTitleAndSaveOffersItForEditing) {
    // Both tanks have a position and a facing here, so the copy also shows that LOAD and SAVE
    // carry them through unchanged while the title is edited.
    const std::string river = levelBytes("RIVER CROSSING", {}, {{20, 20}}, {}, {}, {1, 2, 3}, {4, 5, 2});
    // The steps in title answer the title prompt only; name, load and save are the same for each
    // case. The offered text behaves as if selected: a first letter replaces it all, while
    // Backspace takes off its last letter and leaves the rest for editing, so RIVER CROSSING
    // becomes RIVER CROSSIN and then RIVER CROSSIN 2.
    struct Case {
        const char* name;
        std::function<void(Script&)> title;
        const char* saved;
    } cases[] = {
        {"Enter keeps it", [](Script& s) { s.key(kEnter).wait(30); }, "RIVER CROSSING"},
        {"Backspace edits it",
         [](Script& s) { s.key(kBackspace).wait(20); s.type(" 2"); }, "RIVER CROSSIN 2"},
        {"typing replaces it", [](Script& s) { s.type("FORD"); }, "FORD"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        dir.write("LEVELS/RIVER.LEV", river);
        Script s;
        s.passWelcome().openPanel().pressButton(Button::Load).type("RIVER");
        // The dump is taken after the file name is confirmed and before the title is touched, so
        // the field still shows what the editor offered.
        s.openPanel().pressButton(Button::SaveNoTanks).type("COPY").wait(5).dump(dir.scratch("title.png"));
        c.title(s);
        s.quitFromPanel();
        const RunResult run = runEditor(dir, s, s.now() + 300);
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_EQ(dir.read("LEVELS/COPY.LEV"),
                  levelBytes(c.saved, {}, {{20, 20}}, {}, {}, {1, 2, 3}, {4, 5, 2}))
            << c.name;
        Image title;
        ASSERT_TRUE(readPng(dir.scratch("title.png"), title)) << c.name;
        // The offered title shows in the field (the file-name prompt starts empty).
        EXPECT_GT(title.count(rgbOf(kRed), 55, 91, 265, 100), 100) << c.name;
    }
}

// Rows in the lists are 9 pixels apart, with the top one clicked at y 106. So y 115 is the second
// row and y 124 the third. The test clicks in the LOAD list and then in the level list of MAKE,
// where scrolling has shifted the rows.
TEST(EditorFileLists, AClickOnAListedNamePicksIt) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/ALPHA.LEV", levelBytes("A", {}, {{20, 20}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    // The lower-case name must come second, right after ALPHA: the order ignores case. Sorted by
    // plain character codes it would stand behind all the Z names, and the click on the second row
    // would load something else.
    dir.write("LEVELS/beta.lev", levelBytes("B", {}, {{60, 60}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    for (int i = 0; i < 12; ++i) {
        dir.write("LEVELS/Z" + std::to_string(10 + i) + ".LEV",
                  levelBytes("Z", {}, {{100, 100}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    }
    dir.write("LEVELS/TOO LONG NAME.LEV", "X\r\n");
    dir.write("OLDW.WLD", "1\r\n");
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Load).wait(5).dump(dir.scratch("list.png"));
    s.click(65, 115).wait(40);  // BETA, the second row
    s.parkPointer().dump(dir.scratch("loaded.png"));
    // MAKE: the world list, then the level list scrolled down one row.
    s.openPanel().pressButton(Button::Make).type("1").wait(5).dump(dir.scratch("worlds.png"));
    // This answers the prompt for the world's name; the level list for area 1 follows. Down then
    // scrolls by one, the wheel goes one up and one down, and the list ends one row down.
    s.type("W");
    pressKey(s, kDown);
    s.line("wheel -1").wait(5).line("wheel 1").wait(5);  // up a row, and down again
    s.click(65, 124).wait(40);  // the third row shown, scrolled by one: Z11
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 400);
    ASSERT_EQ(run.status, 0) << run.err;
    Image list, loaded;
    ASSERT_TRUE(readPng(dir.scratch("list.png"), list));
    ASSERT_TRUE(readPng(dir.scratch("loaded.png"), loaded));
    EXPECT_GT(list.count(rgbOf(kWhite), 52, 104, 268, 148), 100);  // names listed
    EXPECT_TRUE(loaded.filled(rgbOf(kWalls), 60, 60, 79, 79));
    EXPECT_EQ(loaded.count(rgbOf(kWalls), 0, 0, 319, 179), 400);
    // The area holds the clicked level's bytes unchanged between its AREA and END AREA lines.
    EXPECT_EQ(dir.read("W.WLD"),
              "1\r\nAREA 1\r\n" + levelBytes("Z", {}, {{100, 100}}, {}, {}, {0, 0, 0}, {0, 0, 0}) +
                  "END AREA 1\r\n");
    Image worlds;
    ASSERT_TRUE(readPng(dir.scratch("worlds.png"), worlds));
    EXPECT_GT(worlds.count(rgbOf(kWhite), 52, 104, 268, 148), 20);  // OLDW
}

// Each case tries to leave the editor and then answers, or does not get, the question about
// unsaved work. The exit status tells the outcome: 0 when the editor ended by itself, 3 when it
// was still running at the tick limit, which is how "stays" is seen.
TEST(EditorUnsavedQuit, QuitCtrlQAndTheCloseButtonAskAboutUnsavedWork) {
    struct Case {
        const char* name;
        bool change;
        std::function<void(Script&)> quit;
        // The x of the button to click: 120 is YES and 182 is NO, both at y 137. -1 means that no
        // question is expected, so nothing is pressed and the dump is not examined.
        int answerX;  // 0: Esc
        int status;
        bool saved;
    } cases[] = {
        {"QUIT, NO", true, [](Script& s) { s.openPanel().pressButton(Button::Quit).click(130, 117).wait(40); }, 182, 0, false},
        {"QUIT, YES saves", true, [](Script& s) { s.openPanel().pressButton(Button::Quit).click(130, 117).wait(40); }, 120, 0, true},
        {"QUIT, Esc stays", true, [](Script& s) { s.openPanel().pressButton(Button::Quit).click(130, 117).wait(40); }, 0, 3, false},
        {"Ctrl+Q, NO", true, [](Script& s) { ctrlKey(s, kQ); }, 182, 0, false},
        {"Ctrl+Q, Esc stays", true, [](Script& s) { ctrlKey(s, kQ); }, 0, 3, false},
        {"Ctrl+Q when saved ends at once", false, [](Script& s) { ctrlKey(s, kQ); }, -1, 0, false},
    };
    // QUIT in the panel takes one more click, at (130, 117), before the question about unsaved
    // work; Ctrl+Q goes there directly. Both kinds of case are therefore at the same box when
    // question.png is dumped.
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        Script s;
        s.passWelcome();
        if (c.change) s.drawAt(40, 40);
        c.quit(s);
        s.dump(dir.scratch("question.png"));
        if (c.answerX > 0) s.click(c.answerX, 137).wait(40);
        if (c.answerX == 0) pressKey(s, 1);
        // After YES the ordinary SAVE dialogue runs. The canvas has no tanks, so a yes or no box
        // comes before the file name and the title.
        if (c.saved) s.answerOverwrite(true).type("KEPT").type("K");
        s.wait(100);
        const RunResult run = runEditor(dir, s, s.now() + 100);
        EXPECT_EQ(run.status, c.status) << c.name << run.err;
        EXPECT_EQ(dir.exists("LEVELS/KEPT.LEV"), c.saved) << c.name;
        if (c.answerX >= 0) {
            Image question;
            ASSERT_TRUE(readPng(dir.scratch("question.png"), question)) << c.name;
            EXPECT_GT(question.count(rgbOf(kDialogFace), 100, 70, 220, 160), 5000) << c.name;
        }
    }
}

// The editor started in the background, sent a signal once `ready` (a shell
// condition) holds, and watched until it ends: "MS STATUS" on the pipe, or
// "running" when it outlived a generous limit.
std::string signalEditor(const TempDir& dir, const Script& s, const std::string& ready,
                         const std::string& signal) {
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before the shell below starts the editor that reads it.
    std::ofstream(dir.scratch("input.script")) << s.text();
    const std::string command =
        "cd '" + dir.path() + "' && ('" BROVA_GAME_DIR "/mapforge' --headless --script '" +
        dir.scratch("input.script") +
        "' --max-ticks 300000000 >/dev/null 2>&1 & pid=$!; n=0; until " + ready +
        " || [ $n -ge 500 ]; do sleep 0.01; n=$((n+1)); done; start=$(date +%s%N); kill -" + signal +
        " $pid; wait $pid; status=$?; end=$(date +%s%N); echo $(( (end - start) / 1000000 )) $status) 2>/dev/null";
    // The shell polls the condition up to 500 times with 0.01 s between tries, then sends the
    // signal anyway, so a condition that never holds cannot hang the test there. The clock runs
    // from just before the signal until wait returns. The editor's own output goes to /dev/null,
    // which leaves the line from echo as the only text on the pipe; pclose runs on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return "";
    char buffer[64] = {};
    // An empty string stands for "no result"; callers that need the numbers find out when parsing
    // it fails.
    if (std::fgets(buffer, sizeof buffer, pipe.get()) == nullptr) return "";
    return buffer;
}

// The autosaves in LEVELS (hidden names, one per editor).
std::vector<std::string> autosaves(const TempDir& dir) {
    // Calling rfind with position 0 can only match at the start, which makes it a test for the
    // prefix. A level called AUTOSAVE.LEV has no leading dot and is not counted.
    std::vector<std::string> found;
    for (const std::string& name : dir.list("LEVELS"))
        if (name.rfind(".AUTOSAVE-", 0) == 0) found.push_back(name);
    return found;
}

// The title is empty because the wall was drawn on a new canvas that was never saved, and the
// title is asked for only at SAVE.
const std::string kAutosavedWall = levelBytes("", {}, {{40, 40}}, {}, {}, {0, 0, 0}, {0, 0, 0});

// The next start offers the autosave; YES puts it on the canvas.
void expectOffered(const TempDir& dir, const std::vector<LevelObject>& walls, const char* name) {
    // The offer is dumped before it is answered and the canvas after. The script does not quit, so
    // the run ends at its tick limit and its status is not checked; the two pictures are the
    // result. The box is recognised by more than 5000 pixels of its background in the middle of
    // the screen.
    Script next;
    next.passWelcome().wait(10).dump(dir.scratch("offer.png"));
    next.answerSmallBox(true).parkPointer().dump(dir.scratch("recovered.png"));
    runEditor(dir, next, next.now() + 10);
    Image offer, canvas;
    ASSERT_TRUE(readPng(dir.scratch("offer.png"), offer)) << name;
    ASSERT_TRUE(readPng(dir.scratch("recovered.png"), canvas)) << name;
    EXPECT_GT(offer.count(rgbOf(kDialogFace), 100, 70, 220, 160), 5000) << name;
    for (const LevelObject& w : walls) EXPECT_TRUE(canvas.filled(rgbOf(kWalls), w.x, w.y, w.x + 19, w.y + 19)) << name;
}

// SIGTERM (a logout, a kill) and SIGINT end the editor at once; unsaved work
// is in the autosave first, and the next start offers it.
TEST(EditorSignals, TermAndIntEndAtOnceWithTheWorkInTheAutosave) {
    // Without a change there is nothing to keep, and then no autosave may be written either; with
    // one there must be exactly one file.
    struct Case {
        const char* signal;
        bool change;
    } cases[] = {{"TERM", false}, {"TERM", true}, {"INT", true}};
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        Script s;
        s.passWelcome();
        if (c.change) s.drawAt(40, 40);
        // The script's events are long over by then; the editor waits on.
        const std::string out = signalEditor(dir, s, "sleep 0.3", c.signal);
        // Both start at -1, a value that neither a measured time nor an exit status takes here, so
        // an unparsed line cannot look like a good result.
        int ms = -1, status = -1;
        ASSERT_EQ(std::sscanf(out.c_str(), "%d %d", &ms, &status), 2) << c.signal << " " << out;
        std::printf("SIG%s with%s unsaved work: ended %d ms after the signal\n", c.signal,
                    c.change ? "" : "out", ms);
        // Generous, so that a slow machine does not fail it; it takes a few ms.
        EXPECT_LT(ms, 3000) << c.signal;
        // Status 0 means the editor caught the signal and ended in its normal way. A process that
        // the signal itself had killed would show up in the shell as 128 plus the signal number,
        // 143 for TERM.
        EXPECT_EQ(status, 0) << c.signal;
        const std::vector<std::string> saved = autosaves(dir);
        ASSERT_EQ(saved.size(), c.change ? 1u : 0u) << c.signal;
        // There is neither a file to read nor an offer to expect without unsaved work.
        if (!c.change) continue;
        EXPECT_EQ(dir.read("LEVELS/" + saved[0]), kAutosavedWall);
        expectOffered(dir, {{40, 40}}, c.signal);
    }
}

// Recovered work is never thrown away by reflex: Esc at LOAD AUTOSAVE? is
// "not now", NO asks again, and only the work's save (or a confirmed NO)
// removes the file.
TEST(EditorAutosave, RecoveredWorkStaysUntilSavedOrDeletedOnPurpose) {
    // The answer runs from the moment the offer is on the screen until the editor has ended. NO
    // leads to a second question, where only YES deletes the file; NO and Esc there keep it. After
    // YES to the offer the work is on the canvas and counts as unsaved, so Ctrl+Q asks, and
    // declining to save does not delete the autosave.
    struct Case {
        const char* name;
        std::function<void(Script&)> answer;
        bool kept;
        bool savedOut;
    } cases[] = {
        {"Esc, then Ctrl+Q", [](Script& s) { pressKey(s, kEsc); ctrlKey(s, kQ); }, true, false},
        {"NO, then NO", [](Script& s) { s.answerSmallBox(false).answerSmallBox(false); ctrlKey(s, kQ); },
         true, false},
        {"NO, then Esc", [](Script& s) { s.answerSmallBox(false); pressKey(s, kEsc); ctrlKey(s, kQ); },
         true, false},
        {"NO, then YES", [](Script& s) { s.answerSmallBox(false).answerSmallBox(true); ctrlKey(s, kQ); },
         false, false},
        {"YES, quit without saving",
         [](Script& s) { s.answerSmallBox(true); ctrlKey(s, kQ); s.answerSmallBox(false); }, true, false},
        {"YES, then SAVE", [](Script& s) { s.answerSmallBox(true).parkPointer(); saveAndQuit(s); }, false,
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        Script first;
        // At 70 retraces a second 4300 is a little over 61 seconds, long enough for the editor to
        // write the autosave by itself. A longer autosave interval needs a longer wait here.
        first.passWelcome().drawAt(40, 40).wait(4300);
        // The run is cut short, as a crash would end it.
        EXPECT_EQ(runEditor(dir, first, first.now()).status, 3) << c.name;
        ASSERT_EQ(autosaves(dir).size(), 1u) << c.name;
        // The exact name is remembered. Below, the same file has to be there or gone, and the
        // count must agree, so a second run that renamed the work or wrote another copy beside it
        // would fail.
        const std::string left = autosaves(dir)[0];
        EXPECT_EQ(dir.read("LEVELS/" + left), kAutosavedWall) << c.name;

        Script second;
        second.passWelcome().wait(10).dump(dir.scratch("offer.png"));
        c.answer(second);
        // Time for the last key or click of the answer to take effect before the 200 ticks allowed
        // for ending.
        second.wait(50);
        const RunResult run = runEditor(dir, second, second.now() + 200);
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        Image offer;
        ASSERT_TRUE(readPng(dir.scratch("offer.png"), offer)) << c.name;
        EXPECT_GT(offer.count(rgbOf(kDialogFace), 100, 70, 220, 160), 5000) << c.name;
        EXPECT_EQ(dir.exists("LEVELS/" + left), c.kept) << c.name;
        EXPECT_EQ(autosaves(dir).size(), c.kept ? 1u : 0u) << c.name;
        if (c.savedOut) {
            EXPECT_EQ(dir.read("LEVELS/OUT.LEV"), levelBytes("T", {}, {{40, 40}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
        }
    }
}

// Autosaves are told from levels by their hidden name alone, so the word AUTOSAVE is free for the
// author. The level must not be offered as lost work, not be missing from the list and not be
// removed at the end.
TEST(EditorAutosave, ALevelNamedAutosaveIsAnOrdinaryLevel) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome().drawAt(40, 40).openPanel().pressButton(Button::SaveNoTanks).type("AUTOSAVE").type("MINE");
    s.quitFromPanel();
    ASSERT_EQ(runEditor(dir, s, s.now() + 200).status, 0);
    const std::string mine = levelBytes("MINE", {}, {{40, 40}}, {}, {}, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(dir.read("LEVELS/AUTOSAVE.LEV"), mine);
    // The next start offers nothing, lists it among the levels and keeps it.
    Script again;
    again.passWelcome().wait(10).parkPointer().dump(dir.scratch("start.png"));
    again.openPanel().pressButton(Button::Load).wait(10).dump(dir.scratch("list.png"));
    // Esc leaves the LOAD prompt with nothing loaded. The canvas is still empty and unchanged, so
    // Ctrl+Q then ends the editor without a question.
    pressKey(again, kEsc);
    ctrlKey(again, kQ);
    ASSERT_EQ(runEditor(dir, again, again.now() + 200).status, 0);
    Image start, list;
    ASSERT_TRUE(readPng(dir.scratch("start.png"), start));
    ASSERT_TRUE(readPng(dir.scratch("list.png"), list));
    // White from corner to corner means that neither the offer box nor a wall from the level is on
    // the canvas. The area stops at (290, 150), short of the corner where the pointer is parked.
    EXPECT_TRUE(start.filled(rgbOf(kWhite), 0, 0, 290, 150));
    EXPECT_GT(list.count(rgbOf(kWhite), 52, 104, 268, 148), 20);
    EXPECT_EQ(dir.read("LEVELS/AUTOSAVE.LEV"), mine);
}

// Killed with SIGKILL after the autosave: the next start offers the work.
TEST(EditorAutosave, KilledEditorsWorkIsOfferedAtTheNextStart) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    // SIGKILL cannot be caught, so nothing can be written once it arrives. The shell condition
    // therefore waits until an autosave exists in LEVELS, and what is offered later comes from
    // that file alone. Both walls must be in it.
    s.passWelcome().drawAt(40, 40).drawAt(100, 100);
    const std::string out = signalEditor(dir, s, "ls -a LEVELS 2>/dev/null | grep -q '^.AUTOSAVE-'", "KILL");
    ASSERT_EQ(autosaves(dir).size(), 1u) << out;
    expectOffered(dir, {{40, 40}, {100, 100}}, "kill -9");
}

// The same level is written with both kinds of line ends, loaded, dumped and saved again. The
// canvases must be equal in every pixel and both copies must have CR LF: the ends of the file that
// was read do not carry over to the one that is written.
TEST(EditorLineEnds, AnLfOnlyLevelLoadsLikeItsCrLfTwin) {
    const std::string crlf = levelBytes("TWIN", {{100, 40}}, {{20, 20}, {40, 20}}, {{200, 120}},
                                        {{140, 80}}, {20, 20, 3}, {280, 140, 2});
    std::string lf = crlf;
    // Dropping each CR from the same text guarantees that the two files differ in nothing but
    // their line ends.
    std::erase(lf, '\r');
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/LF.LEV", lf);
    dir.write("LEVELS/CRLF.LEV", crlf);
    Script s;
    s.passWelcome();
    for (const char* name : {"LF", "CRLF"}) {
        s.openPanel().pressButton(Button::Load).type(name);
        // Dumped before the save, because the save raises a note in the status strip and the
        // comparison below covers the strip as well.
        s.parkPointer().dump(dir.scratch(std::string(name) + ".png"));
        s.openPanel().pressButton(Button::Save).type(std::string("OUT") + name).answerOverwrite(true);
        s.key(kEnter).wait(30);  // the title as loaded
        // Tank 1 and the first wall both stand at (20, 20), which causes the note. It lasts 210
        // retraces, so after 360 it is gone and cannot get into the second file's dump. Choosing
        // the tool also leaves the panel for the canvas.
        s.chooseTool(Tool::Walls).wait(360);  // past the note on tank 1 in a wall
    }
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("LEVELS/OUTLF.LEV"), crlf);
    EXPECT_EQ(dir.read("LEVELS/OUTCRLF.LEV"), crlf);
    Image a, b;
    ASSERT_TRUE(readPng(dir.scratch("LF.png"), a));
    ASSERT_TRUE(readPng(dir.scratch("CRLF.png"), b));
    EXPECT_EQ(a.pixels, b.pixels);
}

// The whole way through the editor, from drawing through SAVE, MAKE and NEW to LOAD, with presses
// as short as one tick. A lost click leaves a later text in the wrong prompt, and a lost letter
// changes a file name or title, so the exact files at the end vouch for each press on the way.
TEST(EditorInput, FastTypingAndOneTickClicksAreNeverLost) {
    TempDir dir;
    installFixtureAssets(dir);
    // One tick down and two ticks until the next letter. Enter sends the text, and the pause of 30
    // after it lets the next prompt open, so the test is about letters within a field, not about
    // typing ahead into a prompt that is not there yet.
    auto typeFast = [](Script& s, std::string_view text) {
        for (char c : text) s.key(scanCodeOf(c), 1).wait(2);
        s.key(kEnter, 1).wait(30);
    };
    Script s;
    s.passWelcome();
    s.click(40, 40, 1).wait(30);  // a one-tick click on the canvas
    s.rightClick(1).wait(30);     // and on the right button
    s.click(274, 115, 1).wait(30);  // SAVE, one tick
    s.click(95, 137, 1).wait(30);   // YES to "SAVE WITHOUT TANKS?", one tick
    typeFast(s, "MY LEVEL");
    typeFast(s, "MY FIRST LEVEL");
    s.click(274, 131, 1).wait(30);  // MAKE
    typeFast(s, "1");
    typeFast(s, "MYWORLD");
    typeFast(s, "MY LEVEL");
    // MAKE ends with a message that stays for 100 retraces; the click on NEW comes after it.
    s.wait(110);
    s.click(274, 81, 1).wait(30);  // NEW: saved, so the canvas empties at once
    s.openPanel();
    s.click(274, 97, 1).wait(30);  // LOAD
    // The canvas is empty at this point, so the wall found in loaded.png can only have come from
    // the file.
    typeFast(s, "MY LEVEL");
    s.parkPointer().dump(dir.scratch("loaded.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string level = levelBytes("MY FIRST LEVEL", {}, {{40, 40}}, {}, {}, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(dir.read("LEVELS/MY LEVEL.LEV"), level);
    EXPECT_EQ(dir.read("MYWORLD.WLD"), "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");
    Image loaded;
    ASSERT_TRUE(readPng(dir.scratch("loaded.png"), loaded));
    EXPECT_TRUE(loaded.filled(rgbOf(kWalls), 40, 40, 59, 59));
}

// No key is pressed between the two dumps: the message has to go by itself, and the panel has to
// take the QUIT that follows.
TEST(EditorInput, MakeEndsWithItsMessageWithoutAKey) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/ONE.LEV", kOneWallLevel);
    Script s;
    // Three areas need three level names, and the same level may be used for each of them.
    s.passWelcome().openPanel().pressButton(Button::Make).type("3").type("W").type("ONE").type("ONE").type("ONE");
    // The pointer is moved to the corner at (0, 0) and left there for both dumps, so it is the
    // same in each and the difference is the message.
    s.mouse(0, 0).wait(5).dump(dir.scratch("made.png"));
    s.wait(110).dump(dir.scratch("later.png"));
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    Image made, later;
    ASSERT_TRUE(readPng(dir.scratch("made.png"), made));
    ASSERT_TRUE(readPng(dir.scratch("later.png"), later));
    // "WORLD W.WLD MADE (3 AREAS)" over the panel, gone after 100 retraces.
    EXPECT_GT(made.count(rgbOf(kRed), 0, 0, 240, 12), 50);
    EXPECT_EQ(later.count(rgbOf(kRed), 0, 0, 240, 12), 0);
    EXPECT_TRUE(dir.exists("W.WLD"));
}

// Notes in the status strip, where the pointer position usually stands,
// for 3 seconds (210 retraces).
// The level checks after SAVE and at F5, and the 51st object: the strip
// names the problem for a while and the canvas frames what it concerns.
TEST(EditorStatusNotes, LevelChecksAndFiftyIsTheMost) {
    // The panel opens anew for each tank, since drawing takes place on the canvas. Tank 1 is
    // placed first, which gives the overlap case its order: the frame is expected around tank 2.
    auto tanksAt = [](Script& s, int x1, int y1, int x2, int y2) {
        s.openPanel().chooseTool(Tool::Tank1).drawAt(x1, y1);
        s.openPanel().chooseTool(Tool::Tank2).drawAt(x2, y2);
    };
    // Choosing a tool after the save goes back to the canvas, where the note and the frame can be
    // seen. The cases below hold references to these two lambdas, which is fine as they run inside
    // this test.
    auto save = [](Script& s) {
        s.openPanel().pressButton(Button::Save).type("A").type("A");
        s.chooseTool(Tool::Walls);
    };
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        // Whether the strip shows a note. The case with both tanks well apart is the one that
        // expects none, and it guards against a check that complains about every level.
        bool note;
        std::array<int, 2> marked;  // top-left corner of the picture framed; -1 for none
    } cases[] = {
        {"save without tanks",
         [](Script& s) { s.drawAt(40, 40).openPanel().pressButton(Button::SaveNoTanks).type("A").type("A"); s.chooseTool(Tool::Walls); },
         true, {-1, -1}},
        {"save with both tanks apart", [&](Script& s) { tanksAt(s, 40, 40, 80, 40); save(s); }, false, {-1, -1}},
        {"tanks on each other", [&](Script& s) { tanksAt(s, 40, 40, 50, 45); save(s); }, true, {50, 45}},
        {"tank on water",
         [&](Script& s) { s.openPanel().chooseTool(Tool::Water).drawAt(100, 100); tanksAt(s, 105, 105, 200, 20); save(s); },
         true, {105, 105}},
        {"tank in a wall", [&](Script& s) { s.drawAt(200, 20); tanksAt(s, 100, 100, 205, 25); save(s); },
         true, {205, 25}},
        {"F5 without tanks", [](Script& s) { s.drawAt(40, 40).key(kF5, 3).wait(20); }, true, {-1, -1}},
        {"F5 with tanks on each other", [&](Script& s) { tanksAt(s, 40, 40, 50, 45); s.key(kF5, 3).wait(20); },
         true, {50, 45}},
        {"the 51st wall",
         [](Script& s) {
             // Walls are 25 apart, 5 more than their size, so none touch: ten to a row, five full
             // rows, and the 51st at (20, 145). That last click is on free canvas, so the limit is
             // the only thing that can refuse it.
             for (int i = 0; i < 51; ++i) s.click(20 + (i % 10) * 25, 20 + (i / 10) * 25).wait(26);
         },
         true, {-1, -1}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        Script s;
        s.passWelcome();
        c.steps(s);
        // The pointer stands still from here through both dumps. The strip then shows the same
        // coordinates in each, and any difference between the pictures comes from a note or its
        // frame.
        s.mouse(300, 160).wait(8).dump(dir.scratch("note.png"));
        // 400 retraces are well past the 210 that a note lasts, so this picture shows the strip in
        // its usual state.
        s.wait(400).dump(dir.scratch("later.png"));
        const RunResult run = runEditor(dir, s, s.now() + 10);
        // The script does not quit, so 3, the tick limit reached, is the expected end.
        EXPECT_EQ(run.status, 3) << c.name << run.err;
        // F5 refused: the game never started.
        EXPECT_EQ(run.out.find("BROVA  Version"), std::string::npos) << c.name;
        Image note, later;
        ASSERT_TRUE(readPng(dir.scratch("note.png"), note)) << c.name;
        ASSERT_TRUE(readPng(dir.scratch("later.png"), later)) << c.name;
        // "X 300" and "Y 160" take two places; a note is one run of text
        // reaching over x 50..56, where "Y" stands otherwise.
        const int noteInk = note.count(rgbOf(kRed), 0, 191, 120, 199);
        const int usualInk = later.count(rgbOf(kRed), 0, 191, 120, 199);
        // Any difference in the amount of red text counts as a note, so the wording of the notes
        // can change without a change here. The next check is stricter: with no note the two
        // screens must be identical everywhere.
        EXPECT_EQ(noteInk != usualInk, c.note) << c.name;
        EXPECT_EQ(note.pixels == later.pixels, !c.note) << c.name;
        const int framed = note.count(rgbOf(kRed), 0, 0, 319, 179);
        if (c.marked[0] < 0) {
            EXPECT_EQ(framed, 0) << c.name;
        } else {
            // The frame is 2 pixels thick and lies just outside the 20 by 20 picture. For the tank
            // at (50, 45) its top edge covers x 48 to 71 and y 43 to 44, and its bottom edge y 65
            // to 66. It must go together with the note.
            const int x = c.marked[0], y = c.marked[1];
            EXPECT_TRUE(note.filled(rgbOf(kRed), x - 2, y - 2, x + 21, y - 1)) << c.name;
            EXPECT_TRUE(note.filled(rgbOf(kRed), x - 2, y + 20, x + 21, y + 21)) << c.name;
            EXPECT_EQ(later.count(rgbOf(kRed), 0, 0, 319, 179), 0) << c.name;
        }
    }
}

// Asks the game itself by searching its help text. A game that is missing or cannot be started
// gives no such text and so false, and the tests that depend on the option are skipped, not
// failed.
bool gameHasTestLevel() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen((std::string(BROVA_GAME_DIR) + "/px_brova --help 2>&1").c_str(), "r"), &::pclose);
    if (!pipe) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
    return text.find("--test-level") != std::string::npos;
}

TEST(EditorTestPlay, F5PlaysTheCanvasAndComesBackWithItsHistory) {
    if (!gameHasTestLevel()) GTEST_SKIP() << "px_brova has no --test-level yet";
    // The game needs its own pictures and settings: a copy of the game folder.
    TempDir dir;
    // The two programs are removed from the copy and the setup program writes default settings
    // into it. The commands are joined with &&, so the status checked below is 0 only if each of
    // them worked.
    const std::string copy = "cp -r '" BROVA_GAME_DIR "/.' '" + dir.path() + "' && cd '" + dir.path() +
                             "' && rm -f px_brova mapforge && '" BROVA_GAME_DIR
                             "/brova-setup' --defaults >/dev/null 2>&1";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    Script s;
    s.passWelcome().drawAt(40, 40).drawAt(80, 80);
    s.openPanel().chooseTool(Tool::Tank1).drawAt(20, 140);
    s.openPanel().chooseTool(Tool::Tank2).drawAt(280, 20);
    // Back to the Walls tool with the panel closed, so that before.png shows the plain canvas that
    // F5 has to return to.
    s.openPanel().chooseTool(Tool::Walls);
    s.parkPointer().dump(dir.scratch("before.png"));
    pressKey(s, kF5);
    s.parkPointer().dump(dir.scratch("back.png"));
    // Placing tank 2 was the last change, and one undo removes exactly that; the saved file then
    // has zeros for tank 2 while the walls and tank 1 remain. Had the test play cleared the
    // history, tank 2 would still be there.
    ctrlKey(s, kZ);  // the history is still there: tank 2 goes
    saveAndQuit(s);
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    // The game started (its text screen follows the editor's) and found its area.
    EXPECT_NE(run.out.find("BROVA  Version"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("PX_BROVA"), std::string::npos) << run.err;
    EXPECT_EQ(dir.read("LEVELS/OUT.LEV"),
              levelBytes("T", {}, {{40, 40}, {80, 80}}, {}, {}, {20, 140, 0}, {0, 0, 0}));
    Image before, back;
    ASSERT_TRUE(readPng(dir.scratch("before.png"), before));
    ASSERT_TRUE(readPng(dir.scratch("back.png"), back));
    // The canvas as it was; the status strip says F5 plays again.
    EXPECT_EQ(std::vector<uint32_t>(back.pixels.begin(), back.pixels.begin() + 320 * 190),
              std::vector<uint32_t>(before.pixels.begin(), before.pixels.begin() + 320 * 190));
    // The temporary world is gone.
    for (const std::string& name : dir.list()) EXPECT_EQ(name.find("MAPFORGE"), std::string::npos) << name;
}

// ---------------------------------------------------------------- fill, selection, lists, title, keys, game view


// The lines of a --title-log without their ticks.
std::vector<std::string> titlesIn(const std::string& log) {
    // Each line is a tick, a blank and the title. The cut is at the first blank only, so blanks
    // inside a title stay: "120 MAPFORGE - OUT.LEV" gives "MAPFORGE - OUT.LEV". A line without a
    // blank is skipped, and a last line without a line end is still read.
    std::vector<std::string> titles;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos) titles.push_back(line.substr(blank + 1));
        at = end + 1;
    }
    return titles;
}

// Row by row from the top left, which matters because the result is compared with the order of
// objects in the saved file. For example grid(40, 40, 2, 2, 20, 20) gives (40, 40), (60, 40), (40,
// 60), (60, 60).
std::vector<LevelObject> grid(int x0, int y0, int columns, int rows, int dx, int dy) {
    std::vector<LevelObject> cells;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) cells.push_back({x0 + c * dx, y0 + r * dy});
    }
    return cells;
}

// The number of pictures along each direction is the dragged distance divided by the picture's
// size, rounded down, plus one for the picture at the start. From x 40 to 100 that is 60 / 20 + 1
// = 4 walls; trees from 10 to 100 give 90 / 43, rounded down to 2, plus 1 = 3.
TEST(EditorFill, ACtrlDragPlacesARowOrBlockAsOneUndoStep) {
    // The expected result at the limit of 50. The first drag gives 16 columns by 3 rows, 48 walls.
    // The second would add six more at y 100, but only the first two fit, so a fill is cut off at
    // the limit, not refused as a whole.
    std::vector<LevelObject> full = grid(0, 0, 16, 3, 20, 20);  // 48 walls
    full.push_back({0, 100});
    full.push_back({20, 100});
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::vector<LevelObject> walls;
        std::vector<LevelObject> trees;
    } cases[] = {
        {"a row, left to right", [](Script& s) { ctrlDrag(s, 40, 40, 100, 40); }, grid(40, 40, 4, 1, 20, 0), {}},
        {"a block, up and to the left", [](Script& s) { ctrlDrag(s, 100, 60, 75, 35); },
         grid(80, 40, 2, 2, 20, 20), {}},
        {"trees at their own width",
         [](Script& s) { s.openPanel().chooseTool(Tool::Trees); ctrlDrag(s, 10, 10, 100, 30); },
         {}, grid(10, 10, 3, 2, 43, 20)},
        {"a Ctrl-click places one", [](Script& s) { ctrlDrag(s, 50, 50, 50, 50); }, {{50, 50}}, {}},
        {"undo takes the whole block",
         [](Script& s) { s.drawAt(200, 100); ctrlDrag(s, 40, 40, 60, 60); ctrlKey(s, kZ); }, {{200, 100}}, {}},
        {"redo brings it back",
         [](Script& s) { ctrlDrag(s, 40, 40, 60, 60); ctrlKey(s, kZ); ctrlKey(s, kY); },
         grid(40, 40, 2, 2, 20, 20), {}},
        {"no more than 50 of a kind",
         [](Script& s) { ctrlDrag(s, 0, 0, 300, 40); ctrlDrag(s, 0, 100, 100, 100); }, full, {}},
        {"snapped to the grid", [](Script& s) { pressKey(s, kS); ctrlDrag(s, 42, 38, 83, 41); },
         grid(40, 40, 3, 1, 20, 0), {}},
    };
    // In the drag up and to the left the block grows from the start point: x 100 and 80, y 60 and
    // 40. The file still lists it from the top left, as the expected grid does, so the order does
    // not depend on the direction of the drag.
    for (const Case& c : cases) {
        std::string saved;
        Image img;
        ASSERT_TRUE(drawInFixture(c.steps, saved, img)) << c.name;
        EXPECT_EQ(saved, levelBytes("T", c.trees, c.walls, {}, {}, {0, 0, 0}, {0, 0, 0})) << c.name;
        for (const LevelObject& w : c.walls) {
            EXPECT_TRUE(img.filled(rgbOf(kWalls), w.x, w.y, w.x + 19, w.y + 19)) << c.name << " " << w.x;
        }
    }
}

// Three walls: two in a row at the top left, one further away.
void threeWalls(Script& s) { s.drawAt(20, 20).drawAt(60, 20).drawAt(200, 100); }
// A frame dragged from empty canvas over the two at the top left.
void selectTopLeft(Script& s) { shiftDrag(s, 10, 10, 90, 30); }

// The cases build on the same three walls and the same frame. The frame ends at y 30 while the
// walls reach down to y 39, so a picture that is only partly inside is selected too. The group
// then acts as one: it moves, stops, is deleted, copied and undone together.
TEST(EditorSelection, TheRubberBandMovesDeletesCopiesAndPastesAsOneUndoStep) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::vector<LevelObject> walls;
        std::array<int, 3> tank1;
    } cases[] = {
        {"a drag on a selected picture moves them all",
         [](Script& s) { threeWalls(s); selectTopLeft(s); shiftDrag(s, 25, 25, 45, 55); },
         {{40, 50}, {80, 50}, {200, 100}}, {0, 0, 0}},
        {"move, undo", [](Script& s) { threeWalls(s); selectTopLeft(s); shiftDrag(s, 25, 25, 45, 55); ctrlKey(s, kZ); },
         {{20, 20}, {60, 20}, {200, 100}}, {0, 0, 0}},
        {"move, undo, redo",
         [](Script& s) {
             // Each helper waits until the editor has settled, so the steps do not run into each
             // other. The drag from (25, 25) to (45, 55) moves both walls by 20 and 30; after undo
             // and redo they must be at the moved places again.
             threeWalls(s); selectTopLeft(s); shiftDrag(s, 25, 25, 45, 55); ctrlKey(s, kZ); ctrlKey(s, kY);
         },
         {{40, 50}, {80, 50}, {200, 100}}, {0, 0, 0}},
        {"the move stops where one would leave the playfield",
         [](Script& s) { threeWalls(s); selectTopLeft(s); shiftDrag(s, 65, 25, 5, 25); },
         {{0, 20}, {40, 20}, {200, 100}}, {0, 0, 0}},
        {"a drag on an unselected picture moves it alone",
         [](Script& s) { threeWalls(s); selectTopLeft(s); shiftDrag(s, 205, 105, 225, 125); },
         {{20, 20}, {60, 20}, {220, 120}}, {0, 0, 0}},
        {"Delete takes the selection",
         [](Script& s) { threeWalls(s); selectTopLeft(s); s.mouse(150, 150).wait(3); pressKey(s, kDelete); },
         {{200, 100}}, {0, 0, 0}},
        {"delete, undo",
         [](Script& s) { threeWalls(s); selectTopLeft(s); pressKey(s, kDelete); ctrlKey(s, kZ); },
         {{20, 20}, {60, 20}, {200, 100}}, {0, 0, 0}},
        {"copy, paste at the pointer",
         [](Script& s) { threeWalls(s); selectTopLeft(s); ctrlKey(s, kC); s.mouse(150, 120).wait(3); ctrlKey(s, kV); },
         {{20, 20}, {60, 20}, {200, 100}, {150, 120}, {190, 120}}, {0, 0, 0}},
        {"a paste stays on the playfield",
         [](Script& s) { threeWalls(s); selectTopLeft(s); ctrlKey(s, kC); s.mouse(300, 160).wait(3); ctrlKey(s, kV); },
         {{20, 20}, {60, 20}, {200, 100}, {260, 160}, {300, 160}}, {0, 0, 0}},
        {"paste, undo",
         [](Script& s) { threeWalls(s); selectTopLeft(s); ctrlKey(s, kC); ctrlKey(s, kV); ctrlKey(s, kZ); },
         {{20, 20}, {60, 20}, {200, 100}}, {0, 0, 0}},
        {"the pasted pictures are selected and move together",
         [](Script& s) {
             // The copy lands with its top left corner at the pointer: (150, 120), and (190, 120)
             // for the wall 40 further right. The drag that follows starts on the first pasted
             // wall, and both go down by 20 while the originals stay, so the selection has passed
             // to the copies.
             threeWalls(s); selectTopLeft(s); ctrlKey(s, kC); s.mouse(150, 120).wait(3); ctrlKey(s, kV);
             shiftDrag(s, 155, 125, 155, 145);
         },
         {{20, 20}, {60, 20}, {200, 100}, {150, 140}, {190, 140}}, {0, 0, 0}},
        {"a tank in the frame moves with it",
         [](Script& s) {
             // The taller frame, down to y 60, also takes in part of the tank at (30, 50).
             // Dragging a wall by 20 down then takes the tank to (30, 70): a selection may hold
             // different kinds.
             threeWalls(s);
             s.openPanel().chooseTool(Tool::Tank1).drawAt(30, 50);
             shiftDrag(s, 10, 10, 90, 60);
             shiftDrag(s, 25, 25, 25, 45);
         },
         {{20, 40}, {60, 40}, {200, 100}}, {30, 70, 0}},
        {"a plain click ends the selection",
         [](Script& s) { threeWalls(s); selectTopLeft(s); s.drawAt(250, 20); pressKey(s, kDelete); },
         {{20, 20}, {60, 20}, {200, 100}}, {0, 0, 0}},
    };
    // A group keeps its spacing when it meets an edge. Dragged 60 to the left, the walls at 20 and
    // 60 move only by the 20 that the left one has, to 0 and 40. Likewise a paste at x 300 starts
    // at 260, so that the second wall ends at 300.
    for (const Case& c : cases) {
        std::string saved;
        Image img;
        ASSERT_TRUE(drawInFixture(c.steps, saved, img)) << c.name;
        EXPECT_EQ(saved, levelBytes("T", {}, c.walls, {}, {}, c.tank1, {0, 0, 0})) << c.name;
        EXPECT_EQ(img.count(rgbOf(kWalls), 0, 0, 319, 179) > 0, !c.walls.empty()) << c.name;
    }
}

// The list shows five rows at a time, so thirteen names need scrolling. Each case scrolls in its
// own way and clicks a row by its position on the screen; the name that is loaded tells where the
// list stood.
TEST(EditorLists, ThirteenLevelsAreAllReachableWithTheirTitles) {
    // The name expected is the first row shown plus the row clicked. At the end of the list the
    // first row shown is 13 - 5 = 8, and row 4 is number 12 counted from 0, MMM. After "wheel 2"
    // the list starts at CCC, and row 2 is EEE.
    struct Case {
        const char* name;
        std::function<void(Script&)> keys;
        int row;  // clicked, 0 the top row
        const char* loaded;
    } cases[] = {
        {"the top row", [](Script&) {}, 0, "AAA"},
        {"End, the last row", [](Script& s) { s.key(kEnd, 3).wait(5); }, 4, "MMM"},
        {"PgDn twice", [](Script& s) { s.key(kPageDown, 3).wait(5).key(kPageDown, 3).wait(5); }, 4, "MMM"},
        {"PgDn, PgUp", [](Script& s) { s.key(kPageDown, 3).wait(5).key(kPageUp, 3).wait(5); }, 0, "AAA"},
        {"End, Home", [](Script& s) { s.key(kEnd, 3).wait(5).key(kHome, 3).wait(5); }, 1, "BBB"},
        {"three rows down", [](Script& s) { for (int i = 0; i < 3; ++i) s.key(kDown, 3).wait(5); }, 0, "DDD"},
        {"the wheel", [](Script& s) { s.line("wheel 2").wait(5); }, 2, "EEE"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        for (char letter = 'A'; letter <= 'M'; ++letter) {
            const std::string name(3, letter);
            dir.write("LEVELS/" + name + ".LEV",
                      levelBytes("TITLE " + name, {}, {{letter * 2, 40}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
        }
        Script s;
        s.passWelcome().openPanel().pressButton(Button::Load);
        // The pointer is off the list while the keys are pressed, so the scrolling has to work
        // without it resting on a row.
        s.mouse(300, 60).wait(5);
        c.keys(s);
        s.dump(dir.scratch("list.png"));
        s.click(70, 106 + 9 * c.row).wait(40);
        s.openPanel().quitFromPanel();
        const RunResult run = runEditor(dir, s, s.now() + 300, {"--title-log", dir.scratch("titles.log")});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        // The last title in the log names the file on the canvas when the editor ended, which is
        // enough to tell which level was loaded without looking at the picture.
        const std::vector<std::string> titles = titlesIn(readWhole(dir.scratch("titles.log")));
        ASSERT_FALSE(titles.empty()) << c.name;
        EXPECT_EQ(titles.back(), "MAPFORGE - " + std::string(c.loaded) + ".LEV - Bricks") << c.name;
        Image list;
        ASSERT_TRUE(readPng(dir.scratch("list.png"), list)) << c.name;
        // Each row shows the title beside the name, and the bar shows there are more.
        EXPECT_GT(list.count(rgbOf(kFieldGrey), 128, 104, 258, 147), 5 * 20) << c.name;
        EXPECT_GT(list.count(rgbOf(kWhite), 262, 104, 264, 148), 10) << c.name;
    }
}

// The log is compared as a whole, so a missing title, a repeated one or one in the wrong order
// fails. The star comes with the first unsaved change and goes with the save.
TEST(EditorTitle, TheWindowTitleNamesTheFileUnsavedChangesTheToolAndTheView) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome().drawAt(20, 20);
    s.openPanel().chooseTool(Tool::Trees);
    pressKey(s, kV);
    s.openPanel().pressButton(Button::SaveNoTanks).type("OUT").type("T");
    // The save and the change of tool both happen while the panel is open and reach the title
    // together: the expected list goes straight to OUT.LEV with Bricks and has no line for OUT.LEV
    // with Gas Plants.
    s.chooseTool(Tool::Walls);
    pressKey(s, kV);
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 300, {"--title-log", dir.scratch("titles.log")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(titlesIn(readWhole(dir.scratch("titles.log"))),
              (std::vector<std::string>{
                  "MAPFORGE - NEW LEVEL - Bricks",
                  "MAPFORGE - NEW LEVEL* - Bricks",
                  "MAPFORGE - NEW LEVEL* - Gas Plants",
                  "MAPFORGE - NEW LEVEL* - Gas Plants - AS THE GAME DRAWS",
                  "MAPFORGE - OUT.LEV - Bricks - AS THE GAME DRAWS",
                  "MAPFORGE - OUT.LEV - Bricks",
              }));
}

// The key that closes the help is G on purpose, as it has a visible effect on the canvas. If it
// were passed on, the grid would be in after.png and the comparison with before.png would fail.
TEST(EditorKeyHelp, F1OrQuestionMarkShowsTheKeysAndTheClosingKeyDoesNothingElse) {
    struct Case {
        const char* name;
        std::function<void(Script&)> open;
    } cases[] = {
        {"F1", [](Script& s) { pressKey(s, kF1); }},
        {"?", [](Script& s) { s.line("key 42 down").wait(1).key(kSlash, 3).line("key 42 up").wait(20); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        installFixtureAssets(dir);
        Script s;
        s.passWelcome().drawAt(20, 20).parkPointer().dump(dir.scratch("before.png"));
        c.open(s);
        s.dump(dir.scratch("help.png"));
        pressKey(s, kG);  // closes the keys; the grid stays off
        s.parkPointer().dump(dir.scratch("after.png"));
        s.openPanel().quitFromPanel();
        const RunResult run = runEditor(dir, s, s.now() + 300);
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        Image before, help, after;
        ASSERT_TRUE(readPng(dir.scratch("before.png"), before));
        ASSERT_TRUE(readPng(dir.scratch("help.png"), help));
        ASSERT_TRUE(readPng(dir.scratch("after.png"), after));
        EXPECT_GT(help.count(rgbOf(kDialogFace), 9, 7, 310, 170), 30000) << c.name;
        // The top 190 rows only, without the status strip. The wall drawn at the start must be
        // there again, so the help has put back all that it covered.
        EXPECT_EQ(std::vector<uint32_t>(after.pixels.begin(), after.pixels.begin() + 320 * 190),
                  std::vector<uint32_t>(before.pixels.begin(), before.pixels.begin() + 320 * 190))
            << c.name;
    }
}

// The pixels of the playfield, without the corner where the editor's pointer is parked.
std::vector<uint32_t> playfieldOf(const Image& img) {
    // The masked corner is filled with 0, not left out, so the result has 320 by 180 entries for
    // each picture and equal positions mean equal pixels.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 320; ++x) pixels.push_back(x >= 298 && y >= 158 ? 0 : img.at(x, y));
    }
    return pixels;
}

// The same level is drawn twice, by the editor after V and by the game itself, and the playfields
// have to match pixel for pixel. Pictures are made to overlap on purpose: without overlaps the
// drawing order would not show and the test would pass with any order.
TEST(EditorGameView, VDrawsTheCanvasAsTheGameDrawsTheLevel) {
    if (!gameHasTestLevel()) GTEST_SKIP() << "px_brova has no --test-level yet";
    TempDir dir;
    installFixtureAssets(dir, true);
    Script s;
    s.passWelcome();
    // Put in an order the game does not draw in: water, then trees over it;
    // a house, then a wall over it; a wall, then water over it.
    s.openPanel().chooseTool(Tool::Water).drawAt(100, 100).drawAt(240, 120);
    // Dumped straight away, while the red frame that marks the trees is still on the canvas.
    s.openPanel().chooseTool(Tool::Trees).drawAt(90, 95).parkPointer().dump(dir.scratch("note.png"));
    s.openPanel().chooseTool(Tool::Houses).drawAt(210, 55);
    s.openPanel().chooseTool(Tool::Walls).drawAt(200, 50).drawAt(230, 110);
    s.openPanel().chooseTool(Tool::Tank1).drawAt(20, 140);
    s.openPanel().chooseTool(Tool::Tank2).drawAt(280, 20);
    // The wait lets the notes and their frames run out, so put.png holds only the pictures as they
    // were placed.
    s.wait(400).parkPointer().dump(dir.scratch("put.png"));
    pressKey(s, kV);
    s.wait(200).parkPointer().dump(dir.scratch("game-view.png"));
    s.openPanel().pressButton(Button::Save).type("OUT").type("T");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, s.now() + 300);
    ASSERT_EQ(run.status, 0) << run.err;
    // What the game gets is the file the editor saved, wrapped as a world with one area, so the
    // comparison covers the saving as well as the drawing.
    const std::string level = dir.read("LEVELS/OUT.LEV");
    // The game starts only beside a default world: the level is that world.
    dir.write("BROVA.WLD", "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");

    dir.write("BROVA.CNF", "0\r\n0\r\n5\r\n1\r\n1\r\n0\r\n1\r\n");
    Script play;
    // The game is left running until tick 1800, dumped, and cut off one tick later, hence the
    // status 3 below.
    play.at(1800).dump(dir.scratch("game.png"));
    const RunResult played = runProgram(dir, "px_brova", play, 1801, {"--test-level", "BROVA.WLD"});
    EXPECT_EQ(played.status, 3) << played.out << played.err;

    // The game's error output goes with the last of these checks, because a game that failed to
    // start leaves no picture to read.
    Image note, put, view, game;
    ASSERT_TRUE(readPng(dir.scratch("note.png"), note));
    ASSERT_TRUE(readPng(dir.scratch("put.png"), put));
    ASSERT_TRUE(readPng(dir.scratch("game-view.png"), view));
    ASSERT_TRUE(readPng(dir.scratch("game.png"), game)) << played.err;
    EXPECT_EQ(playfieldOf(view), playfieldOf(game));
    // As put, the later picture lies on top: trees over water, the wall over the house.
    EXPECT_NE(playfieldOf(put), playfieldOf(game));
    // The trees at (90, 95) and the water at (100, 100) share x 100 to 119 and y 100 to 114. That
    // patch shows trees as put and water in the game's order.
    EXPECT_TRUE(put.filled(rgbOf(kTrees), 100, 100, 119, 114));
    EXPECT_TRUE(view.filled(rgbOf(kWater), 100, 100, 119, 114));
    // The wall at (200, 50) and the house at (210, 55) share x 210 to 219 and y 55 to 69. The wall
    // was put last and covers it at first; after V the house does.
    EXPECT_TRUE(put.filled(rgbOf(kWalls), 210, 55, 219, 69));
    EXPECT_TRUE(view.filled(rgbOf(kHouses), 210, 55, 219, 69));
    // The trees put over water are marked: the game draws the water over them.
    EXPECT_TRUE(note.filled(rgbOf(kRed), 88, 93, 134, 93));
    // The frame starts 2 pixels outside the trees: from 90 - 2 = 88 to 90 + 43 + 1 = 134 across,
    // with its top row at 95 - 2 = 93 and its bottom row at 95 + 20 + 1 = 116.
    EXPECT_TRUE(note.filled(rgbOf(kRed), 88, 116, 134, 116));
}

}  // namespace
}  // namespace editortest
