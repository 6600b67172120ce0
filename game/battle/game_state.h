// PX_BROVA's program-wide records: the settings, the match's own records
// (the scores, the tank records, the area in play with its battle state, the
// generators, the palette store) and the sprite table. One `Game` lives for
// the whole run and is passed to every part of the game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/battle/game_options.h"
#include "game/battle/match_input.h"
#include "game/battle/match_settings.h"
#include "game/battle/player_prefs.h"
#include "game/battle/random_engine.h"
#include "assets/datafile_layout.h"
#include "kit/kit.h"
#include "worlddata/worlddata.h"

namespace game {

using worlddata::AreaObjects;
using worlddata::ObjectKind;
using worlddata::StartPosition;

using assets::datafilePassword;

// The program's settings: the hardware ones from BROVA.CNF, and the
// match's (game/battle/match_settings.h) as the menus leave them.
struct GameSettings : MatchSettings {
    int16_t soundDevices = 0;
    int16_t sbIrq = 0;
    int16_t sbDma = 0;
    bool mousePresent = false;
    std::array<int16_t, 8> configValues{};  // [1..7] as read from BROVA.CNF
};

struct MatchScores {
    int16_t p1Wins = 0;
    int16_t p1ObjectKills = 0;
    int16_t p2Wins = 0;
    int16_t p2ObjectKills = 0;
};

enum class RoundResult : int16_t {
    Player1Wins = 1,
    Player2Wins = 2,
    Nobody = 3,
    Abandoned = 4,
};

enum Facing : int16_t { FacingUp = 0, FacingDown = 1, FacingLeft = 2, FacingRight = 3 };

enum Weapon : int16_t { Nuke = 1, MegaNuke = 2 };

constexpr int16_t kParkX = 350;
constexpr int16_t kParkY = 230;

struct ShotState {
    bool active = false;
    bool launching = false;
    int16_t direction = 0;
    int16_t x = kParkX;
    int16_t y = kParkY;
};

struct TankRecord {
    int16_t x = 0;
    int16_t y = 0;
    int16_t facing = 0;
    ShotState shot;
    int16_t treadFrame = 1;
    int16_t damage = 0;
    int16_t weapon = Nuke;
    int16_t nukes = 0;
    int16_t megaNukes = 0;
    bool engineRunning = true;
    bool stalled = false;
    float stallStart = 0.0f;
    std::string statusText;
};

// Per-object battle state beside the area objects, indexed like the
// positions (0-based here: object k is index k-1).
struct ObjectBattleState {
    std::array<int16_t, worlddata::kMaxObjects> hits{};
    std::array<int16_t, worlddata::kMaxObjects> animFrame{};
    std::array<int16_t, worlddata::kMaxObjects> animTicks{};
};

// The 30 sprites cut from the sheet, in the order they are cut.
// The sprites are the cells of the sheet.
using enum assets::SheetCell;

// The sprite of a player's tank (player 0 or 1) for a facing and tread frame (1 or 2).
inline int tankSprite(int player, int facing, int frame) {
    // sheet order per player: right, down, left, up
    static constexpr int byFacing[4] = {6, 2, 4, 0};  // up, down, left, right
    int f = (facing >= 0 && facing <= 3) ? facing : 0;
    int t = frame == 2 ? 1 : 0;
    return (player == 0 ? SprP1Right1 : SprP2Right1) + byFacing[f] + t;
}

struct Music {
    int16_t midiDriverVector = 0;
    int16_t midiStatus = 0;
    // The buffer handed to the driver stays alive until the next play or stop
    // has replaced it.
    std::vector<uint8_t> playingBuffer;
    std::vector<uint8_t> pendingBuffer;
};

class NetworkMatch;
class MatchWatch;

// What fills the retraces between a round's frames, played one retrace at a
// time (game/round_phases.cpp): the area's title before the round, a
// destroyed tank's explosion, the two of a collision, the time-up sound, a
// wait for an unplugged pad and a pause.
enum class PhaseKind : uint8_t { None, Entering, TankExploding, Collision, TimeUp, PadMissing, Paused };
// Where a pause is: its first ten retraces, the key that paused still held,
// waiting for a key, and that key held until it is let go.
enum class PauseStage : uint8_t { Settling, Releasing, Waiting, Holding };

struct RoundPhase {
    PhaseKind kind = PhaseKind::None;
    // A sequence: the stage it plays next, once `waitLeft` retraces passed.
    int16_t stage = 0;
    int16_t waitLeft = 0;
    int8_t player = 0;  // the tank that explodes
    // The match's keys of the same retrace, acted on when this phase is
    // over: a pause after the pad is back, a screenshot after the pause.
    bool pauseNext = false;
    bool screenshotNext = false;
    // A pause or the wait for a pad: its time is given back to the round clock.
    float startedAt = 0.0f;
    PauseStage pause = PauseStage::Settling;
    uint8_t heldKey = 0;
    bool heldShifted = false;
    uint32_t noticeAgainAt = 0;  // the tick PAUSED shows again after a picture's name (0: none)
};

// The match's own records, the part of its state that the game keeps (the
// rest, its drawing state and layers, is the kit's while it plays:
// MatchState holds all of it).
struct MatchRecords {
    // Retraces since the match started. The match counts them itself, one
    // for every retrace its loops wait, so no clock of the kit's (nor the
    // headless backend's polls that move that clock on) decides it.
    uint32_t tick = 0;
    MatchScores scores;
    std::array<TankRecord, 2> tanks;
    AreaObjects area;
    std::array<ObjectBattleState, 4> objects;  // by ObjectKind
    float roundStartTime = 0.0f;
    int16_t timeLeft = 0;
    int16_t pausedSeconds = 0;
    RoundPhase phase;
    // Kept apart so that a seeded round plays the same whatever the menus did.
    Mt19937 menuRandom;
    Mt19937 battleRandom;
    // The palette store: pictures of the match are saved with it and the
    // area's background colour is looked up in it.
    kit::Palette paletteBuffer{};
};

struct Game : MatchRecords {
    GameSettings settings;
    PlayerPrefs prefs;  // BROVA.KEY, read at start-up
    MatchInput input;   // commands and clock of the match in play
    // A network match from its handshake to its end (game/match/net_match.h).
    std::shared_ptr<NetworkMatch> network;
    // A match watched through a relay (--watch), connected at start-up.
    std::shared_ptr<MatchWatch> watch;
    GameOptions options;
    // Start-up shows its messages but waits for no key (replays, test play).
    bool unattended = false;
    // F2 on the final standings: keeps the match's replay (set while a
    // match is recorded).
    std::function<void()> keepReplay;
    // --frame-log's file (opened at the first picture), and whether the
    // picture being shown may yet be taken back (a network match's guess).
    std::shared_ptr<std::ostream> frameLog;
    bool frameUncertain = false;
    // Pictures shown on a guess (tick, CRC-32): logged once it proves right.
    std::vector<std::pair<uint32_t, uint32_t>> framesOnTrust;
    // --computer: who drives each tank for this run ("" keeps BROVA.KEY's
    // PLAYER1 / PLAYER2).
    std::array<std::string, 2> driverOverrides;
    std::vector<kit::SpriteBuffer> sprites;
    bool menuMusicPlaying = false;
    Music music;

    Game();
    ObjectBattleState& state(ObjectKind k) { return objects[static_cast<int>(k)]; }
};

// Uniform pseudo-random number in [0, 1).
double rnd(Mt19937& gen);

// Seeds both generators from one seed (the time of day, or --seed). The
// battle's stream is drawn from its own seed sequence: with the same seed in
// both, the music of every round would follow from the area it is fought in.
void seedRandom(Game& game, uint32_t seed);

// Seconds of time of day from `start` to `now`. The clock starts again at 0
// at midnight, so a time before the start means a day boundary lies between:
// a round or a stall that spans midnight neither ends at once nor lasts for ever.
inline float elapsedSince(float start, float now) {
    float elapsed = now - start;
    if (elapsed < 0.0f) elapsed += 86400.0f;
    return elapsed;
}

// A number as the screens show it: signed decimal, a leading blank when it
// is not negative (" 3", "-3").
inline std::string signedNumberText(int value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace game
