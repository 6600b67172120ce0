// What a match consumes each retrace: one command per tank and the match's
// own keys. The rules never look at a device during a match; the keyboard,
// a gamepad, the computer player, a replay file or a network peer all end up
// as these commands.
#pragma once

#include <array>
#include <cstdint>

namespace game {

enum class Steer : uint8_t { None = 0, Up = 1, Left = 2, Down = 3, Right = 4 };

struct TankCommand {
    Steer steer = Steer::None;
    bool fireNuke = false;
    bool fireMegaNuke = false;
    bool operator==(const TankCommand&) const = default;
};

struct MatchCommand {
    std::array<TankCommand, 2> tanks{};
    bool abandon = false;     // Esc
    bool pause = false;       // P
    bool screenshot = false;  // keypad * or Print Screen
    bool keepReplay = false;  // F2 on the final standings
    // For the waits that take any key with a character (pause, the final
    // standings): the first key held, as a scan code (0 for none), and
    // whether a shift key was held with it.
    uint8_t anyKey = 0;
    bool shifted = false;
    // A gamepad of the match was unplugged: the match waits until it is back.
    bool padMissing = false;
    // In a network match, whose machine lost its pad: the host's (0) or
    // the joiner's (1). Each side says only its own padMissing; the
    // command both play says whose it was, so both wait alike, and the
    // other player may let the match go on without it after a while.
    std::array<bool, 2> sidePadMissing{};
    bool operator==(const MatchCommand&) const = default;

    // Steer 3 bits and two fire bits a tank, the match's keys, anyKey, then
    // keepReplay at bit 21, the unplugged pad at bit 22, and whose it was
    // at bits 23 and 24 (never set outside a network match). Used by
    // replays and the network.
    uint32_t pack() const;
    static MatchCommand unpack(uint32_t bits);
};

// A player's six controls, as set-1 scan codes.
enum Control : int { CtlUp = 0, CtlLeft, CtlDown, CtlRight, CtlNuke, CtlMegaNuke, ControlCount };
using PlayerKeys = std::array<int, ControlCount>;

// Player 1: arrows, Ctrl, Alt. Player 2: W A S D, Tab, Caps Lock. The grey
// arrows give the keypad's codes; right Ctrl and Alt the left ones'.
constexpr std::array<PlayerKeys, 2> kDefaultKeys = {{
    {72, 75, 80, 77, 29, 56},
    {17, 30, 31, 32, 15, 58},
}};

// The match's own keys.
constexpr int kMatchKeyAbandon = 1;      // Esc
constexpr int kMatchKeyPause = 25;       // P
constexpr int kMatchKeyScreenshot = 55;  // keypad *, also Print Screen
constexpr int kMatchKeyKeepReplay = 60;  // F2

// A tank's command from the keys held now: the first steering key held wins,
// in the order up, left, down, right.
TankCommand tankCommandFromKeys(const PlayerKeys& keys);

// Two commands for one tank merged, as if both sets of keys were pressed on
// one keyboard (a pad beside the keys, say).
TankCommand mergeCommands(const TankCommand& a, const TankCommand& b);

}  // namespace game
