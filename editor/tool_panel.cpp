// The tool panel: the six pictures choose what a click places, the buttons
// lead to NEW, LOAD, SAVE, MAKE and QUIT.
#include "editor/editor.h"

namespace editor {
namespace {

void drawPanel(const EditorState& state) {
    kit::clearLayer(kPanelLayer);
    kit::setMouseRange(0, 0, 320, 200);
    auto put = [&](int x, int y, int sprite) {
        kit::putSprite(kPanelLayer, x, y, state.sprites[static_cast<std::size_t>(sprite)]);
    };
    put(162, 90, SprWalls);
    put(160, 111, SprTrees);
    put(141, 90, SprWater);
    put(141, 111, SprHouses);
    put(120, 90, tankSprite(0, 0));
    put(120, 111, tankSprite(1, 0));
    drawButton(250, 73, "NEW ", kPanelLayer);
    drawButton(250, 90, "LOAD", kPanelLayer);
    drawButton(250, 107, "SAVE", kPanelLayer);
    drawButton(250, 124, "MAKE", kPanelLayer);
    drawButton(250, 141, "QUIT", kPanelLayer);
}

void showLayer(int layer) {
    kit::hideMouse();
    kit::copyLayer(layer, kScreenLayer);
    kit::showMouse();
}

// The pointer lies strictly inside the bounds (after a click was read).
bool clicked(int left, int right, int top, int bottom) {
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return left < x && x < right && top < y && y < bottom;
}

struct ToolChoice {
    int left, right, top, bottom;
    EditorTool tool;
};
// Tested in this order, before the buttons.
constexpr std::array<ToolChoice, 6> kToolChoices = {{
    {120, 140, 90, 110, EditorTool::Tank1},
    {120, 140, 110, 130, EditorTool::Tank2},
    {140, 160, 90, 110, EditorTool::Water},
    {140, 160, 110, 130, EditorTool::Houses},
    {160, 180, 90, 110, EditorTool::Walls},
    {160, 202, 110, 130, EditorTool::Trees},
}};

}  // namespace

PanelResult runToolPanel(EditorState& state) {
    drawPanel(state);
    kit::waitRetrace(10);
    showLayer(kPanelLayer);
    kit::clearKeyPresses();
    // Esc in a prompt of SAVE, LOAD, NEW or MAKE cancels back to the canvas.
    auto backToCanvas = [&] {
        drawStatusStrip(state);
        showLayer(kCanvasLayer);
        return PanelResult::Drawing;
    };
    state.panelNote.clear();
    for (;;) {
        kit::waitRetrace(2);
        if (!state.panelNote.empty() && kit::retraceCount() >= state.panelNoteUntil) {
            state.panelNote.clear();
            showLayer(kPanelLayer);
        }
        if (closeRequested()) return backToCanvas();  // the editing loop asks about it
        // One click is read per pass; a click shorter than the pass still counts.
        if (!kit::mouseLeftClicked()) continue;
        bool chosen = false;
        for (const ToolChoice& c : kToolChoices) {
            if (clicked(c.left, c.right, c.top, c.bottom)) {
                state.currentTool = c.tool;
                chosen = true;
                break;
            }
        }
        if (chosen) {
            showLayer(kCanvasLayer);
            return PanelResult::Drawing;
        }
        if (clicked(250, 298, 141, 157)) {  // QUIT
            if (askQuit(state)) {
                if (confirmUnsavedQuit(state)) return PanelResult::Quit;
                drawPanel(state);
                showLayer(kPanelLayer);
                kit::clearKeyPresses();
                continue;
            }
            kit::copyLayer(kPanelLayer, kScreenLayer);
            kit::showMouse();
        } else if (clicked(250, 298, 107, 124)) {  // SAVE
            if (saveButton(state) == SaveOutcome::Cancelled) return backToCanvas();
            showLayer(kPanelLayer);
        } else if (clicked(250, 298, 90, 105)) {  // LOAD
            const LoadOutcome outcome = loadButton(state);
            if (outcome != LoadOutcome::Missing) return backToCanvas();
            showLayer(kPanelLayer);
        } else if (clicked(250, 298, 73, 89)) {  // NEW
            newLevel(state);
            return PanelResult::Drawing;
        } else if (clicked(250, 298, 123, 140)) {  // MAKE
            if (!compileWorld(state)) return backToCanvas();
            showLayer(kPanelLayer);
            if (!state.panelNote.empty()) {
                kit::printText(kScreenLayer, state.panelNote, 1, 1, colourOf(state, 63, 0, 0));
            }
        }
        kit::clearKeyPresses();
    }
}

}  // namespace editor
