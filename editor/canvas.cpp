// The editing loop: a click puts a picture of the current kind at the
// pointer, the status strip follows the pointer and the counts, and the right
// button or Esc opens the tool panel. Objects can be erased (Delete) and
// moved (Shift and drag), every change can be undone and redone, and a grid
// can be shown and snapped to.
#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "kit/scancodes.h"

namespace editor {
namespace {

using namespace kit::scan;


// Both snapped() and drawGrid() use this step, so the lines shown are the lines pictures snap to.
constexpr int kGridStep = 10;
// Undo, redo and Delete repeat this often while their keys are held.
constexpr int kStepRepeat = 15;
// Retraces waited in each pass of the editing loop. The memory for Ctrl and Shift is measured in
// it, and it is taken off kStepRepeat after a middle click, so it has to stay below kStepRepeat.
constexpr int kLoopWait = 4;

using worlddata::numberText;

// Positions are top-left corners, so this is the largest x a picture's left edge may take; it
// depends on the kind.
int rightLimit(ObjectKind kind) { return worlddata::objectBounds(kind).maxX; }

// A coordinate on the nearest grid line that still lies within 0..limit.
int snapped(int value, int limit) {
    // Adding half a step before the whole-number division rounds to the nearer line: 14 gives 10
    // and 15 gives 20. This holds for values from 0 up, so callers clamp before they snap.
    const int nearest = (value + kGridStep / 2) / kGridStep * kGridStep;
    // The upper bound is the last grid line inside the limit, not the limit itself. With a limit
    // of 306, a value of 306 rounds to 310 and is then brought back to 300.
    return std::clamp(nearest, 0, limit / kGridStep * kGridStep);
}

}  // namespace

// Clamping comes first because snapped() needs a value that is not negative, and snapped() then
// keeps its result within the same edge. The final coordinates therefore lie in 0..rightEdge and
// 0..kPlayfieldMaxY.
worlddata::Position placedAt(const EditorState& state, int x, int y, int rightEdge) {
    x = std::clamp(x, 0, rightEdge);
    y = std::clamp(y, 0, worlddata::kPlayfieldMaxY);
    if (state.snapToGrid) {
        x = snapped(x, rightEdge);
        y = snapped(y, worlddata::kPlayfieldMaxY);
    }
    return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

namespace {

worlddata::Position pointerPosition(const EditorState& state, int rightEdge) {
    return placedAt(state, kit::mouseX(), kit::mouseY(), rightEdge);
}

// Declared ahead because presentCanvas needs them; their bodies stand in a later unnamed namespace
// block, which is the same namespace within one source file.
void drawGrid(const EditorState& state);
void drawSelectionFrames(const EditorState& state);

}  // namespace

// Puts the canvas layer on the screen as it stands, without rebuilding it from the state. Frames
// and grid are drawn on the screen layer after the copy; before it they would be overwritten, and
// on the canvas layer they would stay in the picture.
void presentCanvas(const EditorState& state) {
    kit::hideMouse();
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    drawSelectionFrames(state);
    if (state.gridShown) drawGrid(state);
    kit::showMouse();
}

// Rebuilds the canvas layer from the state first. Use this when a picture has moved, gone or
// changed its order; presentCanvas is enough when just the overlays changed.
void showCanvas(const EditorState& state) {
    kit::hideMouse();
    redrawCanvas(state);
    presentCanvas(state);
}

namespace {

// Appends to the kind's table: the new picture takes the slot at the old count, and the count
// grows once the slot and its drawing stamp are filled in.
void placeObject(EditorState& state, ObjectKind kind) {
    worlddata::ObjectTable& table = state.objects[kind];
    // A full table returns before rememberCanvas, so a refused click leaves no empty undo step.
    if (table.count >= worlddata::kMaxObjects) {
        table.count = worlddata::kMaxObjects;  // the canvas is full for this kind
        showStatusNote(state, "50 IS THE MOST");
        return;
    }
    // The snapshot has to be taken before the table changes, as it is the state that undo brings
    // back.
    rememberCanvas(state);
    state.selection.clear();
    const worlddata::Position pos = pointerPosition(state, rightLimit(kind));
    table.positions[static_cast<std::size_t>(table.count)] = pos;
    stampObject(state, kind, table.count);
    ++table.count;
    // The new picture is the last of its kind, so it can only lie under pictures of kinds the game
    // draws later.
    noteIfCoveredInGame(state, kind, table.count - 1);
    if (state.gameOrderView) {
        // Drawn as the game will: the new picture may lie under another.
        showCanvas(state);
        return;
    }
    // The new picture goes on top of what is there.
    kit::hideMouse();
    // The fresh stamp is the highest so far, so putting this one sprite over the layer gives the
    // same picture as a full redraw in this view.
    kit::putSprite(kCanvasLayer, pos.x, pos.y,
                   state.sprites[static_cast<std::size_t>(objectSprite(kind))]);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
}

// The first click puts the tank at the pointer facing up; every later one
// turns it a quarter in place.
void placeOrTurnTank(EditorState& state, int player) {
    // Taken for a turn as well as for a first placing, so each quarter turn is undone on its own.
    rememberCanvas(state);
    StartPosition& tank = state.tanks[static_cast<std::size_t>(player)];
    bool& placed = state.tankPlaced[static_cast<std::size_t>(player)];
    if (placed) {
        // The facing runs 0, 1, 2, 3 and back to 0: a tank at 3 becomes 4 here and is set to 0
        // below.
        ++tank.facing;
        // A facing read from a file may lie outside 0..3: the turn brings it back.
        if (tank.facing < 0 || tank.facing > 3) tank.facing = 0;
    } else {
        const worlddata::Position pos = pointerPosition(state, worlddata::kPlayfieldMaxX);
        tank.x = pos.x;
        tank.y = pos.y;
        tank.facing = 0;
        placed = true;
    }
    // Turned or placed, the tank's picture is put again, over what is there.
    stampTank(state, player);
    if (state.gameOrderView) {
        showCanvas(state);
        return;
    }
    kit::hideMouse();
    kit::putSprite(kCanvasLayer, tank.x, tank.y,
                   state.sprites[static_cast<std::size_t>(tankSprite(player, tank.facing))]);
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    kit::showMouse();
}

// The left and top edges belong to the picture and the far edges do not: with left 10 and width
// 20, x from 10 to 29 counts.
bool covers(int left, int top, int width, int x, int y) {
    return left <= x && x < left + width && top <= y && y < top + 20;
}

// The picture drawn last at (x, y): the one on top in the view shown.
Picture topmostAt(const EditorState& state, int x, int y) {
    // The list runs from bottom to top, so walking it backwards makes the first hit the uppermost
    // picture. With no hit the result has found unset, which callers must test before using the
    // rest.
    const std::vector<Picture> order = drawingOrder(state);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const PictureBox box = boxOf(state, *it);
        if (covers(box.x, box.y, box.width, x, y)) return *it;
    }
    return {};
}

bool eraseAtPointer(EditorState& state) {
    // The hit is looked up before anything is stored, so a press on empty canvas costs no undo
    // step and does not mark the level as changed.
    const Picture hit = topmostAt(state, kit::mouseX(), kit::mouseY());
    if (!hit.found) return false;
    rememberCanvas(state);
    // The selection holds table indexes, and removing an object shifts the ones behind it.
    state.selection.clear();
    if (hit.tank) {
        // Clearing the flag is enough: position and facing are left as they were, and the next
        // placing of this tank overwrites all three.
        state.tankPlaced[static_cast<std::size_t>(hit.player)] = false;
    } else {
        removeObject(state, hit.kind, hit.index);
    }
    markChanged(state);
    // A full redraw is needed here, because whatever lay under the erased picture has to appear
    // again.
    showCanvas(state);
    return true;
}

// Shift held and the left button pressed on a picture: the picture follows
// the pointer until the button is let go.
void dragAtPointer(EditorState& state) {
    const Picture hit = topmostAt(state, kit::mouseX(), kit::mouseY());
    if (!hit.found) {
        // On empty canvas the drag frames the pictures to select.
        selectWithBand(state);
        return;
    }
    // Grabbing one picture of the selection moves the whole selection; a picture outside it is
    // dragged alone by the code below, after the selection is dropped.
    if (isSelected(state, hit)) {
        moveSelection(state);
        return;
    }
    state.selection.clear();
    // Kept aside instead of going straight to the undo list, since it is not yet known whether the
    // picture will move at all.
    const CanvasSnapshot before = snapshotOf(state);
    // These point at the coordinates inside the state, so each write in the drag loop is what
    // showCanvas draws next. Tank and object then share one loop.
    int16_t* px = nullptr;
    int16_t* py = nullptr;
    int rightEdge = worlddata::kPlayfieldMaxX;
    if (hit.tank) {
        StartPosition& tank = state.tanks[static_cast<std::size_t>(hit.player)];
        px = &tank.x;
        py = &tank.y;
    } else {
        worlddata::Position& pos =
            state.objects[hit.kind].positions[static_cast<std::size_t>(hit.index)];
        px = &pos.x;
        py = &pos.y;
        rightEdge = rightLimit(hit.kind);
    }
    // The distance from the picture's corner to the pointer is held for the whole drag, so the
    // picture does not jump. Grabbed at x 105 with its corner at 100, the offset is 5, and a
    // pointer at 120 puts the corner at 115, before any snapping.
    const int grabX = kit::mouseX() - *px;
    const int grabY = kit::mouseY() - *py;
    const int16_t startX = *px;
    const int16_t startY = *py;
    // The picture is raised to the top once, at its first real movement; a press without movement
    // leaves the drawing order alone.
    bool stamped = false;
    do {
        int x = std::clamp(kit::mouseX() - grabX, 0, rightEdge);
        int y = std::clamp(kit::mouseY() - grabY, 0, worlddata::kPlayfieldMaxY);
        if (state.snapToGrid) {
            x = snapped(x, rightEdge);
            y = snapped(y, worlddata::kPlayfieldMaxY);
        }
        if (x != *px || y != *py) {
            *px = static_cast<int16_t>(x);
            *py = static_cast<int16_t>(y);
            // A moved picture is put again, over what is there.
            if (!stamped) {
                if (hit.tank) {
                    stampTank(state, hit.player);
                } else {
                    stampObject(state, hit.kind, hit.index);
                }
                stamped = true;
            }
            showCanvas(state);
        }
        drawStatusStrip(state);
        kit::waitRetrace(1);
    } while (kit::mouseLeftButton());
    // A picture let go where it started counts as not moved: its old stamp returns and no undo
    // step is added.
    if (*px == startX && *py == startY) {
        state.order = before.order;
        return;
    }
    // Tanks are left out because the game draws them over the playfield.
    if (!hit.tank) noteIfCoveredInGame(state, hit.kind, hit.index);
    // rememberCanvas would store the state after the move, so the earlier snapshot is added by
    // hand and the redo steps are dropped here as it would do.
    state.undoSteps.push_back(before);
    state.redoSteps.clear();
    markChanged(state);
}

// A frame around each selected picture, on the screen only.
void drawSelectionFrames(const EditorState& state) {
    if (state.selection.empty()) return;
    const int ink = colourOf(state, 0, 63, 0);
    auto frame = [&](const Picture& p) {
        const PictureBox box = boxOf(state, p);
        // The frame lies one pixel outside the picture: x 100 and width 20 give columns 99 to 120.
        // Clamping to 319 and 179 keeps it on the screen and out of the status strip, which starts
        // at row 180.
        kit::drawBox(kScreenLayer, std::max(0, box.x - 1), std::max(0, box.y - 1),
                     std::min(319, box.x + box.width), std::min(179, box.y + box.height), ink);
    };
    for (ObjectKind kind : worlddata::kAllKinds) {
        for (int i : state.selection.objects[static_cast<std::size_t>(kind)]) {
            frame({true, false, 0, kind, i});
        }
    }
    for (int player = 0; player < 2; ++player) {
        if (state.selection.tanks[static_cast<std::size_t>(player)]) {
            // For a tank the kind and index are only fillers, as boxOf looks at the player alone.
            frame({true, true, player, ObjectKind::Walls, 0});
        }
    }
}

void drawGrid(const EditorState& state) {
    const int ink = colourOf(state, 40, 40, 63);
    // Lines stop at row 179, so the grid covers the playfield and leaves the status strip clear.
    for (int x = 0; x < 320; x += kGridStep) kit::drawLine(kScreenLayer, x, 0, x, 179, ink);
    for (int y = 0; y < 180; y += kGridStep) kit::drawLine(kScreenLayer, 0, y, 319, y, ink);
}

// The current tool's picture, cut to its top-left corner, beside the pointer.
void drawToolIndicator(const EditorState& state) {
    int sprite = SprWalls;
    switch (state.currentTool) {
        case EditorTool::Tank1: sprite = tankSprite(0, 0); break;
        case EditorTool::Tank2: sprite = tankSprite(1, 0); break;
        default: sprite = objectSprite(kindOfTool(state.currentTool)); break;
    }
    const int x = kit::mouseX() + 12;
    const int y = kit::mouseY() + 12;
    // The corners lie one pixel before and eight pixels after the icon's corner, which leaves 8 by
    // 8 pixels inside the frame.
    kit::drawBox(kScreenLayer, x - 1, y - 1, x + 8, y + 8, colourOf(state, 0, 0, 0));
    kit::putSprite(kScreenLayer, x, y, state.toolIcons[static_cast<std::size_t>(sprite)]);
}

// A key acted on now, and again every kStepRepeat retraces while it is held.
class RepeatingKey {
public:
    explicit RepeatingKey(int code) : code_(code) {}
    bool fire(bool modifiersMatch) {
        const bool pressed = kit::keyPressed(code_);
        if (!pressed || !modifiersMatch) {
            // The held state ends when the key itself is up. Losing the modifier while the key
            // stays down does not turn the next step into a new press.
            if (!kit::keyDown(code_)) held_ = false;
            return false;
        }
        const uint64_t now = kit::retraceCount();
        const bool down = kit::keyDown(code_);
        // A key first acted on at retrace 100 is due again at 115. A pass at 112 does nothing; one
        // at 116 acts and sets the next time to 130, not 131, so late passes do not add up.
        if (held_ && down && now < nextAt_) return false;
        // Held on: the steps keep their rhythm; a new press starts it afresh.
        nextAt_ = (held_ && down ? nextAt_ : now) + kStepRepeat;
        // A tap already released by now leaves this false, so the next press acts at once instead
        // of waiting out the repeat time.
        held_ = down;
        return true;
    }

private:
    int code_;
    bool held_ = false;
    uint64_t nextAt_ = 0;
};

// A key that acts once per press.
class ToggleKey {
public:
    explicit ToggleKey(int code) : code_(code) {}
    bool fire() {
        const bool pressed = kit::keyPressed(code_);
        const bool fresh = pressed && !held_;
        // Updated after the result is worked out: the first call for a press returns true, and
        // later calls return false until a call finds the key no longer held.
        held_ = pressed && kit::keyDown(code_);
        return fresh;
    }

private:
    int code_;
    bool held_ = false;
};

}  // namespace

// Tank tools fall into the default and give Walls, so callers deal with them first or ask
// toolPlacesObjects.
ObjectKind kindOfTool(EditorTool tool) {
    switch (tool) {
        case EditorTool::Water: return ObjectKind::Water;
        case EditorTool::Houses: return ObjectKind::Houses;
        case EditorTool::Trees: return ObjectKind::Trees;
        default: return ObjectKind::Walls;
    }
}

bool toolPlacesObjects(EditorTool tool) { return tool != EditorTool::Tank1 && tool != EditorTool::Tank2; }

// The right edge depends on the tool, so this has to be called again whenever the tool may have
// changed.
void setDrawingRange(const EditorState& state) {
    kit::setMouseRange(0, 0,
                       state.currentTool == EditorTool::Trees ? worlddata::kPlayfieldMaxTreesX
                                                              : worlddata::kPlayfieldMaxX,
                       worlddata::kPlayfieldMaxY);
}

// Builds the list from bottom to top, first as the game draws: kind after kind, table order within
// a kind, tanks last. Counts are clamped so that a count out of range cannot lead past the tables.
// Drawing and hit testing both use this list, so a click finds the picture that is seen on top.
std::vector<Picture> drawingOrder(const EditorState& state) {
    std::vector<Picture> order;
    for (ObjectKind kind : worlddata::kAllKinds) {
        const int count = std::clamp<int>(state.objects[kind].count, 0, worlddata::kMaxObjects);
        for (int i = 0; i < count; ++i) order.push_back({true, false, 0, kind, i});
    }
    // The game draws the tanks over the playfield.
    for (int player = 0; player < 2; ++player) {
        if (tankDrawn(state, player)) order.push_back({true, true, player, ObjectKind::Walls, 0});
    }
    if (!state.gameOrderView) {
        // Sorting by stamp gives the order in which pictures were put: a house stamped 5 lies
        // under a wall stamped 7. Being stable, the sort leaves pictures with equal stamps in the
        // game's order.
        std::stable_sort(order.begin(), order.end(), [&](const Picture& a, const Picture& b) {
            return orderOf(state, a) < orderOf(state, b);
        });
    }
    return order;
}

uint32_t orderOf(const EditorState& state, const Picture& p) {
    return p.tank ? state.order.tanks[static_cast<std::size_t>(p.player)] : state.order.of(p.kind, p.index);
}

// The result is the top-left corner and the size. A tank is looked up by player alone, an object
// by kind and index, which must name a filled slot.
PictureBox boxOf(const EditorState& state, const Picture& p) {
    if (p.tank) {
        const StartPosition& tank = state.tanks[static_cast<std::size_t>(p.player)];
        return {tank.x, tank.y, worlddata::kTankSize.width, worlddata::kTankSize.height};
    }
    const worlddata::Position& pos = state.objects[p.kind].positions[static_cast<std::size_t>(p.index)];
    const worlddata::PictureSize size = worlddata::objectSize(p.kind);
    return {pos.x, pos.y, size.width, size.height};
}

// A placed tank with a facing outside 0..3 is not drawn, so tankSprite is not asked for a facing
// it has no picture for. Such a tank cannot be hit by the pointer either, as topmostAt uses the
// same list.
bool tankDrawn(const EditorState& state, int player) {
    const std::size_t p = static_cast<std::size_t>(player);
    return state.tankPlaced[p] && state.tanks[p].facing >= 0 && state.tanks[p].facing <= 3;
}

// A higher stamp lies further up. Snapshots do not hold nextOrder, so after an undo new stamps
// still come out above the restored ones.
void stampObject(EditorState& state, ObjectKind kind, int index) {
    state.order.of(kind, index) = state.nextOrder++;
}

void stampTank(EditorState& state, int player) {
    state.order.tanks[static_cast<std::size_t>(player)] = state.nextOrder++;
}

// Stamps in the very order the game draws, tanks last, so both views look the same until something
// is placed or moved.
void stampInFileOrder(EditorState& state) {
    for (ObjectKind kind : worlddata::kAllKinds) {
        const int count = std::clamp<int>(state.objects[kind].count, 0, worlddata::kMaxObjects);
        for (int i = 0; i < count; ++i) stampObject(state, kind, i);
    }
    stampTank(state, 0);
    stampTank(state, 1);
}

// The index must be below the count. Later pictures move down one slot and keep their order, which
// matters because the game draws a kind in table order.
void removeObject(EditorState& state, ObjectKind kind, int index) {
    worlddata::ObjectTable& table = state.objects[kind];
    auto& order = state.order.objects[static_cast<std::size_t>(kind)];
    // Rotating moves the removed entry to the end of the used part: A B C D without index 1
    // becomes A C D B, and the smaller count then cuts off B.
    std::rotate(table.positions.begin() + index, table.positions.begin() + index + 1,
                table.positions.begin() + table.count);
    // The stamps are rotated in the same way, so each stays with its picture.
    std::rotate(order.begin() + index, order.begin() + index + 1, order.begin() + table.count);
    --table.count;
}

std::string_view kindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Trees: return "GAS PLANTS";
        case ObjectKind::Walls: return "BRICKS";
        case ObjectKind::Houses: return "HOUSES";
        case ObjectKind::Water: return "WATERS";
    }
    return "";
}

