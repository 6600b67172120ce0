// Running MAPFORGE (and PX_BROVA) on the headless backend: a fresh game
// folder per test, input scripts written in the editor's own terms, the
// program's output and exit status, and screen dumps read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/kit.h"
#include "kit/platform/script_writer.h"
#include "kit/scancodes.h"
#include "tests/support/temp_folder.h"

namespace editortest {

// A fresh temporary folder, removed with everything in it at the end. The
// program runs in its "game" subfolder; scripts, captured output and dumps
// lie beside that, so they never show among the files the program made.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }  // the game folder
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string scratch(const std::string& name) const { return root_.file(name); }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names of the entries of a folder below this one ("" for this one), sorted.
    std::vector<std::string> list(const std::string& folder = "") const;

private:
    testsupport::TempFolder root_{"mapforge-test"};
    std::string path_;
};

std::string readWhole(const std::string& path);

// ---------------------------------------------------------------- fixture assets
//
// A datafile whose palette holds every colour the editor looks up at its own
// index, and whose sprite sheet fills each of the editor's twelve pictures
// with a colour of its own, so that a dump tells exactly which picture lies
// where. The fonts are the kit's 8x8 font.

namespace fixture {
constexpr uint8_t kBlack = 0;
constexpr uint8_t kButtonDark = 27;
constexpr uint8_t kButtonFace = 28;
constexpr uint8_t kButtonLight = 29;
constexpr uint8_t kButtonText = 31;
constexpr uint8_t kWhite = 200;
constexpr uint8_t kRed = 201;
constexpr uint8_t kGreen = 202;
constexpr uint8_t kCyan = 203;
constexpr uint8_t kLabelGrey = 204;
constexpr uint8_t kBandGrey = 205;
constexpr uint8_t kCountBlue = 206;
constexpr uint8_t kDialogFace = 207;
constexpr uint8_t kEntryFace = 208;
constexpr uint8_t kFieldGrey = 209;
constexpr uint8_t kLoadingViolet = 210;
constexpr uint8_t kEntryFrame = kLabelGrey;  // (30, 30, 30) serves both

// The picture colours: tank 1 facing up, down, left, right; the same for tank 2;
// then water, trees, walls, houses.
constexpr uint8_t kTank1Up = 100, kTank1Down = 101, kTank1Left = 102, kTank1Right = 103;
constexpr uint8_t kTank2Up = 104, kTank2Down = 105, kTank2Left = 106, kTank2Right = 107;
constexpr uint8_t kWater = 108, kTrees = 109, kWalls = 110, kHouses = 111;
inline uint8_t tankColour(int player, int facing) {
    return static_cast<uint8_t>((player == 0 ? kTank1Up : kTank2Up) + facing);
}

const kit::Palette& palette();
// The picture as the dump shows an index (0xRRGGBB).
uint32_t rgbOf(uint8_t index);
}  // namespace fixture

// BROVA.DAT, HITECH.FNT and F6X6A.FNT of the fixture in `dir`, and the
// game's F6X6.FNT as well when asked.
void installFixtureAssets(const TempDir& dir, bool gameFonts = false);
// The datafile alone (without packet 6 when `withPalette` is false).
void writeFixtureDatafile(const std::string& path, bool withPalette = true);

// ---------------------------------------------------------------- scripts

// Set-1 make code of a character the editor's text entry takes.
int scanCodeOf(char c);
using namespace kit::scan;

// An input script built in time order. `now` is the tick the next event
// happens at; each helper leaves enough time for the editor to react.
class Script {
public:
    long now() const { return now_; }
    Script& at(long tick);
    Script& wait(long ticks);
    Script& line(const std::string& text);  // "TICK ..." with the current tick in front

    Script& mouse(int x, int y);
    // Left button held for `hold` retraces at (x, y); long enough for the
    // editing loop to see it, short enough not to place twice.
    Script& click(int x, int y, int hold = 8);
    Script& rightClick(int hold = 8);
    Script& key(int scanCode, int hold = 3);
    // Types the text into a text entry and presses Enter (or leaves the
    // field open when `enter` is false).
    Script& type(std::string_view text, bool enter = true);
    Script& dump(const std::string& file);

    // The editor from start to the empty canvas: the welcome box is clicked.
    Script& passWelcome();
    // The canvas at the pointer with the current tool.
    Script& drawAt(int x, int y);
    // The tool panel, opened with the right button.
    Script& openPanel();
    enum class Tool { Tank1, Tank2, Water, Houses, Walls, Trees };
    Script& chooseTool(Tool tool);  // from the open panel
    // SaveNoTanks: SAVE on a canvas without both tanks, answering YES to
    // "SAVE WITHOUT TANKS?".
    enum class Button { New, Load, Save, SaveNoTanks, Make, Quit };
    Script& pressButton(Button button);  // from the open panel
    // Answers of the YES/NO boxes: the box of the overwrite questions and
    // the one of "SAVE FIRST?" / "EXIT COMPILER?".
    Script& answerOverwrite(bool yes);
    Script& answerSmallBox(bool yes);
    // QUIT from the open panel, answered YES.
    Script& quitFromPanel();
    // Parks the pointer where it covers nothing a test looks at.
    Script& parkPointer();

    std::string text() const { return lines_.text(); }

private:
    long now_ = 0;
    kit::platform::ScriptWriter lines_;
};

// ---------------------------------------------------------------- runs

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program of the game folder with the current directory `dir`.
RunResult runProgram(const TempDir& dir, const std::string& program, const Script& script,
                     long maxTicks, const std::vector<std::string>& extraArgs = {});
inline RunResult runEditor(const TempDir& dir, const Script& script, long maxTicks,
                           const std::vector<std::string>& extraArgs = {}) {
    return runProgram(dir, "mapforge", script, maxTicks, extraArgs);
}

// ---------------------------------------------------------------- dumps

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Pixels of one colour in the rectangle (inclusive corners).
    int count(uint32_t rgb, int x1, int y1, int x2, int y2) const;
    bool filled(uint32_t rgb, int x1, int y1, int x2, int y2) const {
        return count(rgb, x1, y1, x2, y2) == (x2 - x1 + 1) * (y2 - y1 + 1);
    }
};
// False when the file cannot be read as a PNG.
bool readPng(const std::string& path, Image& image);

// ---------------------------------------------------------------- level files

// A level file's bytes, written the way the level format lays them out.
struct LevelObject {
    int x, y;
};
std::string levelBytes(const std::string& title, const std::vector<LevelObject>& trees,
                       const std::vector<LevelObject>& walls, const std::vector<LevelObject>& houses,
                       const std::vector<LevelObject>& water, std::array<int, 3> tank1,
                       std::array<int, 3> tank2);

}  // namespace editortest
