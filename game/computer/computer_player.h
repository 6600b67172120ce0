// The computer opponent: a tank driver that sees what a player sees (the
// tanks, the projectiles in flight, the objects and their state, the time)
// and answers with the same per-tick command a player's keys would give. It
// finds its way on a coarse grid of tank positions, lines up on the other
// tank's row or column, leads a moving target, dodges what it can and keeps
// out of walls, water and the edges. Its random choices come from its own
// generator, seeded when the match starts, so a match replays the same.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/battle/match_input.h"

namespace game {

struct Game;
class PlayerPrefs;

enum class ComputerLevel : uint8_t { Easy, Normal, Hard };

// "easy", "NORMAL", ... (any case); nothing for anything else.
std::optional<ComputerLevel> parseComputerLevel(std::string_view text);
// "EASY", "NORMAL", "HARD": the value kept in BROVA.KEY.
const char* computerLevelName(ComputerLevel level);

// BROVA.KEY's keys for who drives each tank: HUMAN (the default), EASY,
// NORMAL or HARD.
constexpr std::array<const char*, 2> kDriverPrefs = {"PLAYER1", "PLAYER2"};

// Who drives each tank: nothing for a player, else the computer's level. An
// override ("EASY".."HARD" or "HUMAN", as given with --computer) wins over
// the stored choice; anything unknown counts as a player.
using DriverChoice = std::array<std::optional<ComputerLevel>, 2>;
DriverChoice driverChoice(const PlayerPrefs& prefs, const std::array<std::string, 2>& overrides);

// The seed of a computer player: derived from the state of the game's two
// generators at the start of the match without drawing from them, so a
// match against the computer changes nothing in the game's own random
// stream and plays the same from the same seeds.
uint32_t computerSeed(const Game& game, int player);

std::unique_ptr<TankDriver> makeComputerPlayer(ComputerLevel level, uint32_t seed);
bool isComputerPlayer(const TankDriver* driver);

// Puts a computer player in the driver seat of every tank the choice gives
// to the computer; called when a match starts.
void installComputerPlayers(Game& game, const DriverChoice& choice);
// Takes the computer players out again (other drivers stay).
void removeComputerPlayers(Game& game);

// In a network match the other machine drives the other tank (its player's
// keys or its own computer): the refusal of an override that gives that tank
// to the computer here, or "" when there is none.
std::string refuseRemoteComputer(const std::array<std::string, 2>& overrides, int localSide);

// --computer N:LEVEL: sets overrides[N-1]; false for a bad value.
bool parseComputerOption(std::string_view value, std::array<std::string, 2>& overrides);

}  // namespace game