// Any overlap is enough, not just full cover, and the first one found names the kind in the note.
// Tanks are not looked at.
bool noteIfCoveredInGame(EditorState& state, ObjectKind kind, int index) {
    const worlddata::Position& pos = state.objects[kind].positions[static_cast<std::size_t>(index)];
    const worlddata::PictureSize size = worlddata::objectSize(kind);
    // The game draws kind after kind, and within a kind in table order.
    for (ObjectKind other : worlddata::kAllKinds) {
        const int count = std::clamp<int>(state.objects[other].count, 0, worlddata::kMaxObjects);
        for (int i = 0; i < count; ++i) {
            // Comparing kinds with > relies on the enum's values rising in the game's drawing
            // order.
            const bool drawnLater = other > kind || (other == kind && i > index);
            if (!drawnLater) continue;
            const worlddata::Position& o = state.objects[other].positions[static_cast<std::size_t>(i)];
            const worlddata::PictureSize os = worlddata::objectSize(other);
            // Strict comparisons mean that pictures that merely touch do not overlap: one at x 10
            // with width 20 ends before one at x 30.
            if (o.x < pos.x + size.width && pos.x < o.x + os.width && o.y < pos.y + size.height &&
                pos.y < o.y + os.height) {
                // This must come before the mark is set, because showStatusNote clears
                // statusMarked.
                showStatusNote(state, "UNDER " + std::string(kindName(other)) + " IN GAME", 350);
                // The mark holds the first and last pixel on each axis, hence the minus one.
                state.statusMark = {pos.x, pos.y, pos.x + size.width - 1, pos.y + size.height - 1};
                state.statusMarked = true;
                return true;
            }
        }
    }
    return false;
}

