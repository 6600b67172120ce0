// Running PX_BROVA on the headless backend in a game directory of its own:
// a fresh temporary copy of the built game directory, with small stand-ins
// for data files the build has not produced, an input script, screen dumps
// read back as RGB pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "kit/platform/script_writer.h"
#include "kit/scancodes.h"
#include "tests/support/png_rgb.h"
#include "tests/support/temp_folder.h"
#include "worlddata/worlddata.h"

namespace shelltest {

// Scan codes the scripts press.
using namespace kit::scan;

// Input events for --script.
using Script = kit::platform::ScriptWriter;

using testsupport::Rgb;
// How a 6-bit palette triple looks on the screen.
Rgb dac(int r, int g, int b);

struct Image : testsupport::RgbImage {
    // Pixels of colour c inside the inclusive rectangle.
    int count(Rgb c, int x1, int y1, int x2, int y2) const;
    // Pixels that are not black inside the inclusive rectangle.
    int lit(int x1, int y1, int x2, int y2) const;
};
Image readPng(const std::filesystem::path& file);

// The pixels that differ between two pictures of the same size, leaving
// out the pointer's corner (its tip at pointerX, pointerY); -1 when the
// sizes differ.
int differences(const Image& a, const Image& b, int pointerX = -100, int pointerY = -100);

// The rows of the 80x25 text screen (1..25) that show something, from a
// text-mode dump.
std::vector<int> litTextRows(const Image& textScreen);

// A font file as the kit draws it, to know which pixels a text sets.
struct FontFile {
    std::string bytes;
    static FontFile of(const kit::Font& font);  // e.g. the kit's start-up font
    int width(const std::string& text) const;
    int height() const { return bytes.size() > 2304 ? static_cast<uint8_t>(bytes[2304]) : 8; }
    // The pixels the text sets at (x, y); x = kit::kCentreX centres it.
    std::vector<std::pair<int, int>> pixels(const std::string& text, int x, int y) const;
};

// "" when, inside the rectangle, exactly the pixels of the text at (x, y)
// have the colour; otherwise what differs. Where the text is drawn over a
// picture, pixels the picture already has in that colour do not count.
std::string textCheck(const Image& img, const FontFile& font, const std::string& text, int x,
                      int y, Rgb colour, int x1, int y1, int x2, int y2,
                      const Image* background = nullptr);
// The same over the rows of the text across the whole width.
std::string lineCheck(const Image& img, const FontFile& font, const std::string& text, int x,
                      int y, Rgb colour, const Image* background = nullptr);
// "" when the kit's notice shows the text: white in the start-up font on its
// black band, the text's top at row y (the top of the screen unless the
// notice was put elsewhere); otherwise what differs.
std::string noticeCheck(const Image& img, const std::string& text, int y = 3);
// Pixels of colour c inside the rectangle that the background does not have.
int countNew(const Image& img, const Image& background, Rgb c, int x1, int y1, int x2, int y2);

struct RunResult {
    int status = -1;
    std::string out;  // standard output: the text screen, one line per print
    std::string err;
    // The most memory the program held at once (VmHWM in /proc, looked at
    // while it ran), in kilobytes; 0 when it could not be read.
    long peakKb = 0;
    std::vector<std::string> outLines() const;
};

// The seven configuration values, as SETUP writes them.
std::string configText(const std::vector<int>& values);

// A world of `areas` areas; area k is titled "AREA k FIELD" and holds
// `treesInArea` trees in a row (a count above 50 is written as it is).
std::string worldText(int areas, int treesInArea = 2);
// A level file: the title, walls at the given places and both tank starts.
std::string levelText(const std::string& title, worlddata::StartPosition tank1,
                      worlddata::StartPosition tank2,
                      const std::vector<worlddata::Position>& walls = {});
// The world file of explicit level files (level file bytes each).
std::string worldOfLevels(const std::vector<std::string>& levels);

class GameDir {
public:
    GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name) const;
    // Regular files of size 0 in the directory (none should be left behind).
    std::vector<std::string> emptyFiles() const;

    // Runs px_brova --headless with the script, --max-ticks and extra options.
    // BROVA_SOUNDFONT names a stand-in so the MIDI driver is found unless
    // --no-midi is given; the music requests go to midi.log.
    RunResult run(const Script& script, long maxTicks,
                  const std::vector<std::string>& options = {}, int signalAfterMs = -1) const;
    std::vector<std::string> midiLog() const;

    // How the screens must look: the palettes and the font of this directory.
    kit::Palette palette(int packet) const;
    Rgb nearest(int packet, int r, int g, int b) const;  // the lookup the programs make
    Rgb entry(int packet, int index) const;              // a fixed index
    FontFile font() const { return FontFile{read("HITECH.FNT")}; }
    // A datafile picture as it looks with its palette.
    Image picture(int packet) const;

private:
    testsupport::TempFolder temp_{"brova-shell"};
    std::filesystem::path dir_;
};

// Runs a program in `dir` with standard input from `input`.
// With signalAfterMs, SIGTERM is sent that many milliseconds after the start.
RunResult runProgram(const std::filesystem::path& dir, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     int signalAfterMs = -1);

// A UDP port on the loopback address that nothing uses now (the system's
// choice), for a network test's host; 0 when none could be had.
int freeUdpPort();

// The datafile stand-in, packed with `password`.
std::vector<uint8_t> fixtureDatafile(const std::string& password);

}  // namespace shelltest
