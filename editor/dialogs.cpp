// The editor's modal pieces: buttons, the YES/NO question, the quit box and
// the keyboard text entry used for every name, title and number.
#include <string>

#include "editor/editor.h"

namespace editor {
namespace {

// Button colours are fixed entries of the editor's palette.
constexpr int kButtonFace = 28;
constexpr int kButtonLight = 29;
constexpr int kButtonDark = 27;
constexpr int kButtonText = 31;

// The left button is down and the pointer lies strictly inside the bounds.
bool leftClickInside(int left, int right, int top, int bottom) {
    if (!kit::mouseLeftButton()) return false;
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return left < x && x < right && top < y && y < bottom;
}

constexpr std::array<TextKey, 39> kTextKeys = {{
    {30, 'A'}, {48, 'B'}, {46, 'C'}, {32, 'D'}, {18, 'E'}, {33, 'F'}, {34, 'G'}, {35, 'H'},
    {23, 'I'}, {36, 'J'}, {37, 'K'}, {38, 'L'}, {50, 'M'}, {49, 'N'}, {24, 'O'}, {25, 'P'},
    {16, 'Q'}, {19, 'R'}, {31, 'S'}, {20, 'T'}, {22, 'U'}, {47, 'V'}, {17, 'W'}, {45, 'X'},
    {21, 'Y'}, {44, 'Z'},
    {11, '0'}, {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'},
    {9, '8'}, {10, '9'},
    {57, ' '}, {28, '\r'}, {14, '\b'},
}};

// A held key types again after this many retraces.
constexpr int kKeyRepeatWait = 15;

}  // namespace

const std::array<TextKey, 39>& textKeyTable() { return kTextKeys; }

void drawButton(int x, int y, std::string_view text, int layer) {
    if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) {
        kit::printText(kScreenLayer, kit::kitLastErrorText() + " HITECH.FNT", 1, 1,
                       kit::nearestColour(63, 0, 0));
        kit::waitRetrace(100);
    }
    const int right = 8 * static_cast<int>(text.size()) + x + 15;
    kit::fillBox(layer, x, y, right, y + 15, kButtonFace);
    kit::drawLine(layer, x, y, x, y + 14, kButtonLight);
    kit::drawLine(layer, x, y, right - 1, y, kButtonLight);
    kit::drawLine(layer, x + 1, y + 15, right, y + 15, kButtonDark);
    kit::drawLine(layer, right, y + 1, right, y + 15, kButtonDark);
    kit::printText(layer, text, x + 8, y + 4, kButtonText);
    loadFontOrReport("F6x6A.FNT");
}

Answer askYesNo(const EditorState& state, std::string_view text, int x1, int y1, int x2, int y2) {
    kit::hideMouse();
    kit::clearLayer(kDialogLayer);
    kit::clearLayer(kScreenLayer);
    kit::drawBox(kDialogLayer, x1, y1, x2, y2, colourOf(state, 0, 0, 0));
    kit::fillBox(kDialogLayer, x1 + 1, y1 + 1, x2 - 1, y2 - 1, colourOf(state, 0, 0, 50));
    kit::printText(kDialogLayer, text, kit::kCentreX, (y1 + y2) / 2, colourOf(state, 63, 0, 0));
    drawButton(x1 + 10, y1 + 60, "YES", kDialogLayer);
    drawButton(x2 - 50, y1 + 60, "NO ", kDialogLayer);
    kit::copyLayer(kDialogLayer, kScreenLayer);
    kit::showMouse();
    // The pointer may leave the box; only the middle of each button reacts.
    for (;;) {
        if (leftClickInside(x1 + 10, x1 + 35, y1 + 60, y1 + 75)) return Answer::Yes;
        if (leftClickInside(x2 - 50, x2 - 25, y1 + 60, y1 + 75)) return Answer::No;
    }
}

bool askQuit(const EditorState& state) {
    kit::clearLayer(kQuitLayer);
    kit::hideMouse();
    loadFontOrReport("HITECH.FNT", false);
    kit::fillBox(kQuitLayer, 90, 70, 230, 130, colourOf(state, 0, 0, 50));
    kit::printText(kQuitLayer, "QUIT?", kit::kCentreX, 95, colourOf(state, 63, 0, 0));
    drawButton(110, 110, "YES", kQuitLayer);
    drawButton(170, 110, "NO!", kQuitLayer);
    kit::copyLayer(kQuitLayer, kScreenLayer);
    kit::setMouseRange(90, 70, 230, 130);
    kit::setMousePosition(160, 100);
    kit::showMouse();
    for (;;) {
        if (leftClickInside(109, 150, 110, 125)) {
            kit::waitRetrace(25);
            return true;
        }
        if (leftClickInside(169, 209, 110, 125)) {
            kit::setMouseRange(0, 0, 300, 160);
            kit::waitRetrace(25);
            kit::hideMouse();
            return false;
        }
    }
}

std::string enterText(const EditorState& state, std::string_view prompt, int maxLength) {
    kit::clearLayer(kDialogLayer);
    kit::clearLayer(kScreenLayer);
    kit::hideMouse();
    loadFontOrReport("HITECH.FNT");
    const int field = colourOf(state, 40, 40, 40);
    const int ink = colourOf(state, 63, 0, 0);
    kit::drawBox(kDialogLayer, 50, 70, 270, 150, colourOf(state, 30, 30, 30));
    kit::fillBox(kDialogLayer, 51, 71, 269, 149, colourOf(state, 0, 0, 40));
    kit::printText(kDialogLayer, prompt, kit::kCentreX, 75, ink);
    kit::fillBox(kDialogLayer, 55, 90, 265, 100, field);
    kit::copyLayer(kDialogLayer, kScreenLayer);

    const std::size_t limit = static_cast<std::size_t>(maxLength < 1 ? 1 : maxLength);
    std::string text;
    for (;;) {
        // A character typed beyond the limit is dropped before it is shown.
        if (text.size() > limit) text.pop_back();
        kit::fillBox(kDialogLayer, 55, 90, 265, 100, field);
        kit::printText(kDialogLayer, text, kit::kCentreX, 92, ink);
        kit::copyLayer(kDialogLayer, kScreenLayer);

        const TextKey* held = nullptr;
        for (const TextKey& key : kTextKeys) {
            if (kit::keyDown(key.scanCode)) {
                held = &key;
                break;
            }
        }
        if (held == nullptr) continue;
        if (held->character == '\r') {
            if (!text.empty()) break;
        } else if (held->character == '\b') {
            if (!text.empty()) text.pop_back();
        } else {
            text += held->character;
        }
        kit::waitRetrace(kKeyRepeatWait);
    }
    loadFontOrReport("F6x6A.FNT");
    return text;
}

}  // namespace editor
