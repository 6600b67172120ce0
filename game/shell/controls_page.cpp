// The CONTROLS page: each player's six controls with their keys and pad
// buttons, chosen again by clicking one (or F1..F6, with a shift key for
// player 2, or the arrows and Enter) and pressing the new key or button; a
// key tester that lights every control the keyboard reports held; who drives
// each tank and the two volumes. The choices are written to BROVA.KEY when
// the page is left.
#include <algorithm>
#include <array>

#include "game/input/controls.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "kit/scancodes.h"

namespace game {
namespace {

// A notice shown over the options screen stands below its lines (the
// area-count box ends at row 148) and above the picture's help band.
constexpr int kOptionsNoticeY = 153;

using namespace kit::scan;

constexpr int kLayer = 1;
constexpr int kRowTop = 33;
constexpr int kRowStep = 10;
constexpr int kLabelX = 4;
constexpr std::array<int, 2> kKeyBoxX = {72, 190};
constexpr int kKeyBoxWidth = 80;
constexpr int kPadBoxWidth = 30;
constexpr int kHeaderY = 22;
constexpr int kDriverY = 100;
constexpr int kVolumeY = 111;
constexpr int kTesterY = 125;
constexpr int kMessageY = 159;
constexpr int kDefaultsX = 8;
constexpr int kBackX = 264;
constexpr int kButtonY = 165;
// Held this long with one group missing, a combination is worth a word.
constexpr int kGhostTicks = 105;

// What the cursor can stand on: the twelve controls (player * 6 + control),
// then the rows under them, in the order the up and down arrows go.
constexpr int kItemDriver = 2 * ControlCount;  // + player
constexpr int kItemVolume = kItemDriver + 2;   // + 0 music, 1 effects
constexpr int kItemDefaults = kItemVolume + 2;
constexpr int kItemBack = kItemDefaults + 1;
constexpr int kItemCount = kItemBack + 1;

constexpr std::array<const char*, ControlCount> kControlLabels = {"UP",   "LEFT", "DOWN",
                                                                  "RIGHT", "NUKE", "MEGANUKE"};
constexpr std::array<const char*, 4> kDrivers = {"HUMAN", "EASY", "NORMAL", "HARD"};
constexpr std::array<const char*, 2> kDriverPrefs = {"PLAYER1", "PLAYER2"};
constexpr std::array<const char*, 2> kVolumePrefs = {"MUSIC_VOLUME", "EFFECTS_VOLUME"};
constexpr std::array<const char*, 2> kVolumeLabels = {"MUSIC", "EFFECTS"};
constexpr std::array<int, 2> kVolumeBoxX = {72, 190};
constexpr int kVolumeBoxWidth = 40;
// Steps of 5 reach every default level again (85, 70).
constexpr int kVolumeStep = 5;
// What the mix uses while BROVA.KEY says nothing.
constexpr std::array<int, 2> kDefaultVolume = {kit::kDefaultMusicVolume, kit::kDefaultEffectsVolume};

// The page ramps of the options palette (fixed indexes, as the buttons'
// colours are): the dark-to-light background, the orange headings, the ink
// of the panels and the cyan of the help texts.
constexpr int kBack = 128;
constexpr int kAccent = 140;
constexpr int kInk = 154;
constexpr int kCyan = 158;

struct Colours {
    uint8_t value, valueBox;
};

// The value boxes of the options screen: red on grey.
Colours lookUpColours(const kit::Palette& p) {
    return {kit::nearestPaletteColour(p, 63, 0, 0), kit::nearestPaletteColour(p, 35, 35, 35)};
}

void panel(int x1, int y1, int x2, int y2) {
    kit::fillBox(kLayer, x1 + 2, y1 + 2, x2 + 2, y2 + 2, kBack + 2);
    kit::fillBox(kLayer, x1, y1, x2, y2, kBack + 10);
    kit::drawLine(kLayer, x1, y1, x2, y1, kBack + 11);
    kit::drawLine(kLayer, x1, y1, x1, y2, kBack + 11);
    kit::drawLine(kLayer, x1, y2, x2, y2, kBack + 6);
    kit::drawLine(kLayer, x2, y1, x2, y2, kBack + 6);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Four characters at most, to fit the pad column.
std::string shortPadName(int button) {
    switch (button) {
    case kit::PadLeftShoulder: return "LB";
    case kit::PadRightShoulder: return "RB";
    case kit::PadLeftStick: return "LS";
    case kit::PadRightStick: return "RS";
    case kit::PadGuide: return "HOME";
    case kit::PadDpUp: return "D-UP";
    case kit::PadDpDown: return "D-DN";
    case kit::PadDpLeft: return "D-LT";
    case kit::PadDpRight: return "D-RT";
    default: return upper(kit::padButtonName(button)).substr(0, 4);
    }
}

bool inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

int buttonRight(int x, const char* text) { return x + 8 * static_cast<int>(std::string(text).size()) + 15; }

class ControlsPage {
public:
    explicit ControlsPage(Game& game) : game_(game) {}

    void run() {
        const LoadedBindings loaded = loadBindings(game_.prefs);
        b_ = loaded.bindings;
        static bool told = false;
        if (!told && (loaded.missing || loaded.damaged)) {
            message_ = loaded.damaged ? "BROVA.KEY IS DAMAGED: DEFAULT KEYS IN USE"
                                      : "NO BROVA.KEY YET: DEFAULT KEYS IN USE";
            told = true;
        }
        c_ = lookUpColours(game_.paletteBuffer);
        hitech_ = kit::currentFont();
        if (kit::loadFont(kit::resolvePath("F6x6A.FNT")) != 0) showKitError(0);
        small_ = kit::currentFont();
        kit::setCurrentFont(hitech_);
        kit::clearKeyPresses();
        draw();
        kit::copyLayer(kLayer, 0);
        kit::fadeToPalette(game_.paletteBuffer);
        kit::showMouse();
        while (step()) {
            draw();
            kit::copyLayer(kLayer, 0);
            kit::waitRetrace(1);
        }
        // Nothing is written when nothing changed (a first visit leaves no
        // file behind).
        if (changed_) storeBindings(game_.prefs, b_);
        if (changed_ || prefsChanged_) {
            const std::string path = kit::resolvePath(kPrefsFile, kit::FileUse::Write);
            std::string reason;
            if (!game_.prefs.save(path, &reason)) {
                showErrorText(0, "CANNOT WRITE BROVA.KEY");
                // Below the options screen's own lines, which come next.
                sayWriteFailure(kPrefsFile, path, reason, kOptionsNoticeY);
            }
        }
        // Esc leaves this page only: the options screen must not see it.
        while (kit::keyDown(kEsc)) kit::waitRetrace(1);
        kit::clearKeyPresses();
        kit::hideMouse();
        kit::fadeToColour(0, 0, 0);
    }

private:
    // One retrace of the page; false when it is to be left.
    bool step() {
        if (waiting_) return waitForBinding();
        for (;;) {
            const std::optional<kit::KeyPress> press = kit::nextKeyPress();
            if (!press) break;
            if (press->scanCode == kEsc) return false;
            if (press->scanCode >= kF1 && press->scanCode < kF1 + ControlCount)
                choose(press->shifted ? 1 : 0, press->scanCode - kF1);
            else if (!keyboardCursor(press->scanCode))
                return false;
        }
        if (padButtonHit(kit::PadB) || padButtonHit(kit::PadBack)) return false;
        if (!padCursor()) return false;
        // A click acts once however long the button is held: a volume or a
        // driver held down would change every retrace.
        const bool left = kit::mouseLeftHit();
        const bool right = kit::mouseRightHit();
        if (left || right) {
            if (!click(kit::mouseX(), kit::mouseY(), left)) return false;
        }
        watchCombination();
        return true;
    }

    // A pad alone: the d-pad moves a cursor over the twelve controls, A
    // chooses the one under it (player 1's first control before the
    // cursor is shown). False when A leaves the page.
    bool padCursor() {
        const int rows = padButtonHit(kit::PadDpDown) - padButtonHit(kit::PadDpUp);
        const int columns = padButtonHit(kit::PadDpRight) - padButtonHit(kit::PadDpLeft);
        if (rows != 0 || columns != 0) {
            const int at = onControl() ? cursor_ : 0;
            cursor_ = (at % ControlCount + rows + ControlCount) % ControlCount +
                      ControlCount * ((at / ControlCount + columns + 2) % 2);
        }
        return !padButtonHit(kit::PadA) || pick();
    }

    // Hidden (before the first move), the cursor is on player 1's first
    // control.
    bool onControl() const { return cursor_ >= 0 && cursor_ < kItemDriver; }
    int cursorItem() const { return std::max(cursor_, 0); }

    // The keyboard alone: the up and down arrows go through the controls of
    // one player and then the rows under them; on a control the left and
    // right arrows go to the other player's, on a driver or a volume they
    // change it; Enter picks what the cursor is on, as a click does. False
    // when that leaves the page.
    bool keyboardCursor(int scanCode) {
        const int at = cursorItem();
        if (scanCode == kUp || scanCode == kDown) {
            const bool down = scanCode == kDown;
            if (at < kItemDriver) {
                const int control = at % ControlCount + (down ? 1 : -1);
                if (control >= 0 && control < ControlCount)
                    cursor_ = at - at % ControlCount + control;
                else
                    cursor_ = down ? kItemDriver : kItemBack;
                column_ = at / ControlCount;
            } else {
                const int next = at + (down ? 1 : -1);
                // Back among the controls in the column last used.
                if (next < kItemDriver)
                    cursor_ = column_ * ControlCount + ControlCount - 1;
                else if (next >= kItemCount)
                    cursor_ = column_ * ControlCount;
                else
                    cursor_ = next;
            }
        } else if (scanCode == kLeft || scanCode == kRight) {
            const bool right = scanCode == kRight;
            if (at < kItemDriver)
                cursor_ = (at + ControlCount) % (2 * ControlCount);
            else if (at < kItemVolume)
                changeDriver(at - kItemDriver, right);
            else if (at < kItemDefaults)
                changeVolume(at - kItemVolume, right);
            else
                cursor_ = right ? kItemBack : kItemDefaults;
        } else if (scanCode == kEnter) {
            clickSound(game_);
            return pick();
        }
        return true;
    }

    // Enter or a pad's A on the cursor's item; false when that leaves the page.
    bool pick() {
        const int at = cursorItem();
        if (at < kItemDriver)
            choose(at / ControlCount, at % ControlCount);
        else if (at < kItemVolume)
            changeDriver(at - kItemDriver, true);
        else if (at < kItemDefaults)
            changeVolume(at - kItemVolume, true);
        else if (at == kItemDefaults)
            restoreDefaults();
        else
            return false;
        return true;
    }

    void choose(int player, int control) {
        waiting_ = true;
        player_ = player;
        control_ = control;
        message_ = "PRESS THE NEW KEY FOR P" + std::to_string(player + 1) + " " +
                   kControlLabels[static_cast<std::size_t>(control)];
        kit::clearKeyPresses();
    }

    bool waitForBinding() {
        for (;;) {
            const std::optional<kit::KeyPress> press = kit::nextKeyPress();
            if (!press) break;
            if (press->scanCode == kEsc) {
                waiting_ = false;
                message_ = "NOTHING CHANGED";
                return true;
            }
            const ControlBindings before = b_;
            report(bindKey(b_, player_, control_, press->scanCode), kit::keyName(press->scanCode),
                   "THE GAME'S OWN KEY", before);
            if (!waiting_) return true;
        }
        for (int pad = 0; pad < kit::kMaxPads; ++pad)
            for (int button = 0; button < kit::kPadButtonCount; ++button) {
                if (!kit::padHit(pad, button)) continue;
                if (control_ < CtlNuke) {
                    message_ = "A PAD STEERS WITH ITS D-PAD OR LEFT STICK";
                    waiting_ = false;
                    return true;
                }
                const ControlBindings before = b_;
                report(bindPadButton(b_, player_, control_, button), "PAD " + shortPadName(button),
                       "THE GAME'S OWN BUTTON", before);
                if (!waiting_) return true;
            }
        return true;
    }

    void report(BindResult r, const std::string& name, const char* reserved, const ControlBindings& before) {
        if (r == BindResult::Reserved) {
            message_ = name + " IS " + reserved + ": TRY ANOTHER";
            return;
        }
        waiting_ = false;
        changed_ = true;
        const std::string chosen = controlText(player_, control_) + " NOW " + name;
        message_ = r == BindResult::Swapped ? chosen + swappedText(before) : name + " TAKEN";
        clickSound(game_);
    }

    static std::string controlText(int player, int control) {
        return "P" + std::to_string(player + 1) + " " + kControlLabels[static_cast<std::size_t>(control)];
    }

    // ", P2 LEFT NOW CTRL": the other control a swap gave this one's old key
    // or button; "" when none changed.
    std::string swappedText(const ControlBindings& before) const {
        for (int p = 0; p < 2; ++p)
            for (int c = 0; c < ControlCount; ++c) {
                if (p == player_ && c == control_) continue;
                const auto pi = static_cast<std::size_t>(p);
                const auto ci = static_cast<std::size_t>(c);
                if (b_.keys[pi][ci] != before.keys[pi][ci])
                    return ", " + controlText(p, c) + " NOW " + kit::keyName(b_.keys[pi][ci]);
                if (c >= CtlNuke && b_.padFire[pi][ci - CtlNuke] != before.padFire[pi][ci - CtlNuke])
                    return ", " + controlText(p, c) + " NOW PAD " + shortPadName(b_.padFire[pi][ci - CtlNuke]);
            }
        return "";
    }

    // False when the click leaves the page.
    bool click(int x, int y, bool left) {
        for (int p = 0; p < 2; ++p)
            for (int c = 0; c < ControlCount; ++c) {
                const int top = kRowTop + c * kRowStep - 1;
                const int x1 = kKeyBoxX[static_cast<std::size_t>(p)];
                if (inside(x, y, x1, top, x1 + kKeyBoxWidth + 2 + kPadBoxWidth, top + 9)) {
                    clickSound(game_);
                    choose(p, c);
                    return true;
                }
            }
        for (int p = 0; p < 2; ++p) {
            const int x1 = kKeyBoxX[static_cast<std::size_t>(p)];
            if (inside(x, y, x1, kDriverY - 1, x1 + kKeyBoxWidth, kDriverY + 8)) {
                changeDriver(p, left);
                clickSound(game_);
            }
            const int vx = kVolumeBoxX[static_cast<std::size_t>(p)];
            if (inside(x, y, vx, kVolumeY - 1, vx + kVolumeBoxWidth, kVolumeY + 8)) {
                changeVolume(p, left);
                clickSound(game_);
            }
        }
        if (inside(x, y, kDefaultsX, kButtonY, buttonRight(kDefaultsX, "DEFAULTS"), kButtonY + 15)) {
            restoreDefaults();
            clickSound(game_);
        }
        if (inside(x, y, kBackX, kButtonY, buttonRight(kBackX, "BACK"), kButtonY + 15)) {
            clickSound(game_);
            return false;
        }
        return true;
    }

    // The next driver of tank `p` (HUMAN, EASY, NORMAL, HARD, round), or the
    // one before.
    void changeDriver(int p, bool next) {
        const int to = (driver(p) + (next ? 1 : 3)) % 4;
        game_.prefs.set(kDriverPrefs[static_cast<std::size_t>(p)], kDrivers[static_cast<std::size_t>(to)]);
        prefsChanged_ = true;
    }

    // The music (0) or effects (1) volume one step up or down.
    void changeVolume(int which, bool up) {
        const char* name = kVolumePrefs[static_cast<std::size_t>(which)];
        const int v = game_.prefs.getInt(name, kDefaultVolume[static_cast<std::size_t>(which)], 0, 100) /
                      kVolumeStep * kVolumeStep;
        const int level = std::clamp(v + (up ? kVolumeStep : -kVolumeStep), 0, 100);
        game_.prefs.setInt(name, level);
        // Heard at once.
        if (which == 0)
            kit::setMusicVolume(level);
        else
            kit::setEffectsVolume(level);
        prefsChanged_ = true;
    }

    void restoreDefaults() {
        b_ = ControlBindings{};
        changed_ = true;
        message_ = "DEFAULT KEYS";
    }

    int driver(int p) const {
        const std::string v = game_.prefs.get(kDriverPrefs[static_cast<std::size_t>(p)]).value_or("HUMAN");
        for (std::size_t i = 0; i < kDrivers.size(); ++i)
            if (v == kDrivers[i]) return static_cast<int>(i);
        return 0;
    }

    // The four groups players hold together: each player's steering and
    // fire keys. Three of them held a good while with nothing of the fourth
    // is what a keyboard that cannot see the fourth key shows.
    void watchCombination() {
        const std::array<bool, 128> held = kit::keyTable();
        std::vector<int> keys;
        int missing = -1, groupsHeld = 0;
        for (int g = 0; g < 4; ++g) {
            const PlayerKeys& k = b_.keys[static_cast<std::size_t>(g / 2)];
            bool any = false;
            for (int c = (g % 2) * CtlNuke; c < ((g % 2) ? ControlCount : CtlNuke); ++c)
                if (held[static_cast<std::size_t>(k[static_cast<std::size_t>(c)])]) {
                    any = true;
                    keys.push_back(k[static_cast<std::size_t>(c)]);
                }
            if (any) ++groupsHeld;
            else missing = g;
        }
        if (groupsHeld != 3 || keys != ghostKeys_) {
            ghostKeys_ = groupsHeld == 3 ? keys : std::vector<int>{};
            ghostTicks_ = 0;
            if (groupsHeld == 4) ghostText_.clear();
            return;
        }
        if (++ghostTicks_ != kGhostTicks) return;
        std::string names;
        for (int k : keys) names += (names.empty() ? "" : "+") + kit::keyName(k);
        const std::string group = "P" + std::to_string(missing / 2 + 1) + (missing % 2 ? " FIRE" : " STEER");
        ghostText_ = {names + " HELD: NO " + group + " KEY SEEN.",
                      "IF ONE IS HELD, THE KEYBOARD CANNOT: MOVE A KEY."};
    }

    void drawBox(int x1, int y, int width, const std::string& text, bool lit) {
        kit::fillBox(kLayer, x1, y - 1, x1 + width, y + 8, lit ? kAccent + 4 : c_.valueBox);
        kit::printText(kLayer, text, x1 + 2, y, lit ? kInk : c_.value);
    }

    void label(const std::string& text, int x, int y) { kit::printText(kLayer, text, x, y, kInk + 1); }

    void draw() {
        kit::setCurrentFont(hitech_);
        kit::fillBox(kLayer, 0, 0, 319, 199, kBack + 1);
        kit::fillBox(kLayer, 0, 0, 319, 16, kBack + 2);
        kit::drawLine(kLayer, 0, 17, 319, 17, kAccent + 3);
        kit::printText(kLayer, "CONTROLS", kit::kCentreX, 5, kAccent + 5);
        panel(2, 19, 315, 92);
        panel(2, 96, 315, 120);
        const std::array<bool, 128> held = kit::keyTable();
        int count = 0;
        for (int k = 1; k < 128; ++k) count += held[static_cast<std::size_t>(k)] ? 1 : 0;
        for (int p = 0; p < 2; ++p) {
            const int x = kKeyBoxX[static_cast<std::size_t>(p)];
            label(p == 0 ? "PLAYER 1" : "PLAYER 2", x + 2, kHeaderY);
            label("PAD", x + kKeyBoxWidth + 4, kHeaderY);
            const TankCommand pad = padTankCommand(p, b_.padFire[static_cast<std::size_t>(p)]);
            for (int c = 0; c < ControlCount; ++c) {
                const int y = kRowTop + c * kRowStep;
                const int key = b_.keys[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)];
                const bool chosen = waiting_ && player_ == p && control_ == c;
                drawBox(x, y, kKeyBoxWidth, chosen ? "?" : kit::keyName(key), held[static_cast<std::size_t>(key)]);
                const bool padLit = c < CtlNuke ? pad.steer == static_cast<Steer>(c + 1)
                                                : (c == CtlNuke ? pad.fireNuke : pad.fireMegaNuke);
                const std::string padText =
                    c < CtlNuke ? "DPAD" : shortPadName(b_.padFire[static_cast<std::size_t>(p)][static_cast<std::size_t>(c - CtlNuke)]);
                drawBox(x + kKeyBoxWidth + 2, y, kPadBoxWidth, padText, padLit);
                if (p == 0) label(kControlLabels[static_cast<std::size_t>(c)], kLabelX, y);
            }
            drawBox(x, kDriverY, kKeyBoxWidth, kDrivers[static_cast<std::size_t>(driver(p))], false);
            const int vx = kVolumeBoxX[static_cast<std::size_t>(p)];
            const char* name = kVolumePrefs[static_cast<std::size_t>(p)];
            drawBox(vx, kVolumeY, kVolumeBoxWidth,
                    std::to_string(game_.prefs.getInt(name, kDefaultVolume[static_cast<std::size_t>(p)], 0, 100)),
                    false);
            label(kVolumeLabels[static_cast<std::size_t>(p)], p == 0 ? kLabelX : vx - 58, kVolumeY);
        }
        label("DRIVER", kLabelX, kDriverY);
        kit::printText(kLayer, "KEYS HELD: " + std::to_string(count), kLabelX, kTesterY, kAccent + 6);
        kit::setCurrentFont(small_);
        for (std::size_t i = 0; i < ghostText_.size(); ++i)
            kit::printText(kLayer, ghostText_[i], kLabelX, kTesterY + 10 + static_cast<int>(i) * 8, kAccent + 5);
        if (ghostText_.empty()) {
            kit::printText(kLayer, "HOLD YOUR KEYS: EVERY CONTROL HELD LIGHTS UP.", kLabelX, kTesterY + 10,
                           kCyan + 4);
            kit::printText(kLayer, "STEER AND FIRE TOGETHER, BOTH PLAYERS AT ONCE.", kLabelX, kTesterY + 18,
                           kCyan + 4);
        }
        kit::printText(kLayer, message_, kit::kCentreX, kMessageY, kAccent + 6);
        kit::fillBox(kLayer, 0, 183, 319, 199, kBack + 1);
        kit::drawLine(kLayer, 0, 183, 319, 183, kAccent + 3);
        kit::printText(kLayer, "CLICK A CONTROL (OR F1-F6, SHIFT FOR PLAYER 2), THEN", kit::kCentreX, 185, kCyan + 5);
        kit::printText(kLayer, "PRESS ITS NEW KEY OR PAD BUTTON. ESC: BACK TO OPTIONS", kit::kCentreX, 192, kCyan + 5);
        kit::printText(kLayer, "ARROWS: MOVE, ENTER: PICK", kit::kCentreX, kButtonY + 2, kBack + 8);
        kit::printText(kLayer, "LEFT, RIGHT: CHANGE A VALUE", kit::kCentreX, kButtonY + 10, kBack + 8);
        kit::setCurrentFont(hitech_);
        drawButton(kLayer, kDefaultsX, kButtonY, "DEFAULTS");
        drawButton(kLayer, kBackX, kButtonY, "BACK");
        drawCursor();
    }

    // A frame round the cursor's item, once the cursor has moved: dark ink
    // on the panels, orange inside a button.
    void drawCursor() const {
        if (cursor_ < 0) return;
        const auto column = static_cast<std::size_t>(cursor_ % 2);
        if (cursor_ < kItemDriver) {
            const int x = kKeyBoxX[static_cast<std::size_t>(cursor_ / ControlCount)];
            const int y = kRowTop + cursor_ % ControlCount * kRowStep;
            kit::drawBox(kLayer, x - 1, y - 2, x + kKeyBoxWidth + 3 + kPadBoxWidth, y + 9, kInk);
        } else if (cursor_ < kItemVolume) {
            const int x = kKeyBoxX[column];
            kit::drawBox(kLayer, x - 1, kDriverY - 2, x + kKeyBoxWidth + 1, kDriverY + 9, kInk);
        } else if (cursor_ < kItemDefaults) {
            const int x = kVolumeBoxX[column];
            kit::drawBox(kLayer, x - 1, kVolumeY - 2, x + kVolumeBoxWidth + 1, kVolumeY + 9, kInk);
        } else {
            const bool back = cursor_ == kItemBack;
            const int x = back ? kBackX : kDefaultsX;
            // Inside the button, clear of its word and of the lines beside it.
            kit::drawBox(kLayer, x + 2, kButtonY + 2, buttonRight(x, back ? "BACK" : "DEFAULTS") - 2, kButtonY + 13,
                         kAccent + 6);
        }
    }

    Game& game_;
    Colours c_{};
    kit::Font hitech_;
    kit::Font small_;
    ControlBindings b_;
    bool waiting_ = false;
    bool changed_ = false;      // the bindings
    bool prefsChanged_ = false;  // a driver or a volume
    int player_ = 0;
    int control_ = 0;
    std::string message_;
    std::vector<int> ghostKeys_;
    int ghostTicks_ = 0;
    int cursor_ = -1;  // the item of the pad's and the arrows' cursor, -1 until either moves it
    int column_ = 0;   // the player whose controls the up and down arrows come back to
    std::vector<std::string> ghostText_;
};

}  // namespace

void runControlsPage(Game& game) {
    ControlsPage page(game);
    page.run();
}

}  // namespace game
