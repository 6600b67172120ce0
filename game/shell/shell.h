// The game's shell: the program's flow, the main menu and the options pages.
#pragma once

#include <cstdint>

#include "game/battle/game_state.h"

namespace game {

// Program entry after the kit's backend is chosen; returns the exit status.
int runGame(Game& game);

enum class MenuChoice { StartMatch, LogOff, Demo };
// The main menu; returns when a match is to start or the players logged off
// (then the music is stopped, the screen faded out and the kit closed), or
// with Demo after kDemoIdleRetraces without a key or a click.
MenuChoice runMainMenu(Game& game);
constexpr uint64_t kDemoIdleRetraces = 2100;

void runOptionsScreen(Game& game);

}  // namespace game
