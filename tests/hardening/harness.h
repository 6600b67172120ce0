// Running the real programs on damaged data files: a fresh copy of the built
// game directory per case (with files of the user's own beside the shipped
// ones), ways of damaging a file, input scripts that walk through the whole
// program, and the screen dumps read back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/platform/script_writer.h"
#include "kit/scancodes.h"
#include "tests/support/png_rgb.h"
#include "tests/support/temp_folder.h"

namespace hardening {

namespace fs = std::filesystem;

// Scan codes the scripts press.
using namespace kit::scan;

// Input events for --script, kept in tick order. A key is held 4 retraces,
// a click's button goes down the retrace after the pointer moves.
class Script : public kit::platform::ScriptWriter {
public:
    Script& tap(long tick, int code, long hold = 4) {
        ScriptWriter::tap(tick, code, hold);
        return *this;
    }
    Script& click(long tick, int x, int y, bool left = true, long hold = 3) {
        mouse(tick, x, y).button(tick + 1, left, true).button(tick + 1 + hold, left, false);
        return *this;
    }
    // Types letters and digits, one every 25 retraces from `tick`; returns the
    // tick after the last one.
    long type(long tick, const std::string& text);
};

using testsupport::Rgb;
using Image = testsupport::RgbImage;
inline Image readPng(const fs::path& file) { return testsupport::readRgbImage(file.string()); }

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit (signal, time out)
    std::string out;  // standard output: the text screen, one line per print
    std::string err;
    std::vector<std::string> outLines() const;
};

// A game directory of its own: the data files of the built one, the
// configuration SETUP would write, and files the user made (a level, a
// world and a screenshot) that must come through every run unchanged.
class GameCopy {
public:
    GameCopy();
    ~GameCopy();
    GameCopy(const GameCopy&) = delete;
    GameCopy& operator=(const GameCopy&) = delete;

    const fs::path& dir() const { return dir_; }
    fs::path file(const std::string& name) const { return dir_ / name; }
    fs::path scratch(const std::string& name) const { return root_ / name; }
    // Files the built game directory should hold but does not.
    const std::vector<std::string>& missingData() const { return missing_; }

    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;

    // Every regular file below the directory and its bytes; directories as "/".
    std::map<std::string, std::string> snapshot() const;

    // Runs px_brova or mapforge headless with the script. `asOtherUser` runs
    // it as the unprivileged user "nobody" when the tests run as root, so
    // that a file without read permission cannot be read.
    // `extraArgs` go on the command line after the usual ones.
    RunResult run(const std::string& program, const Script& script, long maxTicks,
                  bool asOtherUser = false, const std::vector<std::string>& extraArgs = {}) const;
    // The same run started in the background (maxTicks -1: no limit); the
    // caller waits for it and hands its wait status to finished().
    pid_t start(const std::string& program, const Script& script, long maxTicks,
                bool asOtherUser = false, const std::vector<std::string>& extraArgs = {}) const;
    RunResult finished(int status) const;

private:
    testsupport::TempFolder temp_{"brova-hardening"};
    fs::path root_;
    fs::path dir_;
    std::vector<std::string> missing_;
};

// Waits for a child process; kills it when it has not ended after `seconds`.
// Returns its wait status.
int waitOrKill(pid_t pid, int seconds);

// The data files of the game directory the programs need.
const std::vector<std::string>& shippedDataFiles();

// The level and world of the user's own, and its screenshot.
constexpr const char* kUserLevel = "LEVELS/MINE.LEV";
constexpr const char* kUserWorld = "MINE.WLD";
constexpr const char* kUserShot = "SHOT1.BMP";

// ---------------------------------------------------------------- scripts

// The game from the start prompt through a match to LOG OFF: Enter for the
// key waits of start-up, S for a match, a screenshot early in the round,
// Esc to abandon it, then a key for the standings and LOG OFF, the last
// part repeated so that it ends the program whatever delays the damage
// causes. The screenshot proves that a round was played.
Script gameWalkThrough();
constexpr long kGameMaxTicks = 9000;
constexpr long kGameLoadingTick = 330;   // asset loading is under way
constexpr long kGameEntryTick = 450;     // area entry (or its failure) shows
constexpr long kGameAfterRoundTick = 2050;

// The editor from the welcome box to QUIT, with a few walls drawn. With a
// level name, LOAD of that level from the tool panel first; *resultTick is
// then a tick at which what the load shows is on the screen.
Script editorWalkThrough(const std::string& loadName = "", long* resultTick = nullptr);
// MAKE of a one-area world from a level (YES to the question to overwrite
// the world when asked to), then QUIT.
Script editorMakeWorld(const std::string& levelName, const std::string& worldName,
                       bool overwrite = false);
// SAVE of the canvas as a level of that name (YES to a question to
// overwrite it), then QUIT.
Script editorSaveLevel(const std::string& levelName);
constexpr long kEditorMaxTicks = 6000;

// ---------------------------------------------------------------- looking at dumps

// Pixels inside the rows y1..y2 (all columns) that show the colour in
// `damaged` and differ from `baseline`.
enum class Colour { Red, White };
int newPixels(const Image& damaged, const Image& baseline, Colour colour, int y1, int y2);

}  // namespace hardening
