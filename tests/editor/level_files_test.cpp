// SAVE, LOAD and NEW against level files in the LEVELS folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "editor/editor.h"

#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

using namespace fixture;
using Tool = Script::Tool;
using Button = Script::Button;

// Compared as a whole and in this order with what TempDir::list gives, so one extra name left
// behind by the editor fails the test. The dumped pictures don't appear in that list. LEVELS
// matches whether it is a folder or, as in one test below, a plain file.
const std::vector<std::string> kFixtureFiles = {"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "LEVELS"};

// The river crossing of the level format's description.
std::string riverCrossing(int tank1Facing = 3) {
    // The groups are trees, walls, houses and water, then x, y and facing for each tank. Facing 3
    // is drawn pointing right, 2 left and 0 up.
    return levelBytes("RIVER CROSSING", {{100, 40}}, {}, {{200, 120}}, {{140, 80}, {160, 80}},
                      {20, 20, tank1Facing}, {280, 140, 2});
}

// Rows 75 to 100 lie between the two strips and aren't tested, so whatever is drawn there can't
// spoil the match.
bool showsEntryBox(const Image& img) {
    return img.filled(rgbOf(kEntryFace), 51, 71, 269, 74) &&
           img.filled(rgbOf(kEntryFace), 51, 101, 269, 149);
}
// This strip spans columns 76 to 244 and the small box's only 101 to 219, in the same rows and
// colour. Whatever passes here therefore passes showsSmallBox too, so use this one where the
// overwrite question is meant.
bool showsOverwriteBox(const Image& img) { return img.filled(rgbOf(kDialogFace), 76, 71, 244, 85); }
bool showsSmallBox(const Image& img) { return img.filled(rgbOf(kDialogFace), 101, 71, 219, 85); }
// A count, not a solid fill, because lettering breaks up the button faces. The entry box reaches
// column 269 and so overlaps this area from column 250, which is why a prompt lying over the panel
// has to be ruled out separately.
bool showsPanel(const Image& img) {
    return img.count(rgbOf(kButtonFace), 250, 73, 297, 156) > 1500 && !showsEntryBox(img);
}

// The overwrite question comes after the file name and before the title, so NO must lead straight
// back to the panel. The old level shares nothing with the wall drawn at 60, 60, so a write of any
// kind would show in the byte comparison.
TEST(EditorLevelFiles, DeclinedOverwriteKeepsTheOldFileAndTheChange) {
    TempDir dir;
    installFixtureAssets(dir);
    const std::string old = levelBytes("OLD ONE", {}, {{1, 2}}, {}, {}, {3, 4, 1}, {5, 6, 2});
    dir.write("LEVELS/OLD.LEV", old);
    Script s;
    s.passWelcome().drawAt(60, 60);
    s.openPanel().pressButton(Button::SaveNoTanks).type("OLD").dump(dir.scratch("ask.png"));
    s.answerOverwrite(false).dump(dir.scratch("after_no.png"));
    // Nothing was saved, so NEW asks about the drawing.
    s.pressButton(Button::New).dump(dir.scratch("new.png"));
    s.answerSmallBox(false);
    // NEW leaves the canvas showing, so the panel has to be opened again. After a save the panel
    // is still there and the next button can be pressed directly.
    s.openPanel().quitFromPanel();
    // Until here the script has only been recorded; this call plays it. The status is asserted
    // first because the files and pictures examined below are what the run leaves behind.
    const RunResult run = runEditor(dir, s, 4000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("LEVELS/OLD.LEV"), old);
    EXPECT_EQ(dir.list("LEVELS"), (std::vector<std::string>{"OLD.LEV"}));
    Image ask, afterNo, asked;
    ASSERT_TRUE(readPng(dir.scratch("ask.png"), ask));
    ASSERT_TRUE(readPng(dir.scratch("after_no.png"), afterNo));
    ASSERT_TRUE(readPng(dir.scratch("new.png"), asked));
    EXPECT_TRUE(showsOverwriteBox(ask));
    // Text is recognised by the amount of its colour in the rows where it belongs. The count shows
    // that something is written there, not which words.
    EXPECT_GT(ask.count(rgbOf(kRed), 76, 115, 244, 122), 50);  // OVERWRITE OLD.LEV
    EXPECT_TRUE(showsPanel(afterNo));                           // no title prompt
    EXPECT_TRUE(showsSmallBox(asked));
}

TEST(EditorLevelFiles, AcceptedOverwriteReplacesTheFileFoundWhateverItsCase) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("levels/old.lev", levelBytes("OLD ONE", {}, {{1, 2}}, {}, {}, {3, 4, 1}, {5, 6, 2}));
    Script s;
    s.passWelcome().drawAt(60, 60);
    s.openPanel().pressButton(Button::SaveNoTanks).type("OLD");
    s.answerOverwrite(true).dump(dir.scratch("title.png")).type("NEW ONE");
    // Saved: NEW empties the canvas without a question.
    s.pressButton(Button::New).parkPointer().dump(dir.scratch("new.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 4000);
    ASSERT_EQ(run.status, 0) << run.err;

    // On a file system that tells upper from lower case, saving to LEVELS/OLD.LEV would add a
    // second folder or file here. The lists show that the existing lower-case names were reused.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BROVA.DAT", "F6X6A.FNT", "HITECH.FNT", "levels"}));
    EXPECT_EQ(dir.list("levels"), (std::vector<std::string>{"old.lev"}));
    // Tanks never placed are written as they stand: 0, 0 and 0.
    EXPECT_EQ(dir.read("levels/old.lev"),
              levelBytes("NEW ONE", {}, {{60, 60}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    Image title, cleared;
    ASSERT_TRUE(readPng(dir.scratch("title.png"), title));
    ASSERT_TRUE(readPng(dir.scratch("new.png"), cleared));
    EXPECT_TRUE(showsEntryBox(title));
    EXPECT_TRUE(cleared.filled(rgbOf(kWhite), 0, 0, 299, 179));
}

// The loaded tank 1 must behave like one placed by hand: a click at 250, 10 turns it from 3 to 0
// and leaves it at 20, 20. The copy saved afterwards must then differ from the original in that
// one value.
TEST(EditorLevelFiles, LoadDrawsTheLevelAndCountsBothTanksAsPlaced) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/RIVER.LEV", riverCrossing());
    Script s;
    s.passWelcome().drawAt(5, 5);  // replaced by the load after NO to "SAVE CHANGES?"
    s.openPanel().pressButton(Button::Load).answerSmallBox(false).type("RIVER");
    // Row 199 is below the canvas, whose last row is 179, so the pointer covers none of the
    // pictures checked.
    s.mouse(0, 199).wait(10).dump(dir.scratch("loaded.png"));
    // The next Tank1 click turns the loaded tank where it stands.
    s.openPanel().chooseTool(Tool::Tank1).drawAt(250, 10);
    s.mouse(0, 199).wait(10).dump(dir.scratch("turned.png"));
    // COPY answers the file name prompt and RIVER CROSSING the title prompt. Despite the button's
    // name, the values of both tanks go into the file.
    s.openPanel().pressButton(Button::SaveNoTanks).type("COPY").type("RIVER CROSSING");
    s.quitFromPanel();
    const RunResult run = runEditor(dir, s, 4000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("LEVELS/RIVER.LEV"), riverCrossing());
    EXPECT_EQ(dir.read("LEVELS/COPY.LEV"), riverCrossing(0));
    Image loaded, turned;
    ASSERT_TRUE(readPng(dir.scratch("loaded.png"), loaded));
    ASSERT_TRUE(readPng(dir.scratch("turned.png"), turned));
    // The wall drawn at 5, 5 covered 5 to 24 both ways. The check stops at 19 because the loaded
    // tank 1 begins at 20, 20.
    EXPECT_TRUE(loaded.filled(rgbOf(kWhite), 5, 5, 19, 19));  // the wall drawn before is gone
    EXPECT_TRUE(loaded.filled(rgbOf(kTrees), 100, 40, 142, 59));
    EXPECT_TRUE(loaded.filled(rgbOf(kHouses), 200, 120, 219, 139));
    // Two water pieces side by side, 140 to 159 and 160 to 179, tested as one area.
    EXPECT_TRUE(loaded.filled(rgbOf(kWater), 140, 80, 179, 99));
    EXPECT_TRUE(loaded.filled(rgbOf(kTank1Right), 20, 20, 39, 39));
    EXPECT_TRUE(loaded.filled(rgbOf(kTank2Left), 280, 140, 299, 159));
    EXPECT_TRUE(turned.filled(rgbOf(kTank1Up), 20, 20, 39, 39));
    EXPECT_TRUE(turned.filled(rgbOf(kWhite), 250, 10, 269, 29));
}

// Tank lines of 0, 0 and 0 are what a level saved without its tanks holds:
// no tank is drawn, and the next Tank1 click places tank 1 at the pointer.
TEST(EditorLevelFiles, TankLinesOfZeroAreTanksNotPlaced) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/BARE.LEV", levelBytes("", {}, {}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Load).type("BARE");
    s.parkPointer().dump(dir.scratch("loaded.png"));
    s.openPanel().chooseTool(Tool::Tank1).drawAt(100, 100);
    s.parkPointer().dump(dir.scratch("placed.png"));
    s.openPanel().quitFromPanel().answerSmallBox(false);
    // The limit follows the script's own clock with 100 to spare, where the other tests in this
    // file pass a fixed figure.
    const RunResult run = runEditor(dir, s, s.now() + 100);
    ASSERT_EQ(run.status, 0) << run.err;
    Image loaded, placed;
    ASSERT_TRUE(readPng(dir.scratch("loaded.png"), loaded));
    ASSERT_TRUE(readPng(dir.scratch("placed.png"), placed));
    // A tank taken as placed at 0, 0 would cover exactly these 20 by 20 pixels. The same area is
    // tested again after the click, to show that the tank went to the pointer and wasn't turned in
    // this corner.
    EXPECT_TRUE(loaded.filled(rgbOf(kWhite), 0, 0, 19, 19));
    EXPECT_TRUE(placed.filled(rgbOf(kWhite), 0, 0, 19, 19));
    EXPECT_TRUE(placed.filled(rgbOf(kTank1Up), 100, 100, 119, 119));
}

// An empty file is answered like a missing one, and trying to load it also deletes it. Both
// failures must leave the wall at 60, 60 on the canvas.
TEST(EditorLevelFiles, LoadOfAMissingOrEmptyFileSaysSoAndKeepsTheCanvas) {
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS/EMPTY.LEV", "");
    Script s;
    s.passWelcome().drawAt(60, 60);
    s.openPanel().pressButton(Button::Load).answerSmallBox(false).type("EMPTY");
    // Dumped at once, because the message goes away by itself: after the wait of 100 the panel is
    // expected back without a key being pressed.
    s.dump(dir.scratch("message.png"));
    s.wait(100).dump(dir.scratch("panel.png"));
    // The question is answered a second time because the failed load didn't mark the drawing as
    // saved.
    s.pressButton(Button::Load).answerSmallBox(false).type("NOTHERE").wait(100);
    s.chooseTool(Tool::Walls).parkPointer().dump(dir.scratch("canvas.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 4000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.list(), kFixtureFiles);
    EXPECT_TRUE(dir.list("LEVELS").empty());  // the empty file is gone, nothing was made
    Image message, panel, canvas;
    ASSERT_TRUE(readPng(dir.scratch("message.png"), message));
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    ASSERT_TRUE(readPng(dir.scratch("canvas.png"), canvas));
    EXPECT_GT(message.count(rgbOf(kRed), 1, 1, 160, 8), 50);  // File Does Not Exist
    EXPECT_TRUE(showsPanel(panel));
    EXPECT_TRUE(canvas.filled(rgbOf(kWalls), 60, 60, 79, 79));
}

// Three kinds of damage in one run: more walls than the editor keeps, a file that breaks off, and
// junk. For the junk it is enough that the editor carries on and ends with status 0.
TEST(EditorLevelFiles, DamagedLevelsLoadWhatTheyCanAndSaySo) {
    TempDir dir;
    installFixtureAssets(dir);
    std::vector<LevelObject> walls;
    // Ten walls to a row, 30 apart so that the 20 pixel pieces never touch. Index 49 lands at 270,
    // 120, and indexes 50 and 51 at 0, 150 and 30, 150.
    for (int i = 0; i < 52; ++i) walls.push_back({(i % 10) * 30, (i / 10) * 30});
    dir.write("LEVELS/CROWDED.LEV", levelBytes("TOO MANY", {}, walls, {}, {}, {0, 0, 3}, {40, 0, 3}));
    const std::string river = riverCrossing();
    // The first 160 on a line of its own is the x of the second water piece. The trees, the house
    // and the first water piece stay whole, while both tanks are lost.
    dir.write("LEVELS/CUT.LEV", river.substr(0, river.find("160\r\n")));  // ends in the water
    // Numbers far off the screen and beyond 16 bits, a line without CR, NUL bytes.
    static constexpr char kJunk[] = "\r\n3\r\n-32768\r\n99999\r\n40000\r\n-5\r\n1e9\r\n\0\0\r\n7";
    // The length is given because a string made from the bare pointer would end at the first NUL;
    // the 1 taken off is the literal's own terminator. The x characters follow the 7 directly and
    // make one very long line.
    dir.write("LEVELS/JUNK.LEV", std::string(kJunk, sizeof kJunk - 1) + std::string(5000, 'x'));
    Script s;
    s.passWelcome().openPanel().pressButton(Button::Load).type("CROWDED");
    s.parkPointer().dump(dir.scratch("crowded.png"));
    s.wait(100).openPanel().pressButton(Button::SaveNoTanks).type("KEPT").type("TOO MANY");
    s.pressButton(Button::Load).type("CUT").dump(dir.scratch("cut.png"));
    s.wait(100).openPanel().pressButton(Button::Load).type("JUNK").wait(100);
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 5000);
    ASSERT_EQ(run.status, 0) << run.err;

    // Only the first 50 walls are kept. The tank lines come after the walls in the file, so tank
    // values that survive the save show that the two surplus walls were read past and not mistaken
    // for tanks.
    walls.resize(50);
    EXPECT_EQ(dir.read("LEVELS/KEPT.LEV"),
              levelBytes("TOO MANY", {}, walls, {}, {}, {0, 0, 3}, {40, 0, 3}));
    Image crowded, cut;
    ASSERT_TRUE(readPng(dir.scratch("crowded.png"), crowded));
    ASSERT_TRUE(readPng(dir.scratch("cut.png"), cut));
    EXPECT_GT(crowded.count(rgbOf(kRed), 1, 1, 319, 8), 50);      // the warning
    EXPECT_TRUE(crowded.filled(rgbOf(kWalls), 270, 120, 289, 139));  // the 50th
    EXPECT_TRUE(crowded.filled(rgbOf(kWhite), 0, 150, 79, 169));  // not the 51st or 52nd
    EXPECT_GT(cut.count(rgbOf(kRed), 1, 1, 319, 8), 50);
    EXPECT_TRUE(cut.filled(rgbOf(kTrees), 100, 40, 142, 59));       // what was there is drawn
}

// The failure appears only after both the name and the title are typed. It must leave the file in
// the way untouched, add nothing to the game folder and keep the drawing marked as unsaved.
TEST(EditorLevelFiles, SaveTheFileSystemRefusesSaysSoAndLosesNothing) {
    // A file named LEVELS stands where the folder would go.
    TempDir dir;
    installFixtureAssets(dir);
    dir.write("LEVELS", "not a folder");
    Script s;
    s.passWelcome().drawAt(60, 60);
    // The load messages are gone after a wait of 100, but this one must still be showing then.
    s.openPanel().pressButton(Button::SaveNoTanks).type("X").type("T").wait(100);
    // The reason stays until it is dismissed.
    s.dump(dir.scratch("message.png")).key(kEnter).wait(20).dump(dir.scratch("panel.png"));
    s.pressButton(Button::New).dump(dir.scratch("ask.png"));  // still unsaved
    s.answerSmallBox(false).openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 3000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("LEVELS"), "not a folder");
    EXPECT_EQ(dir.list(), kFixtureFiles);
    Image message, panel, ask;
    ASSERT_TRUE(readPng(dir.scratch("message.png"), message));
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    ASSERT_TRUE(readPng(dir.scratch("ask.png"), ask));
    EXPECT_GT(message.count(rgbOf(kDialogFace), 30, 70, 290, 150), 10000);
    EXPECT_GT(message.count(rgbOf(kRed), 40, 85, 280, 92), 50);    // CANNOT SAVE X.LEV
    EXPECT_GT(message.count(rgbOf(kRed), 40, 100, 280, 107), 50);  // LEVELS IS NOT A FOLDER
    EXPECT_TRUE(showsPanel(panel));
    EXPECT_TRUE(showsSmallBox(ask));
}

// NEW empties the canvas but keeps the tank values in memory. The tank placed at 50, 60 is
// therefore no longer drawn after NEW, yet SECOND.LEV, saved from an empty canvas, still holds 50,
// 60, 0 and has no wall.
TEST(EditorLevelFiles, NewOffersToSaveOnlyUnsavedChangesAndKeepsTankValues) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.passWelcome().openPanel().chooseTool(Tool::Tank1).drawAt(50, 60);
    s.openPanel().pressButton(Button::SaveNoTanks).type("FIRST").type("A");
    s.pressButton(Button::New).parkPointer().dump(dir.scratch("new_saved.png"));
    s.openPanel().chooseTool(Tool::Walls).drawAt(100, 100);
    s.openPanel().pressButton(Button::New).dump(dir.scratch("ask1.png"));
    s.answerSmallBox(false).parkPointer().dump(dir.scratch("new_no.png"));
    // NO left the level unsaved: NEW asks again.
    s.openPanel().pressButton(Button::New).dump(dir.scratch("ask2.png"));
    s.answerSmallBox(true).type("SECOND").type("B");
    // After NEW the tank tool places the tank afresh.
    s.openPanel().chooseTool(Tool::Tank1).drawAt(200, 100);
    // YES, then NO to overwriting: nothing is saved and the drawing stays.
    s.openPanel().pressButton(Button::New).answerSmallBox(true).type("FIRST");
    s.answerOverwrite(false).parkPointer().dump(dir.scratch("kept.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 8000);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("LEVELS/FIRST.LEV"), levelBytes("A", {}, {}, {}, {}, {50, 60, 0}, {0, 0, 0}));
    EXPECT_EQ(dir.read("LEVELS/SECOND.LEV"), levelBytes("B", {}, {}, {}, {}, {50, 60, 0}, {0, 0, 0}));
    EXPECT_EQ(dir.list("LEVELS"), (std::vector<std::string>{"FIRST.LEV", "SECOND.LEV"}));
    Image newSaved, ask1, newNo, ask2, kept;
    ASSERT_TRUE(readPng(dir.scratch("new_saved.png"), newSaved));
    ASSERT_TRUE(readPng(dir.scratch("ask1.png"), ask1));
    ASSERT_TRUE(readPng(dir.scratch("new_no.png"), newNo));
    ASSERT_TRUE(readPng(dir.scratch("ask2.png"), ask2));
    ASSERT_TRUE(readPng(dir.scratch("kept.png"), kept));
    EXPECT_TRUE(newSaved.filled(rgbOf(kWhite), 0, 0, 299, 179));
    EXPECT_TRUE(showsSmallBox(ask1));
    EXPECT_GT(ask1.count(rgbOf(kRed), 101, 115, 219, 122), 30);  // SAVE FIRST?
    EXPECT_TRUE(newNo.filled(rgbOf(kWhite), 0, 0, 299, 179));
    EXPECT_TRUE(showsSmallBox(ask2));
    // Facing up at the new spot means the tank was placed afresh. A tank still counted as placed
    // would have turned at 50, 60 instead.
    EXPECT_TRUE(kept.filled(rgbOf(kTank1Up), 200, 100, 219, 119));
}

}  // namespace
}  // namespace editortest

namespace editortest {
namespace {

// The reason a failed write shows, from the system's error text.
TEST(EditorLevelFiles, WriteFailuresAreNamedInTheAuthorsWords) {
    // Each errno value is turned into text by strerror first, since writeFailureText works from
    // the message and not the number. A full disk and a used-up quota share one wording, as do the
    // two permission errors.
    struct Case {
        int code;
        const char* shown;
    } cases[] = {
        {ENOSPC, "DISK FULL"},       {EDQUOT, "DISK FULL"},     {EROFS, "FOLDER IS READ-ONLY"},
        {EACCES, "NO PERMISSION"},   {EPERM, "NO PERMISSION"},  {ENOTDIR, "LEVELS IS NOT A FOLDER"},
        {EIO, "INPUT/OUTPUT ERROR"},
    };
    // The code is printed on a mismatch, because several rows expect the same text and the text
    // alone wouldn't tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(editor::writeFailureText(std::strerror(c.code)), c.shown) << c.code;
}

}  // namespace
}  // namespace editortest
