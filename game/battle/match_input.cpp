#include "game/battle/match_input.h"

#include <cmath>

#include "game/battle/game_state.h"
#include "game/battle/match_state.h"
#include "kit/kit.h"

namespace game {
namespace {

constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;

MatchCommand readKeyboard(const std::array<PlayerKeys, 2>& keys, bool latchedKeys) {
    // One look at the key table for the whole command: every part of it
    // sees the keyboard as it was at the same moment.
    const std::array<bool, 128> held = kit::keyTable();
    auto down = [&held](int code) { return code >= 0 && code < 128 && held[code]; };
    MatchCommand c;
    for (int p = 0; p < 2; ++p) {
        TankCommand& t = c.tanks[p];
        const PlayerKeys& k = keys[p];
        if (down(k[CtlUp])) t.steer = Steer::Up;
        else if (down(k[CtlLeft])) t.steer = Steer::Left;
        else if (down(k[CtlDown])) t.steer = Steer::Down;
        else if (down(k[CtlRight])) t.steer = Steer::Right;
        t.fireNuke = down(k[CtlNuke]);
        t.fireMegaNuke = down(k[CtlMegaNuke]);
    }
    c.abandon = down(kMatchKeyAbandon);
    // Pause and screenshot act once per press, however long the key is held.
    c.pause = latchedKeys ? kit::keyHit(kMatchKeyPause) : down(kMatchKeyPause);
    c.screenshot = latchedKeys ? kit::keyHit(kMatchKeyScreenshot) : down(kMatchKeyScreenshot);
    c.keepReplay = latchedKeys && kit::keyHit(kMatchKeyKeepReplay);
    for (int code = 1; code < 128; ++code)
        if (code != kLeftShift && code != kRightShift && held[code]) {
            c.anyKey = static_cast<uint8_t>(code);
            break;
        }
    c.shifted = held[kLeftShift] || held[kRightShift];
    return c;
}

}  // namespace

MatchCommand KeyboardSource::command(const Game&, uint32_t) { return readKeyboard(keys_, true); }

void beginMatchInput(Game& game) {
    MatchInput& in = game.input;
    in.active = true;
    game.tick = 0;
    in.startClock = in.agreedStartClock >= 0.0 ? in.agreedStartClock : kit::timeOfDay();
    in.sampledAt = ~0ull;
    in.padWaived = {};
    // A press made before the match does not pause it or take a picture.
    kit::clearKeyPresses();
    if (!in.source) in.source = std::make_unique<KeyboardSource>();
}

void endMatchInput(Game& game) {
    MatchInput& in = game.input;
    in.active = false;
    in.screenshotsBetweenFrames = false;
    in.source.reset();
    in.onCommand = nullptr;
    in.wantsChecksum = nullptr;
    in.commandHeld = false;
}

uint32_t matchTick(const Game& game) { return game.tick; }

void setMatchTick(Game& game, uint32_t tick) {
    game.tick = tick;
    game.input.sampledAt = ~0ull;
}

void countMatchRetraces(Game& game, int retraces) {
    if (game.input.active) game.tick += static_cast<uint32_t>(retraces);
}

void waitMatchRetraces(Game& game, int retraces) {
    // (The kit takes a count of 0 for 65536.)
    if (retraces <= 0) return;
    kit::waitRetrace(retraces);
    countMatchRetraces(game, retraces);
}

namespace {

// A pad whose absence the other player let go no longer stops the match.
void waivePads(const MatchInput& in, MatchCommand& c) {
    if (!in.padWaived[0] && !in.padWaived[1]) return;
    for (std::size_t side = 0; side < 2; ++side)
        if (in.padWaived[side]) c.sidePadMissing[side] = false;
    c.padMissing = c.sidePadMissing[0] || c.sidePadMissing[1];
}

bool checksumWanted(const MatchInput& in, uint32_t tick) {
    return in.onCommand && in.wantsChecksum && in.wantsChecksum(tick);
}

// Asks the source (and the drivers) for the tick's command; true when the
// recorders are still to be told of it.
bool sample(Game& game, uint32_t tick) {
    MatchInput& in = game.input;
    in.sampledAt = tick;
    in.current = in.source->command(game, tick);
    waivePads(in, in.current);
    if (in.sourceIsFinal) return false;
    for (int p = 0; p < 2; ++p)
        if (in.drivers[p]) in.current.tanks[p] = in.drivers[p]->drive(game, p, tick, in.current.tanks[p]);
    return static_cast<bool>(in.onCommand);
}

}  // namespace

const MatchCommand& matchCommand(Game& game) {
    MatchInput& in = game.input;
    if (!in.active) {
        // A frame driven by hand reads the keys as they are at each look.
        in.current = readKeyboard(kDefaultKeys, false);
        return in.current;
    }
    const uint32_t tick = matchTick(game);
    if (in.sampledAt == tick) return in.current;
    if (sample(game, tick)) in.onCommand(tick, in.current, checksumWanted(in, tick) ? stateChecksum(game) : 0);
    return in.current;
}

TickCommands frameCommands(Game& game, FramePhase phase) {
    MatchInput& in = game.input;
    TickCommands c;
    if (!in.active) {
        if (frameTakesCommand(game, phase, false)) c.command = readKeyboard(kDefaultKeys, false);
        in.current = c.command;
        return c;
    }
    const uint32_t tick = matchTick(game);
    c.taken = in.sampledAt == tick;
    if (c.taken) {
        c.command = in.current;
        return c;
    }
    if (!frameTakesCommand(game, phase, false)) return c;
    in.commandHeld = sample(game, tick);
    c.command = in.current;
    c.wantChecksum = in.commandHeld && checksumWanted(in, tick);
    return c;
}

void frameDone(Game& game, const FrameOutput& out) {
    MatchInput& in = game.input;
    if (!in.commandHeld) return;
    in.commandHeld = false;
    if (out.tookCommand) in.onCommand(static_cast<uint32_t>(in.sampledAt), in.current, out.checksum);
}

float matchTime(const Game& game) {
    if (!game.input.active) return kit::timeOfDay();
    const double t = game.input.startClock + static_cast<double>(matchTick(game)) / 70.0;
    return static_cast<float>(std::fmod(t, 86400.0));
}

std::string matchReadKey(Game& game) {
    const MatchCommand first = matchCommand(game);
    if (first.anyKey == 0) return "";
    // The retrace clock moves on while the key is held.
    while (matchCommand(game).anyKey == first.anyKey) waitMatchRetraces(game, 1);
    const char c = kit::keyCharacter(first.anyKey, first.shifted);
    return c != 0 ? std::string(1, c) : std::string();
}

}  // namespace game
