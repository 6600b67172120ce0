// MAPFORGE's start-up: the text-mode checks that end the program, the
// welcome box and the empty canvas.
#include <gtest/gtest.h>

#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

using namespace fixture;

struct StartupFailure {
    const char* name;
    bool mouse;
    const char* datafile;  // "fixture", "missing" or the bytes of a bad file
    std::vector<std::string> lines;  // what standard output holds, in this order
};

void PrintTo(const StartupFailure& c, std::ostream* os) { *os << c.name; }

class StartupFailureTest : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureTest, EndsInTextModeWithTheMessage) {
    const StartupFailure& c = GetParam();
    TempDir dir;
    installFixtureAssets(dir);
    const std::string datafile = c.datafile;
    if (datafile == "missing") {
        std::remove(dir.file("BROVA.DAT").c_str());
    } else if (datafile != "fixture") {
        dir.write("BROVA.DAT", datafile);
    }
    Script script;
    script.passWelcome().quitFromPanel();
    std::vector<std::string> args;
    if (!c.mouse) args.push_back("--no-mouse");
    const RunResult run = runEditor(dir, script, 2000, args);

    EXPECT_EQ(run.status, 1) << run.err;
    std::size_t from = 0;
    for (const std::string& line : c.lines) {
        const std::size_t at = run.out.find(line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
        from = at + line.size();
    }
    EXPECT_EQ(run.out.find("Mouse Detected"), std::string::npos);
    // Nothing was made in the game folder.
    EXPECT_EQ(dir.list().size(), datafile == "missing" ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupFailureTest,
    ::testing::Values(
        StartupFailure{"NoMouse", false, "fixture",
                       {"BROVA LEVEL EDITOR Version 1.1--Updated Version", "Mouse Not Detected",
                        "For Further Info Read README.TXT"}},
        StartupFailure{"MissingDatafile", true, "missing",
                       {"BROVA LEVEL EDITOR Version 1.1--Updated Version",
                        "Unable to open file BROVA.DAT", "SEE README.TXT FOR HELP"}},
        StartupFailure{"NotADatafile", true, "this is not a datafile at all",
                       {"BROVA LEVEL EDITOR Version 1.1--Updated Version",
                        "Unknown or bad file format BROVA.DAT", "SEE README.TXT FOR HELP"}}),
    [](const ::testing::TestParamInfo<StartupFailure>& info) { return info.param.name; });

TEST(EditorStartup, WelcomeBoxThenAWhiteCanvasWithTheStatusStrip) {
    TempDir dir;
    installFixtureAssets(dir);
    Script script;
    script.at(2).dump(dir.scratch("welcome.png"));
    script.passWelcome().parkPointer().dump(dir.scratch("canvas.png"));
    script.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, script, 2000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("BROVA LEVEL EDITOR Version 1.1--Updated Version\n"), std::string::npos);
    EXPECT_NE(run.out.find("Mouse Detected\n"), std::string::npos);

    Image welcome;
    ASSERT_TRUE(readPng(dir.scratch("welcome.png"), welcome));
    ASSERT_EQ(welcome.width, 320);
    // The red box with its green and cyan texts, the OK button on it, and
    // black all around.
    EXPECT_GT(welcome.count(rgbOf(kRed), 80, 50, 240, 150), 12000);
    EXPECT_GT(welcome.count(rgbOf(kGreen), 80, 60, 240, 77), 100);
    EXPECT_GT(welcome.count(rgbOf(kCyan), 80, 90, 240, 107), 100);
    EXPECT_GT(welcome.count(rgbOf(kButtonFace), 150, 120, 181, 135), 200);
    EXPECT_GT(welcome.count(rgbOf(kButtonText), 158, 124, 173, 131), 5);
    EXPECT_TRUE(welcome.filled(rgbOf(kBlack), 0, 0, 319, 49));

    Image canvas;
    ASSERT_TRUE(readPng(dir.scratch("canvas.png"), canvas));
    // White down to row 179 (the parked pointer lies right of x 299).
    EXPECT_TRUE(canvas.filled(rgbOf(kWhite), 0, 0, 299, 179));
    // The labels in grey, the bottom band with the pointer position in red
    // and the four counts in blue.
    EXPECT_GT(canvas.count(rgbOf(kLabelGrey), 0, 183, 319, 189), 100);
    EXPECT_GT(canvas.count(rgbOf(kBandGrey), 0, 190, 319, 199), 2000);
    EXPECT_GT(canvas.count(rgbOf(kRed), 1, 192, 100, 199), 20);
    for (int x : {141, 195, 252, 295}) EXPECT_GT(canvas.count(rgbOf(kCountBlue), x, 192, x + 6, 199), 3) << x;
}

TEST(EditorStartup, AHeldWelcomeClickDrawsNothing) {
    TempDir dir;
    installFixtureAssets(dir);
    Script s;
    s.at(5).click(160, 128, 40).wait(30).parkPointer().dump(dir.scratch("canvas.png"));
    s.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, s, 2000);
    ASSERT_EQ(run.status, 0) << run.err;
    Image canvas;
    ASSERT_TRUE(readPng(dir.scratch("canvas.png"), canvas));
    EXPECT_TRUE(canvas.filled(rgbOf(kWhite), 0, 0, 299, 179));
}

TEST(EditorStartup, GoesOnWithoutItsPalette) {
    // A datafile whose palette cannot be unpacked: the editor says so and
    // carries on in the display's own colours.
    TempDir dir;
    installFixtureAssets(dir);
    writeFixtureDatafile(dir.file("BROVA.DAT"), false);
    Script script;
    script.passWelcome().parkPointer().dump(dir.scratch("canvas.png"));
    script.drawAt(40, 40).parkPointer().dump(dir.scratch("wall.png"));
    script.openPanel().quitFromPanel();
    const RunResult run = runEditor(dir, script, 2000);
    ASSERT_EQ(run.status, 0) << run.err;
    Image canvas, wall;
    ASSERT_TRUE(readPng(dir.scratch("canvas.png"), canvas));
    ASSERT_TRUE(readPng(dir.scratch("wall.png"), wall));
    EXPECT_EQ(canvas.at(150, 90), 0xFFFFFFu);  // still a white canvas
    EXPECT_NE(wall.at(50, 50), 0xFFFFFFu);      // and pictures on it
}

}  // namespace
}  // namespace editortest
