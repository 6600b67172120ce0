// Bitmap fonts: the built-in start-up font, font files and text drawing.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "safefile/safefile.h"
#include "kit/kit_state.h"
#include "kit/pixel_rows.h"
#include "kit/system_font.h"

namespace kit {
namespace {

Font& current() { return detail::context().font; }

using detail::FileCloser;

// Reads up to size bytes; a short file is not an error. False on a read error.
bool readUpTo(std::FILE* f, uint8_t* into, std::size_t size) {
    return std::fread(into, 1, size, f) == size || !std::ferror(f);
}

// For each glyph row, the 8 pixels it sets (bit 7 is the leftmost), as
// the bytes of a word in memory order.
constexpr std::array<uint64_t, 256> kRowMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int k = 0; k < 8; ++k)
            if (bits & (0x80 >> k))
                masks[bits] |= uint64_t{0xFF} << (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k);
    return masks;
}();

#if defined(BROVA_BYTE_MASKS)
// For each glyph row, the 8 pixels it sets as a byte mask (bit 0 the leftmost).
constexpr std::array<uint8_t, 256> kLeftmostFirst = [] {
    std::array<uint8_t, 256> out{};
    for (int bits = 0; bits < 256; ++bits)
        for (int k = 0; k < 8; ++k)
            if (bits & (0x80 >> k)) out[bits] = static_cast<uint8_t>(out[bits] | (1 << k));
    return out;
}();

// Glyph rows first..last, the glyph's columns from `skip` on that `columns`
// picks (bit 0 the first), from `at` (the first such column of row
// `first`). Characters move on by less than 8 pixels (6 in the battle's
// font), so a glyph read back and stored 8 pixels a row would wait for the
// glyph before it to be stored over the same bytes; a masked store writes
// the set pixels without reading any, and leaves the columns outside the
// clip box alone.
BROVA_BYTE_MASK_CODE void putGlyphRows(uint8_t* at, const uint8_t* glyph, int first, int last, int skip,
                                       unsigned columns, uint8_t value) {
    const __m128i fill = _mm_set1_epi8(static_cast<char>(value));
    for (int r = first; r <= last; ++r, at += kScreenWidth) {
        const auto pixels = static_cast<__mmask16>((kLeftmostFirst[glyph[r]] >> skip) & columns);
        if (pixels != 0) _mm_mask_storeu_epi8(at, pixels, fill);
    }
}
#endif

}  // namespace

namespace detail {

void resetFonts() { current() = systemFont(); }

const std::array<uint8_t, 4096>& textModeFont() { return kTextModeGlyphs; }

}  // namespace detail

const Font& systemFont() {
    static const Font font = [] {
        Font f;
        f.glyphs = detail::kSystemFontGlyphs;
        f.widths.fill(8);
        f.height = 8;
        return f;
    }();
    return font;
}

const Font& currentFont() { return current(); }

void setCurrentFont(const Font& font) { current() = font; }

int16_t loadFont(const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> f(safefile::openForReading(resolvePath(fileName)));
    if (!f) {
        setKitError(KitError::CannotOpenFile);
        return 1;
    }
    // Straight into the current font: bytes past the end of a short file
    // keep what the font held before.
    Font& font = current();
    std::array<uint8_t, 257> tail{};
    std::copy(font.widths.begin(), font.widths.end(), tail.begin());
    tail[256] = font.height;
    const bool ok = readUpTo(f.get(), font.glyphs.data(), font.glyphs.size()) &&
                    readUpTo(f.get(), tail.data(), tail.size());
    std::copy(tail.begin(), tail.begin() + 256, font.widths.begin());
    font.height = tail[256];
    if (!ok) {
        setKitError(KitError::FileRead);
        return 2;
    }
    return 0;
}

int textWidth(std::string_view text) {
    const Font& font = current();
    int width = 0;
    for (const char ch : text) {
        if (ch == '\0') break;
        width += font.widths[static_cast<uint8_t>(ch)];
    }
    return width;
}

