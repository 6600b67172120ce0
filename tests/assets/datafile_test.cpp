// BROVA.DAT: its ten packets, the colours the programs look up in each
// palette, the sprite sheet's cells and the places the programs click and
// draw on the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "kit/kit.h"
#include "tests/assets/asset_files.h"

namespace assets_test {
namespace {

// Starts the kit and opens the datafile afresh for each test, and gives the tests pictures as
// plain vectors of palette indexes. The helpers use EXPECT rather than ASSERT because ASSERT can
// return only from a void function, so after a failed unpack the test goes on with whatever the
// helper holds.
class Datafile : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so no test runs without its datafile.
    // TearDown still runs then.
    void SetUp() override {
        ASSERT_EQ(kit::kitInit(4, 0, 0), 0);
        ASSERT_EQ(kit::openDatafile(gameFile("BROVA.DAT"), BROVA_DATAFILE_PASSWORD), 0) << kit::kitLastErrorText();
    }
    void TearDown() override { kit::kitClose(); }

    static kit::Palette palette(int packet) {
        kit::Palette p{};
        EXPECT_EQ(kit::unpackPalette(packet, p), 0) << "palette " << packet;
        return p;
    }
    static std::vector<uint8_t> picture(int packet) {
        // Layer 1 is shared by all calls, so it is cleared to keep an earlier picture from showing
        // through a failed unpack. The pixels are copied out below, which lets a test hold a
        // picture while another one is unpacked.
        kit::clearLayer(1);
        EXPECT_EQ(kit::unpackImageToLayer(packet, 1, 0, 0), 0) << "picture " << packet;
        const uint8_t* px = kit::layerPixels(1);
        return std::vector<uint8_t>(px, px + kit::kLayerBytes);
    }
    // Pixels lie row by row, 320 to a row: (5, 2) is at 2 * 320 + 5 = 645. Nothing checks the
    // range, so callers must stay inside the 320x200 picture.
    static uint8_t at(const std::vector<uint8_t>& px, int x, int y) { return px[static_cast<std::size_t>(y) * 320 + x]; }
    // The cell (x1, y1)-(x2, y2) of the sheet, row by row.
    static std::vector<uint8_t> cell(const std::vector<uint8_t>& px, int x1, int y1, int x2, int y2) {
        // Both corners are included, so (0, 0)-(19, 19) gives 400 pixels, and pixel (x, y) of such
        // a cell is at y * 20 + x.
        std::vector<uint8_t> out;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) out.push_back(at(px, x, y));
        return out;
    }
    static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        // The loop runs over a's length, so b must be at least as long. Indexes are compared, not
        // colours: two entries of equal colour still count as different.
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

TEST_F(Datafile, HoldsFivePicturesOfTheScreenSizeAndFivePalettes) {
    const std::vector<uint8_t> file = readBytes(gameFile("BROVA.DAT"));
    // This must be fatal, since the header bytes are indexed right below.
    ASSERT_GT(file.size(), 1032u);
    EXPECT_EQ(std::memcmp(file.data(), "BRVPaCk", 7), 0);
    // The packets run from 0 to 9, so this byte holds the last index and not the count.
    EXPECT_EQ(file[7], 9) << "ten packets";
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> start = packetStart(file, k, BROVA_DATAFILE_PASSWORD, 8);
        ASSERT_EQ(start.size(), 8u);
        EXPECT_EQ(std::string(start.begin(), start.begin() + 4), "IMG\xFE") << k;
        // Width and height are stored low byte first. 320 is 64 + 1 * 256, so start[4] is 64 and
        // start[5] is 1.
        EXPECT_EQ(start[4] | start[5] << 8, 320) << k;
        EXPECT_EQ(start[6] | start[7] << 8, 200) << k;
        // The returned pixels are not needed; the call is made for the check inside picture() that
        // the whole packet unpacks.
        picture(k);
        kit::Palette p{};
        // Asking for the wrong kind of packet is expected to give 3, in both directions. An index
        // past the last packet gives 2 instead, which is checked after the loops.
        EXPECT_EQ(kit::unpackPalette(k, p), 3) << "picture " << k << " is not a palette";
    }
    for (int k = 5; k < 10; ++k) {
        const std::vector<uint8_t> start = packetStart(file, k, BROVA_DATAFILE_PASSWORD, 4);
        EXPECT_EQ(std::string(start.begin(), start.end()), "PAL\xFE") << k;
        // Palette components are 6-bit, so 63 is full brightness and a larger value would not be a
        // valid one.
        for (uint8_t v : palette(k)) EXPECT_LE(v, 63) << "palette " << k;
        EXPECT_EQ(kit::unpackImageToLayer(k, 1, 0, 0), 3) << "palette " << k << " is not a picture";
    }
    EXPECT_EQ(kit::unpackImageToLayer(10, 1, 0, 0), 2);
}

