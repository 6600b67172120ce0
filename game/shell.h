// The game's shell: start-up, menus, options, asset loading, area entry,
// the match loop and the final standings.
#pragma once

#include <string>

#include "game/game_state.h"

namespace game {

// Program entry after the kit's backend is chosen; returns the exit status.
int runGame(Game& game);

// Fills the area tables and the tank starts from area `area` of the world
// file, drawing the objects onto `layer`. False (after showing a message)
// when the world cannot be opened or does not hold the area.
bool enterArea(Game& game, const std::string& worldFile, int layer, int area);

// The area of the next round (in order when the counts match, random otherwise).
int16_t chooseArea(Game& game, int16_t currentArea);

}  // namespace game
