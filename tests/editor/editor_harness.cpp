/*
 * Builds a throwaway game folder, writes a timed input script, runs a program on both through the
 * shell, and turns what comes back into values a test can compare. The fixture palette feeds both
 * the datafile the program loads and the colours tests look for in its dumps, so the two cannot
 * drift apart. Script helpers share one clock: each event is stamped with the current tick, and
 * waits move it on. A test installs assets and completes its script before the run, and reads
 * dumps and level files after it.
 */
#include "tests/editor/editor_harness.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "kit/datafile_writer.h"
#include "tests/support/png_rgb.h"

namespace editortest {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- TempDir

TempDir::TempDir() : path_(root_.file("game")) { fs::create_directory(path_); }

// Folders named in the path are made on the way, so "LEVELS/OLD.LEV" works in a fresh game folder.
// Binary mode keeps the CR LF pairs of level files as they are.
void TempDir::write(const std::string& name, std::string_view bytes) const {
    const fs::path p = fs::path(path_) / name;
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const { return readWhole(file(name)); }

bool TempDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(file(name), ec);
}

// A missing folder sets the error code and gives an empty list instead of an exception.
std::vector<std::string> TempDir::list(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(path_) : fs::path(file(folder)), ec), end;
         !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so a comparison with a fixed list needs the sort.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string; use exists() where missing and empty must
// be told apart.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------- fixture

namespace fixture {
namespace {

// Components are 6-bit, 0..63. The grey fill has to come first, because the named colours then
// overwrite their own entries.
kit::Palette makePalette() {
    kit::Palette p{};
    auto set = [&p](int i, int r, int g, int b) {
        p[static_cast<std::size_t>(3 * i)] = static_cast<uint8_t>(r);
        p[static_cast<std::size_t>(3 * i + 1)] = static_cast<uint8_t>(g);
        p[static_cast<std::size_t>(3 * i + 2)] = static_cast<uint8_t>(b);
    };
    // Everything not named below is a dark grey that no lookup asks for.
    for (int i = 1; i < 256; ++i) set(i, 5, 5, 5);
    set(kBlack, 0, 0, 0);
    set(kButtonDark, 10, 10, 10);
    set(kButtonFace, 32, 32, 32);
    set(kButtonLight, 52, 52, 52);
    set(kButtonText, 63, 63, 0);
    set(kWhite, 63, 63, 63);
    set(kRed, 63, 0, 0);
    set(kGreen, 0, 63, 0);
    set(kCyan, 0, 63, 63);
    set(kLabelGrey, 30, 30, 30);
    set(kBandGrey, 45, 45, 45);
    set(kCountBlue, 30, 10, 63);
    set(kDialogFace, 0, 0, 50);
    set(kEntryFace, 0, 0, 40);
    set(kFieldGrey, 40, 40, 40);
    set(kLoadingViolet, 36, 10, 50);
    // Twelve distinct colours at 100..111, from (20, 8, 10) to (20, 52, 32). No other entry has a
    // red of 20, so a picture cannot be mistaken for a part of the interface.
    for (int i = 0; i < 12; ++i) set(kTank1Up + i, 20, 4 * i + 8, 10 + 2 * i);
    return p;
}

}  // namespace

const kit::Palette& palette() {
    static const kit::Palette p = makePalette();
    return p;
}

// Widens 6 bits to 8 by repeating the top two bits at the bottom, so 63 becomes 255 and not 252.
// The dialog face (0, 0, 50) gives 200 | 3 = 203, that is 0x0000CB.
uint32_t rgbOf(uint8_t index) {
    auto eight = [](uint8_t v) -> uint32_t { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    const kit::Palette& p = palette();
    return (eight(p[3u * index]) << 16) | (eight(p[3u * index + 1]) << 8) | eight(p[3u * index + 2]);
}

}  // namespace fixture

namespace {

// The sprite sheet: each of the editor's pictures a solid block of its colour.
std::vector<uint8_t> spriteSheet() {
    std::vector<uint8_t> sheet(320 * 200, 0);
    // Corners are inclusive and not checked against the 320x200 sheet. A later block overwrites an
    // earlier one, so the order of the calls matters.
    auto block = [&sheet](int x1, int y1, int x2, int y2, uint8_t colour) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) sheet[static_cast<std::size_t>(y * 320 + x)] = colour;
    };
    using namespace fixture;
    // The game's white eraser cells; the trees picture shares three pixels
    // with the tallest of them and is put on top.
    block(160, 0, 180, 20, kWhite);
    // Down the sheet the tanks face right, down, left, up, which is not the up, down, left, right
    // order of the colour constants.
    block(0, 0, 19, 19, kTank1Right);
    block(0, 20, 19, 39, kTank1Down);
    block(0, 40, 19, 59, kTank1Left);
    block(0, 60, 19, 79, kTank1Up);
    block(80, 0, 99, 19, kTank2Right);
    block(80, 20, 99, 39, kTank2Down);
    block(80, 40, 99, 59, kTank2Left);
    block(80, 60, 99, 79, kTank2Up);
    block(120, 0, 139, 19, kWater);
    block(120, 20, 162, 39, kTrees);
    block(120, 40, 139, 59, kWalls);
    block(120, 60, 139, 79, kHouses);
    // What else the game cuts: player 1's second tread frames, player 2's
    // first ones (the editor takes player 2 from its second frames at x 80)
    // and the second water picture, all in the colours above.
    for (int f = 0; f < 4; ++f) {
        // The colour is read back from the block already painted in the same row, so this loop
        // must follow the tank blocks. With f = 1, pixel (0, 20) is kTank1Down and fills (20,
        // 20)-(39, 39).
        block(20, 20 * f, 39, 20 * f + 19, sheet[static_cast<std::size_t>(20 * f * 320)]);
        block(60, 20 * f, 79, 20 * f + 19, sheet[static_cast<std::size_t>(20 * f * 320 + 80)]);
    }
    block(140, 0, 159, 19, kWater);
    return sheet;
}

// Glyph bytes come first, then 256 width bytes, one per character, then a single height byte. Both
// sizes carry the same glyph data; only the width and height bytes differ.
std::string fontFile(int width, int height) {
    const kit::Font& font = kit::systemFont();
    std::string bytes(font.glyphs.begin(), font.glyphs.end());
    bytes.append(256, static_cast<char>(width));
    bytes.push_back(static_cast<char>(height));
    return bytes;
}

}  // namespace

