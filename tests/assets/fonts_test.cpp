// The three font files: their format, full printable ASCII, and that the
// texts the programs print fit the boxes, buttons and strips drawn for them.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "tests/assets/asset_files.h"

namespace assets_test {
namespace {

// Checks the fonts at three levels: the raw bytes of each file, the glyphs and widths the kit
// loads from it, and the width of whole texts. The kit keeps one current font, which loadFont
// replaces and which currentFont and textWidth then use, so a load has to come right before the
// checks that depend on it. The fixture opens the kit before a test and closes it afterwards. One
// test walks the printable characters of the three faces, the other measures a table of texts
// against the pixels free to them.
class Fonts : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no font is loaded into
    // a kit that did not open.
    void SetUp() override { ASSERT_EQ(kit::kitInit(4, 0, 0), 0); }
    void TearDown() override { kit::kitClose(); }
};

TEST_F(Fonts, HoldEveryPrintableCharacterWithinTheirHeight) {
    struct Face {
        const char* file;
        int height;
    };
    for (const Face& f : {Face{"HITECH.FNT", 8}, Face{"F6x6.FNT", 6}, Face{"F6x6A.FNT", 6}}) {
        const std::vector<uint8_t> bytes = readBytes(gameFile(f.file));
        // 256 glyphs of 8 bytes, 256 widths and one height byte: 2048 + 256 + 1 = 2305. It must be
        // fatal, as the next check reads the last of those bytes.
        ASSERT_EQ(bytes.size(), 2305u) << f.file;
        EXPECT_EQ(bytes[2304], f.height) << f.file;
        ASSERT_EQ(kit::loadFont(gameFile(f.file)), 0) << f.file;
        const kit::Font& font = kit::currentFont();
        for (int c = 32; c <= 126; ++c) {
            EXPECT_GT(font.widths[c], 0) << f.file << " '" << static_cast<char>(c) << "'";
            EXPECT_LE(font.widths[c], 10) << f.file << " '" << static_cast<char>(c) << "'";
            int bits = 0;
            for (int r = 0; r < 8; ++r) {
                // A glyph takes 8 bytes whatever the height of the face, so 'A' (65) starts at
                // byte 520.
                const uint8_t row = font.glyphs[c * 8 + r];
                if (r >= f.height) {
                    EXPECT_EQ(row, 0) << f.file << " '" << static_cast<char>(c) << "' row " << r;
                }
                // Counts rows with some ink, not single pixels; one such row is enough to show
                // that the glyph is not blank.
                bits += row != 0;
            }
            if (c != ' ') {
                EXPECT_GT(bits, 0) << f.file << " '" << static_cast<char>(c) << "' is blank";
            }
        }
        EXPECT_LT(font.widths['i'], font.widths['m']) << f.file << " is proportional";
    }
}

// Widest texts the programs print in a given space.
TEST_F(Fonts, ProgramTextsFitTheirPlaces) {
    struct Fit {
        const char* file;
        const char* text;
        // Worked out from the coordinates in the last column: a box x 145..175 gives 175 - 145 + 1
        // = 31, a neighbour at 170 leaves a text at 125 room for 45, and a button of 40 with its
        // text at +8 leaves 32. These are copies, so a box or label that moves needs its row
        // changed too.
        int room;  // pixels from the text's x to the first one it must not reach
        const char* where;
    };
    static const Fit fits[] = {
        {"F6x6.FNT", "DAMAGE", 26, "inside the damage frame, x 11..36"},
        {"F6x6.FNT", "STALLED", 40, "in the player's white slot"},
        {"F6x6.FNT", "STARTED", 40, "in the player's white slot"},
        {"F6x6.FNT", "Nuke MegaNuke", 72, "player 2's, from x 200 to PLAYER 2 at 272"},
        {"F6x6.FNT", "5000", 37, "nukes, from x 71 to the MegaNuke count at 108"},
        {"F6x6.FNT", "100", 13, "MegaNukes, from x 108 to the box edge at 121"},
        {"F6x6.FNT", "500", 31, "time, in the box x 145..175"},
        {"F6x6A.FNT", "PLAYER 2", 48, "from x 272 to the screen edge"},
        {"F6x6A.FNT", "BROVA Level Editor", 123, "status strip, to Bricks at 125"},
        {"F6x6A.FNT", "Bricks", 45, "status strip, to Gas Plants at 170"},
        {"F6x6A.FNT", "Gas Plants", 67, "status strip, to Waters at 237"},
        {"F6x6A.FNT", "Waters", 43, "status strip, to Houses at 280"},
        {"F6x6A.FNT", "Houses", 40, "status strip, to the screen edge"},
        {"F6x6A.FNT", "X 300", 49, "status strip, to Y at 50"},
        {"HITECH.FNT", "INTERMIDIATE", 82, "skill box x 24..106"},
        {"HITECH.FNT", "ADVANCED", 82, "skill box x 24..106"},
        {"HITECH.FNT", "1000", 32, "rounds box x 24..56"},
        {"HITECH.FNT", "SOUND IS OFF", 96, "sound box x 140..235"},
        {"HITECH.FNT", "MUSIC IS OFF", 96, "music box x 140..235"},
        {"HITECH.FNT", "SOUND EFFECTS:", 110, "to the sound arrows at 252"},
        {"HITECH.FNT", "MUSIC:", 43, "to the music arrows at 183"},
        {"HITECH.FNT", "SKILL LEVEL:", 91, "to the skill arrows at 116"},
        {"HITECH.FNT", "ROUNDS:", 55, "to the rounds arrows at 80"},
        {"HITECH.FNT", "WWWWWWWW", 80, "world name box x 120..200"},
        {"HITECH.FNT", "NUMBER OF AREAS: 99", 160, "area count box x 80..240"},
        {"HITECH.FNT", "OVERWRITE WWWWWWWW.LEV", 169, "question box x 75..245"},
        {"HITECH.FNT", "EXIT COMPILER?", 119, "question box x 100..220"},
        {"HITECH.FNT", "NUMBER OF AREAS 1-99", 219, "text entry box x 50..270"},
        {"HITECH.FNT", "YES", 32, "button of 40 pixels, text from +8"},
        {"HITECH.FNT", "NO!", 32, "button of 40 pixels, text from +8"},
        {"HITECH.FNT", "OK", 24, "button of 32 pixels, text from +8"},
        {"HITECH.FNT", "LOAD", 40, "panel button of 48 pixels, text from +8"},
        {"HITECH.FNT", "LOADING... PLEASE WAIT", 320, "the screen"},
        {"HITECH.FNT", "SHOOTING SCORE:  1000", 320, "the screen"},
    };
    for (const Fit& f : fits) {
        // Loaded again for each row, so rows of different fonts can stand in any order.
        ASSERT_EQ(kit::loadFont(gameFile(f.file)), 0) << f.file;
        // The last column of the last glyph is its spacing, so one pixel
        // more than the room still leaves the neighbour untouched.
        EXPECT_LE(kit::textWidth(f.text), f.room + 1) << f.file << " \"" << f.text << "\" " << f.where;
    }
}

}  // namespace
}  // namespace assets_test
