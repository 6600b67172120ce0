// The phases between a round's frames: a destroyed tank's explosion, the
// explosion of both after a collision, the time-up sound, the wait for an
// unplugged pad and a pause. Each is part of the match's state
// (Game::phase) and goes on by one step a retrace: a step draws what is due
// and says whether a retrace follows. Nothing in a step waits or reads a
// device; the pause and the pad's wait are given the command of their
// retrace. The retrace between two steps is the caller's (phaseRetrace).

#include "game/battle/battle_internal.h"
#include "game/input/controls.h"
#include "game/match/match.h"

namespace game {
namespace {

constexpr int kRate = assets::kEffectsRate;

// A sequence's stage says how many retraces pass before the next; kEnd
// after the last.
constexpr int kEnd = -1;

// The turns of the destroyed tank (angle 1, 16 .. 241) and of the two after
// a collision (angle 1, 11 .. 251): two stages each.
constexpr int kTankTurns = 17;
constexpr int kCollisionTurns = 26;

const kit::SpriteBuffer& explosion(const Game& game, int n) { return game.sprites[SprExplosion1 + n - 1]; }

// 370 retraces: three pictures of the blast, then the tank, facing up,
// turns under it.
int tankExplosionStage(Game& game, int player, int stage) {
    const TankRecord& tank = game.tanks[player];
    const kit::SpriteBuffer& upright = tankCollisionSprite(game, player);
    const int x = tank.x;
    const int y = tank.y;
    switch (stage) {
        case 0:
            if (game.settings.soundEffectsOn) kit::playSound(2, 2, kRate, 0);
            // Solid: the tank is shown facing up whatever its facing was.
            kit::putSprite(kScreenLayer, x - 1, y - 1, game.sprites[SprEraser20x20]);
            kit::putSprite(kScreenLayer, x, y, upright);
            kit::setTransparentPut();
            kit::putSprite(kScreenLayer, x, y, explosion(game, 1));
            return 15;
        case 1:
            kit::putSprite(kScreenLayer, x, y, explosion(game, 2));
            return 15;
        case 2:
            kit::putSprite(kScreenLayer, x, y, explosion(game, 3));
            return 0;
        default:
            break;
    }
    const int turn = (stage - 3) / 2;
    if (turn >= kTankTurns) {
        kit::setSolidPut();
        return kEnd;
    }
    if ((stage - 3) % 2 == 0) {
        kit::setTransparentPut();
        kit::putSprite(kScreenLayer, x, y, explosion(game, 3));
        return 10;
    }
    kit::setSolidPut();
    kit::putRotatedSprite(kScreenLayer, x, y, upright, 1 + 15 * turn, 100);
    kit::setTransparentPut();
    kit::putSprite(kScreenLayer, x, y, explosion(game, 4));
    return 10;
}

// 550 retraces: both tanks blow up and turn, each under the other's picture.
int collisionStage(Game& game, int stage) {
    const TankRecord& p1 = game.tanks[0];
    const TankRecord& p2 = game.tanks[1];
    if (stage < 3) {
        if (stage == 0) {
            if (game.settings.soundEffectsOn) kit::playSound(2, 2, kRate, 0);
            kit::setTransparentPut();
        }
        kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, stage + 1));
        kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, stage + 1));
        return stage < 2 ? 15 : 0;
    }
    const int turn = (stage - 3) / 2;
    // Left in transparent put: the next area's objects are drawn that way.
    if (turn >= kCollisionTurns) return kEnd;
    if ((stage - 3) % 2 == 0) {
        kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, 3));
        kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, 4));
        kit::setSolidPut();
        return 10;
    }
    const int angle = 1 + 10 * turn;
    kit::putRotatedSprite(kScreenLayer, p1.x, p1.y, tankCollisionSprite(game, 0), angle, 100);
    kit::putRotatedSprite(kScreenLayer, p2.x, p2.y, tankCollisionSprite(game, 1), angle, 100);
    kit::setTransparentPut();
    kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, 4));
    kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, 3));
    return 10;
}

// The area's title stands 200 retraces before the round starts.
int enteringStage(int stage) { return stage == 0 ? 200 : kEnd; }

int timeUpStage(int stage) {
    if (stage > 0) return kEnd;
    kit::playSound(5, 1, kRate, 0);  // "timesup.wav", whatever the effects setting
    return 60;
}

int sequenceStage(Game& game, const RoundPhase& phase) {
    switch (phase.kind) {
        case PhaseKind::TankExploding: return tankExplosionStage(game, phase.player, phase.stage);
        case PhaseKind::Collision: return collisionStage(game, phase.stage);
        case PhaseKind::TimeUp: return timeUpStage(phase.stage);
        case PhaseKind::Entering: return enteringStage(phase.stage);
        default: return kEnd;
    }
}

