// The pieces of one battle round, one frame at a time. runRound strings them
// together; they are declared here so that the frame can be driven step by
// step (tests, the frame benchmark).
//
// Players are numbered 0 (player 1) and 1 (player 2) here, as they are held in
// Game::tanks. Every drawing step of a frame goes to the playfield layer; the
// destruction sequences draw straight onto the screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/battle/frame.h"
#include "game/battle/game_state.h"

namespace game {

constexpr int kPlayfieldLayer = 3;
constexpr int kScreenLayer = 0;

// Playfield range of a tank's or projectile's top-left corner.
constexpr int16_t kMaxX = worlddata::kPlayfieldMaxX;
constexpr int16_t kMaxY = worlddata::kPlayfieldMaxY;

// Hits that destroy an object, and the mark a burning one keeps.
constexpr int16_t kTreeHits = 30;
constexpr int16_t kWallHits = 500;
constexpr int16_t kHouseHits = 25;
constexpr int16_t kBurningTreeMark = 31;
constexpr int16_t kBurningHouseMark = 26;

// Seconds a round lasts with the time limit on.
constexpr float kRoundSeconds = 500.0f;

// Names searched for a free screenshot file: SHOT1.BMP upwards. Past
// kScreenshotWarnAbove the message below is shown; the search never goes
// past the 16-bit counter's top.
constexpr int16_t kScreenshotWarnAbove = 9999;
constexpr int16_t kScreenshotLastNumber = INT16_MAX;
// How long the name of a screenshot just saved stays on the screen.
constexpr int kScreenshotNoticeRetraces = 70;

// Per-round state that is not part of the program-wide records.
struct RoundState {
    int16_t screenshotCounter = 0;  // restarts with every round
};

// ---------------------------------------------------------------- numbers

// Nearest integer, halves to even, saturated to 16 bits (the game's rule for
// every real-to-integer conversion).
inline int16_t roundToInt16(float value) {
    if (std::isnan(value)) return 0;
    float r = std::nearbyint(value);
    if (r >= 32767.0f) return INT16_MAX;
    if (r <= -32768.0f) return INT16_MIN;
    return static_cast<int16_t>(r);
}

// Adds to a 16-bit counter without wrapping past its top or bottom.
inline int16_t addSaturated(int16_t value, int delta) {
    int sum = static_cast<int>(value) + delta;
    if (sum > INT16_MAX) return INT16_MAX;
    if (sum < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(sum);
}

// ---------------------------------------------------------------- round loop

// Everything before the first frame: HUD, tank records, ammunition, battle
// music, the first picture, the round clock.
void startRound(Game& game, RoundState& round);
// One frame driven by hand (tests, the frame benchmark): the battle of a
// tick, its picture and the head of the next tick, with what a stop
// begins played out; a value when the round is over.
std::optional<RoundResult> runFrame(Game& game, RoundState& round);

// A frame played from the match's commands: the tick's command is asked
// for only when the frame takes it, and handed to the recorders with the
// checksum of the point it was taken at.
FrameOutput playFrame(Game& game, FramePhase phase, MatchCommand* command = nullptr);
// After a battle: the slow-down (not while a replay is checked), the retrace
// wait (`retrace`, or one retrace) and the new picture.
void showFrame(Game& game, const std::function<void()>& retrace = {});
// A line of --frame-log (nothing without one).
void writeFrameLog(Game& game, uint32_t tick, uint32_t crc);
// The per-frame slow-down for fast machines (nothing at 150 loops or less).
void slowdownDelay(int16_t slowdownLoops);
// Saves the screen as the next free SHOTn.BMP; returns the name written, or
// "" when nothing was written. A failure is shown, and held for 100
// retraces when `waitOnError`.
std::string saveScreenshot(Game& game, RoundState& round, bool waitOnError = true);
// The destruction of one tank (370 retraces) and of both after a collision
// (550 retraces), drawn on the screen, played out.
void explodeTank(Game& game, int player);
void explodeOnCollision(Game& game);

// ---------------------------------------------------------------- phases between frames

// A step of the phase in play (Game::phase): whether a retrace follows
// before the next step; when none does, the phase is over, with the round's
// result when it ended the round (else the frames go on).
struct PhaseStep {
    bool retrace = false;
    std::optional<RoundResult> result;
};
// Begins a sequence (PhaseKind::Entering .. TimeUp), playing its first stage.
PhaseStep beginSequence(Game& game, PhaseKind kind, int player = 0);
// Begins what a frame's stop leads to, and plays its first step: a
// destroyed tank's explosion (player 1's looked at first), the collision's,
// time-up; for the match's keys Esc (the round is abandoned), the wait for
// an unplugged pad, a pause, a screenshot, in that order.
PhaseStep startPhase(Game& game, RoundState& round, FrameStop stop, const MatchCommand& command);
// The next step, with the command of its retrace (looked at by the pause
// and the pad's wait only).
PhaseStep stepPhase(Game& game, RoundState& round, const MatchCommand& command);
// One retrace between frames (with screenshots and the demonstration's end
// looked for during a sequence), then the next step with its command.
PhaseStep phaseRetrace(Game& game, RoundState& round);
// Plays a phase to its end a retrace at a time, from the step it is at.
std::optional<RoundResult> playPhase(Game& game, RoundState& round, PhaseStep step);
// What stopped a frame, played out: the result of a destroyed tank,
// time-up or collision; nothing for the match's keys or no stop.
std::optional<RoundResult> endOfRound(Game& game, FrameStop stop);
// A tank above 100 damage explodes: the round's result.
std::optional<RoundResult> tankDestroyed(Game& game);
// The match's keys of a command, played out.
std::optional<RoundResult> matchKeys(Game& game, RoundState& round, const MatchCommand& command);

// The screenshot file name for a counter value.
std::string screenshotName(int number);

// ---------------------------------------------------------------- tanks

// Steers and fires a tank from its command of this retrace.
void readTankControls(Game& game, int player, const TankCommand& command);
void drawTank(Game& game, int player);
// The picture every collision test of a tank uses (facing up, frame 1).
const kit::SpriteBuffer& tankCollisionSprite(const Game& game, int player);

// ---------------------------------------------------------------- shots

// Launch, flight and the hit test against the other tank; true on a hit.
bool stepShot(Game& game, int player);
void shotHitsObjects(Game& game, int player);

// ---------------------------------------------------------------- terrain

void checkTerrainContact(Game& game, int player);
void redrawAreaObjects(Game& game);
void animateFlames(Game& game);
void animateWater(Game& game);

// ---------------------------------------------------------------- HUD

// Length of the damage bar beyond its first pixel: damage / 4, at most 25.
int16_t damageBarLength(int16_t damage);
void drawHudStatic(Game& game);
void drawHudFrame(Game& game);

}  // namespace game
