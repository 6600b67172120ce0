// MAPFORGE's state: the area being drawn, the tool in hand, the tank starts,
// whether the canvas holds unsaved changes, the pictures cut from the sprite
// sheet and the palette store. One EditorState lives for the whole run and is
// passed to every part of the editor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/datafile_layout.h"
#include "kit/kit.h"
#include "worlddata/worlddata.h"

namespace editor {

using worlddata::AreaObjects;
using worlddata::ObjectKind;
using worlddata::StartPosition;

using assets::datafilePassword;

// What a click on the canvas places.
enum class EditorTool : int16_t { Walls = 1, Water = 2, Houses = 3, Trees = 4, Tank1 = 5, Tank2 = 6 };

// The layers and what the editor keeps on them.
constexpr int kScreenLayer = 0;
constexpr int kCanvasLayer = 1;  // the area on white, with the status strip at the bottom
constexpr int kPanelLayer = 2;   // the tool panel
constexpr int kDialogLayer = 3;  // the sprite sheet at start-up; then text entry and YES/NO boxes
constexpr int kQuitLayer = 4;    // the quit box

// The twelve pictures, in the order they are cut from the sheet.
enum EditorSprite : int {
    SprTank1Right = 0, SprTank1Down, SprTank1Left, SprTank1Up,
    SprTank2Right, SprTank2Down, SprTank2Left, SprTank2Up,
    SprWater, SprTrees, SprWalls, SprHouses,
    EditorSpriteCount
};

// Where each picture lies on the sprite sheet: player 1's first tread frame,
// player 2's second.
using SheetBlock = assets::SheetRect;
constexpr std::array<SheetBlock, EditorSpriteCount> kSheetBlocks = {{
    assets::kSheetCells[assets::SprP1Right1], assets::kSheetCells[assets::SprP1Down1],
    assets::kSheetCells[assets::SprP1Left1],  assets::kSheetCells[assets::SprP1Up1],
    assets::kSheetCells[assets::SprP2Right2], assets::kSheetCells[assets::SprP2Down2],
    assets::kSheetCells[assets::SprP2Left2],  assets::kSheetCells[assets::SprP2Up2],
    assets::kSheetCells[assets::SprWater1],   assets::kSheetCells[assets::SprTrees],
    assets::kSheetCells[assets::SprWall],     assets::kSheetCells[assets::SprHouse],
}};

// The tank picture for a player (0 or 1) and a facing 0..3 (up, down, left, right).
inline int tankSprite(int player, int facing) {
    static constexpr std::array<int, 4> byFacing = {SprTank1Up, SprTank1Down, SprTank1Left,
                                                    SprTank1Right};
    return byFacing[static_cast<std::size_t>(facing)] + (player == 0 ? 0 : SprTank2Right);
}

// The picture of each object kind.
inline int objectSprite(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Trees: return SprTrees;
        case ObjectKind::Walls: return SprWalls;
        case ObjectKind::Houses: return SprHouses;
        case ObjectKind::Water: return SprWater;
    }
    return SprWalls;
}

// When each picture was put on the canvas, by kind and index as in the
// object tables, and for each tank: the canvas shows a later picture over an
// earlier one, as the author put them. The level file keeps no such order
// (the game draws kind by kind), so a loaded level counts as put in file order.
struct PlacementOrder {
    std::array<std::array<uint32_t, worlddata::kMaxObjects>, 4> objects{};
    std::array<uint32_t, 2> tanks{};
    uint32_t& of(ObjectKind kind, int index) {
        return objects[static_cast<std::size_t>(kind)][static_cast<std::size_t>(index)];
    }
    uint32_t of(ObjectKind kind, int index) const {
        return objects[static_cast<std::size_t>(kind)][static_cast<std::size_t>(index)];
    }
};

// What undo and redo bring back: the area as it stood before a change.
struct CanvasSnapshot {
    AreaObjects objects;
    std::array<StartPosition, 2> tanks{};
    std::array<bool, 2> tankPlaced{};
    std::string levelTitle;
    PlacementOrder order;
};

// Pictures picked with the rubber band: tanks by player, objects by kind and
// index in the object tables.
struct Selection {
    std::array<std::vector<int>, 4> objects;
    std::array<bool, 2> tanks{};
    bool empty() const {
        for (const auto& v : objects) {
            if (!v.empty()) return false;
        }
        return !tanks[0] && !tanks[1];
    }
    void clear() { *this = Selection{}; }
};

// Pictures copied with Ctrl+C in the order they were put, their positions
// relative to the top-left corner of all of them.
struct CopiedPicture {
    ObjectKind kind;
    worlddata::Position offset;
};
using Clipboard = std::vector<CopiedPicture>;

// Which file a path named when the editor wrote or read it, so that it can
// later tell that file from one put in its place.
struct FileStamp {
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp& o) const {
        return known == o.known && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs;
    }
};

struct EditorState {
    EditorTool currentTool = EditorTool::Walls;
    AreaObjects objects;
    std::array<StartPosition, 2> tanks{};    // tank 1, tank 2
    std::array<bool, 2> tankPlaced{};        // the tank's start is on the canvas
    PlacementOrder order;                    // when each picture was put
    uint32_t nextOrder = 1;
    bool gameOrderView = false;              // V: the canvas drawn in the game's order
    Selection selection;
    Clipboard clipboard;
    bool helpShown = false;                  // F1: the editor's keys over the canvas
    std::string windowTitle;                 // as last given to the window
    bool levelSaved = true;                  // the canvas holds no unsaved change
    std::array<kit::SpriteBuffer, EditorSpriteCount> sprites;
    std::array<kit::SpriteBuffer, EditorSpriteCount> toolIcons;  // 8x8 corners of the pictures
    kit::Palette paletteBuffer{};
    uint8_t white = 0;                       // canvas background

    std::string levelTitle;                  // from the last LOAD or SAVE, offered at SAVE
    std::vector<CanvasSnapshot> undoSteps;   // oldest first
    std::vector<CanvasSnapshot> redoSteps;   // the step undone last at the back
    bool gridShown = false;                  // G: the 10-pixel grid and the tool indicator
    bool snapToGrid = false;                 // S: placed and moved objects snap to the grid
    std::string statusNote;                  // shown in the status strip until statusNoteUntil
    uint64_t statusNoteUntil = 0;            // retrace count
    std::array<int, 4> statusMark{};         // x1, y1, x2, y2 marked on the canvas with the note
    bool statusMarked = false;
    std::string panelNote;                   // shown at the top of the tool panel until panelNoteUntil
    uint64_t panelNoteUntil = 0;
    bool autosavePending = false;            // a change not yet in the autosave file
    uint64_t firstChangeAt = 0;              // retrace count of that change
    std::vector<std::string> gameCommand;    // F5: the game and its options, before the level
    std::string levelName;                   // the file the canvas was last saved to or loaded from
    FileStamp autosaveStamp;                 // the autosave this editor wrote last
    std::string recoveredAutosave;           // an autosave recovered at the start, kept until saved
    FileStamp recoveredStamp;
};

}  // namespace editor