// The stages due now; true while a retrace follows.
bool stepSequence(Game& game) {
    RoundPhase& phase = game.phase;
    while (phase.waitLeft == 0) {
        const int wait = sequenceStage(game, phase);
        ++phase.stage;
        if (wait == kEnd) return false;
        phase.waitLeft = static_cast<int16_t>(wait);
    }
    --phase.waitLeft;
    return true;
}

PhaseStep over(Game& game, std::optional<RoundResult> result) {
    game.phase = RoundPhase{};
    return PhaseStep{false, result};
}

void creditWait(Game& game) {
    const float t1 = matchTime(game);
    game.pausedSeconds = addSaturated(game.pausedSeconds, roundToInt16(elapsedSince(game.phase.startedAt, t1)));
}

PhaseStep beginPause(Game& game, bool screenshotNext) {
    RoundPhase& phase = game.phase;
    phase = RoundPhase{};
    phase.kind = PhaseKind::Paused;
    phase.screenshotNext = screenshotNext;
    phase.startedAt = matchTime(game);
    phase.waitLeft = 10;
    kit::showNotice("PAUSED");
    return PhaseStep{true, std::nullopt};
}

// Looks for the key that ends the pause in this retrace's command.
void lookForKey(RoundPhase& phase, const MatchCommand& c) {
    if (c.anyKey == 0 || c.anyKey == kMatchKeyScreenshot) return;
    phase.heldKey = c.anyKey;
    phase.heldShifted = c.shifted;
    phase.pause = PauseStage::Holding;
}

// Ends when a key with a character has been pressed and released. The key
// that paused counts only once let go: holding P keeps the pause. The
// screenshot key takes a picture of the paused round and keeps the pause;
// the picture's name shows, then PAUSED again.
PhaseStep stepPause(Game& game, RoundState& round, const MatchCommand& c) {
    RoundPhase& phase = game.phase;
    if (c.screenshot && !saveScreenshot(game, round).empty())
        phase.noticeAgainAt = matchTick(game) + kScreenshotNoticeRetraces;
    if (phase.noticeAgainAt != 0 && matchTick(game) >= phase.noticeAgainAt) {
        kit::showNotice("PAUSED");
        phase.noticeAgainAt = 0;
    }
    switch (phase.pause) {
        case PauseStage::Settling:
            if (--phase.waitLeft > 0) break;
            phase.pause = PauseStage::Releasing;
            [[fallthrough]];
        case PauseStage::Releasing:
            if (c.anyKey != 0) break;
            phase.pause = PauseStage::Waiting;
            lookForKey(phase, c);
            break;
        case PauseStage::Waiting:
            lookForKey(phase, c);
            break;
        case PauseStage::Holding:
            if (c.anyKey == phase.heldKey) break;
            if (kit::keyCharacter(phase.heldKey, phase.heldShifted) != 0) {
                kit::clearNotice();
                creditWait(game);
                const bool screenshot = phase.screenshotNext;
                over(game, std::nullopt);
                if (screenshot) saveScreenshot(game, round);
                return PhaseStep{false, std::nullopt};
            }
            phase.pause = PauseStage::Waiting;
            break;
    }
    return PhaseStep{true, std::nullopt};
}

// The match waits, its clock held, until the pad is plugged in again (or
// Esc is pressed); then the pause and the screenshot of the same retrace.
PhaseStep beginPadWait(Game& game, const MatchCommand& command) {
    RoundPhase& phase = game.phase;
    phase = RoundPhase{};
    phase.kind = PhaseKind::PadMissing;
    phase.pauseNext = command.pause;
    phase.screenshotNext = command.screenshot;
    phase.startedAt = matchTime(game);
    drawPadMissing();
    return PhaseStep{true, std::nullopt};
}

PhaseStep stepPadWait(Game& game, RoundState& round, const MatchCommand& c) {
    if (c.padMissing && !c.abandon) return PhaseStep{true, std::nullopt};
    creditWait(game);
    const RoundPhase done = game.phase;
    over(game, std::nullopt);
    if (done.pauseNext) return beginPause(game, done.screenshotNext);
    if (done.screenshotNext) saveScreenshot(game, round);
    return PhaseStep{false, std::nullopt};
}

std::optional<RoundResult> resultOf(const RoundPhase& phase) {
    switch (phase.kind) {
        case PhaseKind::TankExploding: return phase.player == 0 ? RoundResult::Player2Wins : RoundResult::Player1Wins;
        case PhaseKind::Collision:
        case PhaseKind::TimeUp: return RoundResult::Nobody;
        default: return std::nullopt;
    }
}

