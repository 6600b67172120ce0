// Loading the battle's assets before every match: the sprite sheet and the
// battle palette from the datafile, the 30 sprites cut from the sheet and the
// six sound effects. Nothing here stops the game: a failure is shown at the
// top left and loading goes on.
#include <array>

#include "game/screens/screens.h"

namespace game {
namespace {

constexpr int kSheetLayer = 3;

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

    if (kit::unpackImageToLayer(assets::picturePacket(assets::kSheetPicture), kSheetLayer, 0, 0) != 0)
        showKitError(0);
    if (kit::unpackPalette(assets::palettePacket(assets::kSheetPicture), game.paletteBuffer) != 0)
        showKitError(0);
    kit::waitRetrace(40);
    kit::setPalette(game.paletteBuffer);

    for (int i = 0; i < SpriteCount; ++i) {
        const assets::SheetRect& c = assets::kSheetCells[i];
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
