// The editor's modal pieces: buttons, the YES/NO question, the quit box and
// the keyboard text entry used for every name, title and number.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "kit/scancodes.h"

namespace editor {
namespace {

using namespace kit::scan;

// Button colours are fixed entries of the editor's palette.
constexpr int kButtonFace = 28;
constexpr int kButtonLight = 29;
constexpr int kButtonDark = 27;
constexpr int kButtonText = 31;


// The pointer lies strictly inside the bounds.
bool pointerInside(int left, int right, int top, int bottom) {
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return left < x && x < right && top < y && y < bottom;
}

// Esc pressed since the box opened.
bool escapePressed() {
    while (std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
        if (press->scanCode == kEsc) return true;
    }
    return false;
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
    kit::clearKeyPresses();
    // The pointer may leave the box; only the middle of each button reacts.
    for (;;) {
        if (closeRequested() || escapePressed()) return Answer::Cancel;
        if (!kit::mouseLeftClicked()) continue;
        if (pointerInside(x1 + 10, x1 + 35, y1 + 60, y1 + 75)) return Answer::Yes;
        if (pointerInside(x2 - 50, x2 - 25, y1 + 60, y1 + 75)) return Answer::No;
    }
}

void showNotice(const EditorState& state, std::string_view headline, std::string_view reason) {
    kit::hideMouse();
    loadFontOrReport("HITECH.FNT");
    kit::clearLayer(kDialogLayer);
    kit::clearLayer(kScreenLayer);
    kit::drawBox(kDialogLayer, 30, 70, 290, 150, colourOf(state, 0, 0, 0));
    kit::fillBox(kDialogLayer, 31, 71, 289, 149, colourOf(state, 0, 0, 50));
    const int ink = colourOf(state, 63, 0, 0);
    kit::printText(kDialogLayer, headline, kit::kCentreX, 85, ink);
    kit::printText(kDialogLayer, reason, kit::kCentreX, 100, ink);
    drawButton(144, 124, "OK", kDialogLayer);
    kit::copyLayer(kDialogLayer, kScreenLayer);
    kit::setMouseRange(0, 0, 320, 200);
    kit::showMouse();
    kit::clearKeyPresses();
    (void)kit::mouseLeftClicked();
    for (;;) {
        if (closeRequested()) break;
        bool dismissed = false;
        while (std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
            if (press->scanCode == kEsc || press->scanCode == kEnter) dismissed = true;
        }
        if (dismissed) break;
        if (kit::mouseLeftClicked() && pointerInside(143, 177, 123, 140)) break;
        kit::waitRetrace(1);
    }
    kit::hideMouse();
    loadFontOrReport("F6x6A.FNT");
    kit::showMouse();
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
    kit::clearKeyPresses();
    for (;;) {
        // The window's close button while QUIT? is asked is a YES.
        if (closeRequested()) return true;
        if (!kit::mouseLeftClicked()) continue;
        if (pointerInside(109, 150, 110, 125)) {
            kit::waitRetrace(25);
            return true;
        }
        if (pointerInside(169, 209, 110, 125)) {
            kit::setMouseRange(0, 0, worlddata::kPlayfieldMaxX, worlddata::kPlayfieldMaxY);
            kit::waitRetrace(25);
            kit::hideMouse();
            return false;
        }
    }
}

namespace {

// The list of names below the field: one a row, the name and its note (a
// level's title), a scroll bar on the right when there are more than fit.
constexpr int kListLeft = 58;
constexpr int kListTop = 105;
constexpr int kListNoteLeft = 128;
constexpr int kListRight = 258;  // the notes end before the scroll bar
constexpr int kListRowHeight = 9;
constexpr int kListRows = 5;
constexpr int kScrollBarLeft = 261;
constexpr int kScrollBarRight = 265;

const TextKey* textKeyOf(int scanCode) {
    for (const TextKey& key : kTextKeys) {
        if (key.scanCode == scanCode) return &key;
    }
    return nullptr;
}

// One key of the table acting on the text; true when it ends the entry.
bool applyKey(const TextKey& key, std::string& text, std::size_t limit) {
    if (key.character == '\r') return !text.empty();
    if (key.character == '\b') {
        if (!text.empty()) text.pop_back();
    } else {
        text += key.character;
        // A character typed beyond the limit is dropped before it is shown.
        if (text.size() > limit) text.pop_back();
    }
    return false;
}

// The part of a note that fits before `right` when printed at `left`.
std::string fitted(const std::string& note, int left, int right) {
    std::string shown = note;
    while (!shown.empty() && left + kit::textWidth(shown) > right) shown.pop_back();
    return shown;
}

void drawChoices(const EditorState& state, const std::vector<Choice>& choices, int firstRow) {
    const int face = colourOf(state, 0, 0, 40);
    const int ink = colourOf(state, 63, 63, 63);
    const int noteInk = colourOf(state, 40, 40, 40);
    kit::fillBox(kDialogLayer, 52, kListTop - 3, 268, 148, face);
    for (int row = 0; row < kListRows; ++row) {
        const std::size_t i = static_cast<std::size_t>(firstRow + row);
        if (i >= choices.size()) break;
        const int y = kListTop + row * kListRowHeight;
        kit::printText(kDialogLayer, choices[i].name, kListLeft, y, ink);
        kit::printText(kDialogLayer, fitted(choices[i].note, kListNoteLeft, kListRight), kListNoteLeft, y,
                       noteInk);
    }
    const int total = static_cast<int>(choices.size());
    if (total <= kListRows) return;
    // The bar stands for the whole list, the thumb for the rows shown.
    const int barTop = kListTop - 1;
    const int barHeight = kListRows * kListRowHeight;
    kit::drawBox(kDialogLayer, kScrollBarLeft, barTop, kScrollBarRight, barTop + barHeight - 1, noteInk);
    const int thumbTop = barTop + firstRow * barHeight / total;
    const int thumbBottom = barTop + (firstRow + kListRows) * barHeight / total - 1;
    kit::fillBox(kDialogLayer, kScrollBarLeft + 1, thumbTop, kScrollBarRight - 1, std::max(thumbTop, thumbBottom), ink);
}

// The name under the pointer, or nullptr.
const std::string* choiceAt(const std::vector<Choice>& choices, int firstRow, int x, int y) {
    if (x < kListLeft - 2 || x >= kScrollBarLeft || y < kListTop - 1) return nullptr;
    const int row = (y - (kListTop - 1)) / kListRowHeight;
    if (row >= kListRows) return nullptr;
    const std::size_t i = static_cast<std::size_t>(firstRow + row);
    return i < choices.size() ? &choices[i].name : nullptr;
}

}  // namespace

std::string enterText(const EditorState& state, std::string_view prompt, int maxLength,
                      std::string_view initial, const std::vector<Choice>* choices) {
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

    const bool listed = choices != nullptr && !choices->empty();
    const int rows = listed ? static_cast<int>(choices->size()) : 0;
    const int lastFirstRow = std::max(0, rows - kListRows);
    int firstRow = 0;
    if (listed) {
        kit::setMouseRange(0, 0, 320, 200);
        kit::showMouse();
    }

    const std::size_t limit = static_cast<std::size_t>(maxLength < 1 ? 1 : maxLength);
    std::string text;
    // An offered text keeps only what the keys could type (not Enter or Backspace).
    for (char c : initial) {
        const bool typeable = c != '\r' && c != '\b' &&
                              std::any_of(kTextKeys.begin(), kTextKeys.end(),
                                          [c](const TextKey& key) { return key.character == c; });
        if (typeable && text.size() < limit) text += c;
    }
    // An offered text is kept with Enter, edited with Backspace, and
    // replaced by the first character typed.
    bool offered = !text.empty();
    auto act = [&](const TextKey& key) {
        if (offered && key.character != '\r' && key.character != '\b') text.clear();
        offered = false;
        return applyKey(key, text, limit);
    };
    kit::clearKeyPresses();
    // A key of the table already held when the entry opens acts at once and
    // repeats while held (an Enter left over from the prompt before does not
    // take an offered text).
    int repeatKey = 0;
    uint64_t repeatAt = 0;
    bool finished = false;
    bool cancelled = false;
    for (const TextKey& key : kTextKeys) {
        if (!kit::keyDown(key.scanCode)) continue;
        if (key.character != '\r' || text.empty()) {
            finished = act(key);
            repeatKey = key.scanCode;
            repeatAt = kit::retraceCount() + kKeyRepeatWait;
        }
        break;
    }
    // A button still held from the box before (YES, say) picks nothing: a
    // name is picked by a press made while the list is shown.
    bool clickArmed = !kit::mouseLeftButton();
    (void)kit::mouseLeftClicked();
    while (!finished && !cancelled) {
        kit::fillBox(kDialogLayer, 55, 90, 265, 100, field);
        kit::printText(kDialogLayer, text, kit::kCentreX, 92, ink);
        if (listed) drawChoices(state, *choices, firstRow);
        kit::hideMouse();
        kit::copyLayer(kDialogLayer, kScreenLayer);
        if (listed) kit::showMouse();

        if (closeRequested()) {
            cancelled = true;
            break;
        }
        bool typed = false;
        std::vector<int> pressed;
        while (std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
            if (press->scanCode == kEsc) {
                cancelled = true;
                break;
            }
            if (listed) {
                int step = 0;
                switch (press->scanCode) {
                    case kUp: step = -1; break;
                    case kDown: step = 1; break;
                    case kPageUp: step = -kListRows; break;
                    case kPageDown: step = kListRows; break;
                    case kHome: step = -rows; break;
                    case kEnd: step = rows; break;
                    default: break;
                }
                if (step != 0) {
                    firstRow = std::clamp(firstRow + step, 0, lastFirstRow);
                    typed = true;
                    continue;
                }
            }
            if (textKeyOf(press->scanCode) != nullptr) pressed.push_back(press->scanCode);
        }
        if (cancelled) break;
        if (listed) {
            if (const int steps = kit::mouseWheelSteps(); steps != 0) {
                firstRow = std::clamp(firstRow + steps, 0, lastFirstRow);
                typed = true;
            }
        }
        // Keys pressed together and still held are a chord: the one first in
        // the table types. Keys already let go type in the order pressed.
        if (pressed.size() > 1 &&
            std::all_of(pressed.begin(), pressed.end(), [](int code) { return kit::keyDown(code); })) {
            for (const TextKey& key : kTextKeys) {
                if (std::find(pressed.begin(), pressed.end(), key.scanCode) != pressed.end()) {
                    pressed.assign(1, key.scanCode);
                    break;
                }
            }
        }
        for (int code : pressed) {
            typed = true;
            repeatKey = code;
            repeatAt = kit::retraceCount() + kKeyRepeatWait;
            if (act(*textKeyOf(code))) {
                finished = true;
                break;
            }
        }
        if (finished || cancelled) break;
        if (!typed && repeatKey != 0) {
            // A held key types again every kKeyRepeatWait retraces.
            if (!kit::keyDown(repeatKey)) {
                repeatKey = 0;
            } else if (kit::retraceCount() >= repeatAt) {
                repeatAt = kit::retraceCount() + kKeyRepeatWait;
                finished = act(*textKeyOf(repeatKey));
            }
        }
        const bool clicked = kit::mouseLeftClicked();
        if (!clickArmed && !kit::mouseLeftButton()) clickArmed = true;
        if (listed && !finished && clickArmed && clicked) {
            if (const std::string* name = choiceAt(*choices, firstRow, kit::mouseX(), kit::mouseY())) {
                text = *name;
                finished = true;
            }
        }
        if (!finished) kit::waitRetrace(1);
    }
    kit::hideMouse();
    loadFontOrReport("F6x6A.FNT");
    if (cancelled) return {};
    return text;
}

}  // namespace editor