// The fill reaches row 199 and so wipes the status strip too; drawStatusStrip has to run
// afterwards to bring it back. Tank facings need no check here because drawingOrder leaves out
// those outside 0..3.
void redrawCanvas(const EditorState& state) {
    kit::fillBox(kCanvasLayer, 0, 0, 319, 199, kit::nearestColour(63, 63, 63));
    for (const Picture& p : drawingOrder(state)) {
        if (p.tank) {
            const StartPosition& tank = state.tanks[static_cast<std::size_t>(p.player)];
            kit::putSprite(kCanvasLayer, tank.x, tank.y,
                           state.sprites[static_cast<std::size_t>(tankSprite(p.player, tank.facing))]);
        } else {
            const worlddata::Position& pos =
                state.objects[p.kind].positions[static_cast<std::size_t>(p.index)];
            kit::putSprite(kCanvasLayer, pos.x, pos.y,
                           state.sprites[static_cast<std::size_t>(objectSprite(p.kind))]);
        }
    }
}

// Holds what undo restores: objects, tanks, title and drawing order. The level name, the selection
// and the grid, snap and view settings are not part of it.
CanvasSnapshot snapshotOf(const EditorState& state) {
    return {state.objects, state.tanks, state.tankPlaced, state.levelTitle, state.order};
}

