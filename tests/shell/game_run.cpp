/*
 * Gives a test a private game directory, runs a program there as a child process and checks the
 * screens it dumped. The GameDir constructor copies the data files the build produced and
 * generates those still lacking. run() then writes the script and passes control to runProgram(),
 * which collects status, output and peak memory. The expected side of a check comes from the same
 * directory: its datafile yields colours through palette(), its font file yields pixels through
 * FontFile, and textCheck() holds both against a dump. palette() and picture() use the kit's own
 * open datafile and session inside the test process, so they close whatever a test had open there.
 */
#include "game_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/datafile_writer.h"

namespace shelltest {
namespace fs = std::filesystem;

// ---------------------------------------------------------------- images

Rgb dac(int r, int g, int b) {
    // The top two bits are repeated at the bottom, so that the full range is reached: 63 becomes
    // 252 | 3 = 255, 32 becomes 128 | 2 = 130, and 0 stays 0. Values must lie in 0..63.
    auto up = [](int v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    return {up(r), up(g), up(b)};
}

// The rectangle is clipped to the picture, so corners outside it are allowed, and a rectangle
// wholly outside counts 0.
int Image::count(Rgb c, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x)
            if (at(x, y) == c) ++n;
    return n;
}

int Image::lit(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x)
            if (!(at(x, y) == Rgb{})) ++n;
    return n;
}

// Image adds no data to its base class, so the single brace value initialises the base part.
Image readPng(const fs::path& file) { return {testsupport::readRgbImage(file.string())}; }

// ---------------------------------------------------------------- results

std::vector<std::string> RunResult::outLines() const {
    // A last line without a newline still counts, while a final newline does not add an empty
    // line.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------- data file stand-ins

namespace {

constexpr const char* kGameProgram = "px_brova";

struct Entry {
    int index;
    int r, g, b;
};

// Three bytes per colour, entry i at 3 * i, with components 0..63 as dac() takes them. If an index
// is listed twice, the later one wins.
kit::Palette makePalette(std::initializer_list<Entry> entries) {
    kit::Palette p{};
    // Every other entry a dull colour no lookup asks for.
    for (int i = 1; i < 256; ++i) {
        p[3 * i] = 1;
        p[3 * i + 1] = 2;
        p[3 * i + 2] = 3;
    }
    p[0] = p[1] = p[2] = 0;
    for (const Entry& e : entries) {
        p[3 * e.index] = static_cast<uint8_t>(e.r);
        p[3 * e.index + 1] = static_cast<uint8_t>(e.g);
        p[3 * e.index + 2] = static_cast<uint8_t>(e.b);
    }
    return p;
}

// One palette index per pixel, row after row, 64000 bytes in all.
std::vector<uint8_t> filled(uint8_t colour) { return std::vector<uint8_t>(320 * 200, colour); }

// Both corners are included and nothing is clipped, so the rectangle must lie within 0..319 by
// 0..199.
void fill(std::vector<uint8_t>& px, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) px[y * 320 + x] = colour;
}

// Menu: the five bands in a light colour on a dark page.
std::vector<uint8_t> menuPicture() {
    // These are indices into the menu palette of fixtureDatafile(): 35 is its dark (10, 20, 10),
    // 36 its light (40, 50, 40).
    auto px = filled(35);
    const int bands[5][2] = {{65, 87}, {99, 113}, {117, 139}, {143, 166}, {170, 196}};
    for (const auto& b : bands) fill(px, 2, b[0], 100, b[1], 36);
    return px;
}

// Sprite sheet: every cell in a colour of its own on the white background.
std::vector<uint8_t> spriteSheet() {
    // Index 32 is white only in the battle palette, and 50 to 57 have distinct colours there, so a
    // test can tell from a pixel's colour which cell was drawn.
    auto px = filled(32);
    // Cells repeat every 20 rows: f = 3 fills rows 62 to 77.
    for (int f = 0; f < 4; ++f) {
        fill(px, 2, f * 20 + 2, 37, f * 20 + 17, 50);    // player 1, both frames
        fill(px, 62, f * 20 + 2, 97, f * 20 + 17, 51);   // player 2
    }
    // This has to come before the loop below, which paints a 10 by 10 middle into each 20-pixel
    // cell; e = 3 covers x 65 to 74.
    fill(px, 0, 80, 79, 99, 0);  // explosions: colour 0 around their middle
    for (int e = 0; e < 4; ++e) fill(px, e * 20 + 5, 85, e * 20 + 14, 94, 52);
    fill(px, 105, 85, 114, 94, 57);   // shot 2
    fill(px, 127, 87, 132, 92, 57);   // shot 1
    fill(px, 120, 0, 159, 19, 53);    // water
    fill(px, 120, 20, 162, 39, 54);   // trees
    fill(px, 120, 40, 139, 59, 55);   // wall
    fill(px, 120, 60, 139, 79, 56);   // house
    return px;
}

}  // namespace

