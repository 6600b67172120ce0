// Converts a gzip-compressed PSF1 console font with a Unicode table into a
// C++ source file holding its 256 glyphs in CP437 code order, for the kit's
// built-in fonts.
//
//   psf2cpp FONT.psf.gz ROWS SYMBOL OUT.cpp
//
// ROWS is the glyph height the font must have (8 or 16). The output defines
// `const std::array<uint8_t, 256 * ROWS> kit::detail::SYMBOL`, one byte per
// glyph row, bit 7 the leftmost pixel. Codes whose character the font lacks
// stay blank.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "safefile/safefile.h"

namespace {

// The Unicode character of every CP437 code, with a second choice where
// fonts commonly carry the same shape under another code point. 0 = none.
struct CodePoint {
    uint16_t first;
    uint16_t second;
};

constexpr std::array<uint16_t, 32> kControlPictures = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

CodePoint cp437(int code) {
    if (code < 0x20) return {kControlPictures[static_cast<std::size_t>(code)], 0};
    if (code < 0x7F) return {static_cast<uint16_t>(code), 0};
    if (code == 0x7F) return {0x2302, 0};
    const uint16_t u = kUpperHalf[static_cast<std::size_t>(code - 0x80)];
    switch (u) {
        case 0x00DF: return {u, 0x03B2};  // sharp s doubles as beta
        case 0x00B5: return {u, 0x03BC};  // micro sign / mu
        case 0x03A9: return {u, 0x2126};  // omega / ohm sign
        case 0x03B5: return {u, 0x2208};  // epsilon / element of
        case 0x2219: return {u, 0x00B7};  // bullet operator / middle dot
        case 0x03A3: return {u, 0x2211};  // sigma / n-ary summation
        default: return {u, 0};
    }
}

bool readGzip(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::array<uint8_t, 4096> chunk{};
    int n;
    while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "psf2cpp: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: psf2cpp FONT.psf.gz ROWS SYMBOL OUT.cpp");
    const std::string input = argv[1];
    const int rows = std::atoi(argv[2]);
    const std::string symbol = argv[3];
    const std::string output = argv[4];
    if (rows <= 0 || rows > 32) return fail("bad glyph height " + std::string(argv[2]));

    std::vector<uint8_t> data;
    if (!readGzip(input, data)) return fail("cannot read " + input);
    // PSF1: magic 0x36 0x04, mode, glyph height; mode bit 0 = 512 glyphs,
    // bit 1 = a Unicode table follows the glyphs.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04)
        return fail(input + " is not a PSF1 font");
    const int mode = data[2];
    const int height = data[3];
    const int glyphCount = (mode & 1) ? 512 : 256;
    if (height != rows)
        return fail(input + " has glyphs of " + std::to_string(height) + " rows, not " +
                    std::to_string(rows));
    if (!(mode & 2)) return fail(input + " has no Unicode table");
    const std::size_t glyphBytes = static_cast<std::size_t>(glyphCount) * height;
    if (data.size() < 4 + glyphBytes) return fail(input + " is cut short");

    // Unicode table: per glyph, 16-bit little-endian code points up to
    // 0xFFFF; after 0xFFFE come combining sequences, which are skipped.
    std::map<uint16_t, int> glyphOf;
    std::size_t pos = 4 + glyphBytes;
    for (int glyph = 0; glyph < glyphCount && pos + 1 < data.size(); ++glyph) {
        bool inSequence = false;
        while (pos + 1 < data.size()) {
            const auto u = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
            pos += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) inSequence = true;
            if (!inSequence) glyphOf.emplace(u, glyph);
        }
    }

    std::vector<uint8_t> glyphs(static_cast<std::size_t>(256 * rows), 0);
    int missing = 0;
    for (int code = 1; code < 256; ++code) {
        const CodePoint cp = cp437(code);
        auto it = glyphOf.find(cp.first);
        if (it == glyphOf.end() && cp.second) it = glyphOf.find(cp.second);
        if (it == glyphOf.end()) {
            ++missing;
            continue;
        }
        const uint8_t* src = data.data() + 4 + static_cast<std::size_t>(it->second) * height;
        std::copy(src, src + rows, glyphs.begin() + code * rows);
    }

    {
        std::ostringstream out;
        const auto slash = input.find_last_of('/');
        out << "// Generated from " << (slash == std::string::npos ? input : input.substr(slash + 1))
            << " by psf2cpp: " << rows << "-row glyphs in CP437 order.\n"
            << "#include <array>\n#include <cstdint>\n\n"
            << "namespace kit::detail {\n\n"
            << "extern const std::array<uint8_t, " << glyphs.size() << "> " << symbol << ";\n"
            << "const std::array<uint8_t, " << glyphs.size() << "> " << symbol << " = {{\n";
        for (int code = 0; code < 256; ++code) {
            out << "   ";
            for (int r = 0; r < rows; ++r) {
                char hex[8];
                std::snprintf(hex, sizeof hex, " 0x%02X,", glyphs[static_cast<std::size_t>(code * rows + r)]);
                out << hex;
            }
            out << "  // " << code << "\n";
        }
        out << "}};\n\n}  // namespace kit::detail\n";
        std::string why;
        if (!safefile::writeReplacing(output, out.str(), &why))
            return fail("cannot write " + output + ": " + why);
    }
    if (missing > 0)
        std::printf("psf2cpp: %d of 255 codes have no glyph in %s and stay blank\n", missing,
                    input.c_str());
    return 0;
}
