/*
 * Turns keys and gamepads into match commands, and keeps the bindings behind them free of clashes.
 * Bindings are read from the preferences, checked as a set and handed to the ControlsSource a
 * match starts with; on each call it merges the keyboard's command with those of the two pads. The
 * wait for a network side's pad runs on such commands, so its outcome follows from them and the
 * match tick. The main menu reads the pads directly through MenuPad, which remembers the highlight
 * and the press count between looks.
 */
#include "game/input/controls.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "game/battle/battle_internal.h"
#include "game/battle/game_state.h"
#include "kit/kit.h"

namespace game {
namespace {

constexpr int kKeyF11 = 87;
// What a pad's A or Start gives the waits for "any key": Space.
constexpr uint8_t kPadAnyKey = 57;
// Indexed by control number, so the order must follow the controls' enum. The names are also part
// of the entry names in BROVA.KEY: after a renaming, entries stored under the old name are not
// found and the defaults stand in.
constexpr std::array<const char*, ControlCount> kControlNames = {"UP",    "LEFT", "DOWN",
                                                                 "RIGHT", "NUKE", "MEGANUKE"};

// The whole text must be a number: "12X" fails because parsing stops before the end, and an empty
// text fails as well. Callers treat a false return as damage.
bool readNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// Every key used once, none of them the game's own.
bool usable(const ControlBindings& b) {
    // One table for both players, since they share a keyboard. The range test below comes first in
    // its condition, so a code read from the preferences cannot index outside the table.
    std::array<bool, 128> used{};
    for (const PlayerKeys& keys : b.keys)
        for (int code : keys) {
            if (code < 1 || code > 127 || reservedKey(code) || used[static_cast<std::size_t>(code)])
                return false;
            used[static_cast<std::size_t>(code)] = true;
        }
    // Each player has a pad of their own, so the same button may serve both players; only one
    // player's two fire buttons must differ.
    for (const PadButtons& fire : b.padFire) {
        for (int button : fire)
            if (button < 0 || button >= kit::kPadButtonCount || reservedPadButton(button)) return false;
        if (fire[0] == fire[1]) return false;
    }
    return true;
}

}  // namespace

bool reservedKey(int scanCode) {
    return scanCode == kMatchKeyAbandon || scanCode == kMatchKeyPause ||
           scanCode == kMatchKeyScreenshot || scanCode == kKeyF11;
}

bool reservedPadButton(int button) { return button == kit::PadStart || button == kit::PadBack; }

// The caller must pass a valid player and control, as neither is checked here. A refused key
// leaves the bindings untouched.
BindResult bindKey(ControlBindings& b, int player, int control, int scanCode) {
    if (scanCode < 1 || scanCode > 127 || reservedKey(scanCode)) return BindResult::Reserved;
    int& mine = b.keys[static_cast<std::size_t>(player)][static_cast<std::size_t>(control)];
    // Leaving here also means that the search below cannot find this control itself.
    if (mine == scanCode) return BindResult::Unchanged;
    for (PlayerKeys& keys : b.keys)
        for (int& other : keys)
            if (other == scanCode) {
                // The old key must be handed over before mine is overwritten. If control A has 17
                // and control B has 30, giving A 30 leaves B with 17.
                other = mine;
                mine = scanCode;
                return BindResult::Swapped;
            }
    mine = scanCode;
    return BindResult::Bound;
}

BindResult bindPadButton(ControlBindings& b, int player, int control, int button) {
    // Steering controls lie below CtlNuke and give a negative index, so they are refused like a
    // reserved button.
    const int fire = control - CtlNuke;
    if (fire < 0 || fire >= PadFireCount || button < 0 || button >= kit::kPadButtonCount ||
        reservedPadButton(button))
        return BindResult::Reserved;
    PadButtons& buttons = b.padFire[static_cast<std::size_t>(player)];
    int& mine = buttons[static_cast<std::size_t>(fire)];
    if (mine == button) return BindResult::Unchanged;
    // With two fire buttons, 1 - fire is the other one: 0 gives 1, and 1 gives 0.
    int& other = buttons[static_cast<std::size_t>(1 - fire)];
    if (other == button) {
        other = mine;
        mine = button;
        return BindResult::Swapped;
    }
    mine = button;
    return BindResult::Bound;
}

// Players count from 0 in the code and from 1 in the names: player 0 gives P1_.
std::string bindingName(int player, int control) {
    return "P" + std::to_string(player + 1) + "_" + kControlNames[static_cast<std::size_t>(control)];
}

std::string padBindingName(int player, int fire) {
    return "P" + std::to_string(player + 1) + "_PAD_" +
           kControlNames[static_cast<std::size_t>(CtlNuke + fire)];
}

// Starts from the defaults and lays the stored entries over them. An absent entry keeps its
// default and is no damage; one that cannot be read marks the whole set damaged.
LoadedBindings loadBindings(const PlayerPrefs& prefs) {
    LoadedBindings loaded;
    loaded.missing = prefs.missing();
    bool damaged = prefs.damaged();
    ControlBindings& b = loaded.bindings;
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < ControlCount; ++c) {
            const std::optional<std::string> v = prefs.get(bindingName(p, c));
            int code = 0;
            if (!v) continue;
            if (readNumber(*v, code)) b.keys[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] = code;
            else damaged = true;
        }
        for (int f = 0; f < PadFireCount; ++f) {
            const std::optional<std::string> v = prefs.get(padBindingName(p, f));
            if (!v) continue;
            const int button = kit::padButtonFromName(*v);
            if (button >= 0) b.padFire[static_cast<std::size_t>(p)][static_cast<std::size_t>(f)] = button;
            else damaged = true;
        }
    }
    // Checked only when everything is in place, because a stored key can also clash with the
    // default of an entry that is absent. One bad entry brings back all the defaults, as a partly
    // repaired set could hold new clashes.
    if (damaged || !usable(b)) {
        loaded.bindings = ControlBindings{};
        loaded.damaged = true;
    }
    return loaded;
}