// Call this before changing the state. A new change also ends the redo list, since those steps
// followed from a state that is now left behind.
void rememberCanvas(EditorState& state) {
    state.undoSteps.push_back(snapshotOf(state));
    state.redoSteps.clear();
}

// The time is set by the first change while no autosave is pending; further changes leave it
// alone, so steady editing does not push it back.
void markChanged(EditorState& state) {
    state.levelSaved = false;
    if (!state.autosavePending) {
        state.autosavePending = true;
        state.firstChangeAt = kit::retraceCount();
    }
}

// The end time is compared with the retrace count at each drawing of the strip, so nothing has to
// clear the note. Dropping the mark keeps an old frame from appearing beside new text; callers
// that want a frame set it after this call.
void showStatusNote(EditorState& state, std::string_view text, int retraces) {
    state.statusNote = std::string(text);
    state.statusNoteUntil = kit::retraceCount() + static_cast<uint64_t>(retraces);
    state.statusMarked = false;
}

std::vector<worlddata::PlacementProblem> placementProblems(const EditorState& state) {
    worlddata::PlacementInput input;
    input.title = state.levelTitle;
    // This is a pointer into the state, not a copy, so the input must not outlive the state.
    input.objects = &state.objects;
    input.tanks = state.tanks;
    input.tankPlaced = state.tankPlaced;
    return worlddata::checkPlacement(input);
}

