/*
 * Plays one tick as a fixed sequence over the shared Game record, leaving early with a stop reason
 * as soon as one is met. The head looks for a destroyed tank, then takes the command; the battle
 * runs the clock, steering, shots, collision test, drawing and terrain in that order. Damage dealt
 * in a battle therefore ends the round only at the next head. frameTakesCommand predicts where
 * advanceFrame takes its command, so the two must change together.
 */
#include "game/battle/frame.h"

#include "game/battle/battle_internal.h"
#include "game/battle/match_input.h"
#include "game/battle/match_state.h"

namespace game {
namespace {

bool aTankDestroyed(const Game& game) { return game.tanks[0].damage > 100 || game.tanks[1].damage > 100; }

// The round clock's seconds left, as the HUD shows them.
int16_t timeLeftNow(const Game& game) {
    const float elapsed = elapsedSince(game.roundStartTime, matchTime(game));
    // Paused seconds are added back: 120.4 elapsed with 10 paused leaves 389.6, shown as 390.
    // Halves round to even, so 0.5 left already gives 0 and counts as time up.
    return roundToInt16(-elapsed + kRoundSeconds + static_cast<float>(game.pausedSeconds));
}

bool timeRunsOut(const Game& game) { return game.settings.timeLimitOn == 1 && timeLeftNow(game) <= 0; }

bool anEngineRuns(const Game& game) { return game.tanks[0].engineRunning || game.tanks[1].engineRunning; }

}  // namespace

bool matchKeysPressed(const MatchCommand& c) { return c.abandon || c.pause || c.screenshot || c.padMissing; }

bool frameTakesCommand(const Game& game, FramePhase phase, bool taken) {
    if (taken) return false;
    if (phase != FramePhase::Battle) return !aTankDestroyed(game);
    // Mirrors the battle below: time-up returns before the command is taken, and with both engines
    // off it is not taken at all.
    return !timeRunsOut(game) && anEngineRuns(game);
}

FrameOutput advanceFrame(Game& game, FramePhase phase, const TickCommands& in) {
    FrameOutput out;
    bool taken = in.taken;
    auto take = [&] {
        if (in.wantChecksum) out.checksum = stateChecksum(game);
        out.tookCommand = true;
        taken = true;
    };

    if (phase != FramePhase::Battle) {
        if (aTankDestroyed(game)) {
            out.stop = FrameStop::TankDestroyed;
            return out;
        }
        if (!taken) take();
        if (matchKeysPressed(in.command)) {
            out.stop = FrameStop::MatchKeys;
            return out;
        }
        if (phase == FramePhase::Head) return out;
    }

    if (game.settings.timeLimitOn == 1) {
        game.timeLeft = timeLeftNow(game);
        if (game.timeLeft <= 0) {
            out.stop = FrameStop::TimeUp;
            return out;
        }
    }
    drawHudFrame(game);
    if (!taken && anEngineRuns(game)) take();

    for (int player = 0; player < 2; ++player)
        if (game.tanks[player].engineRunning) readTankControls(game, player, in.command.tanks[player]);

    for (int player = 0; player < 2; ++player) {
        ShotState& shot = game.tanks[player].shot;
        if (shot.active && stepShot(game, player))
            kit::putSprite(kPlayfieldLayer, shot.x, shot.y, game.sprites[SprEraser20x20]);
    }

    // Tested after steering but before either tank is drawn, so a collision leaves this tick's
    // tanks undrawn and battleDone false.
    if (kit::spritesCollide(game.tanks[0].x, game.tanks[0].y, tankCollisionSprite(game, 0),
                            game.tanks[1].x, game.tanks[1].y, tankCollisionSprite(game, 1))) {
        out.stop = FrameStop::Collision;
        return out;
    }

    drawTank(game, 0);
    drawTank(game, 1);

    shotHitsObjects(game, 0);
    checkTerrainContact(game, 0);
    shotHitsObjects(game, 1);
    checkTerrainContact(game, 1);

    if (game.settings.detailMode == 2) redrawAreaObjects(game);
    animateFlames(game);
    animateWater(game);
    out.battleDone = true;
    return out;
}

}  // namespace game