// Ten packets, told apart by their position: the sprite sheet at 1, single pixels at 0 and 2..4,
// the palette at 5..9. Without the palette, slot 6 still gets a packet, so that 7..9 keep their
// numbers.
void writeFixtureDatafile(const std::string& path, bool withPalette) {
    std::vector<kit::DatafilePacket> packets;
    const std::vector<uint8_t> dot(1, 0);
    for (int i = 0; i < 10; ++i) {
        if (i == 1) {
            packets.push_back(kit::imagePacket(320, 200, spriteSheet()));
        } else if (i < 5) {
            packets.push_back(kit::imagePacket(1, 1, dot));
        } else if (i == 6 && !withPalette) {
            packets.push_back(kit::imagePacket(1, 1, dot));  // not a palette
        } else {
            packets.push_back(kit::palettePacket(fixture::palette()));
        }
    }
    if (!kit::writeDatafile(path, packets, BROVA_DATAFILE_PASSWORD))
        throw std::runtime_error("cannot write " + path);
}

void installFixtureAssets(const TempDir& dir, bool gameFonts) {
    writeFixtureDatafile(dir.file("BROVA.DAT"));
    dir.write("HITECH.FNT", fontFile(8, 8));
    dir.write("F6X6A.FNT", fontFile(6, 6));
    if (gameFonts) dir.write("F6X6.FNT", fontFile(6, 6));
}

// ---------------------------------------------------------------- Script

int scanCodeOf(char c) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr int letterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // The table is in alphabetical order: A gives 30, Z gives 44. Lower case is not converted and
    // ends in the exception below.
    if (c >= 'A' && c <= 'Z') return letterCodes[c - 'A'];
    // 1..9 map to 2..10. The 0 key follows 9 on the keyboard, hence its own case with 11.
    if (c >= '1' && c <= '9') return 2 + (c - '1');
    if (c == '0') return 11;
    if (c == ' ') return 57;
    throw std::invalid_argument(std::string("no key types ") + c);
}

