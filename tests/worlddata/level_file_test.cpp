/*
 * Checks how levels are turned into bytes, read back and written to disk. A Level built in memory
 * goes through levelFileBytes, readBack takes the bytes apart again with a LineSource and
 * readLevelBody, and expectSameLevel compares both ends. Literal byte strings check the writer on
 * its own, so that a mistake shared by writer and reader cannot cancel out. Broken bodies are
 * given straight to the reader, whose report, counts and callbacks are checked. The title line has
 * to be taken from the source before the body is read, and reported line numbers count from the
 * first line of the source. The last test works with real files in a temporary folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/worlddata/temp_folder.h"
#include "worlddata/worlddata.h"

namespace {

using worlddata::AreaObjects;
using worlddata::LineSource;
using worlddata::ObjectKind;
using worlddata::Position;
using worlddata::ReadReport;
using worlddata::StartPosition;
using worlddata_test::crlf;
using worlddata_test::TempFolderTest;

// A default Level holds no objects, and its tanks are all zeros; EmptyLevelAndTitles depends on
// that.
struct Level {
    std::string title;
    AreaObjects objects;
    StartPosition tank1;
    StartPosition tank2;
};

// Uses the count as the next free index and then raises it. Nothing checks the limit here, so
// callers must stay within the 50 places of a table.
void add(AreaObjects& objects, ObjectKind kind, int16_t x, int16_t y) {
    auto& table = objects[kind];
    table.positions[static_cast<std::size_t>(table.count)] = {x, y};
    ++table.count;
}

// The same level as kRiverCrossingBytes, in memory. The two have to be changed together, as the
// first test expects one to turn into the other.
Level riverCrossing() {
    Level level;
    level.title = "RIVER CROSSING";
    add(level.objects, ObjectKind::Trees, 100, 40);
    add(level.objects, ObjectKind::Houses, 200, 120);
    add(level.objects, ObjectKind::Water, 140, 80);
    add(level.objects, ObjectKind::Water, 160, 80);
    level.tank1 = {20, 20, 3};
    level.tank2 = {280, 140, 2};
    return level;
}

// A count line pads its number with blanks to 14 characters before the word: 1 and 13 blanks, or
// 12 and 12 blanks.
const std::string kRiverCrossingBytes =
    crlf({"RIVER CROSSING", "1             TREES", "100", "40", "0             WALLS",
          "1             HOUSES", "200", "120", "2             WATER", "140", "80", "160", "80",
          "20", "20", "3", "280", "140", "2"});

using Drawn = std::tuple<ObjectKind, int, int16_t, int16_t>;

// Reads a level file's bytes as the game and the editor do: title line,
// then the body, drawing each object as it comes.
struct ReadBack {
    std::string title;
    // Its own title stays empty, because readBack stores the title it reads in ReadBack::title.
    Level level;
    ReadReport report;
    // One entry for each call of the draw callback, in the order of the calls: kind, index within
    // the kind, x, y.
    std::vector<Drawn> drawn;
};
ReadBack readBack(std::string_view bytes) {
    ReadBack r;
    LineSource source(bytes);
    source.next(r.title);
    r.report = worlddata::readLevelBody(
        source, r.level.objects, r.level.tank1, r.level.tank2,
        [&r](ObjectKind kind, int index, Position pos) {
            r.drawn.emplace_back(kind, index, pos.x, pos.y);
        });
    return r;
}

// Leaves titles out; a test that cares about the title compares it separately.
void expectSameLevel(const Level& a, const Level& b) {
    for (ObjectKind kind : worlddata::kAllKinds) {
        // Stops at differing counts, because the loop below indexes both tables by the count of a.
        // A failed assertion leaves this helper only, and the calling test goes on.
        ASSERT_EQ(a.objects[kind].count, b.objects[kind].count) << worlddata::labelWord(kind);
        for (int i = 0; i < a.objects[kind].count; ++i) {
            EXPECT_EQ(a.objects[kind].positions[i].x, b.objects[kind].positions[i].x);
            EXPECT_EQ(a.objects[kind].positions[i].y, b.objects[kind].positions[i].y);
        }
    }
    EXPECT_EQ(std::tie(a.tank1.x, a.tank1.y, a.tank1.facing),
              std::tie(b.tank1.x, b.tank1.y, b.tank1.facing));
    EXPECT_EQ(std::tie(a.tank2.x, a.tank2.y, a.tank2.facing),
              std::tie(b.tank2.x, b.tank2.y, b.tank2.facing));
}

TEST(LevelFile, RiverCrossingBytesAndReadBack) {
    const Level level = riverCrossing();
    const std::string bytes = worlddata::levelFileBytes(level.title, level.objects, level.tank1,
                                                        level.tank2);
    // Compared with text written by hand, before the reader comes into play.
    EXPECT_EQ(bytes, kRiverCrossingBytes);

    const ReadBack r = readBack(bytes);
    EXPECT_EQ(r.title, "RIVER CROSSING");
    EXPECT_TRUE(r.report.ok());
    expectSameLevel(r.level, level);
    // Drawn in file order, each as soon as its position is known.
    const std::vector<Drawn> order = {{ObjectKind::Trees, 0, 100, 40},
                                      {ObjectKind::Houses, 0, 200, 120},
                                      {ObjectKind::Water, 0, 140, 80},
                                      {ObjectKind::Water, 1, 160, 80}};
    // The index starts again at 0 for each kind, so the two WATER objects carry 0 and 1. WALLS has
    // a count of 0 and causes no call.
    EXPECT_EQ(r.drawn, order);
}

TEST(LevelFile, EmptyLevelAndTitles) {
    Level empty;
    // A title of blanks alone loses them as leading blanks, so an empty title line is left. It
    // still has to be written, or the TREES count would be read as the title.
    const std::string bytes = worlddata::levelFileBytes("   ", empty.objects, empty.tank1,
                                                        empty.tank2);
    // The last six zeros are x, y and facing of the two tanks.
    EXPECT_EQ(bytes, crlf({"", "0             TREES", "0             WALLS",
                           "0             HOUSES", "0             WATER", "0", "0", "0", "0",
                           "0", "0"}));
    const ReadBack r = readBack(bytes);
    EXPECT_EQ(r.title, "");
    EXPECT_TRUE(r.report.ok());

    // Leading blanks go, trailing blanks stay; a CR would split the title line.
    EXPECT_EQ(worlddata::levelFileBytes("  NEW MAP ", empty.objects, empty.tank1, empty.tank2)
                  .substr(0, 10),
              "NEW MAP \r\n");
    EXPECT_EQ(readBack(worlddata::levelFileBytes("A\rB", empty.objects, empty.tank1, empty.tank2))
                  .title,
              "AB");
}

TEST(LevelFile, CountLinesAndNumberText) {
    Level level;
    // Gives two-digit counts and negative values: the twelfth house is at 11, -11.
    for (int i = 0; i < 12; ++i) add(level.objects, ObjectKind::Houses, int16_t(i), int16_t(-i));
    level.tank1 = {-5, 0, 7};
    const std::string bytes = worlddata::levelFileBytes("T", level.objects, level.tank1,
                                                        level.tank2);
    // Two digits take one blank less, so that HOUSES still begins after 14 characters.
    EXPECT_NE(bytes.find("\r\n12" + std::string(12, ' ') + "HOUSES\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n11\r\n-11\r\n"), std::string::npos);
    // The facing 7 is written as it stands: the writer does not force tank values into a range.
    EXPECT_NE(bytes.find("\r\n-5\r\n0\r\n7\r\n"), std::string::npos);
    expectSameLevel(readBack(bytes).level, level);

    // A table count outside 0..50 never makes the writer read past its table.
    Level odd;
    // Sets counts with no objects behind them. The writer brings 80 down to 50 and -4 up to 0, as
    // the lines found below show.
    odd.objects[ObjectKind::Walls].count = 80;
    odd.objects[ObjectKind::Water].count = -4;
    const std::string oddBytes = worlddata::levelFileBytes("T", odd.objects, odd.tank1, odd.tank2);
    EXPECT_NE(oddBytes.find("\r\n50            WALLS\r\n"), std::string::npos);
    EXPECT_NE(oddBytes.find("\r\n0             WATER\r\n"), std::string::npos);
    // The count line and the positions were limited alike, otherwise the reader would take later
    // lines for walls.
    EXPECT_EQ(readBack(oddBytes).level.objects[ObjectKind::Walls].count, 50);
}

// Bodies that do not hold what their counts say.
TEST(ReadLevelBody, MalformedInputs) {
    // Follows the trees of several cases. Its last value, the tank 2 facing of 1, comes out right
    // only if the reader took the correct number of lines before it.
    const std::string tail = crlf({"0             WALLS", "0             HOUSES",
                                   "0             WATER", "1", "2", "3", "4", "5", "1"});
    std::string trees51 = crlf({"T", "51            TREES"});
    // x and y differ from tree to tree, so a position taken from the wrong line would show.
    for (int i = 1; i <= 51; ++i) trees51 += crlf({std::to_string(i), std::to_string(i + 100)});
    std::string trees99 = crlf({"T", "99            TREES"});
    for (int i = 1; i <= 99; ++i) trees99 += crlf({std::to_string(i), "7"});

    struct Case {
        const char* name;
        std::string bytes;
        bool endedEarly;
        int endedEarlyLine;
        bool countTooLarge;
        // Trees kept after limiting the count, and also the number of draw calls expected, as the
        // other kinds are empty in these cases.
        int16_t trees;
        // 1 where the tail was reached in step, 0 where the file ended before this value.
        int16_t tank2Facing;
    } cases[] = {
        {"count 51 keeps 50, reads on in step", trees51 + tail, false, 0, true, 50, 1},
        {"count 99 keeps 50, reads on in step", trees99 + tail, false, 0, true, 50, 1},
        {"negative count holds nothing", crlf({"T", "-3            TREES"}) + tail, false, 0,
         false, 0, 1},
        {"300-character value lines", crlf({"T", "1" + std::string(299, ' '), "9" + std::string(299, 'x'),
                                            "8"}) + tail,
         false, 0, false, 1, 1},
        {"ends inside the trees", crlf({"T", "3             TREES", "100", "40", "5"}), true, 6,
         false, 3, 0},
        {"ends before the last facing", crlf({"T", "0", "0", "0", "0", "1", "2", "3", "4", "5"}),
         true, 11, false, 0, 0},
        {"skipped objects run past the end", crlf({"T", "60", "1", "2"}), true, 5, true, 50, 0},
        {"title only", crlf({"T"}), true, 2, false, 0, 0},
        {"LF-only line ends", "T\n1\n100\n40\n", true, 5, false, 1, 0},
        {"no line end at all", "T 1 100 40", true, 2, false, 0, 0},
        {"NUL bytes in values", crlf({"T", std::string("1\0" "7", 3), std::string("\0", 1), "9"}) + tail,
         false, 0, false, 1, 1},
    };
    for (const Case& c : cases) {
        const ReadBack r = readBack(c.bytes);
        EXPECT_EQ(r.report.endedEarly, c.endedEarly) << c.name;
        EXPECT_EQ(r.report.endedEarlyLine, c.endedEarlyLine) << c.name;
        EXPECT_EQ(r.report.countTooLarge, c.countTooLarge) << c.name;
        EXPECT_EQ(r.level.objects[ObjectKind::Trees].count, c.trees) << c.name;
        EXPECT_EQ(r.level.tank2.facing, c.tank2Facing) << c.name;
        // Objects whose values are missing are still drawn: the case with 3 trees and one and a
        // half positions expects three calls.
        EXPECT_EQ(static_cast<int>(r.drawn.size()), c.trees) << c.name;
        if (c.countTooLarge) {
            EXPECT_EQ(r.report.countTooLargeLine, 2) << c.name;
        }
        const int first = c.countTooLarge ? 2 : c.endedEarlyLine;
        EXPECT_EQ(r.report.firstProblemLine, first) << c.name;
    }
}

TEST(ReadLevelBody, CountAbove50KeepsFirstFiftyAndFollowingValues) {
    std::string bytes = crlf({"T", "51            TREES"});
    for (int i = 1; i <= 51; ++i) bytes += crlf({std::to_string(i), std::to_string(i + 100)});
    // One wall at 33, 44, no houses, no water, then tank 1 as 9, 8, 1 and tank 2 as 7, 6, 2. The
    // values differ so that a slip by one line would be noticed.
    bytes += crlf({"1             WALLS", "33", "44", "0", "0", "9", "8", "1", "7", "6", "2"});
    const ReadBack r = readBack(bytes);
    const auto& trees = r.level.objects[ObjectKind::Trees];
    // Index 49 is the fiftieth tree, with x 50 and y 50 + 100. The fifty-first, 51 and 151, is
    // read past but not kept.
    EXPECT_EQ(trees.positions[49].x, 50);
    EXPECT_EQ(trees.positions[49].y, 150);
    // Must hold before positions[0] is looked at, since an unused place would say nothing about
    // the file.
    ASSERT_EQ(r.level.objects[ObjectKind::Walls].count, 1);
    EXPECT_EQ(r.level.objects[ObjectKind::Walls].positions[0].x, 33);
    EXPECT_EQ(r.level.objects[ObjectKind::Walls].positions[0].y, 44);
    EXPECT_EQ(std::tie(r.level.tank1.x, r.level.tank1.y, r.level.tank1.facing),
              std::make_tuple(int16_t{9}, int16_t{8}, int16_t{1}));
    EXPECT_EQ(r.level.tank2.facing, 2);
}

TEST(ReadLevelBody, EndedEarlyGivesZerosAndStillHandsOverObjects) {
    // Stale values in the records must not survive a short file.
    Level level = riverCrossing();
    const std::string bytes = crlf({"2             TREES", "100", "40", "50"});
    LineSource source(bytes);
    std::vector<Drawn> drawn;
    const ReadReport report = worlddata::readLevelBody(
        source, level.objects, level.tank1, level.tank2,
        [&](ObjectKind kind, int index, Position pos) { drawn.emplace_back(kind, index, pos.x, pos.y); });
    EXPECT_TRUE(report.endedEarly);
    EXPECT_EQ(report.endedEarlyLine, 5);
    // The second tree got its x of 50 from the last line and a y of 0 for the missing one.
    const std::vector<Drawn> expected = {{ObjectKind::Trees, 0, 100, 40}, {ObjectKind::Trees, 1, 50, 0}};
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(level.objects[ObjectKind::Houses].count, 0);
    // riverCrossing() had put two WATER objects here, so a 0 shows that the reader reset the
    // count.
    EXPECT_EQ(level.objects[ObjectKind::Water].count, 0);
    EXPECT_EQ(std::tie(level.tank2.x, level.tank2.y, level.tank2.facing),
              std::make_tuple(int16_t{0}, int16_t{0}, int16_t{0}));
}

TEST(ReadLevelBody, HandsEveryValueLineToACheckerInOrder) {
    LineSource source(kRiverCrossingBytes);
    std::string title;
    source.next(title);
    Level level;
    std::vector<std::pair<worlddata::ValueRole, int>> seen;
    // The empty braces stand for the draw callback: a caller may pass none and still watch the
    // values through the checker.
    worlddata::readLevelBody(source, level.objects, level.tank1, level.tank2, {},
                             [&](const worlddata::ValueLine& v) {
                                 EXPECT_FALSE(v.missing);
                                 // The checker gets both the raw text and the number made from it,
                                 // and the two must agree.
                                 EXPECT_EQ(v.value, worlddata::parseLevelNumber(v.text));
                                 seen.emplace_back(v.role, v.line);
                             });
    using R = worlddata::ValueRole;
    const std::vector<std::pair<R, int>> expected = {
        {R::Count, 2}, {R::X, 3},      {R::Y, 4},      {R::Count, 5},     {R::Count, 6},
        {R::X, 7},     {R::Y, 8},      {R::Count, 9},  {R::X, 10},        {R::Y, 11},
        {R::X, 12},    {R::Y, 13},     {R::TankX, 14}, {R::TankY, 15},    {R::TankFacing, 16},
        {R::TankX, 17}, {R::TankY, 18}, {R::TankFacing, 19}};
    // Comparing the whole list checks roles, line numbers and order together.
    EXPECT_EQ(seen, expected);
}

using WriteLevelFileTest = TempFolderTest;

TEST_F(WriteLevelFileTest, WritesReplacesAndFailsCleanly) {
    const Level level = riverCrossing();
    const std::string file = path("RIVER.LEV");
    ASSERT_TRUE(worlddata::writeLevelFile(file, level.title, level.objects, level.tank1, level.tank2));
    EXPECT_EQ(read(file), kRiverCrossingBytes);

    // Replacing keeps the file's permissions and leaves no temporary file.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // An empty level is shorter than the first one, so writing it over the old file also shows
    // that the old contents are replaced.
    Level empty;
    ASSERT_TRUE(worlddata::writeLevelFile(file, "OTHER", empty.objects, empty.tank1, empty.tank2));
    EXPECT_EQ(read(file).substr(0, 7), "OTHER\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // st_mode holds the file type as well, so the mask keeps just the permission bits for the
    // comparison.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A missing folder or a folder in the way: false, and nothing else changes.
    EXPECT_FALSE(worlddata::writeLevelFile(path("NOFOLDER/X.LEV"), "X", empty.objects, empty.tank1,
                                           empty.tank2));
    // A directory of the same name blocks the target, which makes the write fail at a path whose
    // parent folder does exist.
    std::filesystem::create_directory(path("DIR.LEV"));
    EXPECT_FALSE(worlddata::writeLevelFile(path("DIR.LEV"), "X", empty.objects, empty.tank1,
                                           empty.tank2));
    EXPECT_TRUE(std::filesystem::is_directory(path("DIR.LEV")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives names in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // The exact list shows that neither the successful writes nor the failed ones left an extra
    // file, and that NOFOLDER was not created.
    EXPECT_EQ(names, (std::vector<std::string>{"DIR.LEV", "RIVER.LEV"}));
}

}  // namespace
