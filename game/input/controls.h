// The players' controls: the keys of each player's six controls (by scan
// code, so a binding names a place on the keyboard whatever its layout), the
// pad buttons that fire, the gamepads beside the keys in a match, and how
// the choices are kept in BROVA.KEY.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/battle/match_input.h"
#include "game/battle/player_prefs.h"

namespace game {

struct Game;

// A pad's fire buttons, by the kit's pad button numbers.
enum PadFire : int { PadFireNuke = 0, PadFireMegaNuke, PadFireCount };
using PadButtons = std::array<int, PadFireCount>;

struct ControlBindings {
    std::array<PlayerKeys, 2> keys = kDefaultKeys;
    std::array<PadButtons, 2> padFire = {{{0, 1}, {0, 1}}};  // A / south, B / east
    bool operator==(const ControlBindings&) const = default;
};

// Keys the game keeps for itself: Esc, P, keypad * (Print Screen gives the
// same code) and F11.
bool reservedKey(int scanCode);
// Pad buttons with a meaning of their own in a match: Start and Back.
bool reservedPadButton(int button);

enum class BindResult {
    Bound,     // the key was free
    Swapped,   // another control had it and now has this control's old key
    Unchanged, // it already was this control's key
    Reserved,  // the game's own key: nothing changed
};
// Gives `control` of `player` the key. A key another control (of either
// player) holds is swapped, so no key ever drives two controls.
BindResult bindKey(ControlBindings& b, int player, int control, int scanCode);
// The same for a fire control and a pad button; only the player's own two
// fire buttons can clash.
BindResult bindPadButton(ControlBindings& b, int player, int control, int button);

// BROVA.KEY names: P1_UP, P1_LEFT, P1_DOWN, P1_RIGHT, P1_NUKE, P1_MEGANUKE
// (scan codes), P1_PAD_NUKE, P1_PAD_MEGANUKE (pad button names), the same
// for P2.
std::string bindingName(int player, int control);
std::string padBindingName(int player, int fire);

struct LoadedBindings {
    ControlBindings bindings;
    // The file was missing, or its controls could not all be used (the
    // defaults are used then).
    bool missing = false;
    bool damaged = false;
};
LoadedBindings loadBindings(const PlayerPrefs& prefs);
// Writes every binding into the set; the other entries are kept.
void storeBindings(PlayerPrefs& prefs, const ControlBindings& b);

// The default pad layout: the d-pad or the left stick steers (beyond a
// dead zone of kPadDeadZone on each axis the larger axis wins), the fire
// buttons fire. A pad that is not connected gives an empty command.
constexpr int kPadDeadZone = 8000;
TankCommand padTankCommand(int pad, const PadButtons& fire);
Steer stickSteer(int x, int y);

// The match's commands from the players' keys and from pad 0 (player 1)
// and pad 1 (player 2) beside them. Start pauses, Back abandons; a pad that
// was connected during the match and is now unplugged sets padMissing.
class ControlsSource final : public CommandSource {
public:
    explicit ControlsSource(const ControlBindings& b) : keys_(b.keys), padFire_(b.padFire) {}
    MatchCommand command(const Game& game, uint32_t tick) override;

private:
    KeyboardSource keys_;
    std::array<PadButtons, 2> padFire_;
    std::array<bool, 2> seen_{};  // the pad was connected at some time in the match
};

// The source a match starts with: the bindings of BROVA.KEY.
std::unique_ptr<CommandSource> makeControlsSource(const Game& game);

// While a pad of the match is unplugged a message stands over the battle
// until it is back (or the match is abandoned); the time does not count
// (the phase is played in game/round_phases.cpp).
void drawPadMissing();

// The wait of a network match (or its replay) for the pad of the side the
// command names: in step on both machines, for the ticks the commands
// decide. A side sees its own pad's loss as above; the other side sees
// "PLAYER n'S GAMEPAD UNPLUGGED" and the seconds left of kPadWaitTicks;
// after them the player whose pad is there chooses: fire plays on (the
// other side with its keys; its pad stops the match no more), Esc ends the
// match. True when the match is to end.
constexpr uint32_t kPadWaitTicks = 30 * 70;
bool waitForSidePad(Game& game);

// The main menu's pad: the d-pad moves a highlight over the five choices,
// A picks the highlighted one.
struct MenuPad {
    int highlight = -1;  // none shown yet
    bool looked = false;
    uint32_t pressesSeen = 0;  // kit::padPresses() at the last look
    // The choice picked (0..4) this look, or -1. Draws the highlight on the
    // screen when it moves; `bands` are the choices' y limits.
    int poll(const std::array<std::pair<int, int>, 5>& bands, int menuLayer);
    // Draws the highlight again (the menu came back from a page).
    void show(const std::array<std::pair<int, int>, 5>& bands) const;
};
// Any pad's button pressed since the last look (A, B, Start or Back).
bool padButtonHit(int button);

// The CONTROLS page, reached from the options screen with K.
void runControlsPage(Game& game);

}  // namespace game
