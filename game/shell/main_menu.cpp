// The main menu: the title picture with its five choices (start, options, the
// help and credits pages, log off), chosen by a press of a letter key or a
// click strictly inside a choice's band. The menu tune plays while music is on.
#include "game/input/controls.h"
#include "game/screens/music.h"
#include "game/match/net_match.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "kit/scancodes.h"

namespace game {
namespace {

using namespace kit::scan;

constexpr int kMenuLayer = 2;
constexpr int kPageLayer = 1;

// One pass's left click (held, or made since the last pass), read once so
// that every zone of the pass sees the same click.
struct Click {
    bool left = kit::mouseLeftClicked();
    bool inside(int xAbove, int xBelow, int yAbove, int yBelow) const {
        if (!left) return false;
        const int x = kit::mouseX();
        const int y = kit::mouseY();
        return x > xAbove && x < xBelow && y > yAbove && y < yBelow;
    }
    // A choice's band: x 2..100 and y strictly between the limits.
    bool inBand(int yAbove, int yBelow) const { return inside(1, 101, yAbove, yBelow); }
};

void unpackPage(Game& game, assets::Picture picture, int layer, std::vector<std::string>& errors) {
    if (kit::unpackImageToLayer(assets::picturePacket(picture), layer, 0, 0) != 0)
        errors.push_back(kit::kitLastErrorText());
    if (kit::unpackPalette(assets::palettePacket(picture), game.paletteBuffer) != 0)
        errors.push_back(kit::kitLastErrorText());
}

// The choices' bands, for a pad's highlight.
constexpr std::array<std::pair<int, int>, 5> kBands = {{{64, 88}, {98, 114}, {116, 140}, {142, 167}, {169, 197}}};

void startMenuTune(Game& game, std::vector<std::string>& errors) {
    const std::string name = "ZERO.MID";
    std::vector<uint8_t> buffer = midiBufferFor(midiFileSize(name));
    loadMidiFile(game.music, name, buffer);
    if (game.music.midiStatus > 0) errors.push_back(midiStatusText(game.music));
    // Asked to play even after a failed load: the driver then finds no tune.
    playMidi(game.music, std::move(buffer));
    game.menuMusicPlaying = true;
}

void enterMenu(Game& game) {
    startScreenInput();
    std::vector<std::string> errors;
    kit::clearLayer(0);
    unpackPage(game, assets::kMenuPicture, kMenuLayer, errors);
    if (kit::loadSound(1, kit::resolvePath("HCLICK.WAV")) != 0)
        errors.push_back(kit::kitLastErrorText());

    if (game.settings.musicOn && !game.menuMusicPlaying) startMenuTune(game, errors);

    kit::blackOutPalette();
    kit::copyLayer(kMenuLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    showErrors(game.paletteBuffer, errors);
    kit::resetMouse();
}

// The menu page is still on its layer: only the palette has to come back.
// Presses made on the page just left do not act on the menu.
void restoreMenu(Game& game) {
    startScreenInput();
    std::vector<std::string> errors;
    kit::blackOutPalette();
    kit::copyLayer(kMenuLayer, 0);
    if (kit::unpackPalette(assets::palettePacket(assets::kMenuPicture), game.paletteBuffer) != 0)
        errors.push_back(kit::kitLastErrorText());
    kit::fadeToPalette(game.paletteBuffer);
    showErrors(game.paletteBuffer, errors);
}

void placeMenuPointer() {
    kit::setMouseRange(1, 64, 101, 198);
    kit::setMousePosition(50, 75);
    kit::showMouse();
}

void showHelpPage(Game& game) {
    startScreenInput();
    std::vector<std::string> errors;
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    kit::clearLayer(0);
    unpackPage(game, assets::kHelpPicture, kPageLayer, errors);
    kit::blackOutPalette();
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    showErrors(game.paletteBuffer, errors);
    kit::setMouseRange(131, 175, 188, 192);
    kit::setMousePosition(160, 183);
    kit::showMouse();
    // The page's button is left with a click, or Escape; without a mouse
    // any key leaves.
    waitForKeyOrClick(!game.settings.mousePresent, true);
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    restoreMenu(game);
}

void showCreditsPage(Game& game) {
    startScreenInput();
    std::vector<std::string> errors;
    clickSound(game);
    unpackPage(game, assets::kCreditsPicture, kPageLayer, errors);
    kit::blackOutPalette();
    kit::hideMouse();
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    showErrors(game.paletteBuffer, errors);
    kit::showMouse();
    waitForKeyOrClick(true, true);
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    restoreMenu(game);
    kit::showMouse();
}

// The confirmation box. True when the players logged off: the music is
// stopped, the screen faded out and the kit closed.
bool confirmLogOff(Game& game) {
    startScreenInput();
    std::vector<std::string> errors;
    clickSound(game);
    kit::hideMouse();
    kit::fadeToColour(0, 0, 0);
    kit::blackOutPalette();
    kit::clearLayer(kPageLayer);
    if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) errors.push_back(kit::kitLastErrorText());
    kit::fillBox(kPageLayer, 90, 70, 230, 130,
                 kit::nearestPaletteColour(game.paletteBuffer, 0, 0, 50));
    kit::printText(kPageLayer, "LOG OFF", kit::kCentreX, 95,
                   kit::nearestPaletteColour(game.paletteBuffer, 63, 0, 0));
    drawButton(kPageLayer, 110, 110, "YES");
    drawButton(kPageLayer, 170, 110, "NO!");
    kit::copyLayer(kPageLayer, 0);
    kit::fadeToPalette(game.paletteBuffer);
    showErrors(game.paletteBuffer, errors);
    kit::resetMouse();
    kit::showMouse();

    for (;;) {
        const Click click;
        const KeyPresses keys = KeyPresses::gather();
        if (keys.has(kY) || click.inside(109, 150, 110, 125) || padButtonHit(kit::PadA)) {
            clickSound(game);
            kit::waitRetrace(25);
            if (game.settings.musicOn) stopMidi(game.music);
            kit::fadeToColour(0, 0, 0);
            kit::kitClose();
            return true;
        }
        if (keys.has(kN) || click.inside(169, 209, 110, 125) || padButtonHit(kit::PadB)) {
            clickSound(game);
            kit::waitRetrace(25);
            kit::fadeToColour(0, 0, 0);
            kit::hideMouse();
            restoreMenu(game);
            return false;
        }
    }
}

// A key or a mouse button held.
bool anyInput() {
    const std::array<bool, 128> keys = kit::keyTable();
    for (bool held : keys)
        if (held) return true;
    return kit::anyPadButtonDown() || kit::mouseLeftButton() || kit::mouseRightButton();
}

}  // namespace

MenuChoice runMainMenu(Game& game) {
    enterMenu(game);
    MenuPad pad;
    for (;;) {
        placeMenuPointer();
        pad.show(kBands);
        // Retraces where polling lets them pass (headless), the clock where
        // it does not (a window).
        uint64_t lastInput = kit::retraceCount();
        float lastInputTime = kit::timeOfDay();
        // The five choices in their fixed order: the first that matches wins.
        for (bool placeAgain = false; !placeAgain;) {
            // Left alone, the menu shows the computer playing itself.
            if (anyInput()) {
                lastInput = kit::retraceCount();
                lastInputTime = kit::timeOfDay();
            } else if (kit::retraceCount() - lastInput >= kDemoIdleRetraces ||
                       elapsedSince(lastInputTime, kit::timeOfDay()) >= kDemoIdleRetraces / 70.0f) {
                kit::hideMouse();
                game.menuMusicPlaying = false;
                if (game.settings.musicOn) stopMidi(game.music);
                return MenuChoice::Demo;
            }
            const Click click;
            const KeyPresses keys = KeyPresses::gather();
            const int padChoice = pad.poll(kBands, kMenuLayer);
            if (keys.has(kS) || click.inBand(64, 88) || padChoice == 0) {
                clickSound(game);
                game.menuMusicPlaying = false;
                if (game.settings.musicOn) stopMidi(game.music);
                return MenuChoice::StartMatch;
            }
            if (keys.has(kO) || click.inBand(98, 114) || padChoice == 1) {
                clickSound(game);
                kit::fadeToColour(0, 0, 0);
                kit::hideMouse();
                runOptionsScreen(game);
                if (networkMatchReady(game)) {
                    game.menuMusicPlaying = false;
                    if (game.settings.musicOn) stopMidi(game.music);
                    return MenuChoice::StartMatch;
                }
                restoreMenu(game);
                placeAgain = true;
            } else if (keys.has(kH) || click.inBand(116, 140) || padChoice == 2) {
                showHelpPage(game);
                placeAgain = true;
            } else if (keys.has(kC) || click.inBand(142, 167) || padChoice == 3) {
                // Polling goes on with the pointer where it was.
                showCreditsPage(game);
            } else if (keys.has(kL) || keys.has(kEsc) || click.inBand(169, 197) ||
                       padChoice == 4) {
                if (confirmLogOff(game)) return MenuChoice::LogOff;
                placeAgain = true;
            }
        }
    }
}

}  // namespace game