void showProblem(EditorState& state, const worlddata::PlacementProblem& problem) {
    showStatusNote(state, problem.text, 350);
    const worlddata::PlacedThing& thing = problem.thing;
    // A tank that has not been placed has no spot to frame, so just the text is shown for it.
    if (thing.subject == worlddata::Subject::Tank && state.tankPlaced[static_cast<std::size_t>(thing.index)]) {
        const StartPosition& tank = state.tanks[static_cast<std::size_t>(thing.index)];
        state.statusMark = {tank.x, tank.y, tank.x + worlddata::kTankSize.width - 1,
                            tank.y + worlddata::kTankSize.height - 1};
        state.statusMarked = true;
    } else if (thing.subject == worlddata::Subject::Object) {
        const worlddata::Position& pos =
            state.objects[thing.kind].positions[static_cast<std::size_t>(thing.index)];
        const worlddata::PictureSize size = worlddata::objectSize(thing.kind);
        state.statusMark = {pos.x, pos.y, pos.x + size.width - 1, pos.y + size.height - 1};
        state.statusMarked = true;
    }
}

namespace {

// Undo and redo are the same step with the two lists swapped. With A and B in the undo list and C
// on the canvas, an undo puts C in the redo list, shows B and leaves A. Returns false, with
// nothing changed, when there is no step to take.
bool stepBetween(EditorState& state, std::vector<CanvasSnapshot>& from,
                 std::vector<CanvasSnapshot>& to) {
    if (from.empty()) return false;
    // The present state has to be stored before it is overwritten below, or the step could not be
    // taken back.
    to.push_back(snapshotOf(state));
    // A reference into the list, so every part must be copied out before pop_back removes it.
    const CanvasSnapshot& back = from.back();
    state.objects = back.objects;
    state.tanks = back.tanks;
    state.tankPlaced = back.tankPlaced;
    state.levelTitle = back.levelTitle;
    state.order = back.order;
    from.pop_back();
    // The selected indexes may name other pictures, or none, in the restored tables.
    state.selection.clear();
    // A step back counts as a change too, even if it returns to the level as it was saved.
    markChanged(state);
    return true;
}

}  // namespace

