// brova-pack: builds an asset datafile from pictures and palettes.
//
//   brova-pack [--password P] OUT.DAT PACKET...
//
// The packets are stored in the order given, packet 0 first. Each is one of
//   image:FILE.png     an 8-bit palette-indexed PNG; its pixels are the indexes
//   palette:FILE.png   the PNG's palette, 8-bit values turned into 6-bit ones
//   palette:FILE.pal   768 bytes of 6-bit red, green, blue values
//   palette:FILE.txt   lines "INDEX R G B" of 6-bit values; '#' starts a comment;
//                      entries not listed are black
// The password (default: none) is stored in upper case, its first 8
// characters only.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "safefile/safefile.h"
#include "kit/datafile_writer.h"
#include "tools/brova-pack/png_io.h"

namespace {

// Shared by --help, which prints it to stdout with exit status 0, and by command-line mistakes,
// which print it to stderr with status 1.
constexpr const char* kUsage =
    "usage: brova-pack [--password P] OUT.DAT PACKET...\n"
    "  PACKET is image:FILE.png, palette:FILE.png, palette:FILE.pal or palette:FILE.txt,\n"
    "  in packet-index order (at most 256).\n";

// Returns the text after the last dot in lower case, or "" when there is none. A dot before the
// last slash belongs to a directory: in "a.b/pic" the dot is at 1 and the slash at 3, so the
// result is "". makePacket compares the result with lower-case names, which is why "PIC.PNG" is
// accepted too.
std::string lowerExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, and char may be signed, hence the
    // cast to unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool imageFromPng(const std::string& path, kit::DatafilePacket& packet, std::string& error) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // Filled because the reader always delivers a palette, then dropped: an image packet keeps the
    // indexes alone, and its colours have to come from a palette packet.
    pngio::Palette8bit palette{};
    if (!pngio::readIndexedPng(path, width, height, pixels, palette, &error)) return false;
    // Smaller pictures pass and keep their own size. The limit applies to each side separately, so
    // 321x10 is refused although it has few pixels.
    if (width > kit::kScreenWidth || height > kit::kScreenHeight) {
        error = path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                " is larger than a layer (320x200)";
        return false;
    }
    packet = kit::imagePacket(width, height, pixels);
    return true;
}

bool paletteFromPng(const std::string& path, kit::Palette& out, std::string& error) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    pngio::Palette8bit palette{};
    if (!pngio::readIndexedPng(path, width, height, pixels, palette, &error)) return false;
    // Dropping the two low bits maps 0..255 onto 0..63: 255 becomes 63, 128 becomes 32, and 3
    // becomes 0.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(palette[i] >> 2);
    return true;
}

bool paletteFromPal(const std::string& path, kit::Palette& out, std::string& error) {
    std::string bytes;
    if (!safefile::readFile(path, 1u << 20, bytes)) {
        error = "cannot open " + path;
        return false;
    }
    // Checked before the loop below, which indexes bytes by the size of out.
    if (bytes.size() != out.size()) {
        error = path + ": a .pal file must hold exactly 768 bytes, this one has " +
                std::to_string(bytes.size());
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Without the cast a signed char holding 200 would compare as -56 and slip past the range
        // check.
        const auto v = static_cast<uint8_t>(bytes[i]);
        if (v > 63) {
            error = path + ": byte " + std::to_string(i) + " is " + std::to_string(v) +
                    ", above the 6-bit maximum 63";
            return false;
        }
        out[i] = v;
    }
    return true;
}