// Keys go out as numbers and pad buttons as names, the forms loadBindings reads back.
void storeBindings(PlayerPrefs& prefs, const ControlBindings& b) {
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < ControlCount; ++c)
            prefs.setInt(bindingName(p, c), b.keys[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)]);
        for (int f = 0; f < PadFireCount; ++f)
            prefs.set(padBindingName(p, f),
                      kit::padButtonName(b.padFire[static_cast<std::size_t>(p)][static_cast<std::size_t>(f)]));
    }
}

Steer stickSteer(int x, int y) {
    // Each axis is cut off on its own, and exactly kPadDeadZone still counts as rest. With x 9000
    // and y -7000 only x is left, which steers right.
    const int ax = x > kPadDeadZone || x < -kPadDeadZone ? std::abs(x) : 0;
    const int ay = y > kPadDeadZone || y < -kPadDeadZone ? std::abs(y) : 0;
    if (ax == 0 && ay == 0) return Steer::None;
    // A tie goes to the vertical axis: x 12000 and y -12000 steer up, as negative y is up.
    if (ay >= ax) return y < 0 ? Steer::Up : Steer::Down;
    return x < 0 ? Steer::Left : Steer::Right;
}

// The d-pad and the stick are built as two commands and then merged. If several d-pad directions
// are down, the first in the order up, left, down, right counts.
TankCommand padTankCommand(int pad, const PadButtons& fire) {
    TankCommand dpad;
    if (!kit::padConnected(pad)) return dpad;
    if (kit::padButtonDown(pad, kit::PadDpUp)) dpad.steer = Steer::Up;
    else if (kit::padButtonDown(pad, kit::PadDpLeft)) dpad.steer = Steer::Left;
    else if (kit::padButtonDown(pad, kit::PadDpDown)) dpad.steer = Steer::Down;
    else if (kit::padButtonDown(pad, kit::PadDpRight)) dpad.steer = Steer::Right;
    dpad.fireNuke = kit::padButtonDown(pad, fire[PadFireNuke]);
    dpad.fireMegaNuke = kit::padButtonDown(pad, fire[PadFireMegaNuke]);
    TankCommand stick;
    stick.steer = stickSteer(kit::padAxis(pad, kit::PadLeftX), kit::padAxis(pad, kit::PadLeftY));
    return mergeCommands(dpad, stick);
}

