// The main menu: the title picture with its five choices (start, options, the
// help and credits pages, log off), chosen by a held letter key or a click
// strictly inside a choice's band. The menu tune plays while music is on.
#include "game/music.h"
#include "game/net_match.h"
#include "game/shell.h"

namespace game {
namespace {

constexpr int kMenuLayer = 2;
constexpr int kPageLayer = 1;

// Scan codes of the menu keys.
constexpr int kKeyEsc = 1;
constexpr int kKeyS = 31;
constexpr int kKeyO = 24;
constexpr int kKeyH = 35;
constexpr int kKeyC = 46;
constexpr int kKeyL = 38;
constexpr int kKeyY = 21;
constexpr int kKeyN = 49;

// A choice's band: x 2..100 and y strictly between the limits.
bool clickedInBand(int yAbove, int yBelow) {
    if (!kit::mouseLeftButton()) return false;
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return x > 1 && x < 101 && y > yAbove && y < yBelow;
}

bool clickedInside(int xAbove, int xBelow, int yAbove, int yBelow) {
    if (!kit::mouseLeftButton()) return false;
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return x > xAbove && x < xBelow && y > yAbove && y < yBelow;
}

void unpackPage(Game& game, int picture, int layer) {
    if (kit::unpackImageToLayer(picture, layer, 0, 0) != 0) showKitError(0);
    if (kit::unpackPalette(picture + 5, game.paletteBuffer) != 0) showKitError(0);
}

void startMenuTune(Game& game) {
    const std::string name = "ZERO.MID";
    std::vector<uint8_t> buffer = midiBufferFor(midiFileSize(name));
    loadMidiFile(game.music, name, buffer);
    if (game.music.midiStatus > 0) showErrorText(0, midiStatusText(game.music));
    // Asked to play even after a failed load: the driver then finds no tune.
    playMidi(game.music, std::move(buffer));
    game.menuMusicPlaying = true;
}

void enterMenu(Game& game) {
    kit::clearLayer(0);
    if (kit::unpackImageToLayer(0, kMenuLayer, 0, 0) != 0) showKitError(0);
    if (kit::unpackPalette(5, game.paletteBuffer) != 0) showKitError(0);
    if (kit::loadSound(1, kit::resolvePath("HCLICK.WAV")) != 0) showKitError(0);

    if (game.settings.musicOn && !game.menuMusicPlaying) startMenuTune(game);

    kit::blackOutPalette();
    kit::copyLayer(kMenuLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    kit::resetMouse();
}

// The menu page is still on its layer: only the palette has to come back.
void restoreMenu(Game& game) {
    kit::blackOutPalette();
    kit::copyLayer(kMenuLayer, 0);
    if (kit::unpackPalette(5, game.paletteBuffer) != 0) showKitError(0);
    kit::fadeToPalette(game.paletteBuffer);
}

void placeMenuPointer() {
    kit::setMouseRange(1, 64, 101, 198);
    kit::setMousePosition(50, 75);
    kit::showMouse();
}

void showHelpPage(Game& game) {
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    kit::clearLayer(0);
    unpackPage(game, 2, kPageLayer);
    kit::blackOutPalette();
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    kit::setMouseRange(131, 175, 188, 192);
    kit::setMousePosition(160, 183);
    kit::showMouse();
    // The page's button is left with a click; without a mouse any key leaves.
    for (;;) {
        if (kit::mouseLeftButton()) break;
        if (!game.settings.mousePresent && !kit::readKey().empty()) break;
    }
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    restoreMenu(game);
}

void showCreditsPage(Game& game) {
    clickSound(game);
    unpackPage(game, 4, kPageLayer);
    kit::blackOutPalette();
    kit::hideMouse();
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    kit::showMouse();
    for (;;) {
        if (!kit::readKey().empty()) break;
        if (kit::mouseLeftButton()) break;
    }
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    restoreMenu(game);
    kit::showMouse();
}

// The confirmation box. True when the players logged off: the music is
// stopped, the screen faded out and the kit closed.
bool confirmLogOff(Game& game) {
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    kit::blackOutPalette();
    kit::clearLayer(kPageLayer);
    if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) showKitError(0);
    kit::fillBox(kPageLayer, 90, 70, 230, 130,
                 kit::nearestPaletteColour(game.paletteBuffer, 0, 0, 50));
    kit::printText(kPageLayer, "LOG OFF", kit::kCentreX, 95,
                   kit::nearestPaletteColour(game.paletteBuffer, 63, 0, 0));
    drawButton(kPageLayer, 110, 110, "YES");
    drawButton(kPageLayer, 170, 110, "NO!");
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    kit::resetMouse();
    kit::showMouse();

    for (;;) {
        if (kit::keyDown(kKeyY) || clickedInside(109, 150, 110, 125)) {
            clickSound(game);
            kit::waitRetrace(25);
            if (game.settings.musicOn) stopMidi(game.music);
            kit::fadeToColour(0, 0, 0);
            kit::kitClose();
            return true;
        }
        if (kit::keyDown(kKeyN) || clickedInside(169, 209, 110, 125)) {
            clickSound(game);
            kit::waitRetrace(25);
            kit::fadeToColour(0, 0, 0);
            kit::hideMouse();
            restoreMenu(game);
            return false;
        }
    }
}

}  // namespace

MenuChoice runMainMenu(Game& game) {
    enterMenu(game);
    for (;;) {
        placeMenuPointer();
        // The five choices in their fixed order: the first that matches wins.
        for (bool placeAgain = false; !placeAgain;) {
            if (kit::keyDown(kKeyS) || clickedInBand(64, 88)) {
                clickSound(game);
                game.menuMusicPlaying = false;
                if (game.settings.musicOn) stopMidi(game.music);
                return MenuChoice::StartMatch;
            }
            if (kit::keyDown(kKeyO) || clickedInBand(98, 114)) {
                clickSound(game);
                kit::fadeToColour(0, 0, 0);
                kit::hideMouse();
                runOptionsScreen(game);
                if (networkMatchReady()) {
                    game.menuMusicPlaying = false;
                    if (game.settings.musicOn) stopMidi(game.music);
                    return MenuChoice::StartMatch;
                }
                restoreMenu(game);
                placeAgain = true;
            } else if (kit::keyDown(kKeyH) || clickedInBand(116, 140)) {
                showHelpPage(game);
                placeAgain = true;
            } else if (kit::keyDown(kKeyC) || clickedInBand(142, 167)) {
                // Polling goes on with the pointer where it was.
                showCreditsPage(game);
            } else if (kit::keyDown(kKeyL) || kit::keyDown(kKeyEsc) || clickedInBand(169, 197)) {
                if (confirmLogOff(game)) return MenuChoice::LogOff;
                placeAgain = true;
            }
        }
    }
}

}  // namespace game
