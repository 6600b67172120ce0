// The five palettes of the datafile. Entries 0..127 are shared by all of
// them (the sprite colours, so every picture can show the game's own
// sprites); each picture adds its own colours above; the top entries hold
// exactly the colours the programs look up while that palette is in force.
#pragma once

#include <vector>

#include "tools/brova-art/art.h"

namespace art {

// Fixed entries the programs use as they are.
constexpr uint8_t kBlack = 0;          // cleared layers, HUD separator and frames, transparency
constexpr uint8_t kHudNumber = 5;      // HUD digits, on kHudBox
constexpr uint8_t kButtonDark = 27;    // button bottom and right edge
constexpr uint8_t kButtonFace = 28;
constexpr uint8_t kButtonLight = 29;   // button top and left edge
constexpr uint8_t kHudBox = 30;        // damage bar, ammunition and time boxes
constexpr uint8_t kButtonText = 31;
constexpr uint8_t kHudLabel = 86;      // HUD labels and player 1's "DAMAGE"

// Shared ramps (dark to light).
constexpr uint8_t kGrey = 6;        // 10 neutral greys 6..15
constexpr uint8_t kOlive = 16;      // 8: player 1's tank
constexpr uint8_t kGold = 24;       // 3: player 1's markings
constexpr uint8_t kSteel = 32;      // 8: player 2's tank
constexpr uint8_t kRed = 40;        // 4: player 2's markings
constexpr uint8_t kTread = 44;      // 8: tracks, gun metal
constexpr uint8_t kFire = 52;       // 16: fire, from embers to white heat
constexpr uint8_t kWater = 68;      // 8
constexpr uint8_t kLeaf = 76;       // 10
constexpr uint8_t kTrunk = 87;      // 4
constexpr uint8_t kBrick = 91;      // 6
constexpr uint8_t kMortar = 97;     // 2
constexpr uint8_t kRoof = 99;       // 6
constexpr uint8_t kPlaster = 105;   // 3
constexpr uint8_t kWindow = 108;    // 2
constexpr uint8_t kDoor = 110;      // 1
constexpr uint8_t kPlasma = 111;    // 5: the MegaNuke
constexpr uint8_t kShade = 116;     // 4 greys for shadows on white
constexpr uint8_t kEarth = 120;     // 8: earth and sand
constexpr uint8_t kOutline = 1;     // 1..4: near-black greys

// The sheet palette: the entry the nearest-colour rule gives for pure
// white. Nothing after it is white, so it is the last exact white.
constexpr uint8_t kSheetWhite = 240;

std::vector<uint8_t> ramp(uint8_t first, int count);

void addSharedColours(Palette& p);

// Per-picture palettes; each also names the ranges its picture uses.
Palette menuPalette();     // packet 5, with picture 0
Palette sheetPalette();    // packet 6, with picture 1 (battle and editor)
Palette helpPalette();     // packet 7, with picture 2
Palette optionsPalette();  // packet 8, with picture 3
Palette creditsPalette();  // packet 9, with picture 4

// Menu picture colours (palette 5).
constexpr uint8_t kMenuSky = 128;     // 24: night blue down to dusk orange
constexpr uint8_t kMenuHill = 152;    // 8: far hills
constexpr uint8_t kMenuMetal = 160;   // 12: title letters, dark to light
constexpr uint8_t kMenuPlate = 172;   // 8: menu plates
constexpr uint8_t kMenuKey = 180;     // 4: key letters
constexpr uint8_t kMenuGlow = 184;    // 6: warm glow of the choices
constexpr uint8_t kMenuText = 190;    // 4: light text

// Page colours shared by the help, options and credits palettes.
constexpr uint8_t kPageBack = 128;    // 12: page backgrounds, dark to light
constexpr uint8_t kPageAccent = 140;  // 8: headings
constexpr uint8_t kPageKey = 148;     // 6: key caps
constexpr uint8_t kPageInk = 154;     // 4: dark text on light panels
constexpr uint8_t kPageCyan = 158;    // 6
constexpr uint8_t kPageStar = 164;    // 4

}  // namespace art
