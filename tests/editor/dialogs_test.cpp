// The editor's YES/NO and quit boxes and its text entry: where the boxes
// react, and how the keys of the text entry act.
#include <gtest/gtest.h>

#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

using namespace fixture;
using Button = Script::Button;

struct Point {
    int x, y;
};

// The overwrite box (75, 70)-(245, 160) reacts at x 86..109 (YES) and
// 196..219 (NO), rows 131..144 only: the rest of its buttons does not.
constexpr Point kOverwriteDead[] = {
    {85, 137}, {110, 137}, {115, 137}, {95, 130}, {95, 145},
    {195, 137}, {220, 137}, {230, 137}, {205, 130}, {205, 145},
};
// The quit box reacts on its whole YES (x 110..149) and NO! (170..208)
// buttons, rows 111..124.
constexpr Point kQuitDead[] = {
    {109, 117}, {150, 117}, {130, 110}, {130, 125}, {169, 117}, {209, 117}, {185, 110}, {185, 125},
};

TEST(EditorDialogs, BoxesReactOnlyInsideTheirAreasAndTextEntryKeysActInTableOrder) {
    TempDir dir;
    installFixtureAssets(dir);
    const std::string old = levelBytes("OLD ONE", {}, {{1, 2}}, {}, {}, {3, 4, 1}, {5, 6, 2});
    dir.write("LEVELS/OLD.LEV", old);
    Script s;
    s.passWelcome().drawAt(60, 60).openPanel();
    s.pressButton(Button::SaveNoTanks).type("OLD");
    for (const Point& p : kOverwriteDead) s.click(p.x, p.y).wait(4);
    s.mouse(0, 0).wait(5).dump(dir.scratch("still_asking.png"));
    s.click(219, 144).wait(40);  // NO at the far corner of its area: nothing written
    s.pressButton(Button::SaveNoTanks).type("OLD").click(86, 131).wait(40);  // YES at its near corner

    // The title: Enter and Backspace on the empty field do nothing; of two
    // keys held together the one first in the table types ("Z" before "0",
    // although 0 has the lower scan code); Backspace drops the last
    // character; what goes beyond 25 characters is dropped.
    s.key(kEnter).wait(20).key(kBackspace).wait(20);
    s.line("key 11 down").line("key 44 down").wait(3).line("key 11 up").line("key 44 up").wait(20);
    s.type("Q", false).key(kBackspace).wait(20);
    s.type(" 1234567890123456789012345", false).dump(dir.scratch("title.png")).key(kEnter).wait(30);

    s.pressButton(Button::Quit);
    for (const Point& p : kQuitDead) s.click(p.x, p.y).wait(4);
    s.dump(dir.scratch("still_quit.png"));
    s.click(208, 124).wait(40);            // NO! at its far corner
    s.mouse(0, 0).wait(5).dump(dir.scratch("panel.png"));
    s.pressButton(Button::Quit).click(110, 111).wait(40);  // YES at its near corner
    const RunResult run = runEditor(dir, s, s.now() + 200);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(dir.read("LEVELS/OLD.LEV"),
              levelBytes("Z 12345678901234567890123", {}, {{60, 60}}, {}, {}, {0, 0, 0}, {0, 0, 0}));
    Image stillAsking, title, stillQuit, panel;
    ASSERT_TRUE(readPng(dir.scratch("still_asking.png"), stillAsking));
    ASSERT_TRUE(readPng(dir.scratch("title.png"), title));
    ASSERT_TRUE(readPng(dir.scratch("still_quit.png"), stillQuit));
    ASSERT_TRUE(readPng(dir.scratch("panel.png"), panel));
    EXPECT_TRUE(stillAsking.filled(rgbOf(kDialogFace), 76, 71, 244, 85));
    // 25 characters of the 8-pixel entry font, centred in the field.
    EXPECT_GT(title.count(rgbOf(kRed), 60, 92, 259, 99), 150);
    EXPECT_EQ(title.count(rgbOf(kRed), 55, 92, 59, 99) + title.count(rgbOf(kRed), 261, 92, 265, 99), 0);
    EXPECT_TRUE(stillQuit.filled(rgbOf(kDialogFace), 91, 71, 229, 90));
    EXPECT_GT(panel.count(rgbOf(kButtonFace), 250, 73, 297, 156), 1500);
    EXPECT_EQ(panel.count(rgbOf(kDialogFace), 0, 0, 319, 199), 0);
}

}  // namespace
}  // namespace editortest
