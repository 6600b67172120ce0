/*
 * Pins down how numbers and area marker lines are read from text. Both number parsers round halves
 * to the even neighbour and saturate to 16 bits; they differ in how much of the line they look at.
 * The tables feed one input per row and compare value and recognition separately, because a value
 * of 0 alone does not tell a real zero from text without a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "worlddata/worlddata.h"

namespace {

using worlddata::parseLevelNumber;
using worlddata::parseWholeLineNumber;

// A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Results beyond 16 bits stop at
// the limits: 32767.5 would round to 32768 and stays 32767.
TEST(RoundHalfEven, Table) {
    struct Case {
        double in;
        int16_t out;
    } cases[] = {
        {0.5, 0},        {1.5, 2},        {2.5, 2},      {3.5, 4},       {-0.5, 0},
        {-1.5, -2},      {-2.5, -2},      {2.4999, 2},   {2.5001, 3},    {-2.6, -3},
        {32767.4, 32767}, {32767.5, 32767}, {1e9, 32767}, {-32768.5, -32768}, {-1e9, -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(worlddata::roundHalfEven16(c.in), c.out) << c.in;
    EXPECT_EQ(worlddata::roundHalfEven16(std::nan("")), 0);
}

// The ten-character cut comes before the blanks are trimmed: nine blanks and "12" leave only the
// "1", and ten blanks and "5" leave no number. In "2.50000001" the final 1 is the tenth character,
// so it still counts and lifts the value above the tie to 3.
TEST(ParseLevelNumber, Table) {
    struct Case {
        std::string line;
        int16_t value;
        bool hasNumber;
    } cases[] = {
        {"12", 12, true},
        {"2.5", 2, true},
        {"3.5", 4, true},
        {"-1.5", -2, true},
        {"-2.5", -2, true},
        {"  7 ", 7, true},
        {"12" + std::string(12, ' ') + "HOUSES", 12, true},
        {"1             TREES", 1, true},
        {"0", 0, true},
        {"-0", 0, true},
        {"+5", 5, true},
        {".5", 0, true},
        {".51", 1, true},
        {"7.", 7, true},
        {"2.50000001", 3, true},   // the exact decimal decides, not a double
        {"2.5000000", 2, true},
        {"100abc", 100, true},      // the number the text begins with
        {"1E3", 1, true},           // no exponents
        {"40000", 32767, true},     // saturated to 16 bits
        {"-99999999999999999999", -32768, true},
        {"", 0, false},
        {"HOUSES", 0, false},
        {"-", 0, false},
        {".", 0, false},
        {"- 1", 0, false},
        {"+-1", 0, false},
        {"\t5", 0, false},          // only blanks are trimmed
        // The first 10 characters only: the 11th onwards is never looked at.
        {"123456789012", 32767, true},
        {"         12", 1, true},
        {"          5", 0, false},
        {std::string("4\0" "5", 3), 4, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLevelNumber(c.line), c.value) << '"' << c.line << '"';
        EXPECT_EQ(worlddata::hasLevelNumber(c.line), c.hasNumber) << '"' << c.line << '"';
    }
}

// Same rounding as parseLevelNumber, but leading blanks cannot push the number out of reach: ten
// blanks and "5" give 5 here and 0 there.
TEST(ParseWholeLineNumber, HasNoTenCharacterCut) {
    EXPECT_EQ(parseWholeLineNumber("          5"), 5);
    EXPECT_EQ(parseLevelNumber("          5"), 0);
    EXPECT_EQ(parseWholeLineNumber("   2.5"), 2);
    EXPECT_EQ(parseWholeLineNumber(" 3.5 "), 4);
    EXPECT_EQ(parseWholeLineNumber(std::string(200, ' ') + "42"), 42);
    EXPECT_EQ(parseWholeLineNumber("12 AREAS"), 12);
    EXPECT_EQ(parseWholeLineNumber("AREAS"), 0);
    EXPECT_FALSE(worlddata::hasWholeLineNumber("AREAS"));
    EXPECT_TRUE(worlddata::hasWholeLineNumber("  -3"));
}

// A header counts only in the exact spelling areaHeaderLine writes: one blank, no plus sign, no
// leading zero, no "-0", nothing before or after.
TEST(AreaLines, HeaderAndTrailerSpelling) {
    EXPECT_EQ(worlddata::areaHeaderLine(3), "AREA 3");
    EXPECT_EQ(worlddata::areaTrailerLine(10), "END AREA 10");
    struct Case {
        const char* line;
        bool header;
        int number;
    } cases[] = {
        {"AREA 1", true, 1},   {"AREA 10", true, 10}, {"AREA 99", true, 99},
        {"AREA -2", true, -2}, {"AREA 1 ", false, 0}, {" AREA 1", false, 0},
        {"area 1", false, 0},  {"AREA 01", false, 0}, {"AREA +1", false, 0},
        {"AREA ", false, 0},   {"AREA", false, 0},    {"END AREA 1", false, 0},
        {"AREA -0", false, 0},
    };
    for (const Case& c : cases) {
        int n = 0;
        EXPECT_EQ(worlddata::isAreaHeaderLine(c.line, &n), c.header) << c.line;
        // For rejected lines the table's 0 is only a filler, so the number is compared for real
        // headers alone.
        if (c.header) {
            EXPECT_EQ(n, c.number) << c.line;
        }
    }
    int n = 0;
    EXPECT_TRUE(worlddata::isAreaTrailerLine("END AREA 7", &n));
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(worlddata::isAreaTrailerLine("AREA 7"));
}

}  // namespace
