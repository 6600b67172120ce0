/*
 * Turns a level's tank starts, picture tables and title into an ordered list of problems.
 * checkPlacement does the testing and keeps no state between calls; checkReadLevel packs a level
 * into its input and lets startLooksPlaced decide which tanks take part. The list follows the
 * order in which the checks run, so moving a block changes which problem a caller sees first.
 */
#include "worlddata/placement.h"

#include <algorithm>

namespace worlddata {

namespace {

// The game's contact test: the two pictures' boxes share a pixel.
bool boxesOverlap(int x1, int y1, PictureSize s1, int x2, int y2, PictureSize s2) {
    // Strict comparisons, so boxes that merely touch do not count: with a width of 10, corners at
    // x 0 and 9 share a column, 0 and 10 do not.
    return x1 < x2 + s2.width && x2 < x1 + s1.width && y1 < y2 + s2.height &&
           y2 < y1 + s1.height;
}

std::string tankName(int player) { return "TANK " + std::to_string(player + 1); }

PlacedThing tankThing(int player) { return {Subject::Tank, ObjectKind::Trees, player}; }
PlacedThing objectThing(ObjectKind kind, int index) { return {Subject::Object, kind, index}; }

// Keeps the index loops within kMaxObjects whatever the count says; a negative count reads as an
// empty table.
int tableSize(const ObjectTable& table) {
    return std::clamp(static_cast<int>(table.count), 0, kMaxObjects);
}

}  // namespace

// One non-zero field is enough: 0, 0 facing 2 counts as placed. A tank really meant for 0, 0
// facing 0 cannot be told from an unplaced one.
bool startLooksPlaced(const StartPosition& start) {
    return start.x != 0 || start.y != 0 || start.facing != 0;
}

std::vector<PlacementProblem> checkPlacement(const PlacementInput& input) {
    std::vector<PlacementProblem> problems;
    auto add = [&](PlacementCode code, std::string text, PlacedThing thing, PlacedThing other = {}) {
        problems.push_back({code, std::move(text), input.area, thing, other});
    };
    // Stands in when no tables are given. It needs a name at this scope because the reference
    // below may refer to it until the return.
    const AreaObjects empty;
    const AreaObjects& objects = input.objects ? *input.objects : empty;
    const auto& tanks = input.tanks;
    const auto& placed = input.tankPlaced;

    // Two missing tanks make one problem that names both, not two.
    if (!placed[0] && !placed[1]) {
        add(PlacementCode::TankNotPlaced, "TANKS NOT PLACED", tankThing(0), tankThing(1));
    } else {
        for (int p = 0; p < 2; ++p) {
            if (!placed[p]) add(PlacementCode::TankNotPlaced, tankName(p) + " NOT PLACED", tankThing(p));
        }
    }
    for (int p = 0; p < 2; ++p) {
        if (!placed[p]) continue;
        if (!kTankBounds.contains(tanks[p].x, tanks[p].y)) {
            add(PlacementCode::TankOutside, tankName(p) + " OUTSIDE PLAYFIELD", tankThing(p));
        }
        if (tanks[p].facing < 0 || tanks[p].facing > 3) {
            add(PlacementCode::TankFacing, tankName(p) + " FACING UNKNOWN", tankThing(p));
        }
    }
    // One problem for the pair, filed under the second tank with the first as the other.
    if (placed[0] && placed[1] &&
        boxesOverlap(tanks[0].x, tanks[0].y, kTankSize, tanks[1].x, tanks[1].y, kTankSize)) {
        add(PlacementCode::TanksOverlap, "TANKS OVERLAP", tankThing(1), tankThing(0));
    }
    struct Hazard {
        ObjectKind kind;
        PlacementCode code;
        const char* where;
    };
    constexpr std::array<Hazard, 2> hazards = {{{ObjectKind::Water, PlacementCode::TankOnWater, " ON WATER"},
                                                {ObjectKind::Walls, PlacementCode::TankInWall, " IN WALL"}}};
    // Kinds outside, tanks inside: both tanks are tested against water before either is tested
    // against walls.
    for (const Hazard& hazard : hazards) {
        const ObjectTable& table = objects[hazard.kind];
        for (int p = 0; p < 2; ++p) {
            if (!placed[p]) continue;
            for (int i = 0; i < tableSize(table); ++i) {
                const Position& pos = table.positions[static_cast<std::size_t>(i)];
                if (!boxesOverlap(tanks[p].x, tanks[p].y, kTankSize, pos.x, pos.y, objectSize(hazard.kind))) continue;
                add(hazard.code, tankName(p) + hazard.where, tankThing(p), objectThing(hazard.kind, i));
                break;  // one problem per tank and kind: moving the tank mends them all
            }
        }
    }
    // Unlike the hazards above, each picture outside gets its own problem, so the caller can point
    // at every one.
    for (ObjectKind kind : kAllKinds) {
        const ObjectTable& table = objects[kind];
        for (int i = 0; i < tableSize(table); ++i) {
            const Position& pos = table.positions[static_cast<std::size_t>(i)];
            if (!objectBounds(kind).contains(pos.x, pos.y)) {
                add(PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", objectThing(kind, i));
            }
        }
    }
    if (input.title.size() > static_cast<std::size_t>(kMaxTitleLength)) {
        add(PlacementCode::TitleTooLong, "TITLE OVER 25 CHARACTERS", {Subject::Title, ObjectKind::Trees, 0});
    }
    return problems;
}

std::vector<PlacementProblem> checkReadLevel(std::string_view title, const AreaObjects& objects,
                                             const StartPosition& tank1,
                                             const StartPosition& tank2, int area) {
    // The title and tables are only borrowed for this call; the returned problems hold their own
    // text and indices, not pointers into the level.
    PlacementInput input;
    input.title = title;
    input.objects = &objects;
    input.tanks = {tank1, tank2};
    input.tankPlaced = {startLooksPlaced(tank1), startLooksPlaced(tank2)};
    input.area = area;
    return checkPlacement(input);
}

}  // namespace worlddata
