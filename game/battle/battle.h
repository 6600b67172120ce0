// One round of battle.
#pragma once

#include "game/battle/game_state.h"

namespace game {

// Plays one round in the area that area entry has just drawn on layer 3.
RoundResult runRound(Game& game);

}  // namespace game
