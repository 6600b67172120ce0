// The kit's internal state, shared by its modules. Not for the programs.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit::detail {

// ---- graphics (layers.cpp, palette.cpp, draw.cpp, sprites.cpp, font.cpp)
struct GraphicsState {
    int layerCount = 0;
    std::array<std::vector<uint8_t>, kMaxLayers + 1> layers;  // [0] is the screen
    Palette hardware{};
    bool graphicsMode = false;
    bool transparentPut = true;
    int clipX1 = 0, clipY1 = 0, clipX2 = 319, clipY2 = 199;
    bool screenDrawn = true;  // false: the screen layer is left out (a verify run)
};
// Inline: the puts and the text drawing ask for it on every call.
inline GraphicsState& graphics() {
    static GraphicsState g;
    return g;
}
// layerPixels, inline for the drawing operations.
inline uint8_t* layerData(int layer) {
    auto& g = graphics();
    if (layer < 0 || layer > g.layerCount || (layer == 0 && !g.screenDrawn)) return nullptr;
    auto& pixels = g.layers[static_cast<std::size_t>(layer)];
    return pixels.size() == kLayerBytes ? pixels.data() : nullptr;
}
// The palette the display starts with: the 16 EGA colours, 16 greys, the
// 216 hue ramps and 8 blacks (palette.cpp).
const Palette& startPalette();

// ---- lifecycle hooks called by kitInit / kitClose (init.cpp).
// Each module resets or releases its own part.
void resetGraphics(int layerCount);  // layers clear, palette standard start palette, put mode transparent
void resetFonts();                   // current font := system font
void resetInput();                   // key table, text key queue, mouse state, mouse detection
void resetSound(int soundSlotCount); // silent slots, no voices, sound stopped
void closeSound();                   // stop the mixer, close the audio device
void closeInput();                   // keyboard handler removed
bool keyboardInstalled();

// ---- fonts (font.cpp and the generated font sources)
// The 8x16 font of the 80x25 text screen: 256 glyphs of 16 rows in CP437
// code order, bit 7 of a row is the leftmost pixel.
const std::array<uint8_t, 4096>& textModeFont();

// ---- sprites (sprites.cpp)
// One row of a put: `count` pixels from `src` to `dst`; a transparent put
// leaves the pixels under the sprite's 0 pixels alone. putRow uses the
// widest blocks the processor has (SSE2 on x86-64); putRowScalar is the
// portable path, the same result.
void putRow(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent);
void putRowScalar(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent);

// The program thread is waiting or polling: give the backend a chance to
// pump events (see Backend::poll).
void pollInput();

}  // namespace kit::detail