TEST_F(Datafile, OpensOnlyWithItsPassword) {
    // SetUp has already opened the file with the right password, so it is closed before each new
    // attempt.
    kit::closeDatafile();
    // Opening succeeds even with a wrong password; the mistake shows when a packet is unpacked, as
    // result 3. A program cannot take a 0 from openDatafile() as proof that the password fits.
    ASSERT_EQ(kit::openDatafile(gameFile("BROVA.DAT"), "WRONG"), 0);
    kit::Palette p{};
    EXPECT_EQ(kit::unpackPalette(6, p), 3);
    kit::closeDatafile();
    ASSERT_EQ(kit::openDatafile(gameFile("BROVA.DAT"), "pyxie"), 0) << "the password is upper-cased";
    EXPECT_EQ(kit::unpackPalette(6, p), 0);
}

// Every colour the programs look up while a palette is in force must be in
// it exactly: the nearest-colour rule is not a distance and picks strange
// entries for colours that are missing.
TEST_F(Datafile, EveryLookedUpColourIsInItsPaletteExactly) {
    // One colour a program asks for: the palette packet in force at that moment, the 6-bit red,
    // green and blue, and the place it is used, which is printed on failure. A new colour lookup
    // in a program needs a row here.
    struct Lookup {
        int packet;
        int r, g, b;
        const char* use;
    };
    static const Lookup lookups[] = {
        {5, 0, 0, 50, "LOG OFF box"},
        {5, 63, 0, 0, "LOG OFF text, error texts"},
        {5, 36, 10, 50, "LOADING... PLEASE WAIT"},
        {6, 63, 63, 63, "playfield and canvas white, Now Entering"},
        {6, 63, 0, 0, "error texts, prompts, welcome box"},
        {6, 45, 1, 54, "round result header"},
        {6, 63, 10, 10, "round result scores"},
        {6, 63, 30, 30, "shooting scores, standings outcome"},
        {6, 0, 63, 0, "Final Standings, welcome"},
        {6, 54, 54, 54, "standings names"},
        {6, 10, 14, 54, "standings figures"},
        {6, 0, 63, 63, "welcome texts"},
        {6, 30, 30, 30, "editor strip labels, entry frame"},
        {6, 45, 45, 45, "editor strip band"},
        {6, 30, 10, 63, "editor strip counts"},
        {6, 0, 0, 0, "dialog frame"},
        {6, 0, 0, 50, "dialog face"},
        {6, 0, 0, 40, "text entry face"},
        {6, 40, 40, 40, "text entry field"},
        {6, 36, 10, 50, "editor loading message"},
        {7, 63, 0, 0, "error texts"},
        {8, 0, 0, 63, "option labels"},
        {8, 63, 0, 0, "option values, FILE DOES NOT EXIST"},
        {8, 35, 35, 35, "value boxes"},
        {8, 42, 42, 42, "arrows"},
        {8, 40, 40, 40, "world boxes"},
        {9, 63, 0, 0, "error texts"},
    };
    for (const Lookup& l : lookups) {
        const kit::Palette p = palette(l.packet);
        // The lookup returns some index even when the colour is missing, so the entry is turned
        // back into a colour and compared. For the first row, entry i of palette 5 must be exactly
        // (0, 0, 50).
        const int i = kit::nearestPaletteColour(p, l.r, l.g, l.b);
        EXPECT_EQ(colourOf(p, i), (std::array<int, 3>{l.r, l.g, l.b}))
            << "palette " << l.packet << ", " << l.use << ": entry " << i;
    }
    // An error drawn while the screen is faded to black is looked up in an
    // all-black palette and lands on 255; every picture shows it in red.
    for (int k = 5; k < 10; ++k)
        EXPECT_EQ(colourOf(palette(k), 255), (std::array<int, 3>{63, 0, 0})) << "palette " << k;
}