MatchCommand ControlsSource::command(const Game& game, uint32_t tick) {
    MatchCommand c = keys_.command(game, tick);
    for (int p = 0; p < 2; ++p) {
        if (!kit::padConnected(p)) {
            // Only a pad seen earlier by this source can go missing, so a match played on the keys
            // alone is not stopped. seen_ therefore has to last as long as the match.
            if (seen_[static_cast<std::size_t>(p)]) c.padMissing = true;
            continue;
        }
        seen_[static_cast<std::size_t>(p)] = true;
        c.tanks[static_cast<std::size_t>(p)] =
            mergeCommands(c.tanks[static_cast<std::size_t>(p)], padTankCommand(p, padFire_[static_cast<std::size_t>(p)]));
        // Both presses are read into variables before they are used: inside the || below, a Start
        // press would skip the look at A and leave its press waiting.
        const bool start = kit::padHit(p, kit::PadStart);
        const bool a = kit::padHit(p, kit::PadA);
        if (start) c.pause = true;
        if (kit::padButtonDown(p, kit::PadBack)) c.abandon = true;
        // The pause and the final standings wait for any key: A or Start
        // answer them.
        if (c.anyKey == 0 && (start || a)) c.anyKey = kPadAnyKey;
    }
    return c;
}

// The missing and damaged flags are dropped here, since the bindings already hold the defaults
// where those were needed.
std::unique_ptr<CommandSource> makeControlsSource(const Game& game) {
    return std::make_unique<ControlsSource>(loadBindings(game.prefs).bindings);
}

void drawPadMissing() {
    const uint8_t box = kit::nearestColour(0, 0, 0);
    const uint8_t edge = kit::nearestColour(63, 63, 63);
    const uint8_t text = kit::nearestColour(63, 63, 0);
    // The fill comes first, because the frame and the text go on top of it on the same layer.
    kit::fillBox(0, 60, 84, 259, 114, box);
    kit::drawBox(0, 60, 84, 259, 114, edge);
    kit::printText(0, "GAMEPAD UNPLUGGED", kit::kCentreX, 90, text);
    kit::printText(0, "PLUG IT BACK IN TO GO ON", kit::kCentreX, 103, edge);
}

namespace {

// The box of the wait for a side's pad and its lines (drawn again only
// when one changes).
void showSidePadWait(const std::array<std::string, 3>& lines) {
    const uint8_t box = kit::nearestColour(0, 0, 0);
    const uint8_t edge = kit::nearestColour(63, 63, 63);
    const uint8_t text = kit::nearestColour(63, 63, 0);
    // Filling the box again wipes the previous lines, so a shorter text leaves no remains of a
    // longer one.
    kit::fillBox(0, 40, 78, 279, 124, box);
    kit::drawBox(0, 40, 78, 279, 124, edge);
    kit::printText(0, lines[0], kit::kCentreX, 84, text);
    kit::printText(0, lines[1], kit::kCentreX, 98, edge);
    kit::printText(0, lines[2], kit::kCentreX, 110, edge);
}

// What a machine shows of the wait: its own pad's loss as in any match,
// the other side's with the time left or, past it, the choice.
std::array<std::string, 3> sidePadLines(const MatchCommand& c, int local, uint32_t ticksLeft, int chooser) {
    // A negative local has no pad of its own: it gets the other side's view and is not offered the
    // choice.
    if (local >= 0 && c.sidePadMissing[static_cast<std::size_t>(local)])
        return {"GAMEPAD UNPLUGGED", "PLUG IT BACK IN TO GO ON", ""};
    const int out = c.sidePadMissing[0] ? 0 : 1;
    const std::string title = out == 0 ? "PLAYER 1'S GAMEPAD UNPLUGGED" : "PLAYER 2'S GAMEPAD UNPLUGGED";
    if (ticksLeft > 0) {
        // Rounds up at 70 ticks a second: 2100 ticks show 30, 71 show 2 and the last tick still
        // shows 1.
        const uint32_t seconds = (ticksLeft + 69) / 70;
        return {title, "WAITING " + std::to_string(seconds) + " S", ""};
    }
    if (local >= 0 && local == chooser) return {title, "FIRE: PLAY ON WITHOUT IT", "ESC: END THE MATCH"};
    return {title, "THE OTHER PLAYER CHOOSES", "TO PLAY ON OR END"};
}

}  // namespace

