// A match from the first round to the last: area entry, the rounds with
// their result screens, replays watched and checked, the editor's test play
// and network play. The shell picks which of them a run plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/battle/game_state.h"

namespace game {

// Fills the area tables and the tank starts from area `area` of the world
// file, drawing the objects onto `layer`. False (after showing a message)
// when the world cannot be opened or does not hold the area.
bool enterArea(Game& game, const std::string& worldFile, int layer, int area);

// The area of the next round (in order when the counts match, random otherwise).
int16_t chooseArea(Game& game, int16_t currentArea);

// The result screen of one round (results 1 to 3); counts the win.
void showRoundResult(Game& game, RoundResult result, int16_t roundNumber);

// Waits `retraces` retraces between a match's frames (a destruction, the
// area's name, a round's result). When the match's screenshots may be taken
// there (MatchInput::screenshotsBetweenFrames), a press of the screenshot
// key saves the screen as it is then, without holding the match up. Returns
// at once when the match's source is ending it (CommandSource::ending: the
// demonstration left by a key).
void waitBetweenFrames(Game& game, int retraces);
// The window's status line while a replay plays: "REPLAY 2X", with
// " PAUSED" while it is held.
std::string replayStatus(int speed, bool paused);

// A run the command line asked for that plays without the menu and does its
// own start-up: replays checked or watched, the editor's test play. Nothing
// when the options ask for none of them.
std::optional<int> runBeforeStartUp(Game& game);
// After the start-up: network play from the command line and the sync test.
std::optional<int> runAfterStartUp(Game& game);
// One match chosen in the menu: the network match the NETWORK page made
// ready, else the demonstration or a match of two players.
void playMenuMatch(Game& game, bool demo);

}  // namespace game
