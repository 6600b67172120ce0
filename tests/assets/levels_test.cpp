// The ten shipped levels and the default world made from them: the checker
// passes, every position is one the editor can make, the areas are fair to
// both players, and BROVA.WLD holds them in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/assets/asset_files.h"
#include "tools/brova-world/world_check.h"
#include "worlddata/worlddata.h"

namespace assets_test {
namespace {

using worlddata::ObjectKind;

// Reads the level files from the source tree, parses them with the world data library and tests
// the result as data. levelBytes fetches the raw bytes and readLevel turns them into a Level, so
// the tests can compare both the exact text and the parsed positions. The level tests cover file
// form, symmetry, free starting places and variety. The last test joins the same raw bytes into
// the text of a whole world and compares it with the shipped one, so a changed level also needs a
// rebuilt world.
struct Level {
    std::string title;
    worlddata::AreaObjects objects;
    worlddata::StartPosition t1, t2;
};

// The title line has to be taken first, because readLevelBody goes on from where the source
// stands. The checks are not fatal: after a bad file the caller still gets whatever was read, and
// its own checks run on that.
Level readLevel(const std::string& bytes) {
    Level l;
    worlddata::LineSource src(bytes);
    src.next(l.title);
    const worlddata::ReadReport report = worlddata::readLevelBody(src, l.objects, l.t1, l.t2);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(src.atEnd()) << "nothing follows tank 2";
    return l;
}

std::string levelBytes(const std::string& name) {
    const std::vector<uint8_t> b = readBytes(sourceFile("assets/levels/" + name + ".LEV"));
    return std::string(b.begin(), b.end());
}

// Width in pixels: trees are 43 wide, the other kinds 20. Heights need no such function, as
// overlap uses 20 for both sides.
int widthOf(ObjectKind k) { return k == ObjectKind::Trees ? 43 : 20; }

// Edges that only touch do not overlap: a tank at x 100, 20 wide, is clear of an object at x 120,
// because 120 < 100 + 20 is false.
bool overlap(int ax, int ay, int aw, int bx, int by, int bw) {
    return ax < bx + bw && bx < ax + aw && ay < by + 20 && by < ay + 20;
}

TEST(Levels, AreCleanLevelFilesWithCrLf) {
    for (const std::string& name : levelNames()) {
        const std::string bytes = levelBytes(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // Keeps size() - 2 below from wrapping around to a huge position, at which substr would
        // throw.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " byte " << i;
            }
        const worldtool::CheckResult r = worldtool::checkFile(sourceFile("assets/levels/" + name + ".LEV"));
        EXPECT_TRUE(r.readable) << name;
        EXPECT_FALSE(r.isWorld) << name;
        for (const auto& p : r.problems) ADD_FAILURE() << name << ".LEV:" << p.line << ": " << p.message;
        // What the editor writes for the same area, byte for byte.
        const Level l = readLevel(bytes);
        // A round trip through reader and writer: spacing or number forms that the reader accepts
        // but the writer would not produce show up here.
        EXPECT_EQ(worlddata::levelFileBytes(l.title, l.objects, l.t1, l.t2), bytes) << name;
        EXPECT_LE(l.title.size(), 25u) << name;
        EXPECT_EQ(l.title.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "), std::string::npos) << name;
    }
}

// Fair: each object has its mirror image across the middle of the field,
// the tanks start at mirrored places facing each other's side, and neither
// starts on an object.
TEST(Levels, AreMirrorImagesOfThemselvesAndStartClear) {
    for (const std::string& name : levelNames()) {
        const Level l = readLevel(levelBytes(name));
        int objects = 0;
        int mirrored = 0;
        for (ObjectKind k : worlddata::kAllKinds) {
            const auto& t = l.objects[k];
            for (int i = 0; i < t.count; ++i) {
                ++objects;
                // Left edge of the mirror image on a field 320 wide. A wall at x 100 has its twin
                // at 320 - 20 - 100 = 200, trees at x 100 have theirs at 177.
                const int mx = 320 - widthOf(k) - t.positions[i].x;
                // Searches the same kind only, with 2 pixels of play in x and none in y. An object
                // in the middle is its own twin: a wall at x 150 mirrors to 150.
                for (int j = 0; j < t.count; ++j)
                    if (std::abs(t.positions[j].x - mx) <= 2 && t.positions[j].y == t.positions[i].y) {
                        ++mirrored;
                        // Stops at the first twin, so an object is counted once and mirrored
                        // cannot exceed objects.
                        break;
                    }
            }
        }
        // Nine tenths is enough, rounded down: of 25 objects, 22 need a twin.
        EXPECT_GE(mirrored, objects * 9 / 10) << name << ": " << mirrored << " of " << objects;
        // Tanks are 20 wide, so mirrored left edges add up to 320 - 20 = 300, for example 40 and
        // 260.
        EXPECT_EQ(l.t1.x + l.t2.x, 300) << name;
        // Tank 2 stands at the same height or mirrored top to bottom as well. With 160 as the
        // lowest y, a tank at 20 may face one at 140.
        EXPECT_TRUE(l.t2.y == l.t1.y || l.t2.y == 160 - l.t1.y) << name;
        EXPECT_EQ(l.t1.facing, 3) << name << ": tank 1 faces right";
        EXPECT_EQ(l.t2.facing, 2) << name << ": tank 2 faces left";
        for (const worlddata::StartPosition* t : {&l.t1, &l.t2})
            for (ObjectKind k : worlddata::kAllKinds) {
                const auto& tab = l.objects[k];
                for (int i = 0; i < tab.count; ++i)
                    EXPECT_FALSE(overlap(t->x, t->y, 20, tab.positions[i].x, tab.positions[i].y, widthOf(k)))
                        << name << ": a tank starts on an object";
            }
    }
}

TEST(Levels, AreEachOfTheirOwnCharacter) {
    std::vector<std::array<int, 4>> counts;
    for (const std::string& name : levelNames()) {
        const Level l = readLevel(levelBytes(name));
        counts.push_back({l.objects[ObjectKind::Trees].count, l.objects[ObjectKind::Walls].count,
                          l.objects[ObjectKind::Houses].count, l.objects[ObjectKind::Water].count});
    }
    // Takes each pair once. The arrays compare element by element, so two levels differ as soon as
    // one of the four counts does.
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(counts[i], counts[j]) << levelNames()[i] << " " << levelNames()[j];
}

TEST(DefaultWorld, HoldsTheTenLevelsInOrderAndPassesTheCheck) {
    const std::string path = gameFile("BROVA.WLD");
    EXPECT_EQ(worlddata::readAreaCount(path), 10);
    const worldtool::CheckResult r = worldtool::checkFile(path);
    EXPECT_TRUE(r.isWorld);
    for (const auto& p : r.problems) ADD_FAILURE() << "BROVA.WLD:" << p.line << ": " << p.message;
    const std::vector<uint8_t> world = readBytes(path);
    std::string expected = "10\r\n";
    for (std::size_t k = 0; k < levelNames().size(); ++k) {
        const std::string n = std::to_string(k + 1);
        // Areas are numbered from 1. Each level's text already ends in CR LF, so its END AREA line
        // starts on a line of its own.
        expected += "AREA " + n + "\r\n" + levelBytes(levelNames()[k]) + "END AREA " + n + "\r\n";
        EXPECT_EQ(readBytes(gameFile("LEVELS/" + levelNames()[k] + ".LEV")),
                  readBytes(sourceFile("assets/levels/" + levelNames()[k] + ".LEV")))
            << "the game directory's copy of " << levelNames()[k];
    }
    EXPECT_EQ(std::string(world.begin(), world.end()), expected);
}

}  // namespace
}  // namespace assets_test
