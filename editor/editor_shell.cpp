// The editor's start-up: the text-mode checks of the kit, the datafile and
// the mouse, the loading screen, the welcome box and the empty canvas.
#include <string>

#include "editor/editor.h"

namespace editor {
namespace {

constexpr int kSpriteSheetPacket = assets::picturePacket(assets::kSheetPicture);
constexpr int kEditorPalettePacket = assets::palettePacket(assets::kSheetPicture);

// The text-mode part of the start-up. False when the program has to end; the
// reason is on the text screen then.
bool startInTextMode() {
    kit::textClear();
    kit::textLocate(2, 1);
    kit::textPrint("BROVA LEVEL EDITOR Version 1.1--Updated Version");

    if (kit::kitInit(4, 0, 0) != 0) {
        kit::textLocate(10, 1);
        kit::kitClose();
        kit::textPrint(kit::kitLastErrorText());
        kit::textPrint("For Further Info Read README.TXT");
        return false;
    }
    if (kit::openDatafile(kit::resolvePath("BROVA.DAT"), datafilePassword()) != 0) {
        kit::textLocate(6, 1);
        kit::kitClose();
        kit::textPrint(kit::kitLastErrorText() + " BROVA.DAT");
        kit::textPrint("SEE README.TXT FOR HELP");
        return false;
    }
    kit::textLocate(5, 1);
    if (!kit::mouseDetected()) {
        kit::textPrint("Mouse Not Detected");
        kit::textPrint("For Further Info Read README.TXT");
        kit::kitClose();
        return false;
    }
    kit::textPrint("Mouse Detected");
    return true;
}

}  // namespace

void showKitError(std::string_view fileName, bool wait) {
    std::string text = kit::kitLastErrorText();
    if (!fileName.empty()) {
        text += ' ';
        text += fileName;
    }
    kit::printText(kScreenLayer, text, 1, 1, kit::nearestColour(63, 0, 0));
    if (wait) kit::waitRetrace(100);
}

void loadFontOrReport(const std::string& fileName, bool wait) {
    if (kit::loadFont(kit::resolvePath(fileName)) != 0) showKitError(fileName, wait);
}

void showMessage(const EditorState& state, std::string_view text) {
    kit::printText(kScreenLayer, text, 1, 1, colourOf(state, 63, 0, 0));
    kit::waitRetrace(100);
}

void loadEditorAssets(EditorState& state) {
    kit::clearLayer(kScreenLayer);
    // The palette is read first so that the loading message can be shown in
    // its own colour while the sprite sheet unpacks.
    if (kit::unpackPalette(kEditorPalettePacket, state.paletteBuffer) != 0) {
        showKitError({}, false);
        // Keep looking colours up in what the display shows, so that texts
        // and the canvas stay visible without the editor's palette.
        kit::getPalette(state.paletteBuffer);
    }
    kit::setPalette(state.paletteBuffer);
    kit::printText(kScreenLayer, "LOADING... PLEASE WAIT", kit::kCentreX, 95,
                   colourOf(state, 36, 10, 50));
    if (kit::unpackImageToLayer(kSpriteSheetPacket, kDialogLayer, 0, 0) != 0) {
        showKitError({}, false);
    }
    for (int i = 0; i < EditorSpriteCount; ++i) {
        const SheetBlock& b = kSheetBlocks[static_cast<std::size_t>(i)];
        kit::SpriteBuffer& sprite = state.sprites[static_cast<std::size_t>(i)];
        sprite.reserveBytes(static_cast<std::size_t>(4 + (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1)));
        kit::getSprite(kDialogLayer, b.x1, b.y1, b.x2, b.y2, sprite);
        kit::SpriteBuffer& icon = state.toolIcons[static_cast<std::size_t>(i)];
        icon.reserveBytes(4 + 8 * 8);
        kit::getSprite(kDialogLayer, b.x1, b.y1, b.x1 + 7, b.y1 + 7, icon);
    }
}

void showWelcomeBox(const EditorState& state) {
    kit::clearLayer(kScreenLayer);
    kit::clearLayer(kCanvasLayer);
    kit::fillBox(kCanvasLayer, 80, 50, 240, 150, colourOf(state, 63, 0, 0));
    const int green = colourOf(state, 0, 63, 0);
    const int cyan = colourOf(state, 0, 63, 63);
    kit::printText(kCanvasLayer, "Welcome to Brova", kit::kCentreX, 60, green);
    kit::printText(kCanvasLayer, "Level Editor", kit::kCentreX, 70, green);
    kit::printText(kCanvasLayer, "View README.TXT for", kit::kCentreX, 90, cyan);
    kit::printText(kCanvasLayer, "Instructions", kit::kCentreX, 100, cyan);
    drawButton(150, 120, "OK", kCanvasLayer);
    // The pointer cannot leave the button, so any click answers the box.
    kit::setMouseRange(150, 120, 180, 135);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
    kit::clearKeyPresses();
    while (!kit::mouseLeftClicked()) {
    }
    // The click that answers the box is over when the canvas comes up, so it
    // cannot put a wall on the fresh canvas.
    while (kit::mouseLeftButton()) {
    }
}

void prepareCanvas(EditorState& state) {
    kit::clearLayer(kCanvasLayer);
    kit::hideMouse();
    state.white = kit::nearestColour(63, 63, 63);
    kit::floodFill(kCanvasLayer, 1, 1, state.white);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::setMouseRange(0, 0, worlddata::kPlayfieldMaxX, worlddata::kPlayfieldMaxY);
    kit::showMouse();
    // Every picture covers its whole rectangle from now on.
    kit::setSolidPut();
}

int runEditor(EditorState& state) {
    if (!startInTextMode()) return 1;
    kit::setGraphicsMode();
    // No key of the editor's needs the desktop's own (Alt+Tab stays the
    // desktop's), and a grab would keep the keys from the game during F5.
    kit::setKeyboardGrab(false);
    kit::installKeyboard();
    removeStalePlayWorlds();
    loadEditorAssets(state);
    showWelcomeBox(state);
    prepareCanvas(state);
    state.currentTool = EditorTool::Walls;
    installCloseHandler(state);
    runEditingLoop(state);
    removeAutosave(state);
    kit::kitClose();
    return 0;
}

}  // namespace editor
