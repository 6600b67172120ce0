// The loop that matters most: a world drawn and compiled in MAPFORGE is the
// world PX_BROVA plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tests/editor/editor_harness.h"

namespace editortest {
namespace {

namespace fs = std::filesystem;
using namespace fixture;
using Tool = Script::Tool;
using Button = Script::Button;

struct Placed {
    const char* what;
    int x, y, width;
    uint8_t colour;  // in the fixture
};

// The area drawn: one object of each kind besides two walls, and both tanks
// facing up.
const std::vector<Placed> kArea = {
    {"wall", 40, 40, 20, kWalls},      {"wall", 60, 40, 20, kWalls},
    {"water", 100, 100, 20, kWater},   {"house", 200, 60, 20, kHouses},
    {"trees", 150, 10, 43, kTrees},    {"tank 1", 20, 140, 20, kTank1Up},
    {"tank 2", 280, 140, 20, kTank2Up},
};

// Copies the data files of the built game folder (not its programs).
bool copyGameData(const TempDir& dir) {
    const fs::path from(BROVA_GAME_DIR);
    std::error_code ec;
    if (!fs::exists(from / "BROVA.DAT", ec)) return false;
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        static const std::vector<std::string> notData = {"px_brova", "mapforge", "brova-setup",
                                                         "CMakeFiles", "Makefile", "cmake_install.cmake"};
        if (std::find(notData.begin(), notData.end(), name) != notData.end()) continue;
        if (e.path().extension() == ".a") continue;
        fs::copy(e.path(), fs::path(dir.path()) / name, fs::copy_options::recursive, ec);
    }
    return true;
}

enum class Assets { Fixture, GameFolder };
void PrintTo(Assets a, std::ostream* os) { *os << (a == Assets::Fixture ? "fixture" : "game folder"); }

class GameLoopTest : public ::testing::TestWithParam<Assets> {};

TEST_P(GameLoopTest, WorldMadeInTheEditorIsPlayedByTheGame) {
    TempDir dir;
    const bool fixtureAssets = GetParam() == Assets::Fixture;
    if (fixtureAssets) {
        installFixtureAssets(dir, true);  // no sound or music files: the game goes on without
    } else if (!copyGameData(dir)) {
        GTEST_SKIP() << "no data files in " << BROVA_GAME_DIR << " yet";
    }
    std::error_code ec;
    fs::remove_all(dir.file("LEVELS"), ec);
    const bool defaultWorldShipped = dir.exists("BROVA.WLD");

    // The editor: draw the area, save it, compile it as the default world.
    Script edit;
    edit.passWelcome();
    edit.drawAt(40, 40).drawAt(60, 40);
    edit.openPanel().chooseTool(Tool::Water).drawAt(100, 100);
    edit.openPanel().chooseTool(Tool::Houses).drawAt(200, 60);
    edit.openPanel().chooseTool(Tool::Trees).drawAt(150, 10);
    edit.openPanel().chooseTool(Tool::Tank1).drawAt(20, 140);
    edit.openPanel().chooseTool(Tool::Tank2).drawAt(280, 140);
    edit.mouse(0, 0).wait(10).dump(dir.scratch("editor.png"));
    edit.openPanel().pressButton(Button::SaveNoTanks).type("ARENA").type("ARENA ONE");
    edit.pressButton(Button::Make).type("1").type("BROVA");
    if (defaultWorldShipped) edit.answerOverwrite(true);
    edit.type("ARENA");
    edit.quitFromPanel();
    const RunResult made = runEditor(dir, edit, 5000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string level = dir.read("LEVELS/ARENA.LEV");
    ASSERT_EQ(level, levelBytes("ARENA ONE", {{150, 10}}, {{40, 40}, {60, 40}}, {{200, 60}},
                                {{100, 100}}, {20, 140, 0}, {280, 140, 0}));
    ASSERT_EQ(dir.read("BROVA.WLD"), "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");

    // The game: no sound, no music, no time limit; any key at the start
    // prompt, then S in the main menu starts a match in area 1.
    dir.write("BROVA.CNF", "0\r\n0\r\n5\r\n1\r\n1\r\n0\r\n1\r\n");
    // The round is on well before tick 1800, also when every sound file is
    // missing and each costs its message's wait; nobody moves, so it goes on.
    Script play;
    play.at(5).key(57, 3);
    play.at(200).key(31, 5);
    play.at(1800).dump(dir.scratch("game.png"));
    const RunResult played = runProgram(dir, "px_brova", play, 1801);
    EXPECT_EQ(played.status, 3) << played.out << played.err;  // still playing when stopped

    Image editor, game;
    ASSERT_TRUE(readPng(dir.scratch("editor.png"), editor));
    ASSERT_TRUE(readPng(dir.scratch("game.png"), game)) << played.err;
    for (const Placed& p : kArea) {
        const int x2 = p.x + p.width - 1, y2 = p.y + 19;
        const int size = p.width * 20;
        if (fixtureAssets) {
            EXPECT_TRUE(game.filled(rgbOf(p.colour), p.x, p.y, x2, y2)) << p.what;
        }
        // The game shows the very picture the editor showed at that place.
        int same = 0, drawn = 0;
        for (int y = p.y; y <= y2; ++y) {
            for (int x = p.x; x <= x2; ++x) {
                if (game.at(x, y) == editor.at(x, y)) ++same;
                if (game.at(x, y) != 0xFFFFFFu) ++drawn;
            }
        }
        EXPECT_GE(same * 10, size * 9) << p.what;
        EXPECT_GE(drawn * 10, size) << p.what;
    }
    // Between the objects the playfield is as white as the canvas was.
    EXPECT_EQ(game.count(0xFFFFFFu, 80, 60, 190, 95), editor.count(0xFFFFFFu, 80, 60, 190, 95));
}

INSTANTIATE_TEST_SUITE_P(Assets, GameLoopTest, ::testing::Values(Assets::Fixture, Assets::GameFolder),
                         [](const ::testing::TestParamInfo<Assets>& info) {
                             return info.param == Assets::Fixture ? "FixtureAssets" : "GameFolderAssets";
                         });

}  // namespace
}  // namespace editortest