bool undoStep(EditorState& state) { return stepBetween(state, state.undoSteps, state.redoSteps); }
bool redoStep(EditorState& state) { return stepBetween(state, state.redoSteps, state.undoSteps); }

// Draws the strip on the canvas layer, then copies that whole layer to the screen and puts the
// overlays on again. It therefore also refreshes the playfield, but shows moved pictures only if
// the canvas layer was redrawn before.
void drawStatusStrip(const EditorState& state) {
    const int label = colourOf(state, 30, 30, 30);
    kit::printText(kCanvasLayer, "Bricks", 125, 183, label);
    kit::printText(kCanvasLayer, "Gas Plants", 170, 183, label);
    kit::printText(kCanvasLayer, "Waters", 237, 183, label);
    kit::printText(kCanvasLayer, "Houses", 280, 183, label);
    kit::printText(kCanvasLayer, "BROVA Level Editor", 2, 183, label);

    // The lower band is wiped each time because its text changes; without this, old digits would
    // stay under the new ones. The labels above it are always the same.
    kit::fillBox(kCanvasLayer, 0, 190, 319, 199, colourOf(state, 45, 45, 45));

    const int red = colourOf(state, 63, 0, 0);
    // While a note is running it takes the place of the pointer's coordinates.
    if (!state.statusNote.empty() && kit::retraceCount() < state.statusNoteUntil) {
        kit::printText(kCanvasLayer, state.statusNote, 1, 192, red);
    } else {
        kit::printText(kCanvasLayer, "X " + numberText(kit::mouseX()), 1, 192, red);
        kit::printText(kCanvasLayer, "Y " + numberText(kit::mouseY()), 50, 192, red);
    }

    const int blue = colourOf(state, 30, 10, 63);
    // The counts stand under their labels: Walls under Bricks, Trees under Gas Plants.
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Walls].count), 141, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Trees].count), 195, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Water].count), 252, 192, blue);
    kit::printText(kCanvasLayer, numberText(state.objects[ObjectKind::Houses].count), 295, 192, blue);

    kit::hideMouse();
    kit::copyLayer(kCanvasLayer, kScreenLayer);
    drawSelectionFrames(state);
    if (state.statusMarked && kit::retraceCount() < state.statusNoteUntil) {
        // The problem the strip names, framed on the screen only.
        const auto& m = state.statusMark;
        // Two frames, two pixels and one pixel outside the mark, make a thicker line than the
        // selection's. The mark shares the note's end time, so both vanish together.
        kit::drawBox(kScreenLayer, std::max(0, m[0] - 2), std::max(0, m[1] - 2), std::min(319, m[2] + 2),
                     std::min(179, m[3] + 2), red);
        kit::drawBox(kScreenLayer, std::max(0, m[0] - 1), std::max(0, m[1] - 1), std::min(319, m[2] + 1),
                     std::min(179, m[3] + 1), red);
    }
    if (state.gridShown) {
        // The grid lies over the screen only: layer 1 holds the area alone.
        drawGrid(state);
        // The tool's picture is shown just while the grid is on and the pointer is above the
        // strip.
        if (kit::mouseY() < 180) drawToolIndicator(state);
    }
    kit::showMouse();
}