std::vector<uint8_t> fixtureDatafile(const std::string& password) {
    const kit::Palette menu = makePalette({{32, 0, 0, 50}, {33, 63, 0, 0}, {34, 36, 10, 50},
                                           {35, 10, 20, 10}, {36, 40, 50, 40},
                                           {27, 10, 10, 10}, {28, 30, 30, 30}, {29, 50, 50, 50},
                                           {31, 63, 63, 0}});
    const kit::Palette battle = makePalette(
        {{32, 63, 63, 63}, {33, 63, 0, 0}, {34, 45, 1, 54}, {35, 63, 10, 10}, {36, 63, 30, 30},
         {37, 0, 63, 0}, {38, 54, 54, 54}, {39, 10, 14, 54}, {40, 0, 63, 63}, {41, 30, 30, 30},
         {42, 45, 45, 45}, {43, 30, 10, 63}, {44, 0, 0, 50}, {45, 0, 0, 40}, {46, 40, 40, 40},
         {47, 36, 10, 50}, {5, 63, 63, 0}, {30, 0, 0, 30}, {86, 0, 30, 0}, {50, 0, 0, 63},
         {51, 63, 0, 63}, {52, 63, 32, 0}, {53, 0, 40, 63}, {54, 0, 40, 0}, {55, 40, 20, 0},
         {56, 50, 10, 10}, {57, 20, 20, 20}, {27, 10, 10, 10}, {28, 30, 30, 30},
         {29, 50, 50, 50}, {31, 63, 63, 0}});
    const kit::Palette page = makePalette({{33, 63, 0, 0}, {35, 20, 10, 30}});
    const kit::Palette options = makePalette({{32, 0, 0, 63}, {33, 63, 0, 0}, {34, 35, 35, 35},
                                              {35, 42, 42, 42}, {36, 40, 40, 40},
                                              {37, 10, 30, 10}});
    // Five pictures, then their five palettes in the same order. picture() relies on this when it
    // adds 5 to a picture's number to find its palette. The third picture, all 35, thus goes with
    // the page palette and shows as (20, 10, 30).
    std::vector<kit::DatafilePacket> packets = {
        kit::imagePacket(320, 200, menuPicture()),
        kit::imagePacket(320, 200, spriteSheet()),
        kit::imagePacket(320, 200, filled(35)),
        kit::imagePacket(320, 200, filled(37)),
        kit::imagePacket(320, 200, filled(35)),
        kit::palettePacket(menu),
        kit::palettePacket(battle),
        kit::palettePacket(page),
        kit::palettePacket(options),
        kit::palettePacket(page),
    };
    return kit::encodeDatafile(packets, password);
}

