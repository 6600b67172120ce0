// Font files, the built-in fonts and text placement, clipping and centring.
#include <random>

#include "kit/kit_state.h"
#include "kit_fixture.h"

namespace kit::test {
namespace {

// Glyphs of the test font: 'X' a solid 8 x 8 block, 'L' only its left
// column, 'W' a block with width 4 (it overlaps the next cell), 'H' width 50.
std::vector<uint8_t> testFontFile(int height = 8) {
    // The file is 256 glyphs of 8 bytes (2048), then 256 widths, then one height byte, which makes
    // 2305.
    std::vector<uint8_t> f(2305, 0);
    for (int r = 0; r < 8; ++r) {
        // A glyph's rows start at 8 times its character code. The highest bit is the leftmost
        // pixel, so 0x80 inks just the left column.
        f[8 * 'X' + r] = 0xFF;
        f[8 * 'L' + r] = 0x80;
        f[8 * 'W' + r] = 0xFF;
        f[8 * 'H' + r] = 0x80;
    }
    // The default width goes in first and the exceptions overwrite it, so this order matters. 'h'
    // keeps a blank glyph and its width of 51 makes an odd total possible.
    for (int c = 0; c < 256; ++c) f[2048 + c] = 8;
    f[2048 + 'W'] = 4;
    f[2048 + 'H'] = 50;
    f[2048 + 'h'] = 51;
    f[2304] = static_cast<uint8_t>(height);
    return f;
}

// The base SetUp has to run first: `kitInit` selects the system font, so a font loaded before it
// would be lost. The helpers read layer 1, where these tests draw.
class Text : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        writeBytes(dir_.file("TEST.FNT"), testFontFile());
        ASSERT_EQ(loadFont(dir_.file("TEST.FNT")), 0);
    }
    // Columns of row y that are inked.
    std::vector<int> columns(int y) {
        std::vector<int> out;
        for (int x = 0; x < kScreenWidth; ++x)
            if (pixel(1, x, y)) out.push_back(x);
        return out;
    }
    // Both ends are included, to match a run of inked columns.
    std::vector<int> range(int from, int to) {
        std::vector<int> out;
        for (int x = from; x <= to; ++x) out.push_back(x);
        return out;
    }
    TempDir dir_;
};

TEST_F(Text, EmptyTextDrawsNothing) {
    printText(1, "", 10, 10, 5);
    printText(1, "", kCentreX, 10, 5);
    EXPECT_EQ(inked(1), 0);
}

// The start is (320 - width) / 2. "HH" gives 110, and its second left column lies 50 further at
// 160. "Hh" leaves 219 spare pixels, so 109.5 becomes 109. Each text uses its own row to keep the
// checks apart.
TEST_F(Text, CentringRoundsTheSpareWidthDown) {
    EXPECT_EQ(textWidth("HH"), 100);
    printText(1, "HH", kCentreX, 10, 5);
    EXPECT_EQ(columns(10), (std::vector<int>{110, 160}));
    EXPECT_EQ(textWidth("Hh"), 101);
    printText(1, "LH", kCentreX, 30, 5);  // width 58: starts at 131
    EXPECT_EQ(columns(30).front(), 131);
    printText(1, "Hh", kCentreX, 20, 5);  // 'h' is blank; 'H' starts at 109
    EXPECT_EQ(columns(20), (std::vector<int>{109}));
}

TEST_F(Text, ClipsAtTheRightEdge) {
    printText(1, "XXXX", 300, 10, 5);
    // Two glyphs fit whole, the third keeps columns 316 to 319 and the fourth is off screen.
    // Pixels wrapping round to the left of the next row would show up, as the following rows are
    // compared in full too.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(columns(10 + r), range(300, 319));
}

TEST_F(Text, ClipsAtTheBottomEdge) {
    printText(1, "X", 0, 195, 5);
    EXPECT_EQ(inked(1), 5 * 8);
    EXPECT_EQ(columns(195), range(0, 7));
    EXPECT_EQ(columns(199), range(0, 7));
}

TEST_F(Text, ClipsAtTheTopAndLeftEdges) {
    printText(1, "X", -3, -6, 5);
    // Three columns and six rows are cut off, which leaves the glyph's last 5 columns and last 2
    // rows.
    EXPECT_EQ(inked(1), 5 * 2);
    EXPECT_EQ(columns(0), range(0, 4));
    EXPECT_EQ(columns(1), range(0, 4));
}

