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
constexpr std::array<const char*, ControlCount> kControlNames = {"UP",    "LEFT", "DOWN",
                                                                 "RIGHT", "NUKE", "MEGANUKE"};

bool readNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// Every key used once, none of them the game's own.
bool usable(const ControlBindings& b) {
    std::array<bool, 128> used{};
    for (const PlayerKeys& keys : b.keys)
        for (int code : keys) {
            if (code < 1 || code > 127 || reservedKey(code) || used[static_cast<std::size_t>(code)])
                return false;
            used[static_cast<std::size_t>(code)] = true;
        }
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

BindResult bindKey(ControlBindings& b, int player, int control, int scanCode) {
    if (scanCode < 1 || scanCode > 127 || reservedKey(scanCode)) return BindResult::Reserved;
    int& mine = b.keys[static_cast<std::size_t>(player)][static_cast<std::size_t>(control)];
    if (mine == scanCode) return BindResult::Unchanged;
    for (PlayerKeys& keys : b.keys)
        for (int& other : keys)
            if (other == scanCode) {
                other = mine;
                mine = scanCode;
                return BindResult::Swapped;
            }
    mine = scanCode;
    return BindResult::Bound;
}

BindResult bindPadButton(ControlBindings& b, int player, int control, int button) {
    const int fire = control - CtlNuke;
    if (fire < 0 || fire >= PadFireCount || button < 0 || button >= kit::kPadButtonCount ||
        reservedPadButton(button))
        return BindResult::Reserved;
    PadButtons& buttons = b.padFire[static_cast<std::size_t>(player)];
    int& mine = buttons[static_cast<std::size_t>(fire)];
    if (mine == button) return BindResult::Unchanged;
    int& other = buttons[static_cast<std::size_t>(1 - fire)];
    if (other == button) {
        other = mine;
        mine = button;
        return BindResult::Swapped;
    }
    mine = button;
    return BindResult::Bound;
}

std::string bindingName(int player, int control) {
    return "P" + std::to_string(player + 1) + "_" + kControlNames[static_cast<std::size_t>(control)];
}

std::string padBindingName(int player, int fire) {
    return "P" + std::to_string(player + 1) + "_PAD_" +
           kControlNames[static_cast<std::size_t>(CtlNuke + fire)];
}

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
    if (damaged || !usable(b)) {
        loaded.bindings = ControlBindings{};
        loaded.damaged = true;
    }
    return loaded;
}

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
    const int ax = x > kPadDeadZone || x < -kPadDeadZone ? std::abs(x) : 0;
    const int ay = y > kPadDeadZone || y < -kPadDeadZone ? std::abs(y) : 0;
    if (ax == 0 && ay == 0) return Steer::None;
    if (ay >= ax) return y < 0 ? Steer::Up : Steer::Down;
    return x < 0 ? Steer::Left : Steer::Right;
}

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
            if (seen_[static_cast<std::size_t>(p)]) c.padMissing = true;
            continue;
        }
        seen_[static_cast<std::size_t>(p)] = true;
        c.tanks[static_cast<std::size_t>(p)] =
            mergeCommands(c.tanks[static_cast<std::size_t>(p)], padTankCommand(p, padFire_[static_cast<std::size_t>(p)]));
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

std::unique_ptr<CommandSource> makeControlsSource(const Game& game) {
    return std::make_unique<ControlsSource>(loadBindings(game.prefs).bindings);
}

void drawPadMissing() {
    const uint8_t box = kit::nearestColour(0, 0, 0);
    const uint8_t edge = kit::nearestColour(63, 63, 63);
    const uint8_t text = kit::nearestColour(63, 63, 0);
    kit::fillBox(0, 60, 84, 259, 114, box);
    kit::drawBox(0, 60, 84, 259, 114, edge);
    kit::printText(0, "GAMEPAD UNPLUGGED", kit::kCentreX, 90, text);
    kit::printText(0, "PLUG IT BACK IN TO GO ON", kit::kCentreX, 103, edge);
}

bool padButtonHit(int button) {
    bool hit = false;
    for (int p = 0; p < kit::kMaxPads; ++p) hit = kit::padHit(p, button) || hit;
    return hit;
}

int MenuPad::poll(const std::array<std::pair<int, int>, 5>& bands, int menuLayer) {
    // Every look takes all the presses there are; with none since, there
    // is nothing to take.
    const uint32_t presses = kit::padPresses();
    if (looked && presses == pressesSeen) return -1;
    looked = true;
    pressesSeen = presses;
    int move = 0;
    if (padButtonHit(kit::PadDpUp)) --move;
    if (padButtonHit(kit::PadDpDown)) ++move;
    const bool chosen = padButtonHit(kit::PadA);
    // The other buttons mean nothing here: a press of them must not act on
    // the screen a choice opens.
    for (int button = 0; button < kit::kPadButtonCount; ++button)
        if (button != kit::PadDpUp && button != kit::PadDpDown && button != kit::PadA) padButtonHit(button);
    if (move != 0) {
        // Hidden, the highlight is on the first choice.
        highlight = (std::max(highlight, 0) + move + 5) % 5;
        // The menu picture is on its own layer: the old highlight goes with
        // a copy of it.
        kit::copyLayer(menuLayer, 0);
        show(bands);
    }
    if (chosen) return std::max(highlight, 0);
    return -1;
}

void MenuPad::show(const std::array<std::pair<int, int>, 5>& bands) const {
    if (highlight < 0) return;
    const auto [above, below] = bands[static_cast<std::size_t>(highlight)];
    const uint8_t colour = kit::nearestColour(63, 63, 63);
    kit::drawBox(0, 2, above + 1, 100, below - 1, colour);
    kit::drawBox(0, 3, above + 2, 99, below - 2, colour);
}

}  // namespace game
