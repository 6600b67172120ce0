// Small pieces every screen of the shell draws the same way.
#include "game/shell.h"

namespace game {

void showErrorText(int layer, const std::string& text) {
    kit::printText(layer, text, 1, 1, kit::nearestColour(63, 0, 0));
}

void showKitError(int layer) { showErrorText(layer, kit::kitLastErrorText()); }

void clickSound(const Game& game) {
    if (game.settings.soundEffectsOn) kit::playSound(1, 2, 11000, 0);
}

void drawButton(int layer, int x, int y, const std::string& text) {
    // Eight pixels a character plus 8 at each side, less one because x2 is the last column: "OK"
    // at x 10 gives 41, a box 32 wide.
    const int x2 = x + 8 * static_cast<int>(text.size()) + 15;
    kit::fillBox(layer, x, y, x2, y + 15, 28);
    // The edges stop short of the top right and bottom left corners, which keep the face colour.
    kit::drawLine(layer, x, y, x, y + 14, 29);
    kit::drawLine(layer, x, y, x2 - 1, y, 29);
    kit::drawLine(layer, x + 1, y + 15, x2, y + 15, 27);
    kit::drawLine(layer, x2, y + 1, x2, y + 15, 27);
    kit::printText(layer, text, x + 8, y + 4, 31);
}

}  // namespace game
