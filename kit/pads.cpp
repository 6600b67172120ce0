// The kit's gamepads: up to kMaxPads slots of buttons and axes kept from
// the backend's controller events, and the names of keys for the screens
// that show them.
#include <algorithm>
#include <array>
#include <cctype>

#include "kit/backend.h"
#include "kit/input_internal.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

// The position in the table is the button number, used both ways by padButtonName and
// padButtonFromName, so reordering changes what a number means. Entries stay lower case because
// sameName folds only the other string.
constexpr std::array<const char*, kPadButtonCount> kButtonNames = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
    "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2",
    "paddle3", "paddle4", "touchpad"};
constexpr std::array<const char*, kPadAxisCount> kAxisNames = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

using detail::Pads;
using detail::PadState;

Pads& pads() { return detail::context().pads; }

// Turns a pad number into its slot, or null when the number is out of range. An empty slot still
// gives a pointer, so callers for whom it matters test connected themselves.
PadState* slot(int pad) {
    if (pad < 0 || pad >= kMaxPads) return nullptr;
    return &pads().slots[static_cast<std::size_t>(pad)];
}

// Ignores case in `a` only. Both strings must end together: "dpu" matches three letters of "dpup",
// but b[3] is still 'p', so it fails.
bool sameName(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && b[i] == 0;
}

// Names of the keys without a character, and of the few whose character
// does not say which key it is.
const char* usKeyName(int code) {
    switch (code) {
    case 1: return "ESC";
    case 14: return "BACKSPACE";
    case 15: return "TAB";
    case 28: return "ENTER";
    case 29: return "CTRL";
    case 42: return "LEFT SHIFT";
    case 54: return "RIGHT SHIFT";
    case 55: return "KEYPAD *";
    case 56: return "ALT";
    case 57: return "SPACE";
    case 58: return "CAPS LOCK";
    case 69: return "NUM LOCK";
    case 70: return "SCROLL LOCK";
    case 71: return "HOME";
    case 72: return "UP";
    case 73: return "PAGE UP";
    case 74: return "KEYPAD -";
    case 75: return "LEFT";
    case 76: return "KEYPAD 5";
    case 77: return "RIGHT";
    case 78: return "KEYPAD +";
    case 79: return "END";
    case 80: return "DOWN";
    case 81: return "PAGE DOWN";
    case 82: return "INSERT";
    case 83: return "DELETE";
    case 86: return "ISO \\";
    case 87: return "F11";
    case 88: return "F12";
    case 91: return "LEFT WIN";
    case 92: return "RIGHT WIN";
    case 93: return "MENU";
    default: return nullptr;
    }
}

}  // namespace

const char* padButtonName(int button) {
    return button >= 0 && button < kPadButtonCount ? kButtonNames[static_cast<std::size_t>(button)] : "";
}

const char* padAxisName(int axis) {
    return axis >= 0 && axis < kPadAxisCount ? kAxisNames[static_cast<std::size_t>(axis)] : "";
}

// An empty or unknown name gives -1, which the functions taking a button number reject in turn.
int padButtonFromName(std::string_view name) {
    for (int i = 0; i < kPadButtonCount; ++i)
        if (sameName(name, kButtonNames[static_cast<std::size_t>(i)])) return i;
    return -1;
}

int padAxisFromName(std::string_view name) {
    for (int i = 0; i < kPadAxisCount; ++i)
        if (sameName(name, kAxisNames[static_cast<std::size_t>(i)])) return i;
    return -1;
}

bool padConnected(int pad) {
    const PadState* p = slot(pad);
    return p != nullptr && p->connected;
}

int padCount() {
    return static_cast<int>(std::count_if(pads().slots.begin(), pads().slots.end(),
                                          [](const PadState& p) { return p.connected; }));
}

bool padButtonDown(int pad, int button) {
    const PadState* p = slot(pad);
    return p != nullptr && button >= 0 && button < kPadButtonCount &&
           p->down[static_cast<std::size_t>(button)];
}

// Reading takes the press: the latch is cleared, so the next call is false until the button goes
// down again. A press released before this call still counts, while several presses between two
// calls count as one.
bool padHit(int pad, int button) {
    PadState* p = slot(pad);
    if (p == nullptr || button < 0 || button >= kPadButtonCount) return false;
    const bool seen = p->latched[static_cast<std::size_t>(button)];
    p->latched[static_cast<std::size_t>(button)] = false;
    return seen;
}

int padAxis(int pad, int axis) {
    const PadState* p = slot(pad);
    return p != nullptr && axis >= 0 && axis < kPadAxisCount ? p->axes[static_cast<std::size_t>(axis)] : 0;
}

// A running count of connections and disconnections; a caller notices a change by comparing it
// with the value it saw before.
uint32_t padChanges() {
    return pads().changes;
}

uint32_t padPresses() { return pads().presses; }

bool anyPadButtonDown() {
    for (const PadState& p : pads().slots)
        if (p.connected && std::find(p.down.begin(), p.down.end(), true) != p.down.end()) return true;
    return false;
}

// The backend's own name comes first, then the fixed names, the function keys, the key's character
// and at last its number, so a code from 0 to 127 never gets an empty name.
std::string keyName(int scanCode) {
    if (scanCode < 0 || scanCode > 127) return "";
    if (hasBackend()) {
        std::string name = backend().keyName(scanCode);
        if (!name.empty()) return name;
    }
    if (const char* name = usKeyName(scanCode)) return name;
    // Codes 59 to 68 run in sequence: 59 gives "F1" and 68 gives "F10".
    if (scanCode >= 59 && scanCode <= 68) return "F" + std::to_string(scanCode - 58);
    const char c = detail::keyCharacter(scanCode, false);
    // Control characters, the space and anything outside ASCII would show as nothing or as
    // rubbish, so they fall through to the number.
    if (c > ' ' && c < 127) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return "KEY " + std::to_string(scanCode);
}

namespace detail {

// Only the latches go. A button still held stays down, and must be released and pressed again
// before padHit reports it.
void clearPadPresses() {
    for (PadState& p : pads().slots) p.latched.fill(false);
}

}  // namespace detail

namespace hw {

// A repeated report of the same state changes nothing. A real change wipes the slot, so held
// buttons, axes and unread presses don't carry over to the next connection.
void padConnection(int pad, bool connected) {
    PadState* p = slot(pad);
    if (p == nullptr || p->connected == connected) return;
    *p = PadState{};
    // Must follow the reset, which overwrites the whole slot.
    p->connected = connected;
    ++pads().changes;
}

void padButton(int pad, int button, bool down) {
    PadState* p = slot(pad);
    if (p == nullptr || !p->connected || button < 0 || button >= kPadButtonCount) return;
    auto& held = p->down[static_cast<std::size_t>(button)];
    // Only the step from up to down is a press; a repeated down report neither latches nor counts
    // again. This needs the old state, so `held` is updated last.
    if (down && !held) {
        p->latched[static_cast<std::size_t>(button)] = true;
        ++pads().presses;
    }
    held = down;
}

void padAxis(int pad, int axis, int value) {
    PadState* p = slot(pad);
    if (p == nullptr || !p->connected || axis < 0 || axis >= kPadAxisCount) return;
    // Keeps the signed 16-bit range: 40000 is stored as 32767.
    p->axes[static_cast<std::size_t>(axis)] = std::clamp(value, -32768, 32767);
}

}  // namespace hw
}  // namespace kit
