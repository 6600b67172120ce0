// The status strip below the playfield: each player's damage bar or engine
// status, the time left and both players' ammunition.
#include <string>

#include "game/battle/battle_internal.h"

namespace game {
namespace {

constexpr int kLayer = kPlayfieldLayer;

// Fixed entries of the battle palette.
constexpr int kBlack = 0;
constexpr int kNumberColour = 5;
constexpr int kBarColour = 30;
constexpr int kLabelColour = 86;

constexpr int16_t kLongestBar = 25;

// Where one player's slot and ammunition go.
struct SlotLayout {
    int slotX1, slotX2;  // white background, rows 188..199
    int frameX1;         // damage frame x1..x1+27, rows 189..199; bar from frameX1+1
    int labelColour;     // "DAMAGE"
    int ammoX1;          // ammunition box x1..x1+50, rows 190..199
    int nukesX, megaNukesX;
};

constexpr SlotLayout kSlots[2] = {
    {8, 50, 9, kLabelColour, 70, 71, 108},
    {283, 319, 284, kBlack, 200, 201, 238},
};

void loadHudFont(const char* name) {
    if (kit::loadFont(name) != 0)
        kit::printText(kScreenLayer, kit::kitLastErrorText(), 1, 1, kit::nearestColour(63, 0, 0));
}

void drawSlot(const Game& game, int player, int white) {
    const SlotLayout& at = kSlots[player];
    const TankRecord& tank = game.tanks[player];
    kit::fillBox(kLayer, at.slotX1, 188, at.slotX2, 199, white);
    if (tank.statusText.empty()) {
        kit::drawBox(kLayer, at.frameX1, 189, at.frameX1 + 27, 199, kBlack);
        const int barX1 = at.frameX1 + 1;
        kit::fillBox(kLayer, barX1, 190, barX1 + damageBarLength(tank.damage), 198, kBarColour);
        kit::printText(kLayer, "DAMAGE", at.frameX1 + 2, 192, at.labelColour);
    } else {
        kit::printText(kLayer, tank.statusText, at.frameX1 + 2, 191, kLabelColour);
    }
}

void drawAmmunition(const TankRecord& tank, const SlotLayout& at) {
    kit::fillBox(kLayer, at.ammoX1, 190, at.ammoX1 + 50, 199, kBarColour);
    kit::printText(kLayer, std::to_string(tank.nukes), at.nukesX, 193, kNumberColour);
    kit::printText(kLayer, std::to_string(tank.megaNukes), at.megaNukesX, 193, kNumberColour);
}

}  // namespace

int16_t damageBarLength(int16_t damage) {
    int16_t length = roundToInt16(static_cast<float>(damage) / 4.0f);
    if (length > kLongestBar) length = kLongestBar;
    if (length < 0) length = 0;
    return length;
}

void drawHudStatic(Game& /*game*/) {
    kit::drawLine(kLayer, 0, 181, kit::kScreenWidth, 181, kBlack);

    loadHudFont("F6x6A.FNT");
    kit::printText(kLayer, "TIME", kit::kCentreX, 183, kLabelColour);
    kit::printText(kLayer, "PLAYER 1", 1, 183, kLabelColour);
    kit::printText(kLayer, "PLAYER 2", 272, 183, kLabelColour);

    // The per-frame part keeps using this font.
    loadHudFont("F6x6.FNT");
    kit::printText(kLayer, "Nuke MegaNuke", 70, 183, kLabelColour);
    kit::printText(kLayer, "Nuke MegaNuke", 200, 183, kLabelColour);
}

void drawHudFrame(Game& game) {
    // The slot background follows the palette in use.
    const int white = kit::nearestPaletteColour(game.paletteBuffer, 63, 63, 63);
    drawSlot(game, 0, white);
    drawSlot(game, 1, white);

    kit::fillBox(kLayer, 145, 192, 175, 199, kBarColour);
    kit::printText(kLayer, std::to_string(game.timeLeft), kit::kCentreX, 194, kNumberColour);

    drawAmmunition(game.tanks[0], kSlots[0]);
    drawAmmunition(game.tanks[1], kSlots[1]);
}

}  // namespace game
