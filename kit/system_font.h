// The glyphs of the kit's built-in fonts, generated at build time from the
// console fonts (see kit/CMakeLists.txt): 256 glyphs each in CP437 order,
// one byte per row, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace kit::detail {

extern const std::array<uint8_t, 2048> kSystemFontGlyphs;  // 8x8
extern const std::array<uint8_t, 4096> kTextModeGlyphs;    // 8x16

}  // namespace kit::detail