TEST_F(Datafile, FixedIndexesReadWellWhereTheyAreUsed) {
    const kit::Palette menu = palette(5);
    const kit::Palette battle = palette(6);
    // White is found by lookup because its index is not fixed, unlike the numbered entries tested
    // below.
    const auto white = colourOf(battle, kit::nearestPaletteColour(battle, 63, 63, 63));
    EXPECT_EQ(colourOf(battle, 0), (std::array<int, 3>{0, 0, 0})) << "separator, frames, player 2's DAMAGE";
    // The limits are contrast ratios on the scale from 1 to 21. Small text such as the HUD labels
    // is held to a higher one than the large areas, for instance 7.0 against the 3.0 of the damage
    // bar.
    EXPECT_GE(contrast(colourOf(battle, 5), colourOf(battle, 30)), 4.0) << "HUD numbers on their boxes";
    EXPECT_GE(contrast(colourOf(battle, 86), white), 7.0) << "HUD labels on the white strip";
    EXPECT_GE(contrast(colourOf(battle, 0), colourOf(battle, 30)), 3.0) << "player 2's DAMAGE over the bar";
    EXPECT_GE(contrast(colourOf(battle, 30), white), 3.0) << "the damage bar on white";
    for (const kit::Palette* p : {&menu, &battle}) {
        // Entries 27 to 31 draw the buttons: 28 is the face, 31 the text, 29 the lighter edge and
        // 27 the darker one. The raised look depends on the order of brightness 29 > 28 > 27, so
        // changing one entry means checking its neighbours.
        EXPECT_GE(contrast(colourOf(*p, 31), colourOf(*p, 28)), 4.5) << "button text on its face";
        EXPECT_GT(luminance(colourOf(*p, 29)), luminance(colourOf(*p, 28))) << "light edge";
        EXPECT_GT(luminance(colourOf(*p, 28)), luminance(colourOf(*p, 27))) << "dark edge";
    }
    // The same indexes must give the same colours in both palettes, so that a button looks alike
    // under either.
    for (int i : {27, 28, 29, 31}) EXPECT_EQ(colourOf(menu, i), colourOf(battle, i)) << "button entry " << i;
}