// Sets the clock outright, where wait() adds to it. Nothing stops it going backwards, so callers
// keep the ticks rising.
Script& Script::at(long tick) {
    now_ = tick;
    return *this;
}

Script& Script::wait(long ticks) {
    now_ += ticks;
    return *this;
}

Script& Script::line(const std::string& text) {
    lines_.line(now_, text);
    return *this;
}

Script& Script::mouse(int x, int y) {
    lines_.mouse(now_, x, y);
    return *this;
}

// The pointer moves on the same tick as the press and ahead of it, so the press lands at the new
// place. The clock ends at the release; any time to react is added by the caller.
Script& Script::click(int x, int y, int hold) {
    mouse(x, y);
    lines_.button(now_, true, true);
    wait(hold);
    lines_.button(now_, true, false);
    return *this;
}

Script& Script::rightClick(int hold) {
    lines_.button(now_, false, true);
    wait(hold);
    lines_.button(now_, false, false);
    return *this;
}

Script& Script::key(int scanCode, int hold) {
    lines_.tap(now_, scanCode, hold);
    return wait(hold);
}

Script& Script::type(std::string_view text, bool enter) {
    // A typed key waits 15 retraces before the next one counts.
    for (char c : text) {
        // Each character takes 3 ticks held and 17 released, 20 in all, which clears the
        // 15-retrace limit. "OLD" with Enter takes 60 + 3 + 30 = 93 ticks.
        key(scanCodeOf(c));
        wait(17);
    }
    if (!enter) return *this;
    key(kEnter);
    return wait(30);
}

Script& Script::dump(const std::string& file) {
    lines_.dump(now_, file);
    return *this;
}

// Sets the clock to tick 5 whatever it was, so this belongs at the start of a script. It leaves
// the clock at 26.
Script& Script::passWelcome() {
    // A short click: the canvas must not take it for a drawing click.
    at(5);
    mouse(160, 128);
    lines_.button(now_, true, true);
    wait(1);
    lines_.button(now_, true, false);
    return wait(20);
}

Script& Script::drawAt(int x, int y) {
    click(x, y);
    return wait(30);
}

Script& Script::openPanel() {
    rightClick();
    return wait(30);
}

// The positions hit buttons only while the panel is open, so openPanel() goes before each choice.
Script& Script::chooseTool(Tool tool) {
    switch (tool) {
        case Tool::Tank1: click(130, 100); break;
        case Tool::Tank2: click(130, 120); break;
        case Tool::Water: click(150, 100); break;
        case Tool::Houses: click(150, 120); break;
        case Tool::Walls: click(170, 100); break;
        case Tool::Trees: click(180, 120); break;
    }
    return wait(40);  // the canvas waits 30 retraces before it takes clicks
}

Script& Script::pressButton(Button button) {
    switch (button) {
        case Button::New: click(274, 81); break;
        case Button::Load: click(274, 97); break;
        case Button::Save: click(274, 115); break;
        case Button::SaveNoTanks:
            // The tank question is answered at the same YES position as the overwrite box. That
            // answer has its own wait, so the common one below is skipped.
            click(274, 115).wait(30);
            return answerOverwrite(true);
        case Button::Make: click(274, 131); break;
        case Button::Quit: click(274, 149); break;
    }
    return wait(30);
}

// Both points lie well inside the small reacting areas: YES spans x 86..109 and NO 196..219, rows
// 131..144.
Script& Script::answerOverwrite(bool yes) {
    click(yes ? 95 : 205, 137);
    return wait(40);
}

Script& Script::answerSmallBox(bool yes) {
    click(yes ? 120 : 180, 137);
    return wait(40);
}

// The last click is sent whether or not the question appears, so one script serves saved and
// unsaved levels.
Script& Script::quitFromPanel() {
    pressButton(Button::Quit);
    click(130, 117);
    wait(40);
    // NO to "SAVE CHANGES?" when the level is unsaved; nothing is left to
    // answer after a saved level's QUIT.
    click(182, 137);
    return wait(10);
}

