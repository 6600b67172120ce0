// Font files on arbitrary bytes: loading takes exactly the bytes the file
// has (a short file keeps the rest of the font that was current), and
// drawing every character with the result, anywhere on or off the layer,
// writes inside the clip box of the layer drawn on and nowhere else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/kit.h"
#include "kit/kit_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kUntouched = 0x5A;
constexpr uint8_t kInk = 0xC3;
constexpr std::size_t kGlyphBytes = 2048;
constexpr std::size_t kFileBytes = kGlyphBytes + 256 + 1;

// Every character a text can hold before the NUL that ends it.
const std::string& allCharacters() {
    static const std::string text = [] {
        std::string t;
        for (int c = 1; c < 256; ++c) t.push_back(static_cast<char>(c));
        return t;
    }();
    return text;
}

const std::array<uint8_t, kit::kLayerBytes>& untouchedLayer() {
    static const auto layer = [] {
        std::array<uint8_t, kit::kLayerBytes> l;
        l.fill(kUntouched);
        return l;
    }();
    return layer;
}

struct Clip {
    int x1, y1, x2, y2;
};

void setClip(const Clip& c) {
    auto& g = kit::detail::graphics();
    g.clipX1 = c.x1;
    g.clipY1 = c.y1;
    g.clipX2 = c.x2;
    g.clipY2 = c.y2;
}

// Draws on layer 1 with a fresh layer 2 beside it and checks that only
// layer 1's clip box received ink.
void drawAndCheck(std::string_view text, int x, int y, const Clip& clip) {
    uint8_t* drawn = kit::layerPixels(1);
    uint8_t* beside = kit::layerPixels(2);
    std::memset(drawn, kUntouched, kit::kLayerBytes);
    std::memset(beside, kUntouched, kit::kLayerBytes);
    setClip(clip);
    kit::printText(1, text, x, y, kInk);
    const uint8_t* clean = beside;  // nothing draws there
    for (int row = 0; row < kit::kScreenHeight; ++row) {
        const uint8_t* line = drawn + row * kit::kScreenWidth;
        if (row < clip.y1 || row > clip.y2) {
            fuzz::require(std::memcmp(line, clean, kit::kScreenWidth) == 0);
            continue;
        }
        fuzz::require(std::memcmp(line, clean, static_cast<std::size_t>(clip.x1)) == 0);
        fuzz::require(std::memcmp(line + clip.x2 + 1, clean,
                                  static_cast<std::size_t>(kit::kScreenWidth - 1 - clip.x2)) == 0);
    }
    fuzz::require(std::memcmp(beside, untouchedLayer().data(), kit::kLayerBytes) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kit::kitInit(4, 6, 0) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::scratch().file("FUZZ.FNT");
    fuzz::writeFile(path, bytes);

    const kit::Font before = kit::systemFont();
    kit::setCurrentFont(before);
    fuzz::require(kit::loadFont(path) == 0);

    // The file's bytes in the order glyphs, widths, height; the rest as it was.
    const kit::Font& font = kit::currentFont();
    for (std::size_t i = 0; i < kFileBytes; ++i) {
        uint8_t expected;
        uint8_t got;
        if (i < kGlyphBytes) {
            expected = before.glyphs[i];
            got = font.glyphs[i];
        } else if (i < kGlyphBytes + 256) {
            expected = before.widths[i - kGlyphBytes];
            got = font.widths[i - kGlyphBytes];
        } else {
            expected = before.height;
            got = font.height;
        }
        if (i < size) expected = data[i];
        fuzz::require(got == expected);
    }

    int width = 0;
    for (unsigned char c : allCharacters()) width += font.widths[c];
    fuzz::require(kit::textWidth(allCharacters()) == width);

    constexpr Clip kFull = {0, 0, kit::kScreenWidth - 1, kit::kScreenHeight - 1};
    constexpr Clip kBox = {90, 70, 230, 130};
    for (const auto& [x, y] : std::array<std::pair<int, int>, 6>{
             {{0, 0}, {kit::kCentreX, 95}, {-50, -3}, {315, 195}, {-32767, 100}, {32767, 0}}}) {
        drawAndCheck(allCharacters(), x, y, kFull);
    }
    drawAndCheck(allCharacters(), kit::kCentreX, 95, kBox);
    drawAndCheck(bytes.substr(0, 64), 85, 125, kBox);
    setClip(kFull);

    // A missing file leaves the font alone.
    const kit::Font loaded = kit::currentFont();
    fuzz::require(kit::loadFont(fuzz::scratch().file("MISSING.FNT")) == 1 &&
                  kit::kitError() == kit::KitError::CannotOpenFile);
    fuzz::require(kit::currentFont().glyphs == loaded.glyphs &&
                  kit::currentFont().widths == loaded.widths &&
                  kit::currentFont().height == loaded.height);
    return 0;
}