TEST_F(Text, OverlappingGlyphsAreBothDrawn) {
    printText(1, "WL", 20, 10, 5);  // 'W' is 8 pixels wide but advances 4
    // 'L' starts at 24, inside the block of 'W', so it adds no new column. Columns 24 to 27 prove
    // that 'W' is not cut at its advance of 4.
    EXPECT_EQ(columns(10), range(20, 27));
    EXPECT_EQ(textWidth("WL"), 12);
}

TEST_F(Text, OnlySetBitsAreDrawn) {
    fillBox(1, 0, 0, 319, 199, 9);
    // The second print on the same spot replaces 5 with 6, while the background 9 survives beside
    // the stroke and in row 18, just below the glyph.
    printText(1, "L", 10, 10, 5);
    printText(1, "L", 10, 10, 6);
    EXPECT_EQ(pixel(1, 10, 10), 6);
    EXPECT_EQ(pixel(1, 11, 10), 9);
    EXPECT_EQ(pixel(1, 10, 18), 9);
}

// The drawing this processor does, and the one without byte masks.
struct Print {
    const char* name;
    void (*draw)(int, std::string_view, int, int, int);
};
constexpr Print kPrints[2] = {
    {"printText", [](int l, std::string_view t, int x, int y, int c) { printText(l, t, x, y, c); }},
    {"without masks",
     [](int l, std::string_view t, int x, int y, int c) { detail::printTextWithoutMasks(l, t, x, y, c); }},
};

// A random text of up to `longest` characters at a random place, many over
// the edges, over a random picture, in the current font inside `clip`,
// against the drawing rule itself: each character's glyph from where the
// widths before it put it, the clip box cutting it.
void expectRandomTextFollowsTheRule(const Print& print, std::mt19937& random, std::size_t longest,
                                    const ClipRect& clip) {
    setClipRect(clip);
    const Font& font = currentFont();
    for (int i = 0; i < kLayerBytes; ++i) layerPixels(1)[i] = static_cast<uint8_t>(random());
    std::vector<uint8_t> expected(layerPixels(1), layerPixels(1) + kLayerBytes);
    std::string text(1 + random() % longest, ' ');
    for (char& ch : text) ch = static_cast<char>(1 + random() % 255);
    const int x = static_cast<int>(random() % 360) - 20;
    const int y = static_cast<int>(random() % 220) - 10;
    const auto colour = static_cast<uint8_t>(random());
    print.draw(1, text, x, y, colour);
    int at = x;
    for (const char ch : text) {
        const auto code = static_cast<uint8_t>(ch);
        for (int r = 0; r < std::min<int>(font.height, 8); ++r)
            for (int k = 0; k < 8; ++k) {
                const int px = at + k, py = y + r;
                if ((font.glyphs[8 * code + r] & (0x80 >> k)) && px >= clip.x1 && px <= clip.x2 && py >= clip.y1 &&
                    py <= clip.y2)
                    expected[static_cast<std::size_t>(py * kScreenWidth + px)] = colour;
            }
        at += font.widths[code];
    }
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), layerPixels(1)))
        << print.name << ": text of " << text.size() << " at " << x << "," << y << ", clip " << clip.x1 << ","
        << clip.y1 << " to " << clip.x2 << "," << clip.y2;
}

// Glyphs wholly inside the screen are drawn a row at a time; the rest pixel
// by pixel (or by masked stores where the processor has them). Random texts
// of the system font over the whole layer.
TEST_F(Text, RandomTextMatchesThePixelRule) {
    setCurrentFont(systemFont());
    std::mt19937 random(777);
    for (int round = 0; round < 800; ++round) {
        expectRandomTextFollowsTheRule(kPrints[round % 2], random, 50, ClipRect{});
        if (HasFatalFailure()) return;
    }
}