TEST_F(Datafile, SheetCellsSitWhereTheGameAndTheEditorCutThem) {
    const kit::Palette p = palette(6);
    // The cells below are compared with this index, so a pixel of another entry that happens to be
    // white too would count as drawn.
    const uint8_t white = kit::nearestPaletteColour(p, 63, 63, 63);
    const std::vector<uint8_t> sheet = picture(1);
    auto nonWhite = [&](const std::vector<uint8_t>& c) {
        return static_cast<int>(std::count_if(c.begin(), c.end(), [&](uint8_t v) { return v != white; }));
    };
    // The erasers (20x21, 21x20, 20x20 from (160, 0)) are plain background.
    for (int y = 0; y <= 20; ++y)
        for (int x = 160; x <= 180; ++x) EXPECT_EQ(at(sheet, x, y), white) << x << "," << y;

    // Tanks: rows right, down, left, up; player 1 from x 0, player 2 from x 60.
    for (int player = 0; player < 2; ++player)
        for (int row = 0; row < 4; ++row) {
            // Each tank has a block 40 pixels wide, two tread frames side by side, and each facing
            // is a row of 20. Player 2 facing up is player 1, row 3, so its frames start at (60,
            // 60) and (80, 60).
            const int x = player * 60;
            const int y = row * 20;
            const auto f1 = cell(sheet, x, y, x + 19, y + 19);
            const auto f2 = cell(sheet, x + 20, y, x + 39, y + 19);
            EXPECT_GE(nonWhite(f1), 150) << "tank " << player + 1 << " row " << row;
            EXPECT_GT(differing(f1, f2), 8) << "the tread frames differ, tank " << player + 1 << " row " << row;
            for (const auto& c : {f1, f2}) {
                EXPECT_EQ(c[0], white) << "solid sprites carry the background, tank " << player + 1;
                // A frame has 400 pixels, so this asks for at least 30 of background, while the
                // check above asks for at least 150 drawn ones in the first frame.
                EXPECT_GE(400 - nonWhite(c), 30) << "tank " << player + 1 << " row " << row;
            }
            // 60 - x picks the other tank's block: 60 for player 1 and 0 for player 2.
            const auto other = cell(sheet, 60 - x, y, 79 - x, y + 19);
            EXPECT_GT(differing(f1, other), 160) << "the two tanks look clearly different, row " << row;
            // Comparing with the earlier rows alone covers each pair of facings once, six pairs
            // for a tank.
            for (int r2 = 0; r2 < row; ++r2)
                EXPECT_GT(differing(f1, cell(sheet, x, r2 * 20, x + 19, r2 * 20 + 19)), 40) << "facings differ";
        }

    // Fire is put in transparent mode: colour 0 around it, never white.
    std::vector<std::vector<uint8_t>> fire;
    for (int i = 0; i < 4; ++i) {
        fire.push_back(cell(sheet, i * 20, 80, i * 20 + 19, 99));
        // Colour 0 is not drawn in transparent mode. The two limits ask for at least 60
        // see-through pixels and at least 60 drawn ones out of 400.
        const auto zeros = std::count(fire.back().begin(), fire.back().end(), 0);
        EXPECT_GE(zeros, 60) << "explosion " << i + 1;
        EXPECT_LE(zeros, 340) << "explosion " << i + 1;
        EXPECT_EQ(std::count(fire.back().begin(), fire.back().end(), white), 0) << "explosion " << i + 1;
        for (int j = 0; j < i; ++j) EXPECT_GT(differing(fire[i], fire[j]), 60) << i + 1 << " vs " << j + 1;
    }

    // Projectiles: a shot is not erased behind it, so it moves 5 pixels a
    // frame inside a picture whose outer 5 pixels are background.
    const auto mega = cell(sheet, 100, 80, 119, 99);
    const auto nuke = cell(sheet, 120, 80, 139, 99);
    for (const auto* shot : {&mega, &nuke})
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (x < 5 || x > 14 || y < 5 || y > 14) {
                    EXPECT_EQ((*shot)[static_cast<std::size_t>(y * 20 + x)], white) << x << "," << y;
                }
    // With the margin empty, the ink has at most the inner 10x10 pixels, so this is 12 out of 100.
    EXPECT_GE(nonWhite(nuke), 12);
    EXPECT_GT(nonWhite(mega), nonWhite(nuke)) << "the MegaNuke is the bigger one";

    // Water ripples in transparent mode: no colour 0, and no white either.
    const auto w1 = cell(sheet, 120, 0, 139, 19);
    const auto w2 = cell(sheet, 140, 0, 159, 19);
    for (const auto* w : {&w1, &w2}) {
        EXPECT_EQ(std::count(w->begin(), w->end(), 0), 0);
        // 400 is the whole cell: one white pixel in either frame fails.
        EXPECT_EQ(nonWhite(*w), 400);
    }
    EXPECT_GT(differing(w1, w2), 100) << "the two water frames ripple";

    // This cell is 43 pixels wide and 20 high, 860 in all, so the upper limit below asks for at
    // least one pixel of background.
    const auto trees = cell(sheet, 120, 20, 162, 39);
    EXPECT_GE(nonWhite(trees), 500);
    EXPECT_LT(nonWhite(trees), 860) << "trees stand on the background";
    EXPECT_GE(nonWhite(cell(sheet, 120, 40, 139, 59)), 350) << "wall";
    EXPECT_GE(nonWhite(cell(sheet, 120, 60, 139, 79)), 250) << "house";
}