// Whether the match goes on is decided from the commands and the match tick; local only picks the
// lines to show. Keep it that way, or the two machines of a network match could part.
bool waitForSidePad(Game& game) {
    const float t0 = matchTime(game);
    const int local = game.input.networkSide;
    // Set once on entry: a second pad lost during the wait does not extend it.
    const uint32_t deadline = matchTick(game) + kPadWaitTicks;
    bool fireLetGo = false;
    bool end = false;
    std::array<std::string, 3> shown;
    MatchCommand c = matchCommand(game);
    for (;;) {
        if (c.abandon) {
            end = true;
            break;
        }
        if (!c.sidePadMissing[0] && !c.sidePadMissing[1]) break;
        const uint32_t now = matchTick(game);
        // The comparison keeps the unsigned subtraction from wrapping once the deadline has
        // passed.
        const uint32_t left = now < deadline ? deadline - now : 0;
        // With both pads gone nobody chooses: the wait goes on.
        const int chooser = c.sidePadMissing[0] == c.sidePadMissing[1] ? -1 : (c.sidePadMissing[0] ? 1 : 0);
        if (left == 0 && chooser >= 0) {
            // A press: fire held since before the choice was offered counts
            // once let go.
            const TankCommand& t = c.tanks[static_cast<std::size_t>(chooser)];
            if (!t.fireNuke && !t.fireMegaNuke) {
                fireLetGo = true;
            } else if (fireLetGo) {
                // The waiver goes to the side whose pad is gone: with pad 0 missing, side 1
                // chooses and padWaived[0] is set.
                game.input.padWaived[static_cast<std::size_t>(1 - chooser)] = true;
                break;
            }
        }
        const std::array<std::string, 3> lines = sidePadLines(c, local, left, chooser);
        // shown starts as three empty texts and a title is not empty, so the first pass draws the
        // box.
        if (lines != shown) showSidePadWait(lines);
        shown = lines;
        // The next command is taken after the retrace, so the loop runs at the pace of the match
        // instead of spinning.
        waitMatchRetraces(game, 1);
        c = matchCommand(game);
    }
    // Each way out of the loop leads here, so the waiting time is added to the pause even when the
    // match ends.
    const float t1 = matchTime(game);
    game.pausedSeconds = addSaturated(game.pausedSeconds, roundToInt16(elapsedSince(t0, t1)));
    return end;
}

bool padButtonHit(int button) {
    bool hit = false;
    // padHit stands before the || so that it runs for each pad, even after a hit; otherwise a
    // press on a later pad would stay waiting and act on a later look.
    for (int p = 0; p < kit::kMaxPads; ++p) hit = kit::padHit(p, button) || hit;
    return hit;
}

int MenuPad::poll(const std::array<std::pair<int, int>, 5>& bands, int menuLayer) {
    // Every look takes all the presses there are; with none since, there
    // is nothing to take.
    const uint32_t presses = kit::padPresses();
    // looked lets the first look through even when the press count is still 0, the starting value
    // of pressesSeen.
    if (looked && presses == pressesSeen) return -1;
    looked = true;
    pressesSeen = presses;
    // Up and down pressed since the last look cancel out, and the highlight stays where it is.
    int move = 0;
    if (padButtonHit(kit::PadDpUp)) --move;
    if (padButtonHit(kit::PadDpDown)) ++move;
    const bool chosen = padButtonHit(kit::PadA);
    // The other buttons mean nothing here: a press of them must not act on
    // the screen a choice opens.
    for (int button = 0; button < kit::kPadButtonCount; ++button)
        if (button != kit::PadDpUp && button != kit::PadDpDown && button != kit::PadA) padButtonHit(button);
    // Adding 5 keeps the remainder from going negative: from choice 0, up gives (0 - 1 + 5) % 5 =
    // 4, and from 4, down gives 0. A hidden highlight counts as 0, so a first press of down shows
    // choice 1.
    if (move != 0) {
        // Hidden, the highlight is on the first choice.
        highlight = (std::max(highlight, 0) + move + 5) % 5;
        // The menu picture is on its own layer: the old highlight goes with
        // a copy of it.
        kit::copyLayer(menuLayer, 0);
        show(bands);
    }
    // Tested after the move, so a direction and A in the same look pick the newly highlighted
    // choice. With no highlight shown, A picks the first.
    if (chosen) return std::max(highlight, 0);
    return -1;
}

void MenuPad::show(const std::array<std::pair<int, int>, 5>& bands) const {
    if (highlight < 0) return;
    const auto [above, below] = bands[static_cast<std::size_t>(highlight)];
    const uint8_t colour = kit::nearestColour(63, 63, 63);
    // Two nested frames make a line two pixels thick, strictly inside the band: limits 64 and 88
    // give rows 65 to 87 and 66 to 86.
    kit::drawBox(0, 2, above + 1, 100, below - 1, colour);
    kit::drawBox(0, 3, above + 2, 99, below - 2, colour);
}

}  // namespace game
