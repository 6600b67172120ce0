// Everything that decides the future of a match, taken whole: for the state
// checksum that replays carry, and for saving and restoring a match (network
// play goes back to the last agreed retrace and plays forward).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/game_state.h"

namespace game {

struct MatchSnapshot {
    std::array<TankRecord, 2> tanks;
    MatchScores scores;
    AreaObjects area;
    std::array<ObjectBattleState, 4> objects;
    float roundStartTime = 0.0f;
    int16_t timeLeft = 0;
    int16_t pausedSeconds = 0;
    Mt19937 menuRandom;
    Mt19937 battleRandom;
    uint32_t tick = 0;  // retraces since the match started
    bool transparentPut = false;
    kit::Palette hardwarePalette{};
    kit::Font font;
    // The screen and the playfield.
    std::vector<uint8_t> screen;
    std::vector<uint8_t> playfield;
};

void captureState(const Game& game, MatchSnapshot& snapshot);
// Puts everything back but the tick, which the caller's clock owns.
void restoreState(Game& game, const MatchSnapshot& snapshot);

// The kit's drawing state a match goes on from: the put mode, the hardware
// palette and the text font.
void restoreDrawingState(bool transparentPut, const kit::Palette& palette, const kit::Font& font);

// 32 bits of a hash over the whole state, the match tick included (the
// screen is left out: nothing is ever read back from it).
uint32_t stateChecksum(const Game& game);

}  // namespace game
