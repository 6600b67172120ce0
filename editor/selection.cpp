// Tools for many pictures at once: a row or block filled with one drag, and
// a rubber-band selection that moves, deletes, copies and pastes several
// pictures. Each of them is one undo step.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"

namespace editor {
namespace {

using worlddata::Position;

// The rectangle between two corners, framed on the screen only.
void frameOnScreen(const EditorState& state, int x1, int y1, int x2, int y2) {
    kit::drawBox(kScreenLayer, std::clamp(std::min(x1, x2), 0, 319), std::clamp(std::min(y1, y2), 0, 179),
                 std::clamp(std::max(x1, x2), 0, 319), std::clamp(std::max(y1, y2), 0, 179),
                 colourOf(state, 0, 63, 0));
}

// The cells of a fill: the first one at the corner where the drag began, the
// last one at the corner where it ended, each a picture's size apart.
struct Block {
    int left = 0, top = 0, columns = 1, rows = 1;
};
Block blockBetween(Position from, Position to, worlddata::PictureSize size) {
    Block b;
    b.columns = std::abs(to.x - from.x) / size.width + 1;
    b.rows = std::abs(to.y - from.y) / size.height + 1;
    b.left = to.x >= from.x ? from.x : from.x - (b.columns - 1) * size.width;
    b.top = to.y >= from.y ? from.y : from.y - (b.rows - 1) * size.height;
    return b;
}

// The first picture of the list that the game will draw under another is
// named in the status strip.
void noteFirstCovered(EditorState& state, const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
        if (!p.tank && noteIfCoveredInGame(state, p.kind, p.index)) return;
    }
}

std::vector<Picture> selectedPictures(const EditorState& state) {
    std::vector<Picture> pictures;
    for (ObjectKind kind : worlddata::kAllKinds) {
        for (int i : state.selection.objects[static_cast<std::size_t>(kind)]) {
            pictures.push_back({true, false, 0, kind, i});
        }
    }
    for (int player = 0; player < 2; ++player) {
        if (state.selection.tanks[static_cast<std::size_t>(player)]) {
            pictures.push_back({true, true, player, ObjectKind::Walls, 0});
        }
    }
    // In the order they were put, so that moved or copied they keep lying
    // over one another as before.
    std::stable_sort(pictures.begin(), pictures.end(), [&](const Picture& a, const Picture& b) {
        return orderOf(state, a) < orderOf(state, b);
    });
    return pictures;
}

int16_t& xOf(EditorState& state, const Picture& p) {
    return p.tank ? state.tanks[static_cast<std::size_t>(p.player)].x
                  : state.objects[p.kind].positions[static_cast<std::size_t>(p.index)].x;
}
int16_t& yOf(EditorState& state, const Picture& p) {
    return p.tank ? state.tanks[static_cast<std::size_t>(p.player)].y
                  : state.objects[p.kind].positions[static_cast<std::size_t>(p.index)].y;
}
int rightEdgeOf(const Picture& p) {
    return p.tank ? worlddata::kTankBounds.maxX : worlddata::objectBounds(p.kind).maxX;
}

// Adds an object of the kind at pos as put now; false when the kind is full.
bool addObject(EditorState& state, ObjectKind kind, Position pos, std::vector<Picture>& added) {
    worlddata::ObjectTable& table = state.objects[kind];
    if (table.count >= worlddata::kMaxObjects) return false;
    table.positions[static_cast<std::size_t>(table.count)] = pos;
    stampObject(state, kind, table.count);
    added.push_back({true, false, 0, kind, table.count});
    ++table.count;
    return true;
}

}  // namespace

