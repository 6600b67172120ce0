#pragma once

#include "tools/brova-art/art.h"

namespace art {

// The sprite sheet (picture 1): every sprite at the place the game and the
// editor cut it from, on the playfield white.
Canvas drawSheet(const Fonts& fonts);

// Single sprites, for the other pictures. facing: 0 up, 1 down, 2 left, 3 right.
Canvas drawTank(int player, int facing, int frame);
Canvas drawTrees();
Canvas drawWater(int frame);
Canvas drawWall();
Canvas drawHouse();
Canvas drawExplosion(int frame);  // 1..4, colour 0 where transparent
Canvas drawShot(int weapon);      // 1 Nuke, 2 MegaNuke

}  // namespace art
