// SDL scancodes (USB HID usages) to PC/AT set-1 make codes, the codes of the
// kit's key table. Extended keys lose their E0 prefix, so the grey arrows
// and edit keys give the codes of their keypad twins.
#pragma once

#include <SDL2/SDL_scancode.h>

namespace kit::platform {

// 0 for a key that has no set-1 make code.
int setOneCode(SDL_Scancode scancode);

// The key of the main block (letters, digits, punctuation) that gives a
// set-1 code; SDL_SCANCODE_UNKNOWN for any other code.
SDL_Scancode mainBlockScancode(int code);

}  // namespace kit::platform