TEST_F(Datafile, MenuChoicesFillTheirClickBands) {
    const kit::Palette p = palette(5);
    const std::vector<uint8_t> menu = picture(0);
    auto bright = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += luminance(colourOf(p, at(menu, x, y))) > 0.55;
        return n;
    };
    // The rows a click selects (inclusive) in the column x 2..100.
    struct Band {
        // First and last row of a band, both included. The numbers repeat the click areas of the
        // menu, so a change there has to be made here and in the picture as well.
        int y1, y2;
    };
    static const Band bands[] = {{65, 87}, {99, 113}, {117, 139}, {143, 166}, {170, 196}};
    for (const Band& b : bands) {
        EXPECT_GE(bright(2, b.y1, 100, b.y2), 60) << "a label in the band from " << b.y1;
        // The narrow strip x 2..24 is counted on its own, since a long word further right could
        // satisfy the check above without any key letter.
        EXPECT_GE(bright(2, b.y1, 24, b.y2), 12) << "the key letter at the left of the band from " << b.y1;
    }
    // Nothing that reads as a label lies between the bands.
    for (int y : {88, 89, 90, 96, 97, 98, 114, 115, 116, 140, 141, 142, 167, 168, 169})
        EXPECT_EQ(bright(2, y, 100, y), 0) << "row " << y;
}

TEST_F(Datafile, HelpPageButtonCoversThePointersCage) {
    const std::vector<uint8_t> help = picture(2);
    // The pointer is held inside x 131..188, y 175..192 until a click.
    for (int x = 131; x <= 187; ++x) EXPECT_EQ(at(help, x, 175), 29) << x;
    // The light entry 29 runs along the top and left edges and the dark 27 along the bottom and
    // right. The corners (188, 175) and (131, 192), where light meets dark, are left out of the
    // loops.
    for (int y = 175; y <= 191; ++y) EXPECT_EQ(at(help, 131, y), 29) << y;
    for (int x = 132; x <= 188; ++x) EXPECT_EQ(at(help, x, 192), 27) << x;
    for (int y = 176; y <= 192; ++y) EXPECT_EQ(at(help, 188, y), 27) << y;
    // Inside the frame the face is 56 by 16, or 896 pixels. At least 600 must be the plain face,
    // and at least 40 the text entry 31.
    const auto face = cell(help, 132, 176, 187, 191);
    EXPECT_GE(std::count(face.begin(), face.end(), 28), 600);
    EXPECT_GE(std::count(face.begin(), face.end(), 31), 40) << "the button's word";
}

