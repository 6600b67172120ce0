// The placement checks the editor and the world tool share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worlddata/placement.h"

namespace {

using worlddata::ObjectKind;
using worlddata::PlacementCode;
using worlddata::StartPosition;
using worlddata::Subject;

// The sizes the game's contact tests use, cut from the sprite sheet.
static_assert(worlddata::objectSize(ObjectKind::Trees).width == 43);
// The lowest y accepted in the cases below, 160, puts the bottom edge at 160 + 20 = 180.
static_assert(worlddata::objectSize(ObjectKind::Trees).height == 20);
// The width sets the x limit: water may stand at 300 and trees only at 277, as 300 + 20 and 277 +
// 43 both come to 320.
static_assert(worlddata::objectSize(ObjectKind::Water).width == 20);
// The overlap cases rest on this size: a tank at 100 covers 100 to 119, so one at 119 touches it
// and one at 120 doesn't.
static_assert(worlddata::kTankSize.width == 20 && worlddata::kTankSize.height == 20);

// An object as a case lists it. Its index in a problem is its place among the objects of its own
// kind, not in the whole list.
struct Placed {
    ObjectKind kind;
    int16_t x;
    int16_t y;
};

// The part of a PlacementProblem the tests compare. The default lets a row leave out the last
// value when nothing is collided with.
struct Expected {
    PlacementCode code;
    std::string text;
    Subject subject;
    int index;            // tank or object index
    int otherIndex = -1;  // index of what it collides with, -1 for nothing
};

// Keeps the order of the problems, so comparing the result also tests which comes first. The area
// is dropped here and checked separately.
std::vector<Expected> found(const std::vector<worlddata::PlacementProblem>& problems) {
    std::vector<Expected> out;
    for (const auto& p : problems) {
        // The other index means something only when there is another thing; -1 keeps "none" apart
        // from index 0.
        out.push_back({p.code, p.text, p.thing.subject, p.thing.index,
                       p.other.subject == Subject::None ? -1 : p.other.index});
    }
    return out;
}

// GoogleTest finds this and the operator below through the namespace of Expected, so both must
// stay in it.
bool operator==(const Expected& a, const Expected& b) {
    return a.code == b.code && a.text == b.text && a.subject == b.subject && a.index == b.index &&
           a.otherIndex == b.otherIndex;
}
std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << e.text << " (thing " << e.index << ", other " << e.otherIndex << ")";
}

