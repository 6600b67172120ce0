// What the keyboard module shares with the text screen: the key presses that
// the text screen's key waits read before the kit's keyboard handler is
// installed, and the US-layout character table.
#pragma once

#include <optional>

namespace kit::detail {

// Character of a scan code from the US-layout table: the shifted or the
// plain half. 0 for keys without a character.
char keyCharacter(int scanCode, bool shifted);

// The oldest key press not yet read by a text-mode key wait, as its character
// code (0 for keys without one), or nothing when no key was pressed.
std::optional<int> takeTextKey();

// While a text-mode key wait runs, key presses reach it even when the kit's
// keyboard handler is installed.
void setTextKeyWait(bool waiting);

// The pointer as the frame shows it, read without polling the backend (the
// backend composes frames from inside its own event pumping).
struct PointerView {
    bool visible = false;
    int x = 0;
    int y = 0;
};
PointerView pointerView();

// Forgets the latched presses of every pad's buttons (clearKeyPresses).
void clearPadPresses();

}  // namespace kit::detail