namespace {

// The kit's start-up glyphs set closer together, so that texts drawn in
// this font can be told from texts in the start-up font; the small faces
// keep only their top rows.
std::string fixtureFont(int height = 8) {
    // The layout is 256 glyphs of 8 bytes, then 256 widths from offset 2048, then the height at
    // 2304: 2305 bytes. FontFile reads the same offsets.
    std::string f(2305, '\0');
    const kit::Font& system = kit::systemFont();
    for (int i = 0; i < 2048; ++i) f[i] = static_cast<char>(system.glyphs[i]);
    // Height 8 gives widths of 7 and 5 for the space; height 6 gives 5 and 3.
    for (int c = 0; c < 256; ++c) f[2048 + c] = static_cast<char>(c == 32 ? height - 3 : height - 1);
    f[2304] = static_cast<char>(height);
    return f;
}

// Lowest byte first, as WAV files need it: 200 is written as C8 00 00 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

std::string fixtureWav() {
    const uint32_t n = 200;
    std::string w = "RIFF";
    // The RIFF size counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for
    // the data chunk's header and the samples, here 236.
    put32(w, 36 + n);
    w += "WAVEfmt ";
    put32(w, 16);
    // PCM, one channel. With one byte per sample, the byte rate below equals the sample rate and
    // the block size is 1.
    put16(w, 1);
    put16(w, 1);
    put32(w, 11000);
    put32(w, 11000);
    put16(w, 1);
    put16(w, 8);
    w += "data";
    put32(w, n);
    // 8-bit samples are unsigned with silence at 128, so 96 and 160 swing 32 to either side.
    for (uint32_t i = 0; i < n; ++i) w += static_cast<char>(i % 2 ? 160 : 96);
    return w;
}

// One note and the end of the track.
std::string fixtureMidi() {
    std::string m = "MThd";
    put32(m, 0);
    // put32 writes the lowest byte first, but MIDI lengths have it last. Starting from four zero
    // bytes and replacing the last one gives the right order.
    m.back() = 6;  // length 6, big-endian
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end at the first one.
    m += std::string("\0\0\0\1\0\x60", 6);
    const std::string track("\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\xFF\x2F\x00", 12);
    m += "MTrk";
    // Three zero bytes and one size byte make up the big-endian track length, which works for
    // tracks of up to 255 bytes; this one has 12.
    m += std::string("\0\0\0", 3);
    m += static_cast<char>(track.size());
    m += track;
    return m;
}

// The comparison is done in capitals, so gun1.wav and HCLICK.WAV both match. The configuration
// file is not accepted, so a new directory has none until a test or the program writes it.
bool dataFileName(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "BROVA.CNF") return false;
    for (const char* ext : {".DAT", ".FNT", ".WAV", ".MID", ".WLD", ".TXT"})
        if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ext) == 0) return true;
    return false;
}