// A tank counts as not placed only when x, y and facing are all 0, and is then not tested against
// water or the other tank. Tank 1 on the left covers rows 80 to 99, so water at y 99 touches it
// and water at y 100 doesn't. Of several walls under one tank the first is reported. Problems come
// in a fixed order: tanks not placed, tank collisions, pictures outside, title.
TEST(Placement, FindsWhatTheGameWouldPlayDifferently) {
    const StartPosition left{20, 80, 3};
    const StartPosition right{280, 80, 2};
    struct Case {
        const char* name;
        std::string title;
        std::vector<Placed> objects;
        StartPosition tank1;
        StartPosition tank2;
        std::vector<Expected> expected;
    } cases[] = {
        {"clean", "RIVER", {{ObjectKind::Water, 140, 80}, {ObjectKind::Trees, 277, 160}}, left, right, {}},
        {"neither tank placed", "T", {}, {0, 0, 0}, {0, 0, 0},
         {{PlacementCode::TankNotPlaced, "TANKS NOT PLACED", Subject::Tank, 0, 1}}},
        {"tank 2 not placed, on water at 0,0 all the same", "T", {{ObjectKind::Water, 0, 0}}, left, {0, 0, 0},
         {{PlacementCode::TankNotPlaced, "TANK 2 NOT PLACED", Subject::Tank, 1}}},
        {"a tank placed at 0,0 facing down counts", "T", {}, {0, 0, 1}, right, {}},
        {"tanks share one pixel column", "T", {}, {100, 100, 0}, {119, 119, 0},
         {{PlacementCode::TanksOverlap, "TANKS OVERLAP", Subject::Tank, 1, 0}}},
        {"tanks side by side", "T", {}, {100, 100, 0}, {120, 100, 0}, {}},
        {"tank on the last water row", "T", {{ObjectKind::Water, 200, 50}, {ObjectKind::Water, 20, 99}},
         left, right, {{PlacementCode::TankOnWater, "TANK 1 ON WATER", Subject::Tank, 0, 1}}},
        {"water just below the tank", "T", {{ObjectKind::Water, 20, 100}}, left, right, {}},
        {"tank in a wall, several walls: one problem", "T",
         {{ObjectKind::Walls, 0, 0}, {ObjectKind::Walls, 270, 70}, {ObjectKind::Walls, 290, 90}}, left, right,
         {{PlacementCode::TankInWall, "TANK 2 IN WALL", Subject::Tank, 1, 1}}},
        {"trees and houses under a tank are no placement fault", "T",
         {{ObjectKind::Trees, 0, 80}, {ObjectKind::Houses, 280, 80}}, left, right, {}},
        {"pictures beyond the playfield", "T",
         {{ObjectKind::Trees, 278, 0}, {ObjectKind::Walls, 300, 160}, {ObjectKind::Walls, 301, 0},
          {ObjectKind::Houses, 0, 161}, {ObjectKind::Water, -1, 0}},
         left, right,
         {{PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", Subject::Object, 0},
          {PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", Subject::Object, 1},
          {PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", Subject::Object, 0},
          {PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", Subject::Object, 0}}},
        {"tanks beyond the playfield and with no facing", "T", {}, {301, 80, 3}, {280, 80, 4},
         {{PlacementCode::TankOutside, "TANK 1 OUTSIDE PLAYFIELD", Subject::Tank, 0},
          {PlacementCode::TankFacing, "TANK 2 FACING UNKNOWN", Subject::Tank, 1}}},
        {"title of 25 characters", std::string(25, 'A'), {}, left, right, {}},
        {"title of 26 characters", std::string(26, 'A'), {}, left, right,
         {{PlacementCode::TitleTooLong, "TITLE OVER 25 CHARACTERS", Subject::Title, 0}}},
        {"most pressing first", std::string(30, 'A'), {{ObjectKind::Water, 280, 80}, {ObjectKind::Houses, 400, 0}},
         {0, 0, 0}, right,
         {{PlacementCode::TankNotPlaced, "TANK 1 NOT PLACED", Subject::Tank, 0},
          {PlacementCode::TankOnWater, "TANK 2 ON WATER", Subject::Tank, 1, 0},
          {PlacementCode::ObjectOutside, "PICTURE OUTSIDE PLAYFIELD", Subject::Object, 0},
          {PlacementCode::TitleTooLong, "TITLE OVER 25 CHARACTERS", Subject::Title, 0}}},
    };
    for (const Case& c : cases) {
        worlddata::AreaObjects objects;
        for (const Placed& o : c.objects) {
            auto& table = objects[o.kind];
            // The count serves as the next free index and is then raised. Nothing checks it
            // against the table's size, so a case must not list more objects of a kind than the
            // table holds.
            table.positions[static_cast<std::size_t>(table.count++)] = {o.x, o.y};
        }
        // The 7 is an arbitrary area number that each problem has to carry back.
        const auto problems = worlddata::checkReadLevel(c.title, objects, c.tank1, c.tank2, 7);
        EXPECT_EQ(found(problems), c.expected) << c.name;
        for (const auto& p : problems) EXPECT_EQ(p.area, 7) << c.name;
    }
}

// The editor knows which tanks it placed; a table count outside 0..50 never
// makes the check read past the table.
TEST(Placement, TakesTheEditorsPlacedFlagsAndStaysInTheTable) {
    worlddata::AreaObjects objects;
    // One count above the table and one below zero, so both ends of the limit are tried.
    objects[ObjectKind::Water].count = 80;
    objects[ObjectKind::Walls].count = -3;
    // Water lies exactly where tank 2 stands. Were the tank taken as placed, a TankOnWater problem
    // would appear.
    for (auto& pos : objects[ObjectKind::Water].positions) pos = {200, 100};
    worlddata::PlacementInput input;
    // Only a pointer is handed over, so objects must outlive the check.
    input.objects = &objects;
    input.tanks = {StartPosition{0, 0, 0}, StartPosition{200, 100, 0}};
    // The flags overrule the values: tank 1 is accepted although its x, y and facing are 0, and
    // tank 2 is reported although it has a position.
    input.tankPlaced = {true, false};
    const auto problems = worlddata::checkPlacement(input);
    const std::vector<Expected> expected = {
        {PlacementCode::TankNotPlaced, "TANK 2 NOT PLACED", Subject::Tank, 1}};
    EXPECT_EQ(found(problems), expected);
}

}  // namespace
