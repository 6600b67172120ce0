// What the author sees about the editor itself: the window's title (the
// file, unsaved changes, the tool in hand) and the keys, shown over the
// canvas on F1 or ?.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "editor/editor.h"

namespace editor {
namespace {

// The views point at string literals, so they stay valid after the call. A value outside the
// enumerators falls through to the empty string.
std::string_view toolName(EditorTool tool) {
    switch (tool) {
        case EditorTool::Walls: return "Bricks";
        case EditorTool::Water: return "Waters";
        case EditorTool::Houses: return "Houses";
        case EditorTool::Trees: return "Gas Plants";
        case EditorTool::Tank1: return "Tank 1";
        case EditorTool::Tank2: return "Tank 2";
    }
    return "";
}

// An empty keys text marks a row that continues the description of the row above it.
struct KeyLine {
    const char* keys;
    const char* does;
};
// The size is fixed at 15: a row more does not compile unless it is raised, and a row fewer leaves
// null pointers that showKeyHelp would pass on as text.
constexpr std::array<KeyLine, 15> kKeyLines = {{
    {"Left button", "put the picture (tank: put, turn)"},
    {"Right button, Esc", "tool panel: tools and files"},
    {"Ctrl + drag", "fill a row or block"},
    {"Shift + drag", "move the picture under it"},
    {"", "on empty canvas: select all"},
    {"", "the frame touches; on a"},
    {"", "selected one: move them all"},
    {"Delete, middle", "erase it, or the selection"},
    {"Ctrl+C, Ctrl+V", "copy selection, paste at pointer"},
    {"Ctrl+Z, Ctrl+Y", "undo, redo"},
    {"G, S", "grid, snap to the grid"},
    {"V", "draw as the game draws"},
    {"F5", "play the area (Esc returns)"},
    {"Ctrl+S, Ctrl+Q", "save to its file, quit"},
    {"F1, ?", "these keys"},
}};

}  // namespace

// With levelName CASTLE, an unsaved change and the walls tool this gives "MAPFORGE - CASTLE.LEV* -
// Bricks".
std::string windowTitleFor(const EditorState& state) {
    std::string title = "MAPFORGE - ";
    title += state.levelName.empty() ? "NEW LEVEL" : state.levelName + ".LEV";
    if (!state.levelSaved) title += "*";
    title += " - ";
    title += toolName(state.currentTool);
    if (state.gameOrderView) title += " - AS THE GAME DRAWS";
    return title;
}

void updateWindowTitle(EditorState& state) {
    std::string title = windowTitleFor(state);
    // windowTitle holds what the window was last given, so a call without a change ends here.
    if (title == state.windowTitle) return;
    state.windowTitle = std::move(title);
    kit::setWindowTitle(state.windowTitle);
}

void showKeyHelp(EditorState& state) {
    state.helpShown = true;
    kit::hideMouse();
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    constexpr int kLeft = 8, kTop = 6, kRight = 311, kRowHeight = 10;
    // 15 rows give 6 + 18 + 15 * 10 = 174; the box grows with the table.
    const int bottom = kTop + 18 + static_cast<int>(kKeyLines.size()) * kRowHeight;
    kit::drawBox(kScreenLayer, kLeft, kTop, kRight, bottom, colourOf(state, 0, 0, 0));
    // Inset by one pixel on each side, so the black frame stays visible.
    kit::fillBox(kScreenLayer, kLeft + 1, kTop + 1, kRight - 1, bottom - 1, colourOf(state, 0, 0, 50));
    kit::printText(kScreenLayer, "MAPFORGE KEYS - ANY KEY CLOSES", kit::kCentreX, kTop + 5,
                   colourOf(state, 63, 0, 0));
    int column = 0;
    // The widest key text, measured at run time, decides where the descriptions start: 8 pixels
    // after it.
    for (const KeyLine& line : kKeyLines) column = std::max(column, kit::textWidth(line.keys));
    const int ink = colourOf(state, 63, 63, 63);
    int y = kTop + 18;
    for (const KeyLine& line : kKeyLines) {
        kit::printText(kScreenLayer, line.keys, kLeft + 6, y, ink);
        kit::printText(kScreenLayer, line.does, kLeft + 14 + column, y, ink);
        y += kRowHeight;
    }
    kit::showMouse();
    // Input from before the box, such as the key press that opened it, must not close it at once.
    kit::clearKeyPresses();
    (void)kit::mouseLeftClicked();
    (void)kit::mouseRightClicked();
    for (;;) {
        kit::waitRetrace(1);
        if (closeRequested()) break;  // the editing loop asks about it
        if (kit::nextKeyPress()) break;
        if (kit::mouseLeftClicked() || kit::mouseRightClicked()) break;
    }
    // The click that closed the keys places nothing.
    while (kit::mouseLeftButton() || kit::mouseRightButton()) kit::waitRetrace(1);
    // Presses still waiting are dropped, so none of them reaches the editing loop as a command.
    kit::clearKeyPresses();
    state.helpShown = false;
    // The box was drawn on the screen layer only, so the canvas layer still holds the picture to
    // show again.
    presentCanvas(state);
}

}  // namespace editor