std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    // The source only views the bytes, which outlive it here. Using worlddata's reader keeps line
    // splitting the same as in its own code.
    worlddata::LineSource source{std::string_view(bytes)};
    for (std::string line; source.next(line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string configText(const std::vector<int>& values) {
    std::string s;
    for (int v : values) s += std::to_string(v) + "\r\n";
    return s;
}

std::string levelText(const std::string& title, worlddata::StartPosition tank1,
                      worlddata::StartPosition tank2,
                      const std::vector<worlddata::Position>& walls) {
    worlddata::AreaObjects objects;
    auto& table = objects[worlddata::ObjectKind::Walls];
    // count is both the next free place and the running total, so the walls must not outnumber the
    // places in the table. The reference matters: a copy would leave objects empty.
    for (const auto& w : walls) table.positions[table.count++] = w;
    return worlddata::levelFileBytes(title, objects, tank1, tank2);
}

std::string worldOfLevels(const std::vector<std::string>& levels) {
    std::vector<worlddata::WorldArea> areas;
    for (const std::string& level : levels) areas.push_back({splitLines(level)});
    return worlddata::worldFileBytes(areas);
}

std::string worldText(int areas, int treesInArea) {
    std::vector<std::string> levels;
    for (int a = 1; a <= areas; ++a) {
        worlddata::AreaObjects objects;
        // The table takes at most kMaxObjects trees; a larger number is worked into the finished
        // text further down.
        const int count = std::min(treesInArea, worlddata::kMaxObjects);
        objects[worlddata::ObjectKind::Trees].count = static_cast<int16_t>(count);
        // Five trees to a row, 45 apart, with rows 14 apart: i = 7 lands at (150, 34).
        for (int i = 0; i < count; ++i)
            objects[worlddata::ObjectKind::Trees].positions[i] = {
                static_cast<int16_t>(60 + (i % 5) * 45), static_cast<int16_t>(20 + (i / 5) * 14)};
        worlddata::StartPosition t1{20, 140, 3};
        worlddata::StartPosition t2{280, 140, 2};
        std::string level =
            worlddata::levelFileBytes("AREA " + std::to_string(a) + " FIELD", objects, t1, t2);
        if (treesInArea > worlddata::kMaxObjects) {
            // More trees than the tables hold: rewrite the count line and add
            // the extra positions after the 50 written ones.
            std::vector<std::string> lines = splitLines(level);
            lines[1] = std::to_string(treesInArea) + std::string(14 - std::to_string(treesInArea).size(), ' ') + "TREES";
            std::vector<std::string> extra;
            for (int i = worlddata::kMaxObjects; i < treesInArea; ++i) {
                extra.push_back("10");
                extra.push_back("10");
            }
            // Each position takes two lines, so the written ones end 2 * kMaxObjects lines after
            // the count line. For 60 trees, 20 lines go in at index 102, ahead of whatever follows
            // the trees.
            lines.insert(lines.begin() + 2 + 2 * worlddata::kMaxObjects, extra.begin(), extra.end());
            level.clear();
            for (const std::string& l : lines) level += l + "\r\n";
        }
        levels.push_back(level);
    }
    return worldOfLevels(levels);
}

// ---------------------------------------------------------------- the game directory

GameDir::GameDir() : dir_(temp_.path()) {

    // With an error code, a game directory that is not there gives an empty loop instead of an
    // exception, and a failed copy is passed over. Either way the steps below generate what is
    // needed.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BROVA_GAME_DIR, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (dataFileName(name)) fs::copy_file(entry.path(), dir_ / name, ec);
    }
    // Writes only what is absent, so files from the build take precedence over generated ones.
    auto ensure = [this](const std::string& name, const std::string& bytes) {
        if (!exists(name)) write(name, bytes);
    };
    // Tested here and not through ensure(), whose arguments are built before it can look: the
    // datafile is packed only when it is needed.
    if (!exists("BROVA.DAT")) {
        const auto dat = fixtureDatafile(BROVA_DATAFILE_PASSWORD);
        write("BROVA.DAT", std::string(dat.begin(), dat.end()));
    }
    ensure("HITECH.FNT", fixtureFont());
    for (const char* font : {"F6x6.FNT", "F6x6A.FNT"}) ensure(font, fixtureFont(6));
    for (const char* wav : {"explode.wav", "explosio.wav", "gun1.wav", "gun2.wav", "timesup.wav",
                            "scream2.wav", "HCLICK.WAV"})
        ensure(wav, fixtureWav());
    for (const char* mid : {"ZERO.MID", "BULLET.MID", "DISARM1.MID"}) ensure(mid, fixtureMidi());
    ensure("BROVA.WLD", worldText(3));
    // A stand-in soundfont: the headless synthesizer only looks for one.
    write("stand-in.sf2", "sf2");
}

void GameDir::write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the CRLF line ends as given. The stream closes on return, so a program
    // started afterwards sees the whole file.
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string GameDir::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string; use exists() to tell it from an empty
    // file.
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool GameDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(dir_ / name, ec);
}

void GameDir::remove(const std::string& name) const {
    std::error_code ec;
    fs::remove(dir_ / name, ec);
}

