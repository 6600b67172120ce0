/*
 * Tests writing and reading of world files, which hold a count line and then each area's level
 * lines between a header and a trailer. Worlds are built with worldFileBytes or writeWorldFile,
 * then searched with seekArea, which leaves the source just behind the header so that the next
 * line is the title. The file tests also cover the count on the first line, a level that goes into
 * a world and back, and the line limit of readAllLines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/worlddata/temp_folder.h"
#include "worlddata/worlddata.h"

namespace {

using worlddata::LineSource;
using worlddata::WorldArea;
using worlddata_test::crlf;
using worlddata_test::TempFolderTest;

// A level without objects: title, four count lines and six numbers, eleven lines in all. Header
// and trailer bring an area to the 13 lines that LineCountFormula relies on.
const std::vector<std::string> kOpenFieldLines = {
    "OPEN FIELD",          "0             TREES", "0             WALLS", "0             HOUSES",
    "0             WATER", "20", "20", "3", "280", "140", "2"};

TEST(WorldFile, OpenFieldBytes) {
    EXPECT_EQ(worlddata::worldFileBytes({WorldArea{kOpenFieldLines}}),
              crlf({"1", "AREA 1", "OPEN FIELD", "0             TREES", "0             WALLS",
                    "0             HOUSES", "0             WATER", "20", "20", "3", "280", "140",
                    "2", "END AREA 1"}));
}

// 1 + sum over the areas of (13 + 2 x objects), whatever the objects are.
TEST(WorldFile, LineCountFormula) {
    // Only the counts are set, since positions do not change the number of lines. The area from
    // "some" has 3 + 1 = 4 objects and so takes 13 + 2 x 4 = 21 lines.
    worlddata::AreaObjects none;
    worlddata::AreaObjects some;
    some[worlddata::ObjectKind::Trees].count = 3;
    some[worlddata::ObjectKind::Water].count = 1;
    worlddata::AreaObjects full;
    for (auto& table : full.tables) table.count = 50;
    std::vector<WorldArea> areas;
    int objects = 0;
    for (const auto* level : {&none, &some, &full, &some}) {
        const std::string bytes = worlddata::levelFileBytes("L", *level, {}, {});
        WorldArea area;
        LineSource source(bytes);
        std::string line;
        while (source.next(line)) area.levelLines.push_back(line);
        areas.push_back(area);
        for (const auto& table : level->tables) objects += table.count;
    }
    const std::string world = worlddata::worldFileBytes(areas);
    const auto lines = std::count(world.begin(), world.end(), '\n');
    EXPECT_EQ(lines, 1 + 13 * 4 + 2 * objects);
    // As many CRs as LFs: a line written with a lone LF would break the balance.
    EXPECT_EQ(std::count(world.begin(), world.end(), '\r'), lines);
}

TEST(SeekArea, ComparesWholeLines) {
    // Twelve areas make worldFileBytes begin with "12" and CR LF, four bytes, which substr(4)
    // drops because the lines put in front already bring a count line. With fewer than ten areas
    // the count line would be three bytes long and the 4 would have to change.
    std::vector<WorldArea> areas;
    for (int k = 1; k <= 12; ++k) areas.push_back(WorldArea{{"TITLE " + std::to_string(k)}});
    // Near misses before the real headers: only an exact "AREA n" line counts.
    const std::string world = crlf({"12", "AREA 3 ", "area 3", " AREA 3", "AREA 03", "END AREA 3"}) +
                              worlddata::worldFileBytes(areas).substr(4);
    struct Case {
        int area;
        bool found;
        const char* title;
    } cases[] = {
        {1, true, "TITLE 1"},  {3, true, "TITLE 3"}, {10, true, "TITLE 10"},
        {12, true, "TITLE 12"}, {13, false, ""},      {0, false, ""},
    };
    for (const Case& c : cases) {
        LineSource source(world);
        ASSERT_EQ(worlddata::seekArea(source, c.area), c.found) << c.area;
        std::string title;
        // After a failed search the source is used up, so next() leaves the title empty, which is
        // what the table holds for those cases.
        source.next(title);
        EXPECT_EQ(title, c.title) << c.area;
        if (!c.found) {
            EXPECT_TRUE(source.atEnd());
        }
    }
}

using WorldFileTest = TempFolderTest;

// The count follows the whole-line number rule, so 2.5 gives 2 and 3.5 gives 4. A result of 0 can
// mean an empty file, a first line without a number or, as checked last, a missing file.
TEST_F(WorldFileTest, ReadAreaCountFromTheFirstLine) {
    struct Case {
        std::string bytes;
        int16_t count;
    } cases[] = {
        {crlf({"12", "AREA 1"}), 12},
        {crlf({"  7 "}), 7},
        {crlf({"2.5"}), 2},
        {crlf({"3.5"}), 4},
        {crlf({"          42"}), 42},  // no 10-character cut here
        {crlf({"ABC"}), 0},
        {"", 0},
        {"5", 5},                      // no line end at all
        {"3\nAREA 1\n", 3},            // LF only line ends
        {std::string("\0" "9\r\n", 4), 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string file = write("W" + std::to_string(i++) + ".WLD", c.bytes);
        EXPECT_EQ(worlddata::readAreaCount(file), c.count) << c.bytes;
    }
    EXPECT_EQ(worlddata::readAreaCount(path("MISSING.WLD")), 0);
}

TEST_F(WorldFileTest, CompiledAreaReadsBackLikeTheLevel) {
    // The last line of a level file may lack its CR LF; the world has it.
    const std::string level = write("A.LEV", crlf({"RIVER", "1             TREES", "100", "40",
                                                   "0             WALLS", "0             HOUSES",
                                                   "0             WATER", "20", "20", "3", "280",
                                                   "140"}) + "2");
    std::vector<std::string> lines;
    ASSERT_TRUE(worlddata::readAllLines(level, lines));
    // Eleven lines plus two for the position of the single tree; the final "2" counts although it
    // has no line end.
    ASSERT_EQ(lines.size(), 13u);
    const std::string world = path("W.WLD");
    ASSERT_TRUE(worlddata::writeWorldFile(world, {WorldArea{kOpenFieldLines}, WorldArea{lines}}));
    const std::string bytes = read(world);
    // The 17 bytes are the CR LF of the line before, "2" with its CR LF, and the ten characters of
    // the trailer with theirs. They show that the missing line end was added.
    EXPECT_EQ(bytes.substr(bytes.size() - 17), "\r\n2\r\nEND AREA 2\r\n");
    EXPECT_EQ(worlddata::readAreaCount(world), 2);

    LineSource source(bytes);
    ASSERT_TRUE(worlddata::seekArea(source, 2));
    // The title has to be taken first, because readLevelBody starts at the object count lines.
    std::string title;
    source.next(title);
    EXPECT_EQ(title, "RIVER");
    worlddata::AreaObjects objects;
    worlddata::StartPosition tank1;
    worlddata::StartPosition tank2;
    const auto report = worlddata::readLevelBody(source, objects, tank1, tank2);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(objects[worlddata::ObjectKind::Trees].positions[0].x, 100);
    EXPECT_EQ(tank2.facing, 2);
    // The trailer must be the very next line, which shows that readLevelBody consumed the body and
    // nothing beyond it.
    std::string next;
    source.next(next);
    EXPECT_EQ(next, "END AREA 2");
}

// Fifty bare CRs are fifty empty lines. With a limit of 20 the call fails but keeps the first 20
// lines; a limit of exactly 50 succeeds. The size is then 50, not 70, so each call starts the
// vector afresh.
TEST_F(WorldFileTest, ReadAllLinesIsBounded) {
    std::vector<std::string> lines;
    const std::string many = write("MANY.LEV", std::string(50, '\r'));
    EXPECT_FALSE(worlddata::readAllLines(many, lines, 20));
    EXPECT_EQ(lines.size(), 20u);
    EXPECT_TRUE(worlddata::readAllLines(many, lines, 50));
    EXPECT_EQ(lines.size(), 50u);
    EXPECT_FALSE(worlddata::readAllLines(path("MISSING.LEV"), lines));
    std::filesystem::create_directory(path("DIR"));
    EXPECT_FALSE(worlddata::readAllLines(path("DIR"), lines));
}

}  // namespace
