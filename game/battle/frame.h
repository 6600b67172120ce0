// One tick of the battle as a step of the match: the state and the tick's
// commands in, the state one tick on and what stopped the frame out. Nothing
// in it waits or reads a device, so every way of playing a round (the local
// round loop, a replay checked, network play going back and playing forward,
// the sync test) drives the same rules with the commands it has.
//
// A tick of a round that goes on from the tick before is played in two
// parts: first its head (a tank destroyed in the tick before ends the round;
// then the tick's command is taken and the match's own keys looked at), then
// the battle. The first tick of a round, and the tick after the match's keys
// were acted on, play the battle alone, and take their command inside it,
// after the HUD is drawn. A replay's checksum of a tick is the state at the
// point the tick's command is taken, so the frame says where that was.
#pragma once

#include <cstdint>

#include "game/battle/match_commands.h"

namespace game {

struct Game;

enum class FramePhase : uint8_t {
    Whole,   // the head, then (when nothing stopped it) the battle
    Head,    // the head alone: the round loop shows a frame, then looks at the next tick's head
    Battle,  // the battle alone: a round's first tick, or the tick after the match's keys
};

struct TickCommands {
    MatchCommand command;  // both tanks' commands and the match's keys
    // The tick's command was taken already (the waits of a pause took it):
    // the frame takes it no more.
    bool taken = false;
    // The state checksum is wanted where the command is taken.
    bool wantChecksum = false;
};

enum class FrameStop : uint8_t {
    None,
    TankDestroyed,  // the head found a tank above 100 damage
    MatchKeys,      // Esc, pause, a screenshot or an unplugged pad: acted on before the battle
    TimeUp,
    Collision,
};

struct FrameOutput {
    FrameStop stop = FrameStop::None;
    bool tookCommand = false;
    // The state checksum where the command was taken (when it was wanted).
    uint32_t checksum = 0;
    // The battle ran to its end: the picture is ready on the playfield.
    bool battleDone = false;
};

// Whether a frame starting now takes its tick's command (it may end the
// round before it looks at it). Pure: a caller asks its command source for
// the command only when the frame will take it.
bool frameTakesCommand(const Game& game, FramePhase phase, bool taken);

FrameOutput advanceFrame(Game& game, FramePhase phase, const TickCommands& commands);

// The match's keys that are acted on before the battle of a tick.
bool matchKeysPressed(const MatchCommand& command);

}  // namespace game