void clickCanvas(EditorState& state) {
    // Any click counts as a change, also one that places nothing.
    markChanged(state);
    state.selection.clear();
    switch (state.currentTool) {
        case EditorTool::Tank1: placeOrTurnTank(state, 0); break;
        case EditorTool::Tank2: placeOrTurnTank(state, 1); break;
        default: placeObject(state, kindOfTool(state.currentTool)); break;
    }
}

// Empties the tables by their counts alone; the old positions stay behind them unused. It records
// no undo step, marks no change and redraws only the canvas layer, so the caller sees to those and
// to the screen.
void clearCanvas(EditorState& state) {
    state.tankPlaced = {false, false};
    for (worlddata::ObjectTable& table : state.objects.tables) table.count = 0;
    state.levelTitle.clear();
    state.levelName.clear();
    state.selection.clear();
    kit::hideMouse();
    redrawCanvas(state);
    kit::showMouse();
}

void runEditingLoop(EditorState& state) {
    loadFontOrReport("F6x6A.FNT");
    state.levelSaved = true;
    offerAutosave(state);
    kit::clearKeyPresses();
    // The key objects live outside the loop because each remembers from pass to pass whether its
    // key is still held.
    RepeatingKey undoKey(kZ);
    RepeatingKey redoKey(kY);
    RepeatingKey deleteKey(kDelete);
    ToggleKey gridKey(kG);
    ToggleKey snapKey(kS);
    ToggleKey quitKey(kQ);
    ToggleKey playKey(kF5);
    ToggleKey viewKey(kV);
    ToggleKey copyKey(kC);
    ToggleKey helpKey(kF1);
    ToggleKey questionKey(kSlash);

    // Has to be tested for before the subtraction: now minus this value wraps round to now + 1,
    // which would look recent in the first few retraces.
    constexpr uint64_t kNever = ~uint64_t{0};
    uint64_t ctrlSeenAt = kNever;
    uint64_t shiftSeenAt = kNever;
    for (;;) {
        updateWindowTitle(state);
        drawStatusStrip(state);
        kit::waitRetrace(kLoopWait);
        autosaveIfDue(state);
        // Ctrl and Shift count when held now or seen in the pass before, so
        // a quick Ctrl+Z between two passes is still seen as one.
        const uint64_t now = kit::retraceCount();
        if (kit::keyPressed(kCtrl)) ctrlSeenAt = now;
        // A drag needs Shift to be down at this moment, so the click below uses this and not the
        // remembered shift.
        const bool shiftHeld = kit::keyDown(kLeftShift) || kit::keyDown(kRightShift);
        if (kit::keyPressed(kLeftShift) || kit::keyPressed(kRightShift)) shiftSeenAt = now;
        // The span is 8 retraces: Ctrl seen at 100 still counts at 108 but no longer at 109.
        const bool ctrl = ctrlSeenAt != kNever && now - ctrlSeenAt <= 2 * kLoopWait;
        const bool shift = shiftSeenAt != kNever && now - shiftSeenAt <= 2 * kLoopWait;
        // fire() stands before the test for Ctrl so that it runs in either case and keeps the
        // key's held state up to date.
        const bool ctrlQ = quitKey.fire() && ctrl;
        if (closeRequested() || ctrlQ) {
            // Cleared before the question, so that a request the user turns down is not asked
            // about again in the next pass.
            clearCloseRequest();
            if (confirmUnsavedQuit(state)) return;
            presentCanvas(state);
            kit::clearKeyPresses();
            continue;
        }
        if (undoKey.fire(ctrl)) {
            // Ctrl+Shift+Z is redo, Ctrl+Z undo.
            if (shift ? redoStep(state) : undoStep(state)) showCanvas(state);
            continue;
        }
        if (redoKey.fire(ctrl)) {
            if (redoStep(state)) showCanvas(state);
            continue;
        }
        // Delete needs no modifier. It removes the selection if there is one, and otherwise the
        // picture under the pointer.
        if (deleteKey.fire(true)) {
            if (!deleteSelection(state)) eraseAtPointer(state);
            continue;
        }
        if (copyKey.fire() && ctrl) {
            copySelection(state);
            continue;
        }
        if (viewKey.fire()) {
            if (ctrl) {
                pasteClipboard(state);
            } else {
                // What the players will see: the game draws kind after kind.
                state.gameOrderView = !state.gameOrderView;
                showStatusNote(state, state.gameOrderView ? "AS THE GAME DRAWS" : "AS PUT", 140);
                showCanvas(state);
            }
            continue;
        }
        const bool question = questionKey.fire() && shift;
        if (helpKey.fire() || question) {
            showKeyHelp(state);
            continue;
        }
        if (kit::mouseMiddleClicked()) {
            // Held, the middle button erases again every kStepRepeat retraces.
            eraseAtPointer(state);
            // The next pass waits kLoopWait itself, so 11 retraces here and 4 there make up the 15
            // of kStepRepeat.
            kit::waitRetrace(kStepRepeat - kLoopWait);
            continue;
        }
        if (gridKey.fire() && !ctrl) {
            state.gridShown = !state.gridShown;
            presentCanvas(state);
            continue;
        }
        // Kept in a variable because two tests below need it, and a second fire() for the same
        // press would return false.
        const bool sKey = snapKey.fire();
        if (sKey && ctrl) {
            // Ctrl+S: to the level's own file.
            saveCurrent(state);
            // The pointer's range and the screen are set up again after saving, and key presses
            // left over from it are dropped.
            setDrawingRange(state);
            presentCanvas(state);
            kit::clearKeyPresses();
            continue;
        }
        if (sKey) {
            state.snapToGrid = !state.snapToGrid;
            showStatusNote(state, state.snapToGrid ? "SNAP ON" : "SNAP OFF", 70);
            continue;
        }
        if (playKey.fire()) {
            // A round that could not be played as drawn is not started.
            const std::vector<worlddata::PlacementProblem> problems = placementProblems(state);
            // A title that is too long does not stop a test round; the first problem of another
            // kind does, and is shown instead.
            const auto blocking = std::find_if(problems.begin(), problems.end(), [](const auto& p) {
                return p.code != worlddata::PlacementCode::TitleTooLong;
            });
            if (blocking != problems.end()) {
                showProblem(state, *blocking);
                continue;
            }
            testPlay(state);
            presentCanvas(state);
            kit::clearKeyPresses();
            continue;
        }
        if (kit::mouseLeftClicked()) {
            if (shiftHeld) {
                dragAtPointer(state);
                continue;
            }
            // Ctrl with a tank tool falls through to a plain click, as there are just two tanks
            // and nothing to fill with.
            if (kit::keyDown(kCtrl) && toolPlacesObjects(state.currentTool)) {
                fillWithDrag(state);
                continue;
            }
            // Holding the button places (or turns) again about three times a second.
            clickCanvas(state);
            // Drawn before the wait so that the new count shows at once.
            drawStatusStrip(state);
            kit::waitRetrace(20);
        } else if (kit::mouseRightClicked() || kit::keyPressed(kEsc)) {
            if (runToolPanel(state) == PanelResult::Quit) return;
            // Clicks and keys that were meant for the panel stay there.
            kit::clearKeyPresses();
            kit::hideMouse();
            // Another tool may have been chosen in the panel, and its right edge can differ.
            setDrawingRange(state);
            kit::showMouse();
            kit::waitRetrace(30);
        }
    }
}

}  // namespace editor