// The same rule for fonts whose characters move on by other widths than 8
// (the battle's font moves on by 6, so its glyphs overlap), from 0 to 12,
// inside clip boxes of every shape, texts long enough to span the layer.
TEST_F(Text, RandomWidthsAndClipBoxesMatchThePixelRule) {
    std::mt19937 random(4242);
    for (int round = 0; round < 600; ++round) {
        Font font;
        for (auto& g : font.glyphs) g = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
        const int widest = 1 + static_cast<int>(random() % 12);
        for (auto& w : font.widths) w = static_cast<uint8_t>(random() % (widest + 1));
        font.height = static_cast<uint8_t>(random() % 10);
        setCurrentFont(font);
        int x1 = static_cast<int>(random() % 320), x2 = static_cast<int>(random() % 320);
        int y1 = static_cast<int>(random() % 200), y2 = static_cast<int>(random() % 200);
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        const ClipRect clip = round % 4 == 0 ? ClipRect{} : ClipRect{x1, y1, x2, y2};
        expectRandomTextFollowsTheRule(kPrints[round % 2], random, 120, clip);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Text, StopsAtTheFirstZeroByte) {
    // The explicit length is needed: built from the literal alone, the view would already end at
    // the zero byte and nothing would be tested.
    printText(1, std::string_view("X\0X", 3), 10, 10, 5);
    EXPECT_EQ(columns(10), range(10, 17));
    EXPECT_EQ(textWidth(std::string_view("X\0X", 3)), 8);
}

// The glyphs in the file still have eight inked rows, so 24 pixels instead of 64 shows that the
// height byte limits the drawing.
TEST_F(Text, HeightLimitsTheRowsDrawn) {
    writeBytes(dir_.file("LOW.FNT"), testFontFile(3));
    ASSERT_EQ(loadFont(dir_.file("LOW.FNT")), 0);
    EXPECT_EQ(currentFont().height, 3);
    printText(1, "X", 0, 0, 5);
    EXPECT_EQ(inked(1), 8 * 3);
}

TEST_F(Text, MissingFileKeepsTheFont) {
    // Taken by value, so the comparison below is against the old contents and not against the
    // current font itself.
    const Font before = currentFont();
    EXPECT_EQ(loadFont(dir_.file("NOPE.FNT")), 1);
    EXPECT_EQ(kitLastErrorText(), "Unable to open file");
    EXPECT_EQ(currentFont().glyphs, before.glyphs);
    EXPECT_EQ(currentFont().widths, before.widths);
    printText(1, "X", 0, 0, 5);
    EXPECT_EQ(inked(1), 64);
}

TEST_F(Text, ShortFileKeepsTheBytesBeyondItsEnd) {
    // 100 bytes cover the glyphs of codes 0 to 11 and half of code 12. 'X' starts at 704 and the
    // widths at 2048, so both keep what SetUp loaded, and the short read still counts as success.
    std::vector<uint8_t> part(100, 0x18);
    writeBytes(dir_.file("SHORT.FNT"), part);
    ASSERT_EQ(loadFont(dir_.file("SHORT.FNT")), 0);
    const Font& f = currentFont();
    EXPECT_EQ(f.glyphs[99], 0x18);
    EXPECT_EQ(f.glyphs[8 * 'X'], 0xFF);
    EXPECT_EQ(f.widths['H'], 50);
    EXPECT_EQ(f.height, 8);
}

TEST_F(Text, KitInitRestoresTheSystemFont) {
    // The fixture has already started the kit, and a second `kitInit` without closing would fail.
    kitClose();
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    EXPECT_EQ(currentFont().glyphs, systemFont().glyphs);
    EXPECT_EQ(textWidth("abc"), 24);
}

TEST(BuiltInFonts, SystemFontIsAnEightByEightVgaFont) {
    const Font& f = systemFont();
    EXPECT_EQ(f.height, 8);
    for (uint8_t w : f.widths) EXPECT_EQ(w, 8);
    // Cuts out the 8 bytes of one character, so whole glyphs can be compared and printed on
    // failure.
    auto glyph = [&](int c) { return std::vector<uint8_t>(f.glyphs.begin() + 8 * c, f.glyphs.begin() + 8 * c + 8); };
    EXPECT_EQ(glyph(' '), std::vector<uint8_t>(8, 0));
    EXPECT_NE(glyph('A'), std::vector<uint8_t>(8, 0));
    EXPECT_NE(glyph('A'), glyph('B'));
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(8, 0xFF));  // CP437 full block
    EXPECT_EQ(glyph(0xB3), std::vector<uint8_t>(8, 0x18));  // CP437 vertical line
}

TEST(BuiltInFonts, TextModeFontHasSixteenRowsInCp437Order) {
    const auto& f = detail::textModeFont();
    // Sixteen bytes per character here, so glyph c starts at 16 * c, not 8 * c.
    auto glyph = [&](int c) { return std::vector<uint8_t>(f.begin() + 16 * c, f.begin() + 16 * c + 16); };
    EXPECT_EQ(glyph(' '), std::vector<uint8_t>(16, 0));
    EXPECT_NE(glyph('A'), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(16, 0xFF));
    EXPECT_NE(glyph(0x82), std::vector<uint8_t>(16, 0));  // e acute
}

}  // namespace
}  // namespace kit::test