TEST_F(Datafile, OptionsPageLeavesLabelsAndArrowsReadable) {
    const kit::Palette p = palette(8);
    const std::vector<uint8_t> page = picture(3);
    // The labels are measured with textWidth() below, which depends on the loaded font, so a
    // failed load ends the test.
    ASSERT_EQ(kit::loadFont(gameFile("HITECH.FNT")), 0);
    const std::array<int, 3> label{0, 0, 63};
    const std::array<int, 3> arrow{42, 42, 42};
    // Gives the share of pixels in the box, corners included, against which the ink reaches the
    // wanted contrast. It looks at the bare picture, because the program prints the labels and
    // arrows on top of it.
    auto readable = [&](std::array<int, 3> ink, int x1, int y1, int x2, int y2, double ratio) {
        int good = 0;
        int all = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x, ++all) good += contrast(ink, colourOf(p, at(page, x, y))) >= ratio;
        return static_cast<double>(good) / all;
    };
    struct Text {
        // An x of -1 stands for a centred line. A width of 152, for example, would start it at
        // (320 - 152) / 2 = 84.
        const char* text;
        int x, y;
    };
    static const Text labels[] = {{"ROUNDS:", 25, 23},     {"(1 to 1000)", 25, 33},  {"SOUND EFFECTS:", 140, 23},
                                  {"(ON or OFF)", 140, 33}, {"MUSIC:", 140, 63},      {"(ON or OFF)", 140, 73},
                                  {"SKILL LEVEL:", 25, 63}, {"EXTERNAL WORLD NAME", -1, 95}};
    for (const Text& t : labels) {
        const int w = kit::textWidth(t.text);
        const int x = t.x < 0 ? (320 - w) / 2 : t.x;
        // The box is eight rows high, and three pixels in a hundred may fall short, which leaves
        // room for specks in the artwork.
        EXPECT_GE(readable(label, x, t.y, x + w - 1, t.y + 7, 4.0), 0.97) << t.text;
    }
    // Each arrow box is 7 by 9, or 63 pixels. A share of 0.97 therefore allows one poor pixel
    // (62/63 is 0.984) but not two (61/63 is 0.968).
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{80, 22}, {252, 22}, {183, 62}, {116, 62}})
        EXPECT_GE(readable(arrow, x, y, x + 6, y + 8, 3.0), 0.97) << "arrows at " << x << "," << y;
}

// The keys of the options screen's CONTROLS and NETWORK pages are written
// on the options picture, in its help band below everything the program
// prints there (the lowest is the area count's box, rows 138..148), and on
// the help page: letter for letter as the kit would print the line.
TEST_F(Datafile, TheOptionsPictureAndTheHelpPageNameTheControlsAndNetworkKeys) {
    // The expected letters are printed with this font, so the match below holds for its shapes and
    // widths alone.
    ASSERT_EQ(kit::loadFont(gameFile("F6x6A.FNT")), 0);
    struct Line {
        // The picture's packet, the line, its top row, and the palette indexes that count as
        // letter ink in that picture. Other indexes count as background, so recolouring the text
        // means changing the set.
        int picture;
        const char* text;
        int y;
        std::set<uint8_t> ink;
    };
    const Line lines[] = {
        {3, "K CONTROLS   N NETWORK   ESC: BACK TO THE MENU", 190, {146, 152}},
        {2, "ON THE OPTIONS SCREEN: K CONTROLS   N NETWORK", 166, {146}},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        const std::vector<uint8_t> page = picture(l.picture);
        // The kit prints the line on an empty layer 2 to serve as a mask, apart from layer 1,
        // which picture() uses. Any pixel that is not 0 belongs to a letter.
        kit::clearLayer(2);
        kit::printText(2, l.text, kit::kCentreX, l.y, 1);
        const uint8_t* mask = kit::layerPixels(2);
        const int w = kit::textWidth(l.text);
        int wrong = 0, letters = 0;
        for (int y = l.y - 1; y <= l.y + kit::currentFont().height; ++y)
            for (int x = (320 - w) / 2 - 1; x <= (320 + w) / 2; ++x) {
                const bool letter = mask[y * 320 + x] != 0;
                letters += letter;
                // This counts both a letter pixel missing from the picture and ink where the kit
                // prints none.
                wrong += letter != (l.ink.count(at(page, x, y)) != 0);
            }
        // Without this an empty mask over a picture with no text would pass with nothing wrong.
        EXPECT_GT(letters, 200);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Datafile, EveryPictureIsRichlyColoured) {
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> px = picture(k);
        // The set holds distinct palette indexes, so a blank or nearly flat picture fails here
        // even though it unpacks without error.
        EXPECT_GE(std::set<uint8_t>(px.begin(), px.end()).size(), 16u) << "picture " << k;
    }
}

}  // namespace
}  // namespace assets_test
