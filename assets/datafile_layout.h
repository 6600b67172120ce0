// The layout of the shipped data files, shared by the tools that write them
// and the programs that read them: BROVA.DAT's packets, the cells of its
// sprite sheet and its password, and the rate of the sound effects.
#pragma once

#include <array>

namespace assets {

// The pictures, packets 0..4; their palettes follow as packets 5..9 in the
// same order. assets/CMakeLists.txt packs the pictures in the order of this
// list, reading their file names from it (kMenuPicture: menu.png).
enum Picture : int {
    kMenuPicture = 0,
    kSheetPicture,
    kHelpPicture,
    kOptionsPicture,
    kCreditsPicture,
    kPictureCount
};
constexpr int picturePacket(Picture picture) { return picture; }
constexpr int palettePacket(Picture picture) { return kPictureCount + picture; }

// The cells of the sprite sheet (packet 1), in the order the game cuts them.
enum SheetCell : int {
    // Tanks 20x20, two tread frames side by side, player 1 at x 0 and
    // player 2 at x 60; rows from the top: right, down, left, up.
    SprP1Right1 = 0, SprP1Right2, SprP1Down1, SprP1Down2, SprP1Left1, SprP1Left2, SprP1Up1, SprP1Up2,
    SprP2Right1, SprP2Right2, SprP2Down1, SprP2Down2, SprP2Left1, SprP2Left2, SprP2Up1, SprP2Up2,
    SprExplosion1, SprExplosion2, SprExplosion3, SprExplosion4,
    SprShot2, SprShot1,
    SprWater1, SprWater2,
    SprTrees, SprWall, SprHouse,
    // The plain white cell at (160,0) in three sizes.
    SprEraser20x21, SprEraser21x20, SprEraser20x20,
    SpriteCount
};

// Inclusive corners of a cell.
struct SheetRect {
    int x1, y1, x2, y2;
};

constexpr std::array<SheetRect, SpriteCount> kSheetCells = {{
    {0, 0, 19, 19}, {20, 0, 39, 19},     // player 1 facing right
    {0, 20, 19, 39}, {20, 20, 39, 39},   // player 1 facing down
    {0, 40, 19, 59}, {20, 40, 39, 59},   // player 1 facing left
    {0, 60, 19, 79}, {20, 60, 39, 79},   // player 1 facing up
    {60, 0, 79, 19}, {80, 0, 99, 19},    // player 2 facing right
    {60, 20, 79, 39}, {80, 20, 99, 39},  // player 2 facing down
    {60, 40, 79, 59}, {80, 40, 99, 59},  // player 2 facing left
    {60, 60, 79, 79}, {80, 60, 99, 79},  // player 2 facing up
    {0, 80, 19, 99}, {20, 80, 39, 99}, {40, 80, 59, 99}, {60, 80, 79, 99},  // explosions
    {100, 80, 119, 99},                  // shot 2
    {120, 80, 139, 99},                  // shot 1
    {120, 0, 139, 19}, {140, 0, 159, 19},  // water
    {120, 20, 162, 39},                  // trees, 43 wide
    {120, 40, 139, 59},                  // wall
    {120, 60, 139, 79},                  // house
    {160, 0, 179, 20},                   // eraser 20x21
    {160, 0, 180, 19},                   // eraser 21x20
    {160, 0, 179, 19},                   // eraser 20x20
}};

// The datafile's password (a build setting; the shipped file uses PYXIE).
#ifndef BROVA_DATAFILE_PASSWORD
#define BROVA_DATAFILE_PASSWORD "PYXIE"
#endif
inline const char* datafilePassword() { return BROVA_DATAFILE_PASSWORD; }

// The sound effects are made at this rate (brova-sfx's default) and played
// at it.
inline constexpr int kEffectsRate = 11000;

}  // namespace assets