void fillWithDrag(EditorState& state) {
    const ObjectKind kind = kindOfTool(state.currentTool);
    const worlddata::PictureSize size = worlddata::objectSize(kind);
    const int rightEdge = worlddata::objectBounds(kind).maxX;
    const Position from = placedAt(state, kit::mouseX(), kit::mouseY(), rightEdge);
    Block block;
    do {
        const Position to = placedAt(state, kit::mouseX(), kit::mouseY(), rightEdge);
        block = blockBetween(from, to, size);
        showStatusNote(state, "FILL " + std::to_string(block.columns) + " X " + std::to_string(block.rows), 2);
        drawStatusStrip(state);
        frameOnScreen(state, block.left, block.top, block.left + block.columns * size.width - 1,
                      block.top + block.rows * size.height - 1);
        kit::waitRetrace(1);
    } while (kit::mouseLeftButton());
    state.statusNote.clear();

    const CanvasSnapshot before = snapshotOf(state);
    std::vector<Picture> added;
    bool full = false;
    for (int row = 0; row < block.rows && !full; ++row) {
        for (int column = 0; column < block.columns && !full; ++column) {
            const Position pos{static_cast<int16_t>(block.left + column * size.width),
                               static_cast<int16_t>(block.top + row * size.height)};
            full = !addObject(state, kind, pos, added);
        }
    }
    if (!added.empty()) {
        state.undoSteps.push_back(before);
        state.redoSteps.clear();
        state.selection.clear();
        markChanged(state);
        noteFirstCovered(state, added);
    }
    if (full) showStatusNote(state, "50 IS THE MOST");
    showCanvas(state);
}

void selectWithBand(EditorState& state) {
    const int x1 = kit::mouseX();
    const int y1 = kit::mouseY();
    int x2 = x1;
    int y2 = y1;
    do {
        x2 = kit::mouseX();
        y2 = kit::mouseY();
        drawStatusStrip(state);
        frameOnScreen(state, x1, y1, x2, y2);
        kit::waitRetrace(1);
    } while (kit::mouseLeftButton());
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    state.selection.clear();
    int picked = 0;
    for (const Picture& p : drawingOrder(state)) {
        const PictureBox box = boxOf(state, p);
        // Every picture the frame touches.
        if (box.x > right || box.x + box.width - 1 < left || box.y > bottom || box.y + box.height - 1 < top) {
            continue;
        }
        ++picked;
        if (p.tank) {
            state.selection.tanks[static_cast<std::size_t>(p.player)] = true;
        } else {
            state.selection.objects[static_cast<std::size_t>(p.kind)].push_back(p.index);
        }
    }
    if (picked > 0) showStatusNote(state, std::to_string(picked) + " SELECTED", 140);
    presentCanvas(state);
}

bool isSelected(const EditorState& state, const Picture& p) {
    if (!p.found) return false;
    if (p.tank) return state.selection.tanks[static_cast<std::size_t>(p.player)];
    const std::vector<int>& list = state.selection.objects[static_cast<std::size_t>(p.kind)];
    return std::find(list.begin(), list.end(), p.index) != list.end();
}

void moveSelection(EditorState& state) {
    const CanvasSnapshot before = snapshotOf(state);
    const std::vector<Picture> pictures = selectedPictures(state);
    if (pictures.empty()) return;
    // How far the whole selection may go and stay on the playfield.
    int minDx = -32768, maxDx = 32767, minDy = -32768, maxDy = 32767;
    int anchorX = 32767, anchorY = 32767;
    std::vector<Position> start;
    for (const Picture& p : pictures) {
        const int x = xOf(state, p), y = yOf(state, p);
        start.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        minDx = std::max(minDx, -x);
        maxDx = std::min(maxDx, rightEdgeOf(p) - x);
        minDy = std::max(minDy, -y);
        maxDy = std::min(maxDy, worlddata::kPlayfieldMaxY - y);
        anchorX = std::min(anchorX, x);
        anchorY = std::min(anchorY, y);
    }
    const int grabX = kit::mouseX();
    const int grabY = kit::mouseY();
    int dx = 0, dy = 0;
    bool stamped = false;
    do {
        int wantX = kit::mouseX() - grabX;
        int wantY = kit::mouseY() - grabY;
        if (state.snapToGrid) {
            // The selection's top-left corner goes to the grid.
            const Position corner = placedAt(state, anchorX + wantX, anchorY + wantY, worlddata::kPlayfieldMaxX);
            wantX = corner.x - anchorX;
            wantY = corner.y - anchorY;
        }
        const int nx = std::clamp(wantX, minDx, maxDx);
        const int ny = std::clamp(wantY, minDy, maxDy);
        if (nx != dx || ny != dy) {
            dx = nx;
            dy = ny;
            if (!stamped) {
                // Moved, the pictures lie over the others, in their own order.
                for (const Picture& p : pictures) {
                    if (p.tank) {
                        stampTank(state, p.player);
                    } else {
                        stampObject(state, p.kind, p.index);
                    }
                }
                stamped = true;
            }
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                xOf(state, pictures[i]) = static_cast<int16_t>(start[i].x + dx);
                yOf(state, pictures[i]) = static_cast<int16_t>(start[i].y + dy);
            }
            showCanvas(state);
        }
        drawStatusStrip(state);
        kit::waitRetrace(1);
    } while (kit::mouseLeftButton());
    if (dx == 0 && dy == 0) {
        state.order = before.order;
        return;
    }
    state.undoSteps.push_back(before);
    state.redoSteps.clear();
    markChanged(state);
    noteFirstCovered(state, pictures);
}