std::vector<std::string> GameDir::emptyFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec))
        if (entry.is_regular_file(ec) && entry.file_size(ec) == 0 &&
            entry.path().filename() != "midi.log")  // the test's own log
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to give tests a stable result.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult GameDir::run(const Script& script, long maxTicks, const std::vector<std::string>& options,
                       int signalAfterMs) const {
    // Each run replaces the script. The relative names in the arguments work because runProgram()
    // changes into dir_ before it starts the program.
    write("script.txt", script.text());
    std::vector<std::string> args = {"--headless", "--script", "script.txt", "--max-ticks",
                                     std::to_string(maxTicks), "--seed", "7",
                                     "--midi-log", "midi.log"};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(dir_, std::string(BROVA_GAME_DIR) + "/" + kGameProgram, args, "",
                      {{"BROVA_SOUNDFONT", (dir_ / "stand-in.sf2").string()}}, signalAfterMs);
}

std::vector<std::string> GameDir::midiLog() const {
    std::vector<std::string> lines;
    std::istringstream in(read("midi.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

long memoryHighWaterKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

// Standard streams go through files in dir, so a program with much output cannot block on a full
// pipe while the parent waits. dir must be absolute, because the child opens these paths after
// chdir; a relative program path would likewise be looked up from dir. Two runs at once in one
// directory would share the files.
RunResult runProgram(const fs::path& dir, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     int signalAfterMs) {
    const fs::path outFile = dir / ".run-stdout";
    const fs::path errFile = dir / ".run-stderr";
    const fs::path inFile = dir / ".run-stdin";
    {
        // The block closes the stream, so the input is on disk before the child opens it.
        std::ofstream in(inFile, std::ios::binary);
        in << input;
    }
    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves the child without running the exit handlers or flushing the buffers it
        // inherited from the test. 126 means the setup failed, 127 that the program could not be
        // started.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open(inFile.c_str(), O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Set after the fork, so the test's own environment stays as it was.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid > 0 && signalAfterMs >= 0) {
        // Memory is not sampled during this wait. A child that has already ended stays a zombie
        // until waitpid, so its pid cannot have passed to another process.
        usleep(static_cast<useconds_t>(signalAfterMs) * 1000);
        kill(pid, SIGTERM);
    }
    int status = 0;
    // The program is looked at now and then while it runs: its memory's
    // high-water mark is gone with it.
    for (pid_t done = 0; pid > 0 && done == 0;) {
        // Returns 0 while the child runs, its pid once it has ended and -1 on an error; the last
        // two both end the loop.
        done = waitpid(pid, &status, WNOHANG);
        if (done != 0) break;
        result.peakKb = std::max(result.peakKb, memoryHighWaterKb(pid));
        usleep(10'000);
    }
    // A program killed by a signal, or a fork that failed, leaves status at -1. One that catches
    // SIGTERM and exits normally reports its own code.
    if (pid > 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    };
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    std::error_code ec;
    // Removed after every run, as emptyFiles() would otherwise list an empty output file.
    fs::remove(outFile, ec);
    fs::remove(errFile, ec);
    fs::remove(inFile, ec);
    return result;
}

}  // namespace shelltest

namespace shelltest {

std::vector<int> litTextRows(const Image& img) {
    std::vector<int> rows;
    if (!img.ok()) return rows;
    // A dump 400 pixels high has 16 pixel rows per text row, so text row 1 covers pixel rows 0 to
    // 15.
    const int cellHeight = img.height / 25;
    for (int r = 0; r < 25; ++r)
        if (img.lit(0, r * cellHeight, img.width - 1, (r + 1) * cellHeight - 1) > 0)
            rows.push_back(r + 1);
    return rows;
}

int FontFile::width(const std::string& text) const {
    int w = 0;
    // The unsigned char keeps codes above 127 from becoming negative offsets. Widths beyond the
    // end of a short file count as 8.
    for (unsigned char c : text) w += bytes.size() > 2048u + c ? static_cast<uint8_t>(bytes[2048 + c]) : 8;
    return w;
}

std::vector<std::pair<int, int>> FontFile::pixels(const std::string& text, int x, int y) const {
    // Centred on a 320-pixel screen: a text 100 wide starts at x = 110.
    if (x == kit::kCentreX) x = (320 - width(text)) / 2;
    std::vector<std::pair<int, int>> out;
    for (unsigned char c : text) {
        for (int r = 0; r < height() && r < 8; ++r) {
            const uint8_t bits = bytes.size() > 8u * c + r ? static_cast<uint8_t>(bytes[8 * c + r]) : 0;
            // The highest bit is the leftmost pixel. All eight columns are taken even if the
            // character's width is smaller, so neighbours may overlap and a pixel can be listed
            // twice.
            for (int k = 0; k < 8; ++k)
                if (bits & (0x80 >> k)) {
                    const int px = x + k, py = y + r;
                    if (px >= 0 && px < 320 && py >= 0 && py < 200) out.emplace_back(px, py);
                }
        }
        x += bytes.size() > 2048u + c ? static_cast<uint8_t>(bytes[2048 + c]) : 8;
    }
    return out;
}

std::string textCheck(const Image& img, const FontFile& font, const std::string& text, int x,
                      int y, Rgb colour, int x1, int y1, int x2, int y2, const Image* background) {
    if (!img.ok()) return "no picture";
    std::vector<uint8_t> want(static_cast<std::size_t>(img.width) * img.height, 0);
    // pixels() clips to 320 by 200 and not to this picture, so the picture must be at least that
    // large.
    for (const auto& [px, py] : font.pixels(text, x, y)) want[py * img.width + px] = 1;
    int missing = 0, extra = 0;
    for (int py = std::max(0, y1); py <= std::min(img.height - 1, y2); ++py)
        for (int px = std::max(0, x1); px <= std::min(img.width - 1, x2); ++px) {
            const bool has = img.at(px, py) == colour;
            const bool should = want[py * img.width + px] != 0;
            if (should && !has) ++missing;
            // The background excuses only extra pixels. A text pixel that lacks the colour is
            // missing whatever the background shows.
            const bool already = background != nullptr && background->ok() &&
                                 background->at(px, py) == colour;
            if (has && !should && !already) ++extra;
        }
    if (missing == 0 && extra == 0) return "";
    return "\"" + text + "\": " + std::to_string(missing) + " pixels missing, " +
           std::to_string(extra) + " extra";
}

std::string lineCheck(const Image& img, const FontFile& font, const std::string& text, int x,
                      int y, Rgb colour, const Image* background) {
    return textCheck(img, font, text, x, y, colour, 0, y, img.width - 1, y + font.height() - 1,
                     background);
}

int countNew(const Image& img, const Image& background, Rgb c, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = std::max(0, y1); y <= std::min(img.height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(img.width - 1, x2); ++x)
            if (img.at(x, y) == c && !(background.ok() && background.at(x, y) == c)) ++n;
    return n;
}

kit::Palette GameDir::palette(int packet) const {
    kit::Palette p{};
    // Closes any datafile a test left open before opening this directory's. If opening fails, the
    // palette stays all zero and entry() then gives black.
    kit::closeDatafile();
    if (kit::openDatafile(file("BROVA.DAT").string(), BROVA_DATAFILE_PASSWORD) == 0)
        kit::unpackPalette(packet, p);
    kit::closeDatafile();
    return p;
}

Rgb GameDir::nearest(int packet, int r, int g, int b) const {
    const kit::Palette p = palette(packet);
    // The request is in 0..63 components, but the result is the chosen entry expanded by dac() to
    // compare with dumps.
    const int i = kit::nearestPaletteColour(p, r, g, b);
    return dac(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

Rgb GameDir::entry(int packet, int index) const {
    const kit::Palette p = palette(packet);
    // With the generated datafile, entry 34 of the battle palette, (45, 1, 54), comes out as (182,
    // 4, 219).
    return dac(p[3 * index], p[3 * index + 1], p[3 * index + 2]);
}

}  // namespace shelltest

namespace shelltest {

std::string noticeCheck(const Image& img, const std::string& text, int y) {
    if (!img.ok()) return "no picture";
    const FontFile font = FontFile::of(kit::systemFont());
    const int width = font.width(text);
    // Centred by the picture's own width; a text wider than the picture starts at 0.
    const int x0 = std::max(0, (img.width - width) / 2);
    const Rgb white{255, 255, 255};
    const std::string drawn = textCheck(img, font, text, x0, y, white, x0, y, x0 + width - 1, y + 7);
    if (!drawn.empty()) return drawn;
    // Everything else in the band is black.
    const int x1 = std::max(0, x0 - 3), x2 = std::min(img.width - 1, x0 + width + 2);
    // The band is 12 rows, y - 2 to y + 9, and reaches 3 pixels past the text on both sides. A
    // text 84 wide on a 320-pixel picture gives columns 115 to 204, an area of 1080. count()
    // clips, so rows off the picture would be reported as wrong pixels.
    const int area = (x2 - x1 + 1) * 12;
    const int band = img.count(Rgb{0, 0, 0}, x1, y - 2, x2, y + 9) + img.count(white, x1, y - 2, x2, y + 9);
    if (band != area) return std::to_string(area - band) + " pixels of the band are neither black nor white";
    return "";
}

FontFile FontFile::of(const kit::Font& font) {
    FontFile f;
    // Builds the layout of a font file, so width(), height() and pixels() work on it unchanged.
    // This needs 2048 glyph bytes and 256 widths.
    f.bytes.assign(font.glyphs.begin(), font.glyphs.end());
    f.bytes.append(font.widths.begin(), font.widths.end());
    f.bytes += static_cast<char>(font.height);
    return f;
}

int differences(const Image& a, const Image& b, int pointerX, int pointerY) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Skips a box of 12 by 20 pixels from the pointer's tip. The default of -100 puts the
            // box off the picture, so nothing is left out.
            if (x >= pointerX && x < pointerX + 12 && y >= pointerY && y < pointerY + 20) continue;
            if (!(a.at(x, y) == b.at(x, y))) ++n;
        }
    return n;
}

Image GameDir::picture(int packet) const {
    Image img;
    // Must be read before the datafile is opened below, because palette() closes the datafile when
    // it finishes.
    const kit::Palette pal = palette(packet + 5);
    kit::kitClose();
    if (kit::kitInit(4, 0, 0) != 0) return img;
    if (kit::openDatafile(file("BROVA.DAT").string(), BROVA_DATAFILE_PASSWORD) == 0 &&
        kit::unpackImageToLayer(packet, 1, 0, 0) == 0) {
        // The pixels are turned into colours before kitClose() ends the session the layer belongs
        // to. If opening or unpacking fails, the image is returned without pixels.
        const uint8_t* px = kit::layerPixels(1);
        img.width = 320;
        img.height = 200;
        for (int i = 0; i < 320 * 200; ++i)
            img.pixels.push_back(dac(pal[3 * px[i]], pal[3 * px[i] + 1], pal[3 * px[i] + 2]));
    }
    kit::kitClose();
    return img;
}

// A port below the system's range for ports it hands out itself: a port
// taken from that range could be given to another test's client socket in
// the moment between this check and the game's bind. Each process starts at
// a place of its own and takes the first port it can bind.
int freeUdpPort() {
    // The multiplier spreads neighbouring process ids: 100 starts at 31900, 101 at 27819. Being
    // static, the counter moves on, so a later call in the same process begins with the next port.
    static uint32_t next = 20000 + static_cast<uint32_t>(::getpid()) * 7919u % 12000u;
    for (int tries = 0; tries < 12000; ++tries) {
        // Wraps within 20000..31999, so the 12000 tries cover each port once.
        const uint16_t port = static_cast<uint16_t>(20000 + (next++ - 20000) % 12000);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        // Binding to all addresses also rejects a port that is taken on just one of them. The
        // socket is closed at once, so the port is only found here, not reserved.
        const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (ok) return port;
    }
    return 0;
}

}  // namespace shelltest