namespace {

// `masks`: with byte-masked stores (only where the processor has them).
void drawText(int layer, std::string_view text, int x, int y, int colour, [[maybe_unused]] bool masks) {
    auto& g = detail::graphics();
    uint8_t* p = detail::layerData(g, layer);
    if (!p) return;
    const Font& font = current();
    // Read once: the pixel stores below could alias the kit's state for
    // the compiler, which would otherwise read these again after each.
    const int clipX1 = g.clipX1, clipY1 = g.clipY1, clipX2 = g.clipX2, clipY2 = g.clipY2;
    if (x == kCentreX) {
        const int spare = clipX2 - clipX1 + 1 - textWidth(text);
        // Rounded down, also for a text wider than the clip box.
        x = clipX1 + (spare >= 0 ? spare / 2 : -((1 - spare) / 2));
    }
    const auto value = static_cast<uint8_t>(colour);
    const uint64_t fill = value * 0x0101010101010101ULL;
    // Glyphs have eight rows in the font; a larger height draws those eight.
    const int rows = font.height < 8 ? font.height : 8;
#if defined(BROVA_BYTE_MASKS)
    // The glyph rows inside the clip box, the same for every character.
    const int firstRow = std::max(0, clipY1 - y);
    const int lastRow = std::min(rows - 1, clipY2 - y);
#endif
    for (const char ch : text) {
        if (ch == '\0') break;
        if (x > clipX2) break;  // widths never go backwards
        const auto code = static_cast<uint8_t>(ch);
        const uint8_t* glyph = font.glyphs.data() + 8 * code;
#if defined(BROVA_BYTE_MASKS)
        if (masks) {
            // The glyph's columns inside the clip box.
            const int from = std::max(x, clipX1), to = std::min(x + 7, clipX2);
            if (from <= to && firstRow <= lastRow)
                putGlyphRows(p + (y + firstRow) * kScreenWidth + from, glyph, firstRow, lastRow, from - x,
                             (1u << (to - from + 1)) - 1, value);
            x += font.widths[code];
            continue;
        }
#endif
        if (x >= clipX1 && x + 7 <= clipX2) {
            // The whole glyph width inside the clip box: a row at a time.
            for (int r = 0; r < rows; ++r) {
                const int sy = y + r;
                if (sy > clipY2) break;
                if (sy < clipY1 || glyph[r] == 0) continue;
                uint8_t* at = p + sy * kScreenWidth + x;
                const uint64_t mask = kRowMasks[glyph[r]];
                uint64_t pixels;
                std::memcpy(&pixels, at, sizeof pixels);
                pixels = (pixels & ~mask) | (fill & mask);
                std::memcpy(at, &pixels, sizeof pixels);
            }
            x += font.widths[code];
            continue;
        }
        for (int r = 0; r < rows; ++r) {
            const int sy = y + r;
            if (sy > clipY2) break;
            if (sy < clipY1) continue;
            const uint8_t bits = glyph[r];
            if (bits == 0) continue;
            uint8_t* row = p + sy * kScreenWidth;
            for (int k = 0; k < 8; ++k) {
                if (!(bits & (0x80 >> k))) continue;
                const int sx = x + k;
                if (sx >= clipX1 && sx <= clipX2) row[sx] = value;
            }
        }
        x += font.widths[code];
    }
}

}  // namespace

void printText(int layer, std::string_view text, int x, int y, int colour) {
#if defined(BROVA_BYTE_MASKS)
    drawText(layer, text, x, y, colour, detail::hasByteMasks());
#else
    drawText(layer, text, x, y, colour, false);
#endif
}

namespace detail {

void printTextWithoutMasks(int layer, std::string_view text, int x, int y, int colour) {
    drawText(layer, text, x, y, colour, false);
}

}  // namespace detail

}  // namespace kit
