// Lines, boxes, flood fill and triangles, pixel by pixel.
#include <random>
#include <set>
#include <utility>

#include "kit_fixture.h"

namespace kit::test {
namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

// Gathers every non-zero pixel into a set, so a comparison ignores plotting order and catches
// stray pixels anywhere on the layer. Colour 0 counts as empty, so callers draw with a non-zero
// colour on a clear layer.
Pixels inkedPixels(int layer) {
    Pixels out;
    // The pointer is used unchecked, and layerPixels gives null for a layer that does not exist,
    // so pass only a layer the fixture has started.
    const uint8_t* p = layerPixels(layer);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (p[y * kScreenWidth + x]) out.insert({x, y});
    return out;
}

// The end points may lie off the screen; expected lists only the pixels that remain visible.
// Swapping the ends can change the path, so their order is part of the case.
struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Pixels expected;
};

// GoogleTest finds this overload through the argument's namespace and then shows the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DrawLine : public KitTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DrawLine, PlotsTheErrorTermPath) {
    const LineCase& c = GetParam();
    drawLine(1, c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(inkedPixels(1), c.expected);
}

// Worked through for "shallow", dx 5 and dy 2: the error starts at -1. A straight step adds 4 and
// a diagonal one adds 4 - 10 = -6, giving -1, 3, -3, 1, -5, so y rises on the second and fourth
// steps. Names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLine,
    ::testing::Values(
        LineCase{"single_point", 3, 3, 3, 3, {{3, 3}}},
        // x-major: the error starts at 2dy - dx.
        LineCase{"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        // An error of exactly 0 takes the diagonal step, so the direction matters.
        LineCase{"shallow_even_forward", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        LineCase{"shallow_even_backward", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        // y-major: the error starts at 2dx - dy - 1, one less than the mirror case.
        LineCase{"steep_even", 0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
        LineCase{"steep_even_backward", 1, 2, 0, 0, {{1, 2}, {1, 1}, {0, 0}}},
        LineCase{"shallow_up_right", 0, 1, 2, 0, {{0, 1}, {1, 0}, {2, 0}}},
        LineCase{"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        LineCase{"clipped_at_top_left", -2, -2, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        LineCase{"clipped_at_right", 317, 50, 322, 50, {{317, 50}, {318, 50}, {319, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Column 320 of row 181 would be offset 181 * 320 + 320 = 58240, which is column 0 of row 182. A
// missing clip would therefore ink the next row, and the exact set comparison would show it.
TEST_F(KitTest, LineAcrossTheWholeWidthDropsColumn320) {
    drawLine(1, 0, 181, 320, 181, 9);
    Pixels row;
    for (int x = 0; x < 320; ++x) row.insert({x, 181});
    EXPECT_EQ(inkedPixels(1), row);
}

// Both corners belong to the box. The outline count is 2 * (width + height) - 4, so 5 by 3 gives
// 12, but a single row or column is simply its length.
struct BoxCase {
    const char* name;
    int x1, y1, x2, y2;
    int outlinePixels;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class Boxes : public KitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, OutlineAndFill) {
    const BoxCase& c = GetParam();
    drawBox(1, c.x1, c.y1, c.x2, c.y2, 4);
    Pixels outline;
    for (int y = c.y1; y <= c.y2; ++y)
        for (int x = c.x1; x <= c.x2; ++x)
            if (y == c.y1 || y == c.y2 || x == c.x1 || x == c.x2) outline.insert({x, y});
    EXPECT_EQ(inkedPixels(1), outline);
    // This checks the expected set built above against the hand-counted number, not the drawing
    // itself.
    EXPECT_EQ(static_cast<int>(outline.size()), c.outlinePixels);

    // The fill goes to layer 2 because layer 1 already holds the outline.
    fillBox(2, c.x1, c.y1, c.x2, c.y2, 4);
    EXPECT_EQ(inked(2), (c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1));
    // The count alone would accept a box of the right size in the wrong place; the outline pixels
    // pin its position.
    for (const auto& [x, y] : outline) EXPECT_EQ(pixel(2, x, y), 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, Boxes,
                         ::testing::Values(BoxCase{"box", 10, 10, 14, 12, 12},
                                           BoxCase{"one_row", 10, 5, 12, 5, 3},
                                           BoxCase{"one_column", 3, 3, 3, 6, 4},
                                           BoxCase{"whole_layer", 0, 0, 319, 199, 1036}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of every width from every kind of start, over a random picture: the
// box and nothing else changes, whatever way its rows are stored.
TEST_F(KitTest, FillBoxOfEveryWidthTouchesOnlyTheBox) {
    // A fixed seed repeats the same pictures and boxes on each run, so a failing width can be
    // reproduced.
    std::mt19937 random(99);
    std::vector<uint8_t> expected(kLayerBytes);
    for (int i = 0; i < kLayerBytes; ++i) layerPixels(1)[i] = static_cast<uint8_t>(random());
    for (int width = 1; width <= kScreenWidth; ++width) {
        // The modulus is the number of starts that fit: 320 for width 1, and 1 for width 320,
        // which forces x1 to 0. The box thus never needs clipping.
        const int x1 = static_cast<int>(random() % static_cast<unsigned>(kScreenWidth - width + 1));
        // y1 is at most 189 and y2 at most 9 more, so the last row reached is 198 and the expected
        // indices stay inside the layer.
        const int y1 = static_cast<int>(random() % 190);
        const int y2 = y1 + static_cast<int>(random() % 10);
        const auto colour = static_cast<uint8_t>(random());
        std::copy_n(layerPixels(1), kLayerBytes, expected.begin());
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x < x1 + width; ++x) expected[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
        fillBox(1, x1, y1, x1 + width - 1, y2, colour);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), layerPixels(1))) << "width " << width << " at " << x1;
        // The outline's rows too.
        for (int x = x1; x < x1 + width; ++x) {
            // One more than the fill colour makes the outline visible on the filled box. The cast
            // wraps 255 to 0, matching a drawBox that stores the low byte of 256.
            expected[static_cast<std::size_t>(y1 * kScreenWidth + x)] = static_cast<uint8_t>(colour + 1);
            expected[static_cast<std::size_t>(y2 * kScreenWidth + x)] = static_cast<uint8_t>(colour + 1);
        }
        for (int y = y1; y <= y2; ++y) {
            expected[static_cast<std::size_t>(y * kScreenWidth + x1)] = static_cast<uint8_t>(colour + 1);
            expected[static_cast<std::size_t>(y * kScreenWidth + x1 + width - 1)] = static_cast<uint8_t>(colour + 1);
        }
        drawBox(1, x1, y1, x1 + width - 1, y2, colour + 1);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), layerPixels(1))) << "outline " << width;
    }
}

TEST_F(KitTest, FloodFillStaysInsideAnOutline) {
    drawBox(1, 10, 10, 20, 15, 5);
    floodFill(1, 12, 12, 7);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool border = x >= 10 && x <= 20 && y >= 10 && y <= 15 &&
                                (x == 10 || x == 20 || y == 10 || y == 15);
            const bool interior = x > 10 && x < 20 && y > 10 && y < 15;
            // ASSERT stops at the first wrong pixel, where EXPECT could report thousands after a
            // leak.
            ASSERT_EQ(pixel(1, x, y), border ? 5 : interior ? 7 : 0) << x << "," << y;
        }
}

TEST_F(KitTest, FloodFillIsFourConnected) {
    // A diagonal line closes the corner for a fill through left, right, up
    // and down neighbours; a fill through diagonal neighbours would leak.
    drawLine(1, 0, 10, 10, 0, 1);
    floodFill(1, 0, 0, 2);
    int filled = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (pixel(1, x, y) == 2) {
                ++filled;
                EXPECT_LT(x + y, 10);
            }
    // The pixels with x + y below 10 form rows of 10, 9, down to 1, which add up to 55.
    EXPECT_EQ(filled, 55);
}

TEST_F(KitTest, FloodFillPaintsAWholeEmptyLayerAndIgnoresItsOwnColour) {
    floodFill(1, 1, 1, 3);
    EXPECT_EQ(inked(1), kLayerBytes);
    // A marker in another colour, to show that the second fill does not repaint the layer.
    layerPixels(1)[0] = 8;
    floodFill(1, 5, 5, 3);  // already that colour
    EXPECT_EQ(pixel(1, 0, 0), 8);
    EXPECT_EQ(pixel(1, 5, 5), 3);
}

// Each row's columns are inclusive and already clipped to the screen; rows that are wholly off it
// are left out.
struct TriangleCase {
    const char* name;
    int x1, y1, x2, y2, x3, y3;
    std::vector<std::array<int, 3>> rows;  // y, first column, last column
};

void PrintTo(const TriangleCase& c, std::ostream* os) { *os << c.name; }

class FillTriangle : public KitTest, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(FillTriangle, FillsTheRowsBetweenTheEdges) {
    const TriangleCase& c = GetParam();
    fillTriangle(1, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 6);
    Pixels expected;
    for (const auto& [y, from, to] : c.rows)
        for (int x = from; x <= to; ++x) expected.insert({x, y});
    EXPECT_EQ(inkedPixels(1), expected);
}

// In "clipped" the sides move half a column per row: row 198 spans -2 to 2 and shows 0 to 2, row
// 199 spans -1.5 to 1.5 and shows 0 to 1, and rows 200 to 202 are below the screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillTriangle,
    ::testing::Values(
        TriangleCase{"up_arrow", 80, 25, 83, 22, 86, 25,
                     {{22, 83, 83}, {23, 82, 84}, {24, 81, 85}, {25, 80, 86}}},
        TriangleCase{"down_arrow", 80, 27, 83, 30, 86, 27,
                     {{27, 80, 86}, {28, 81, 85}, {29, 82, 84}, {30, 83, 83}}},
        // The long edge steps by 65536 / 3 per row, truncated: after three
        // rows it is still short of the bottom corner's column.
        TriangleCase{"truncated_step", 0, 0, 5, 1, 1, 3,
                     {{0, 0, 0}, {1, 0, 5}, {2, 0, 3}, {3, 0, 1}}},
        // A step of -65536 / 3 truncates towards zero (-21845, not -21846):
        // the long edge reaches column 9 at row 3, one right of 8.
        TriangleCase{"negative_step_truncates", 10, 0, 20, 1, 9, 3,
                     {{0, 10, 10}, {1, 9, 20}, {2, 9, 14}, {3, 9, 9}}},
        TriangleCase{"clipped", -2, 198, 2, 198, 0, 202, {{198, 0, 2}, {199, 0, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture asks for four layers, which come on top of layer 0, so 0 to 4 exist and 5 is the
// first missing one.
TEST_F(KitTest, LayersStartClearAndCopy) {
    for (int layer = 0; layer <= 4; ++layer) {
        ASSERT_NE(layerPixels(layer), nullptr);
        EXPECT_EQ(inked(layer), 0);
    }
    EXPECT_EQ(layerPixels(5), nullptr);
    fillBox(3, 0, 0, 319, 199, 9);
    copyLayer(3, 0);
    EXPECT_EQ(pixel(0, 319, 199), 9);
    // Layer 0 is the same memory the backend reads as the screen, so a copy into it needs no
    // further step to reach the display.
    EXPECT_EQ(hw::screen(), layerPixels(0));
    clearLayer(3);
    EXPECT_EQ(inked(3), 0);
    EXPECT_EQ(ticks_, 0);  // copying never waits
}

}  // namespace
}  // namespace kit::test
