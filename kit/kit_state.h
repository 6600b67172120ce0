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
};
GraphicsState& graphics();

// ---- lifecycle hooks called by kitInit / kitClose (init.cpp).
// Each module resets or releases its own part.
void resetGraphics(int layerCount);  // layers clear, palette standard start palette, put mode transparent
void resetFonts();                   // current font := system font
void resetInput();                   // key table, text key queue, mouse state, mouse detection
void resetSound(int soundSlotCount); // silent slots, no voices, sound stopped
void closeSound();                   // stop the mixer, close the audio device
void closeInput();                   // keyboard handler removed
bool keyboardInstalled();

// The program thread is waiting or polling: give the backend a chance to
// pump events (see Backend::poll).
void pollInput();

}  // namespace kit::detail
