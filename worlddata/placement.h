// Placement checks over a read level: what an author places that the game
// would play differently from what the canvas suggests (tanks never placed,
// tanks on each other, on water or in a wall, pictures beyond the playfield,
// a title longer than the editor keeps). Shared by the editor, which marks
// the object, and the world tool, which names the line. Uses the picture
// sizes the game cuts from the sprite sheet and tests overlap the way the
// game does (boxes), so what is flagged here is what happens in a round.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assets/datafile_layout.h"
#include "worlddata/worlddata.h"

namespace worlddata {

constexpr int kMaxTitleLength = 25;

struct PictureSize {
    int width = 0;
    int height = 0;
};

constexpr PictureSize cellSize(assets::SheetCell cell) {
    const assets::SheetRect& r = assets::kSheetCells[static_cast<std::size_t>(cell)];
    return {r.x2 - r.x1 + 1, r.y2 - r.y1 + 1};
}

// The game tests a tank against others with its upright picture.
constexpr PictureSize kTankSize = cellSize(assets::SprP1Up1);

constexpr PictureSize objectSize(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Trees: return cellSize(assets::SprTrees);
        case ObjectKind::Walls: return cellSize(assets::SprWall);
        case ObjectKind::Houses: return cellSize(assets::SprHouse);
        case ObjectKind::Water: return cellSize(assets::SprWater1);
    }
    return {};
}

// Where the top-left corner of a picture may lie: inside these bounds the
// picture stays inside the right edge and above the status strip.
struct PlacementBounds {
    int maxX = 0;
    int maxY = 0;
    bool contains(int x, int y) const { return x >= 0 && x <= maxX && y >= 0 && y <= maxY; }
};
constexpr PlacementBounds objectBounds(ObjectKind kind) {
    return {kind == ObjectKind::Trees ? kPlayfieldMaxTreesX : kPlayfieldMaxX, kPlayfieldMaxY};
}
constexpr PlacementBounds kTankBounds{kPlayfieldMaxX, kPlayfieldMaxY};

// A tank the editor never placed is written with the record it starts
// with: 0, 0, facing 0. Read from a file, such a start counts as not placed.
bool startLooksPlaced(const StartPosition& start);

enum class PlacementCode : int {
    TankNotPlaced,     // the tank has no start on the canvas
    TankOutside,       // the tank's corner lies beyond the playfield
    TankFacing,        // a facing outside 0..3: no picture is drawn for it
    TanksOverlap,      // the round ends in a collision at once
    TankOnWater,       // the tank starts stalled
    TankInWall,        // the tank takes damage from the first frame
    ObjectOutside,     // a picture's corner lies beyond the playfield
    TitleTooLong,      // more characters than the editor's title entry keeps
};

// What a problem concerns, so the editor can mark it.
enum class Subject : int { None, Title, Tank, Object };
struct PlacedThing {
    Subject subject = Subject::None;
    ObjectKind kind = ObjectKind::Trees;  // for Subject::Object
    int index = 0;                        // 0-based: tank 0 or 1, or the index in its kind's table
};

struct PlacementProblem {
    PlacementCode code = PlacementCode::TankNotPlaced;
    std::string text;   // short, upper case, for the editor's status strip
    int area = 0;       // the area number given to the check (0 for a level file)
    PlacedThing thing;  // what is wrong
    PlacedThing other;  // what it collides with (the other tank, the water, the wall), if anything
};

struct PlacementInput {
    std::string_view title;
    const AreaObjects* objects = nullptr;
    std::array<StartPosition, 2> tanks{};
    std::array<bool, 2> tankPlaced{true, true};
    int area = 0;
};

// Every problem, the most pressing first: tanks not placed, tanks outside
// the playfield or with an unknown facing, tanks on each other, on water, in
// a wall, then pictures outside the playfield, then the title. A tank not
// placed is checked for nothing else. Counts beyond the table are taken as 50.
std::vector<PlacementProblem> checkPlacement(const PlacementInput& input);

// The same for a level as read from a file: tank starts at 0, 0 facing 0 are
// taken as never placed.
std::vector<PlacementProblem> checkReadLevel(std::string_view title, const AreaObjects& objects,
                                             const StartPosition& tank1,
                                             const StartPosition& tank2, int area = 0);

}  // namespace worlddata