bool takesCommands(PhaseKind kind) { return kind == PhaseKind::PadMissing || kind == PhaseKind::Paused; }

}  // namespace

PhaseStep beginSequence(Game& game, PhaseKind kind, int player) {
    game.phase = RoundPhase{};
    game.phase.kind = kind;
    game.phase.player = static_cast<int8_t>(player);
    if (stepSequence(game)) return PhaseStep{true, std::nullopt};
    return over(game, std::nullopt);
}

void finishAreaEntry(Game& game) {
    if (game.phase.kind != PhaseKind::Entering) return;
    RoundState round;
    playPhase(game, round, PhaseStep{true, std::nullopt});
}

PhaseStep startPhase(Game& game, RoundState& round, FrameStop stop, const MatchCommand& command) {
    switch (stop) {
        case FrameStop::TimeUp: return beginSequence(game, PhaseKind::TimeUp, 0);
        case FrameStop::Collision: return beginSequence(game, PhaseKind::Collision, 0);
        case FrameStop::TankDestroyed:
            // Player 1's destruction is looked at first, even when both
            // went above 100 in this frame.
            if (game.tanks[0].damage > 100) return beginSequence(game, PhaseKind::TankExploding, 0);
            if (game.tanks[1].damage > 100) return beginSequence(game, PhaseKind::TankExploding, 1);
            break;
        case FrameStop::MatchKeys:
            if (command.abandon) return PhaseStep{false, RoundResult::Abandoned};
            if (command.sidePadMissing[0] || command.sidePadMissing[1]) {
                // A network match's pad: both sides wait on the confirmed
                // commands, with the other player's choice after the limit.
                if (waitForSidePad(game)) return PhaseStep{false, RoundResult::Abandoned};
            } else if (command.padMissing) {
                return beginPadWait(game, command);
            }
            if (command.pause) return beginPause(game, command.screenshot);
            if (command.screenshot) saveScreenshot(game, round);
            break;
        case FrameStop::None:
            break;
    }
    return PhaseStep{false, std::nullopt};
}

PhaseStep stepPhase(Game& game, RoundState& round, const MatchCommand& command) {
    switch (game.phase.kind) {
        case PhaseKind::PadMissing: return stepPadWait(game, round, command);
        case PhaseKind::Paused: return stepPause(game, round, command);
        case PhaseKind::None: return PhaseStep{false, std::nullopt};
        default: break;
    }
    if (stepSequence(game)) return PhaseStep{true, std::nullopt};
    const std::optional<RoundResult> result = resultOf(game.phase);
    return over(game, result);
}

PhaseStep phaseRetrace(Game& game, RoundState& round) {
    if (!takesCommands(game.phase.kind)) {
        if (!lookedAtBetweenFrames(game)) {
            // Nothing is looked at in the retraces up to the next stage:
            // they are waited in one go (a replay checked spends most of
            // its time here).
            waitMatchRetraces(game, game.phase.waitLeft + 1);
            game.phase.waitLeft = 0;
        } else {
            // A match ended from outside (the demonstration left) plays
            // the rest of each wait of a sequence at once, its drawing
            // unchanged.
            RoundState pictures;
            if (!retraceBetweenFrames(game, pictures)) game.phase.waitLeft = 0;
        }
        return stepPhase(game, round, MatchCommand{});
    }
    waitMatchRetraces(game, 1);
    return stepPhase(game, round, matchCommand(game));
}

std::optional<RoundResult> playPhase(Game& game, RoundState& round, PhaseStep step) {
    while (step.retrace) step = phaseRetrace(game, round);
    return step.result;
}

std::optional<RoundResult> endOfRound(Game& game, FrameStop stop) {
    RoundState round;
    return playPhase(game, round, startPhase(game, round, stop, MatchCommand{}));
}

std::optional<RoundResult> tankDestroyed(Game& game) { return endOfRound(game, FrameStop::TankDestroyed); }

std::optional<RoundResult> matchKeys(Game& game, RoundState& round, const MatchCommand& command) {
    return playPhase(game, round, startPhase(game, round, FrameStop::MatchKeys, command));
}

void explodeTank(Game& game, int player) {
    RoundState round;
    playPhase(game, round, beginSequence(game, PhaseKind::TankExploding, player));
}

void explodeOnCollision(Game& game) {
    RoundState round;
    playPhase(game, round, beginSequence(game, PhaseKind::Collision, 0));
}

}  // namespace game
