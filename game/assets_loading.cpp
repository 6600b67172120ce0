// Loading the battle's assets before every match: the sprite sheet and the
// battle palette from the datafile, the 30 sprites cut from the sheet and the
// six sound effects. Nothing here stops the game: a failure is shown at the
// top left and loading goes on.
#include <array>

#include "game/shell.h"

namespace game {
namespace {

constexpr int kSheetLayer = 3;

struct SpriteCell {
    int x1, y1, x2, y2;
};

// Rectangles on the sheet, in the order of SpriteId.
constexpr std::array<SpriteCell, SpriteCount> kSpriteCells = {{
    {0, 0, 19, 19}, {20, 0, 39, 19},     // player 1 facing right
    {0, 20, 19, 39}, {20, 20, 39, 39},   // player 1 facing down
    {0, 40, 19, 59}, {20, 40, 39, 59},   // player 1 facing left
    {0, 60, 19, 79}, {20, 60, 39, 79},   // player 1 facing up
    {60, 0, 79, 19}, {80, 0, 99, 19},    // player 2 facing right
    {60, 20, 79, 39}, {80, 20, 99, 39},  // player 2 facing down
    {60, 40, 79, 59}, {80, 40, 99, 59},  // player 2 facing left
    {60, 60, 79, 79}, {80, 60, 99, 79},  // player 2 facing up
    {0, 80, 19, 99}, {20, 80, 39, 99}, {40, 80, 59, 99}, {60, 80, 79, 99},  // explosions
    {100, 80, 119, 99},                  // shot 2
    {120, 80, 139, 99},                  // shot 1
    {120, 0, 139, 19}, {140, 0, 159, 19},  // water
    {120, 20, 162, 39},                  // trees, 43 wide
    {120, 40, 139, 59},                  // wall
    {120, 60, 139, 79},                  // house
    {160, 0, 179, 20},                   // eraser 20x21
    {160, 0, 180, 19},                   // eraser 21x20
    {160, 0, 179, 19},                   // eraser 20x20
}};

struct SoundFile {
    int slot;
    const char* name;
    bool raw;
};

constexpr std::array<SoundFile, 6> kSounds = {{
    {1, "explode.wav", false},
    {2, "explosio.wav", false},
    {3, "gun1.wav", false},
    {4, "gun2.wav", false},
    {5, "timesup.wav", false},
    // Played as raw bytes from the start of the file, header and all.
    {6, "scream2.wav", true},
}};

constexpr uint32_t kScreamBytes = 16000;

}  // namespace

void loadBattleAssets(Game& game) {
    kit::clearLayer(0);
    kit::printText(0, "LOADING... PLEASE WAIT", kit::kCentreX, 95,
                   kit::nearestPaletteColour(game.paletteBuffer, 36, 10, 50));

    if (kit::unpackImageToLayer(1, kSheetLayer, 0, 0) != 0) showKitError(0);
    if (kit::unpackPalette(6, game.paletteBuffer) != 0) showKitError(0);
    kit::waitRetrace(40);
    kit::setPalette(game.paletteBuffer);

    for (int i = 0; i < SpriteCount; ++i) {
        const SpriteCell& c = kSpriteCells[i];
        kit::getSprite(kSheetLayer, c.x1, c.y1, c.x2, c.y2, game.sprites[i]);
    }

    for (const SoundFile& sound : kSounds) {
        const std::string path = kit::resolvePath(sound.name);
        const int16_t result = sound.raw
                                   ? kit::loadRawSound(sound.slot, path, 0, kScreamBytes)
                                   : kit::loadSound(sound.slot, path);
        if (result != 0) {
            showErrorText(0, std::string(sound.name) + "--" + kit::kitLastErrorText());
            kit::waitRetrace(100);
        }
    }
}

}  // namespace game