bool deleteSelection(EditorState& state) {
    if (state.selection.empty()) return false;
    rememberCanvas(state);
    int taken = 0;
    for (ObjectKind kind : worlddata::kAllKinds) {
        std::vector<int> indices = state.selection.objects[static_cast<std::size_t>(kind)];
        // From the back, so that the indices still to go stay where they are.
        std::sort(indices.rbegin(), indices.rend());
        for (int i : indices) {
            removeObject(state, kind, i);
            ++taken;
        }
    }
    for (std::size_t player = 0; player < 2; ++player) {
        if (state.selection.tanks[player]) {
            state.tankPlaced[player] = false;
            ++taken;
        }
    }
    state.selection.clear();
    markChanged(state);
    showStatusNote(state, std::to_string(taken) + " DELETED", 140);
    showCanvas(state);
    return true;
}

void copySelection(EditorState& state) {
    std::vector<Picture> pictures = selectedPictures(state);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](const Picture& p) { return p.tank; }),
                   pictures.end());
    if (pictures.empty()) {
        // Two tanks a level, both on it: they are moved, not copied.
        showStatusNote(state, state.selection.empty() ? "NOTHING SELECTED" : "TANKS ARE NOT COPIED", 140);
        return;
    }
    int left = 32767, top = 32767;
    for (const Picture& p : pictures) {
        left = std::min<int>(left, xOf(state, p));
        top = std::min<int>(top, yOf(state, p));
    }
    state.clipboard.clear();
    for (const Picture& p : pictures) {
        state.clipboard.push_back({p.kind, {static_cast<int16_t>(xOf(state, p) - left),
                                            static_cast<int16_t>(yOf(state, p) - top)}});
    }
    showStatusNote(state, std::to_string(pictures.size()) + " COPIED", 140);
}

void pasteClipboard(EditorState& state) {
    if (state.clipboard.empty()) {
        showStatusNote(state, "NOTHING COPIED", 140);
        return;
    }
    // The copied pictures' top-left corner at the pointer, moved back as far
    // as needed for all of them to stay on the playfield.
    const Position pointer = placedAt(state, kit::mouseX(), kit::mouseY(), worlddata::kPlayfieldMaxX);
    int x = pointer.x, y = pointer.y;
    for (const CopiedPicture& c : state.clipboard) {
        x = std::min(x, worlddata::objectBounds(c.kind).maxX - c.offset.x);
        y = std::min(y, worlddata::kPlayfieldMaxY - c.offset.y);
    }
    const CanvasSnapshot before = snapshotOf(state);
    std::vector<Picture> added;
    bool full = false;
    for (const CopiedPicture& c : state.clipboard) {
        const Position pos{static_cast<int16_t>(x + c.offset.x), static_cast<int16_t>(y + c.offset.y)};
        if (!addObject(state, c.kind, pos, added)) full = true;
    }
    state.selection.clear();
    if (!added.empty()) {
        state.undoSteps.push_back(before);
        state.redoSteps.clear();
        markChanged(state);
        // The pasted pictures are selected, ready to be moved into place.
        for (const Picture& p : added) state.selection.objects[static_cast<std::size_t>(p.kind)].push_back(p.index);
        noteFirstCovered(state, added);
    }
    if (full) showStatusNote(state, "50 IS THE MOST");
    showCanvas(state);
}

}  // namespace editor