Script& Script::parkPointer() {
    mouse(300, 160);
    return wait(10);
}

// ---------------------------------------------------------------- runs

namespace {

// Inside single quotes the shell leaves everything alone except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

// The three scratch files are overwritten by each run in the same folder. Output is copied into
// the result, so an earlier RunResult stays valid.
RunResult runProgram(const TempDir& dir, const std::string& program, const Script& script,
                     long maxTicks, const std::vector<std::string>& extraArgs) {
    const std::string scriptPath = dir.scratch("script.txt");
    const std::string outPath = dir.scratch("stdout.txt");
    const std::string errPath = dir.scratch("stderr.txt");
    {
        // The inner scope closes the stream, so the whole script is on disk before the program
        // starts.
        std::ofstream s(scriptPath, std::ios::binary);
        s << script.text();
    }
    // With exec the program replaces the shell, so death by a signal is seen as such and not as an
    // ordinary exit code from the shell.
    std::string command = "cd " + quoted(dir.path()) + " && exec " +
                          quoted(std::string(BROVA_GAME_DIR) + "/" + program) +
                          " --headless --script " + quoted(scriptPath) + " --max-ticks " +
                          std::to_string(maxTicks);
    for (const std::string& arg : extraArgs) command += " " + quoted(arg);
    command += " </dev/null >" + quoted(outPath) + " 2>" + quoted(errPath);
    const int raw = std::system(command.c_str());
    RunResult result;
    // Status keeps its -1 when the shell could not be started or a signal ended the program.
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = readWhole(outPath);
    result.err = readWhole(errPath);
    return result;
}

// ---------------------------------------------------------------- dumps

int Image::count(uint32_t rgb, int x1, int y1, int x2, int y2) const {
    // Pixels outside the image are skipped, so filled() is false for a rectangle that sticks out
    // of it.
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (x >= 0 && y >= 0 && x < width && y < height && at(x, y) == rgb) ++n;
    return n;
}

bool readPng(const std::string& path, Image& image) {
    const testsupport::PngRgb png = testsupport::readPngRgb(path);
    // On failure the caller's image is left untouched.
    if (!png.ok()) return false;
    const std::vector<uint8_t>& rgb = png.rgb;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Packs three bytes the way rgbOf() does, so the two compare directly: 0, 0, 203 becomes
        // 0x0000CB.
        image.pixels[i] = (static_cast<uint32_t>(rgb[3 * i]) << 16) |
                          (static_cast<uint32_t>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
    return true;
}

// ---------------------------------------------------------------- level files

std::string levelBytes(const std::string& title, const std::vector<LevelObject>& trees,
                       const std::vector<LevelObject>& walls, const std::vector<LevelObject>& houses,
                       const std::vector<LevelObject>& water, std::array<int, 3> tank1,
                       std::array<int, 3> tank2) {
    std::string out;
    // Every line ends in CR LF, the last one too, which lets a world file's text put "END AREA 1"
    // straight after a level.
    auto put = [&out](const std::string& line) { out += line + "\r\n"; };
    put(title);
    auto kind = [&](const std::vector<LevelObject>& objects, const char* label) {
        std::string count = std::to_string(objects.size());
        // The count is padded to 14 characters before the label: "2", 13 spaces, "WALLS". A kind
        // with no objects still writes its line with a 0.
        put(count + std::string(14 - count.size(), ' ') + label);
        for (const LevelObject& o : objects) {
            put(std::to_string(o.x));
            put(std::to_string(o.y));
        }
    };
    kind(trees, "TREES");
    kind(walls, "WALLS");
    kind(houses, "HOUSES");
    kind(water, "WATER");
    // Each tank is three lines, x, y and facing, so {20, 140, 0} writes 20, 140 and 0. A tank that
    // was not placed is written as three zeros.
    for (int v : tank1) put(std::to_string(v));
    for (int v : tank2) put(std::to_string(v));
    return out;
}

}  // namespace editortest
