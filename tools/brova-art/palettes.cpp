/*
 * Builds five 256-colour tables, one for each full-screen picture, in 6-bit components from 0 to
 * 63. Each builder starts with a fresh Palette, adds the shared colours in entries 0 to 127, then
 * its picture's own colours from 128 up, then exact colours at the top end, and calls fillUnused
 * last. The menu takes one middle block, while help, options and credits take another that starts
 * at the same entry, and the sheet takes neither. Drawing code stores entry numbers rather than
 * colours, so the positions here must agree with the constants in palettes.h.
 */
#include "tools/brova-art/palettes.h"

namespace art {

// Lists neighbouring entry numbers, not colours: ramp(140, 8) gives 140 to 147. A count of zero or
// less gives an empty list, and numbers past 255 would wrap round to 0.
std::vector<uint8_t> ramp(uint8_t first, int count) {
    std::vector<uint8_t> r;
    for (int i = 0; i < count; ++i) r.push_back(static_cast<uint8_t>(first + i));
    return r;
}

// Each list must be exactly as long as the gap to the next constant. Olive, for instance, has
// eight colours from 16 to 23, and gold starts at 24. Together the calls cover 0 to 127 without a
// gap, so there is no room to lengthen a run without moving others.
void addSharedColours(Palette& p) {
    p.set(kBlack, 0, 0, 0, "black: cleared layers, HUD separator and damage frame, transparent sprite pixels");
    p.run(kOutline, {{8, 8, 10}, {14, 14, 16}, {20, 20, 23}, {26, 26, 29}}, "outline grey");
    p.set(kHudNumber, 63, 63, 42, "HUD numbers (drawn on entry 30)");
    p.run(kGrey, {{32, 32, 34}, {36, 36, 38}, {39, 39, 41}, {42, 42, 44}, {46, 46, 48},
                  {49, 49, 51}, {52, 52, 54}, {55, 55, 57}, {58, 58, 60}, {61, 61, 62}},
          "grey");
    p.run(kOlive, {{6, 9, 3}, {10, 15, 5}, {14, 21, 7}, {19, 27, 9}, {25, 33, 12}, {32, 40, 16},
                   {40, 47, 22}, {50, 56, 32}},
          "player 1 olive");
    p.run(kGold, {{48, 40, 6}, {60, 52, 14}, {63, 61, 34}}, "player 1 markings");
    p.set(kButtonDark, 6, 6, 10, "button: bottom and right edge");
    p.set(kButtonFace, 20, 22, 30, "button: face");
    p.set(kButtonLight, 42, 44, 52, "button: top and left edge");
    p.set(kHudBox, 54, 14, 6, "HUD: damage bar, ammunition and time boxes");
    p.set(kButtonText, 63, 58, 22, "button: text");
    p.run(kSteel, {{5, 7, 13}, {8, 11, 19}, {12, 16, 26}, {17, 22, 33}, {23, 29, 40}, {30, 37, 47},
                   {38, 45, 54}, {48, 54, 61}},
          "player 2 steel blue");
    p.run(kRed, {{30, 4, 4}, {44, 8, 6}, {56, 14, 10}, {63, 32, 26}}, "player 2 markings");
    p.run(kTread, {{4, 4, 4}, {8, 8, 8}, {12, 12, 11}, {17, 17, 16}, {22, 22, 21}, {28, 28, 27},
                   {35, 35, 33}, {44, 44, 42}},
          "tracks and gun metal");
    // Even the darkest ember has an entry of its own, because putFire treats entry 0 as
    // transparent and would leave such pixels out.
    p.run(kFire, {{12, 0, 0}, {20, 2, 0}, {28, 4, 0}, {36, 6, 0}, {44, 9, 0}, {52, 13, 0}, {58, 18, 0},
                  {62, 24, 2}, {63, 31, 4}, {63, 38, 6}, {63, 45, 9}, {63, 51, 14}, {63, 56, 22},
                  {63, 60, 32}, {63, 62, 44}, {63, 63, 56}},
          "fire");
    p.run(kWater, {{2, 8, 22}, {3, 12, 28}, {5, 16, 34}, {8, 21, 40}, {12, 27, 46}, {18, 34, 51},
                   {28, 43, 56}, {44, 54, 61}},
          "water");
    // Ten greens end at entry 85. An eleventh would reach 86, the HUD label colour set next.
    p.run(kLeaf, {{2, 8, 3}, {4, 12, 4}, {6, 17, 6}, {9, 22, 7}, {12, 27, 9}, {16, 32, 11}, {21, 37, 13},
                  {27, 42, 16}, {34, 47, 20}, {42, 53, 26}},
          "foliage");
    p.set(kHudLabel, 0, 4, 38, "HUD labels and player 1's DAMAGE (on white)");
    p.run(kTrunk, {{12, 7, 3}, {18, 11, 5}, {25, 16, 8}, {33, 22, 12}}, "wood");
    p.run(kBrick, {{14, 4, 3}, {20, 6, 4}, {27, 9, 5}, {34, 12, 7}, {41, 16, 10}, {48, 22, 14}}, "brick");
    p.run(kMortar, {{36, 34, 31}, {47, 45, 41}}, "mortar");
    p.run(kRoof, {{16, 5, 3}, {24, 8, 4}, {32, 12, 6}, {40, 16, 8}, {48, 22, 11}, {56, 30, 16}}, "roof tiles");
    p.run(kPlaster, {{40, 36, 28}, {50, 46, 36}, {58, 55, 45}}, "plaster");
    p.run(kWindow, {{6, 10, 20}, {20, 32, 46}}, "window");
    p.set(kDoor, 22, 13, 6, "door");
    p.run(kPlasma, {{20, 0, 16}, {34, 0, 28}, {48, 6, 44}, {60, 20, 58}, {63, 44, 63}}, "plasma");
    // putSprite and putCentred recognise a drop shadow by these four entry numbers and leave it
    // out or recolour it. A sprite that used them for its body would get holes there.
    p.run(kShade, {{40, 40, 43}, {47, 47, 50}, {53, 53, 56}, {58, 58, 61}}, "shadow on white");
    p.run(kEarth, {{14, 10, 6}, {20, 15, 9}, {27, 20, 12}, {34, 26, 16}, {41, 33, 21}, {48, 40, 27},
                   {54, 47, 34}, {60, 55, 42}},
          "earth");
}

namespace {

void menuColours(Palette& p) {
    // Sky from deep night at the top to a dusk glow on the horizon.
    std::vector<std::array<int, 3>> sky;
    // Dividing by 23 makes t run from 0 to 1 over the 24 entries, which end at 151, just before
    // the hills at 152.
    for (int i = 0; i < 24; ++i) {
        const double t = i / 23.0;
        // Blends one colour component through four stops. Neighbouring pieces meet at the same
        // stop, so there is no jump at 0.5 or 0.8. Entries 0 to 11 use the first piece, 12 to 18
        // the second and 19 to 23 the third.
        auto mix = [&](double a, double b, double c, double d, double e) {
            // piecewise: 0..0.5 a->b, 0.5..0.8 b->c, 0.8..1 c->d, with e as an unused knob
            (void)e;
            if (t < 0.5) return a + (b - a) * (t / 0.5);
            if (t < 0.8) return b + (c - b) * ((t - 0.5) / 0.3);
            return c + (d - c) * ((t - 0.8) / 0.2);
        };
        // The casts drop the fraction: for i = 12, t is about 0.522 and red is 10 + 24 * 0.072 =
        // 11.7, stored as 11.
        sky.push_back({static_cast<int>(mix(1, 10, 34, 58, 0)), static_cast<int>(mix(2, 6, 12, 30, 0)),
                       static_cast<int>(mix(10, 26, 30, 18, 0))});
    }
    p.run(kMenuSky, sky, "menu sky");
    p.run(kMenuHill, {{3, 2, 8}, {5, 4, 12}, {8, 6, 16}, {12, 8, 20}, {16, 10, 22}, {20, 12, 22},
                      {26, 14, 20}, {32, 16, 18}},
          "menu hills");
    // Must run from dark to light, since titleText picks by brightness. Its top row has level 1.0
    // and takes the last entry, 171; the horizon line has level 0.18, and 0.18 * 11 + 0.5 = 2.48
    // picks the third, 162.
    p.run(kMenuMetal, {{10, 6, 2}, {18, 10, 2}, {28, 16, 3}, {38, 24, 4}, {46, 32, 6}, {52, 40, 10},
                       {57, 47, 16}, {61, 53, 24}, {63, 58, 34}, {63, 61, 44}, {63, 63, 54}, {63, 63, 62}},
          "menu title metal");
    p.run(kMenuPlate, {{4, 5, 10}, {7, 9, 16}, {10, 13, 22}, {14, 18, 29}, {19, 24, 36}, {26, 31, 43},
                       {34, 39, 50}, {44, 49, 58}},
          "menu plate");
    p.run(kMenuKey, {{44, 8, 4}, {58, 20, 6}, {63, 40, 10}, {63, 56, 28}}, "menu key letter");
    p.run(kMenuGlow, {{20, 8, 4}, {32, 14, 6}, {44, 22, 8}, {54, 32, 12}, {60, 44, 20}, {63, 56, 36}},
          "menu glow");
    p.run(kMenuText, {{40, 44, 52}, {50, 54, 60}, {58, 60, 63}, {63, 63, 60}}, "menu text");
}

// Starts at 128 like menuColours, so a palette can hold only one of the two sets. Entry 140 is a
// heading colour here but part of the sky in the menu.
void pageColours(Palette& p) {
    // pageBackground darkens every other row by subtracting 1 from the entry number, and the
    // bevels take their light and dark edges by offset, so the order from dark to light matters.
    p.run(kPageBack, {{2, 3, 8}, {4, 6, 12}, {6, 9, 16}, {9, 12, 21}, {12, 16, 26}, {16, 21, 31},
                      {21, 26, 36}, {27, 32, 41}, {34, 38, 46}, {42, 46, 52}, {50, 53, 57}, {56, 58, 61}},
          "page background");
    p.run(kPageAccent, {{30, 12, 2}, {42, 20, 4}, {52, 30, 6}, {60, 40, 10}, {63, 48, 16}, {63, 54, 26},
                        {63, 59, 38}, {63, 62, 52}},
          "page heading");
    p.run(kPageKey, {{14, 15, 18}, {24, 25, 29}, {36, 37, 41}, {46, 47, 51}, {54, 55, 58}, {61, 62, 63}},
          "key cap");
    p.run(kPageInk, {{3, 4, 10}, {8, 10, 20}, {14, 18, 30}, {20, 26, 40}}, "ink");
    p.run(kPageCyan, {{4, 16, 20}, {8, 26, 32}, {14, 36, 44}, {24, 46, 54}, {38, 56, 60}, {52, 62, 63}},
          "page cyan");
    p.run(kPageStar, {{20, 22, 30}, {34, 36, 44}, {48, 50, 58}, {62, 62, 63}}, "star");
}

}  // namespace

Palette menuPalette() {
    Palette p;
    addSharedColours(p);
    menuColours(p);
    // Looked-up colours are matched by value, so their position may differ between palettes:
    // (0,0,50) is entry 253 here and 251 in the sheet palette.
    p.set(253, 0, 0, 50, "looked up: the LOG OFF box (0,0,50)");
    p.set(254, 36, 10, 50, "looked up: LOADING... PLEASE WAIT (36,10,50)");
    p.set(255, 63, 0, 0, "looked up: LOG OFF and error texts (63,0,0)");
    p.fillUnused();
    return p;
}

Palette sheetPalette() {
    Palette p;
    addSharedColours(p);
    // Sprite code compares with this entry number to find the background, so no sprite may use it
    // for a visible white. No later entry may be set to (63,63,63), or the lookup for white would
    // no longer give 240.
    p.set(kSheetWhite, 63, 63, 63, "looked up: playfield and canvas white (63,63,63); the sheet's background");
    p.set(241, 45, 1, 54, "looked up: round result header (45,1,54)");
    p.set(242, 63, 10, 10, "looked up: result scores (63,10,10)");
    p.set(243, 63, 30, 30, "looked up: shooting scores, standings outcome (63,30,30)");
    p.set(244, 0, 63, 0, "looked up: Final Standings, editor welcome (0,63,0)");
    p.set(245, 54, 54, 54, "looked up: standings player names (54,54,54)");
    p.set(246, 10, 14, 54, "looked up: standings figures (10,14,54)");
    p.set(247, 0, 63, 63, "looked up: editor welcome texts (0,63,63)");
    p.set(248, 30, 30, 30, "looked up: editor strip labels, text entry frame (30,30,30)");
    p.set(249, 45, 45, 45, "looked up: editor strip band (45,45,45)");
    p.set(250, 30, 10, 63, "looked up: editor strip counts (30,10,63)");
    p.set(251, 0, 0, 50, "looked up: dialog face (0,0,50)");
    p.set(252, 0, 0, 40, "looked up: text entry face (0,0,40)");
    p.set(253, 40, 40, 40, "looked up: text entry field (40,40,40)");
    p.set(254, 36, 10, 50, "looked up: editor loading message (36,10,50)");
    p.set(255, 63, 0, 0, "looked up: error texts, prompts, welcome box (63,0,0)");
    p.fillUnused();
    return p;
}

Palette helpPalette() {
    Palette p;
    addSharedColours(p);
    pageColours(p);
    p.set(255, 63, 0, 0, "looked up: error texts (63,0,0)");
    p.fillUnused();
    return p;
}

Palette optionsPalette() {
    Palette p;
    addSharedColours(p);
    pageColours(p);
    p.set(251, 0, 0, 63, "looked up: option labels (0,0,63)");
    p.set(252, 35, 35, 35, "looked up: value boxes (35,35,35)");
    // The shared greys are slightly blue, such as (42,42,44) at entry 9, so the exact neutral grey
    // needs its own entry.
    p.set(253, 42, 42, 42, "looked up: arrows (42,42,42)");
    p.set(254, 40, 40, 40, "looked up: world boxes (40,40,40)");
    p.set(255, 63, 0, 0, "looked up: values, FILE DOES NOT EXIST, error texts (63,0,0)");
    p.fillUnused();
    return p;
}

// Makes the same calls as helpPalette, so both hold the same colours. A change in pageColours
// reaches these two and the options palette together.
Palette creditsPalette() {
    Palette p;
    addSharedColours(p);
    pageColours(p);
    p.set(255, 63, 0, 0, "looked up: error texts (63,0,0)");
    p.fillUnused();
    return p;
}

}  // namespace art
