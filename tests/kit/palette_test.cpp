// The start palette, colour matching, fades and retrace counting.
#include "kit_fixture.h"

namespace kit::test {
namespace {

// Checks the 256-entry palette: its start contents, colour matching, immediate changes, fades and
// retrace waits. Palettes are flat byte arrays, three bytes (red, green, blue) per entry, so entry
// i begins at 3 * i. Most tests build a palette with the helpers, load it with setPalette, run one
// operation, then compare hardwarePalette() and the retraces counted in ticks_. Matching and fades
// are driven by case tables.
std::array<int, 3> entry(const Palette& p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

Palette filled(int r, int g, int b) {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(r);
        p[3 * i + 1] = static_cast<uint8_t>(g);
        p[3 * i + 2] = static_cast<uint8_t>(b);
    }
    return p;
}

void setEntry(Palette& p, int i, int r, int g, int b) {
    p[3 * i] = static_cast<uint8_t>(r);
    p[3 * i + 1] = static_cast<uint8_t>(g);
    p[3 * i + 2] = static_cast<uint8_t>(b);
}

TEST_F(KitTest, StartPaletteIsTheStandardVgaOne) {
    const Palette& p = hardwarePalette();
    EXPECT_EQ(entry(p, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(p, 1), (std::array<int, 3>{0, 0, 42}));
    EXPECT_EQ(entry(p, 6), (std::array<int, 3>{42, 21, 0}));
    EXPECT_EQ(entry(p, 15), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(entry(p, 16), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(p, 23), (std::array<int, 3>{24, 24, 24}));
    EXPECT_EQ(entry(p, 31), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(entry(p, 32), (std::array<int, 3>{0, 0, 63}));
    EXPECT_EQ(entry(p, 40), (std::array<int, 3>{63, 0, 0}));
    EXPECT_EQ(entry(p, 44), (std::array<int, 3>{63, 63, 0}));
    EXPECT_EQ(entry(p, 48), (std::array<int, 3>{0, 63, 0}));
    EXPECT_EQ(entry(p, 55), (std::array<int, 3>{0, 16, 63}));
    EXPECT_EQ(entry(p, 56), (std::array<int, 3>{31, 31, 63}));
    EXPECT_EQ(entry(p, 104), (std::array<int, 3>{0, 0, 28}));
    EXPECT_EQ(entry(p, 247), (std::array<int, 3>{11, 12, 16}));
    for (int i = 248; i < 256; ++i) EXPECT_EQ(entry(p, i), (std::array<int, 3>{0, 0, 0})) << i;
    EXPECT_EQ(hw::palette(), p);
}

struct NearestCase {
    const char* name;
    Palette palette;
    int r, g, b;
    int expected;
};

// GoogleTest picks this overload up by argument type, so a failure prints the case name instead of
// a dump of the palette bytes.
void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

// Entries 15 and 200 both match exactly, so a tie must replace the earlier choice. The black
// entries after 200 are worse and must not.
NearestCase lastEqualWins() {
    Palette p = filled(0, 0, 0);
    setEntry(p, 15, 63, 63, 63);
    setEntry(p, 200, 63, 63, 63);
    return {"last_equal_entry_wins", p, 63, 63, 63, 200};
}

// Entry 0 is off by 10, 10, 10 and entry 1 by 0, 0, 12. The sums are 30 and 12, yet entry 0 stays
// because 12 is more than 10 in blue.
NearestCase notADistance() {
    Palette p = filled(63, 63, 63);
    setEntry(p, 0, 10, 10, 10);
    setEntry(p, 1, 0, 0, 12);  // closer overall, but worse in blue
    return {"worse_in_one_component_never_wins", p, 0, 0, 0, 0};
}

// Every entry is off by the same 63, 0, 0, so each one ties with the one before and the last index
// is left.
NearestCase allBlack() { return {"all_black_gives_255", filled(0, 0, 0), 63, 0, 0, 255}; }

// Differences from 19 are 44 for the fill, 11 for entry 3 and 1 for entry 7. Entry 9 is exact in
// green and blue but off by 6 in red, so 7 stays.
NearestCase improvesStepByStep() {
    Palette p = filled(63, 63, 63);
    setEntry(p, 3, 30, 30, 30);
    setEntry(p, 7, 20, 20, 20);
    setEntry(p, 9, 25, 19, 19);  // worse in red than entry 7
    return {"each_component_must_improve", p, 19, 19, 19, 7};
}

class Nearest : public KitTest, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(Nearest, KeepsTheLastEntryNoWorseInEveryComponent) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(nearestPaletteColour(c.palette, c.r, c.g, c.b), c.expected);
    // nearestColour takes no palette argument, so the case's palette has to be loaded before it is
    // asked.
    setPalette(c.palette);
    EXPECT_EQ(nearestColour(c.r, c.g, c.b), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Nearest,
                         ::testing::Values(lastEqualWins(), notADistance(), allBlack(),
                                           improvesStepByStep()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitTest, SetGetAndBlackOutAreImmediate) {
    Palette p = filled(1, 2, 3);
    setEntry(p, 9, 63, 0, 63);
    setPalette(p);
    Palette back{};
    getPalette(back);
    EXPECT_EQ(back, p);
    blackOutPalette();
    EXPECT_EQ(hardwarePalette(), filled(0, 0, 0));
    EXPECT_EQ(ticks_, 0);
}

TEST_F(KitTest, FadeToBlackFromFullBrightnessTakes64Retraces) {
    // The start palette's brightest component is 63.
    const Palette start = hardwarePalette();
    EXPECT_EQ(fadeToColour(0, 0, 0), 64);
    EXPECT_EQ(ticks_, 64);
    EXPECT_EQ(hardwarePalette(), filled(0, 0, 0));
    // Each retrace shows the palette of the pass before it: entry 15 goes
    // down one step per retrace, starting from full white.
    ASSERT_EQ(shown_.size(), 64u);
    EXPECT_EQ(shown_.front(), start);
    // Byte 45 is the red of entry 15 (3 * 15). It reads 63 at k = 0 and 0 at k = 63. The cast
    // keeps the subtraction signed.
    for (std::size_t k = 0; k < shown_.size(); ++k) EXPECT_EQ(shown_[k][45], 63 - static_cast<int>(k));
}

struct FadeCase {
    const char* name;
    Palette from;
    Palette to;
    long retraces;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class Fade : public KitTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(Fade, TakesTheLargestDifferencePlusOneRetraces) {
    const FadeCase& c = GetParam();
    setPalette(c.from);
    // The fade says how long it took: a match counts those retraces as ticks.
    EXPECT_EQ(fadeToPalette(c.to), c.retraces);
    EXPECT_EQ(ticks_, c.retraces);
    EXPECT_EQ(hardwarePalette(), c.to);
}

// Outside entry 4 the components move by +10, 0 and -5; in entry 4 by -10, +20 and 0. The largest
// move, 20, plus one gives 21 retraces.
FadeCase mixedDirections() {
    Palette from = filled(10, 20, 30);
    Palette to = filled(20, 20, 25);
    setEntry(to, 4, 0, 40, 30);  // green rises by 20: the largest difference
    return {"mixed_directions", from, to, 21};
}

// Equal palettes still cost one retrace. In up_by_ten green needs only 3 steps and must then hold
// its value while red goes on to 10.
INSTANTIATE_TEST_SUITE_P(Cases, Fade,
                         ::testing::Values(FadeCase{"nothing_to_do", filled(5, 5, 5), filled(5, 5, 5), 1},
                                           FadeCase{"up_by_ten", filled(0, 0, 0), filled(10, 3, 0), 11},
                                           mixedDirections()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitTest, FadeToRed) {
    setPalette(filled(0, 0, 0));
    fadeToColour(63, 0, 0);
    EXPECT_EQ(ticks_, 64);
    EXPECT_EQ(hardwarePalette(), filled(63, 0, 0));
}

TEST(WaitRetrace, CountsRetracesAndZeroMeans65536) {
    long ticks = 0;
    setBackend(std::make_unique<CountingBackend>(ticks));
    waitRetrace(3);
    EXPECT_EQ(ticks, 3);
    ticks = 0;
    waitRetrace(100);
    EXPECT_EQ(ticks, 100);
    ticks = 0;
    // A count of zero is the longest wait, not an empty one.
    waitRetrace(0);
    EXPECT_EQ(ticks, 65536);
    // The backend counts into the local ticks, so it is removed before that variable goes out of
    // scope.
    setBackend(nullptr);
}

}  // namespace
}  // namespace kit::test