// Parses line by line and stops at the first bad one, naming its number counted from 1. When an
// index is listed twice, the later line wins. On failure out may already hold the entries of
// earlier lines; makePacket then discards it.
bool paletteFromText(const std::string& path, kit::Palette& out, std::string& error) {
    // Source files are small text files; anything else is refused.
    std::string inText;
    const bool opened = safefile::readFile(path, 16u << 20, inText);
    std::istringstream in(inText);
    if (!opened) {
        error = "cannot open " + path;
        return false;
    }
    out.fill(0);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cutting at the hash lets a comment follow values on the same line, and turns a line that
        // is all comment into a blank one.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        long index;
        long r;
        long g;
        long b;
        // Catches a fifth field: "5 63 0 10 7" fills it and is refused. A trailing carriage return
        // counts as white space, so files with CRLF line ends still parse.
        std::string rest;
        // No leading number means either a blank line, which is skipped, or text such as "red 1 2
        // 3", which falls through to the error at the bottom of the loop.
        if (!(fields >> index)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // blank line
        } else if ((fields >> r >> g >> b) && !(fields >> rest)) {
            if (index < 0 || index > 255) {
                error = path + ":" + std::to_string(number) + ": index " + std::to_string(index) +
                        " is not 0..255";
                return false;
            }
            if (r < 0 || r > 63 || g < 0 || g > 63 || b < 0 || b > 63) {
                error = path + ":" + std::to_string(number) + ": colour values must be 0..63";
                return false;
            }
            // Entries are packed three bytes apiece: index 5 fills bytes 15, 16 and 17, and index
            // 255 ends at byte 767, the last one.
            out[static_cast<std::size_t>(3 * index)] = static_cast<uint8_t>(r);
            out[static_cast<std::size_t>(3 * index + 1)] = static_cast<uint8_t>(g);
            out[static_cast<std::size_t>(3 * index + 2)] = static_cast<uint8_t>(b);
            continue;
        }
        error = path + ":" + std::to_string(number) + ": expected \"INDEX R G B\"";
        return false;
    }
    return true;
}

bool makePacket(const std::string& argument, kit::DatafilePacket& packet, std::string& error) {
    // The split is at the first colon, so the file name may contain more of them. Without a colon
    // the whole argument counts as the path and kind stays empty, which ends in the "unknown
    // packet" error.
    const auto colon = argument.find(':');
    const std::string kind = colon == std::string::npos ? "" : argument.substr(0, colon);
    const std::string path = colon == std::string::npos ? argument : argument.substr(colon + 1);
    if (path.empty()) {
        error = "packet \"" + argument + "\" names no file";
        return false;
    }
    const std::string ext = lowerExtension(path);
    if (kind == "image") {
        if (ext != "png") {
            error = "image packet \"" + argument + "\": pictures are read from .png files";
            return false;
        }
        return imageFromPng(path, packet, error);
    }
    if (kind == "palette") {
        kit::Palette palette{};
        bool ok;
        if (ext == "png")
            ok = paletteFromPng(path, palette, error);
        else if (ext == "pal")
            ok = paletteFromPal(path, palette, error);
        else if (ext == "txt")
            ok = paletteFromText(path, palette, error);
        else {
            error = "palette packet \"" + argument + "\": use a .png, .pal or .txt file";
            return false;
        }
        // The packet is assigned after a successful read, so a failed one leaves the caller's
        // packet as it was.
        if (ok) packet = kit::palettePacket(palette);
        return ok;
    }
    error = "unknown packet \"" + argument + "\" (expected image:FILE or palette:FILE)";
    return false;
}

// Returns the exit status so that main can print the message and leave in a single return
// statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "brova-pack: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Sorts the arguments into password and positional ones, turns every packet argument into a packet
// in memory, and writes the datafile last. A bad packet therefore ends the run before OUT.DAT is
// touched.
int main(int argc, char** argv) {
    std::string password;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--password") {
            if (i + 1 >= argc) return fail("--password needs a value");
            // Advancing i consumes the value, so a password that starts with a dash is not taken
            // for an option.
            password = argv[++i];
        } else if (arg.rfind("--password=", 0) == 0) {
            // 11 is the length of "--password=". An empty value gives an empty password, the same
            // as leaving the option out.
            password = arg.substr(11);
        } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
            // Reached for unknown dashed words before the first positional argument. After OUT.DAT
            // such a word is taken as a packet and gets makePacket's message instead. A lone "-"
            // counts as positional.
            std::fputs(kUsage, stderr);
            return fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // OUT.DAT and at least one packet are required.
    if (positional.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    // A warning on stderr; the run goes on and the exit status is not affected.
    if (password.size() > 8)
        std::fprintf(stderr, "brova-pack: only the first 8 characters of the password count\n");
    const std::string out = positional.front();
    // The first positional argument is the output file, hence the minus one: 257 positional
    // arguments are still accepted.
    if (positional.size() - 1 > 256) return fail("at most 256 packets fit in a datafile");

    std::vector<kit::DatafilePacket> packets;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        kit::DatafilePacket packet;
        std::string error;
        if (!makePacket(positional[i], packet, error)) return fail(error);
        packets.push_back(std::move(packet));
    }
    if (!kit::writeDatafile(out, packets, password)) return fail("cannot write " + out);
    return 0;
}
