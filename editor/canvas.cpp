// The editing loop: a click puts a picture of the current kind at the
// pointer, the status strip follows the pointer and the counts, and the right
// button or Esc opens the tool panel.
#include <string>

#include "editor/editor.h"

namespace editor {
namespace {

constexpr int kEscapeKey = 1;

// Pointer limits while drawing: every picture put at the pointer ends above
// the status strip (row 179) and inside the screen.
constexpr int kDrawRight = 300;
constexpr int kDrawRightTrees = 277;
constexpr int kDrawBottom = 160;

using worlddata::numberText;

ObjectKind kindOfTool(EditorTool tool) {
    switch (tool) {
        case EditorTool::Water: return ObjectKind::Water;
        case EditorTool::Houses: return ObjectKind::Houses;
        case EditorTool::Trees: return ObjectKind::Trees;
        default: return ObjectKind::Walls;
    }
}

void placeObject(EditorState& state, ObjectKind kind) {
    worlddata::ObjectTable& table = state.objects[kind];
    if (table.count >= worlddata::kMaxObjects) {
        table.count = worlddata::kMaxObjects;  // the canvas is full for this kind
        return;
    }
    const worlddata::Position pos{static_cast<int16_t>(kit::mouseX()),
                                  static_cast<int16_t>(kit::mouseY())};
    table.positions[static_cast<std::size_t>(table.count)] = pos;
    ++table.count;
    kit::hideMouse();
    kit::putSprite(kCanvasLayer, pos.x, pos.y,
                   state.sprites[static_cast<std::size_t>(objectSprite(kind))]);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
}

// The first click puts the tank at the pointer facing up; every later one
// turns it a quarter in place.
void placeOrTurnTank(EditorState& state, int player) {
    StartPosition& tank = state.tanks[static_cast<std::size_t>(player)];
    bool& placed = state.tankPlaced[static_cast<std::size_t>(player)];
    if (placed) {
        ++tank.facing;
        // A facing read from a file may lie outside 0..3: the turn brings it back.
        if (tank.facing < 0 || tank.facing > 3) tank.facing = 0;
    } else {
        tank.x = static_cast<int16_t>(kit::mouseX());
        tank.y = static_cast<int16_t>(kit::mouseY());
        tank.facing = 0;
        placed = true;
    }
    kit::hideMouse();
    kit::putSprite(kCanvasLayer, tank.x, tank.y,
                   state.sprites[static_cast<std::size_t>(tankSprite(player, tank.facing))]);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
}

}  // namespace

void setDrawingRange(const EditorState& state) {
    kit::setMouseRange(0, 0, state.currentTool == EditorTool::Trees ? kDrawRightTrees : kDrawRight,
                       kDrawBottom);
}

void drawStatusStrip(const EditorState& state) {
    const int label = colourOf(state, 30, 30, 30);
    kit::printText(kCanvasLayer, "Bricks", 125, 183, label);
    kit::printText(kCanvasLayer, "Gas Plants", 170, 183, label);
    kit::printText(kCanvasLayer, "Waters", 237, 183, label);
    kit::printText(kCanvasLayer, "Houses", 280, 183, label);
    kit::printText(kCanvasLayer, "BROVA Level Editor", 2, 183, label);

    kit::fillBox(kCanvasLayer, 0, 190, 319, 199, colourOf(state, 45, 45, 45));

    const int red = colourOf(state, 63, 0, 0);
    kit::printText(kCanvasLayer, "X " + numberText(kit::mouseX()), 1, 192, red);
    kit::printText(kCanvasLayer, "Y " + numberText(kit::mouseY()), 50, 192, red);

    const int blue = colourOf(state, 30, 10, 63);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Walls].count), 141, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Trees].count), 195, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Water].count), 252, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Houses].count), 295, 192, blue);

    kit::hideMouse();
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
}

void clickCanvas(EditorState& state) {
    // Any click counts as a change, also one that places nothing.
    state.levelSaved = false;
    switch (state.currentTool) {
        case EditorTool::Tank1: placeOrTurnTank(state, 0); break;
        case EditorTool::Tank2: placeOrTurnTank(state, 1); break;
        default: placeObject(state, kindOfTool(state.currentTool)); break;
    }
}

void clearCanvas(EditorState& state) {
    state.tankPlaced = {false, false};
    for (worlddata::ObjectTable& table : state.objects.tables) table.count = 0;
    kit::hideMouse();
    kit::clearLayer(kCanvasLayer);
    kit::floodFill(kCanvasLayer, 1, 1, kit::nearestColour(63, 63, 63));
    kit::showMouse();
}

void runEditingLoop(EditorState& state) {
    loadFontOrReport("F6x6A.FNT");
    state.levelSaved = true;
    for (;;) {
        drawStatusStrip(state);
        kit::waitRetrace(4);
        if (kit::mouseLeftButton()) {
            // Holding the button places (or turns) again about three times a second.
            clickCanvas(state);
            drawStatusStrip(state);
            kit::waitRetrace(20);
        } else if (kit::mouseRightButton() || kit::keyDown(kEscapeKey)) {
            if (runToolPanel(state) == PanelResult::Quit) return;
            kit::hideMouse();
            setDrawingRange(state);
            kit::showMouse();
            kit::waitRetrace(30);
        }
    }
}

}  // namespace editor
