// brova-fontc: turns a text glyph map into a font file of the kit
// (2048 bytes of 8x8 glyph bitmaps, 256 advance widths, one height byte).
//
// Source format, one item per line:
//   # ...            a comment (also after the rows, never inside a row)
//   height N         glyph rows drawn, 1..8; must come before the first glyph
//   [c]              starts the glyph of the character c (the one character
//   [c] W            between the brackets); W is its advance width in pixels,
//                    otherwise the width is the rightmost set column + 2
//   then exactly N rows of '.' (clear) and '#' (set), at most 8 columns,
//   column 0 on the left. Shorter rows are padded with clear pixels.
// Every printable ASCII character (32..126) must have a glyph; codes
// without one get an empty glyph of width 0.
//
//   brova-fontc SOURCE.txt OUT.FNT
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace {

constexpr int kGlyphs = 256;
constexpr int kFileSize = 2048 + 256 + 1;

struct FontImage {
    std::array<uint8_t, 2048> bitmap{};
    std::array<uint8_t, 256> widths{};
    std::array<bool, 256> defined{};
    int height = 0;
};

bool fail(const std::string& file, int line, const std::string& message) {
    std::cerr << file << ":" << line << ": " << message << "\n";
    return false;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

bool parseFont(const std::string& path, FontImage& font) {
    // Source files are small text files; anything else is refused.
    std::string inText;
    const bool opened = safefile::readFile(path, 16u << 20, inText);
    std::istringstream in(inText);
    if (!opened) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(trimRight(l));

    std::size_t i = 0;
    auto lineNo = [&](std::size_t k) { return static_cast<int>(k) + 1; };
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == '#') {
            ++i;
            continue;
        }
        if (l.rfind("height", 0) == 0) {
            std::istringstream s(l.substr(6));
            int h = 0;
            if (!(s >> h) || h < 1 || h > 8) return fail(path, lineNo(i), "height must be 1..8");
            font.height = h;
            ++i;
            continue;
        }
        if (l.size() >= 3 && l[0] == '[' && l[2] == ']') {
            if (font.height == 0) return fail(path, lineNo(i), "height must come before the glyphs");
            const auto code = static_cast<uint8_t>(l[1]);
            if (font.defined[code]) return fail(path, lineNo(i), "glyph defined twice");
            int width = -1;
            std::string rest = l.substr(3);
            if (rest.find_first_not_of(' ') != std::string::npos) {
                std::istringstream s(rest);
                if (!(s >> width) || width < 0 || width > 255)
                    return fail(path, lineNo(i), "width must be 0..255");
            }
            const std::size_t header = i;
            int rightmost = -1;
            for (int r = 0; r < font.height; ++r) {
                ++i;
                if (i >= lines.size()) return fail(path, lineNo(header), "glyph ends early");
                const std::string& row = lines[i];
                if (row.size() > 8) return fail(path, lineNo(i), "row wider than 8 columns");
                uint8_t bits = 0;
                for (std::size_t c = 0; c < row.size(); ++c) {
                    if (row[c] == '#') {
                        bits |= static_cast<uint8_t>(0x80u >> c);
                        if (static_cast<int>(c) > rightmost) rightmost = static_cast<int>(c);
                    } else if (row[c] != '.') {
                        return fail(path, lineNo(i), "rows hold only '.' and '#'");
                    }
                }
                font.bitmap[code * 8 + r] = bits;
            }
            if (width < 0) {
                if (rightmost < 0) return fail(path, lineNo(header), "an empty glyph needs a width");
                width = rightmost + 2;
            }
            font.widths[code] = static_cast<uint8_t>(width);
            font.defined[code] = true;
            ++i;
            continue;
        }
        return fail(path, lineNo(i), "expected 'height N', '[c]' or a comment");
    }
    if (font.height == 0) return fail(path, 1, "no height given");
    bool ok = true;
    for (int c = 32; c <= 126; ++c) {
        if (!font.defined[c]) {
            std::cerr << path << ": no glyph for '" << static_cast<char>(c) << "'\n";
            ok = false;
        }
    }
    return ok;
}

bool writeFont(const std::string& path, const FontImage& font) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kFileSize);
    bytes.insert(bytes.end(), font.bitmap.begin(), font.bitmap.end());
    bytes.insert(bytes.end(), font.widths.begin(), font.widths.end());
    bytes.push_back(static_cast<uint8_t>(font.height));
    return worlddata::writeFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: brova-fontc SOURCE.txt OUT.FNT\n";
        return 2;
    }
    FontImage font;
    if (!parseFont(argv[1], font)) return 1;
    static_assert(kGlyphs == 256);
    if (!writeFont(argv[2], font)) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
