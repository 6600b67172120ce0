// The kit's keyboard and mouse: the key state table kept from the backend's
// key events, readKey with its US-layout table, the pointer state and the
// key presses that reach the text screen before the keyboard handler is
// installed.
//
// The backends deliver every event on the program thread (from poll and
// waitTick), so the state here needs no lock.
#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "kit/backend.h"
#include "kit/input_internal.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;
// The keyboard buffer of the text screen holds this many key presses; more
// are dropped, as a full type-ahead buffer drops them.
constexpr std::size_t kTextKeyBuffer = 15;
// Presses kept for nextKeyPress; older ones make room for newer.
constexpr std::size_t kPressQueue = 64;

struct CharTable {
    std::array<char, 128> plain{};
    std::array<char, 128> shifted{};
};

constexpr CharTable makeCharTable() {
    CharTable t{};
    auto row = [&t](int first, const char* plain, const char* shifted) {
        for (int i = 0; plain[i] != 0; ++i) {
            t.plain[first + i] = plain[i];
            t.shifted[first + i] = shifted[i];
        }
    };
    auto both = [&t](int code, char c) {
        t.plain[code] = c;
        t.shifted[code] = c;
    };
    both(1, 27);  // Esc
    row(2, "1234567890-=", "!@#$%^&*()_+");
    both(14, 8);  // Backspace
    both(15, 9);  // Tab
    row(16, "qwertyuiop[]", "QWERTYUIOP{}");
    both(28, 13);  // Enter
    row(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    both(55, '*');  // keypad star
    both(57, ' ');
    // Keypad: with a shift key held the digits and the point have no
    // character; minus and plus keep theirs.
    const char* pad = "789-456+1230.";
    for (int i = 0; pad[i] != 0; ++i) t.plain[71 + i] = pad[i];
    both(74, '-');
    both(78, '+');
    return t;
}

constexpr CharTable kChars = makeCharTable();

// Keys that only change the state of the others give the text screen no
// key press: Ctrl, the shifts, Alt and the three lock keys.
bool modifierKey(int code) {
    return code == 29 || code == kLeftShift || code == kRightShift || code == 56 || code == 58 ||
           code == 69 || code == 70;
}

using detail::InputState;
using detail::MouseState;

InputState& input() { return detail::context().input; }

void clampToRange(MouseState& m) {
    m.x = std::clamp(m.x, m.x1, m.x2);
    m.y = std::clamp(m.y, m.y1, m.y2);
}

}  // namespace

// ---------------------------------------------------------------- internal

namespace detail {

char keyCharacter(int scanCode, bool shifted) {
    if (scanCode < 0 || scanCode > 127) return 0;
    return shifted ? kChars.shifted[scanCode] : kChars.plain[scanCode];
}

std::optional<int> takeTextKey() {
    auto& s = input();
    if (s.textKeys.empty()) return std::nullopt;
    int c = s.textKeys.front();
    s.textKeys.pop_front();
    return c;
}

void setTextKeyWait(bool waiting) { input().textWaiting = waiting; }

PointerView pointerView() {
    const auto& m = input().mouse;
    return PointerView{m.detected && m.shown, m.x, m.y};
}

void resetInput() {
    auto& s = input();
    s.table.fill(false);
    s.held.fill(false);
    s.installed = false;
    s.textKeys.clear();
    s.textWaiting = false;
    s.latched.fill(false);
    s.presses.clear();
    s.mouse = MouseState{};
    s.mouse.detected = backend().mousePresent();
}

void closeInput() {
    auto& s = input();
    s.installed = false;
    s.table.fill(false);
    s.textKeys.clear();
}

bool keyboardInstalled() { return input().installed; }

void pollInput() { backend().poll(); }

}  // namespace detail

// ---------------------------------------------------------------- keyboard

void installKeyboard() {
    auto& s = input();
    if (s.installed) return;
    s.installed = true;
    s.table.fill(false);
    s.latched.fill(false);
    s.presses.clear();
    // Presses waiting for the text screen belong to the system's keyboard
    // input, which the handler replaces.
    s.textKeys.clear();
    backend().keyboardInstalled();
}

void setKeyboardGrab(bool allowed) { backend().keyboardGrab(allowed); }

void setWindowTitle(std::string_view title) { backend().setTitle(std::string(title)); }

void handOverDisplay(bool away) {
    // Keys held when the other program starts or ends belong to it.
    hw::releaseAllKeys();
    input().presses.clear();
    backend().handOver(away);
}

bool keyDown(int scanCode) {
    detail::pollInput();
    if (scanCode < 0 || scanCode > 127) return false;
    return input().table[scanCode];
}

std::string readKey() {
    detail::pollInput();
    auto& s = input();
    int found = -1;
    for (int c = 0; c < 128; ++c) {
        if (c != kLeftShift && c != kRightShift && s.table[c]) {
            found = c;
            break;
        }
    }
    if (found < 0) return "";
    const bool shifted = s.table[kLeftShift] || s.table[kRightShift];
    // The retrace clock moves on while we wait, so a held key never stops
    // the program's time.
    while (s.table[found]) hw::waitTick();
    const char c = detail::keyCharacter(found, shifted);
    return c != 0 ? std::string(1, c) : std::string();
}

bool keyPressed(int scanCode) {
    detail::pollInput();
    if (scanCode < 0 || scanCode > 127) return false;
    auto& s = input();
    const bool seen = s.table[scanCode] || s.latched[scanCode];
    s.latched[scanCode] = false;
    return seen;
}

bool keyHit(int scanCode) {
    detail::pollInput();
    if (scanCode < 0 || scanCode > 127) return false;
    auto& s = input();
    const bool seen = s.latched[scanCode];
    s.latched[scanCode] = false;
    return seen;
}

std::array<bool, 128> keyTable() {
    detail::pollInput();
    return input().table;
}

char keyCharacter(int scanCode, bool shifted) { return detail::keyCharacter(scanCode, shifted); }

bool mouseLeftClicked() {
    detail::pollInput();
    auto& m = input().mouse;
    const bool seen = m.detected && (m.left || m.leftLatched);
    m.leftLatched = false;
    return seen;
}

bool mouseRightClicked() {
    detail::pollInput();
    auto& m = input().mouse;
    const bool seen = m.detected && (m.right || m.rightLatched);
    m.rightLatched = false;
    return seen;
}

bool mouseLeftHit() {
    detail::pollInput();
    auto& m = input().mouse;
    const bool seen = std::exchange(m.leftLatched, false);
    return m.detected && seen;
}

bool mouseRightHit() {
    detail::pollInput();
    auto& m = input().mouse;
    const bool seen = std::exchange(m.rightLatched, false);
    return m.detected && seen;
}

bool mouseMiddleClicked() {
    detail::pollInput();
    auto& m = input().mouse;
    const bool seen = m.detected && (m.middle || m.middleLatched);
    m.middleLatched = false;
    return seen;
}

int mouseWheelSteps() {
    detail::pollInput();
    auto& m = input().mouse;
    const int steps = m.detected ? m.wheel : 0;
    m.wheel = 0;
    return steps;
}

void clearKeyPresses() {
    detail::pollInput();
    auto& s = input();
    s.latched.fill(false);
    s.presses.clear();
    s.mouse.leftLatched = false;
    s.mouse.rightLatched = false;
    detail::clearPadPresses();
    s.mouse.middleLatched = false;
    s.mouse.wheel = 0;
}

std::optional<KeyPress> nextKeyPress() {
    detail::pollInput();
    auto& s = input();
    if (s.presses.empty()) return std::nullopt;
    KeyPress p = s.presses.front();
    s.presses.pop_front();
    return p;
}

// ---------------------------------------------------------------- mouse

bool mouseDetected() { return input().mouse.detected; }

int mouseX() {
    detail::pollInput();
    const auto& m = input().mouse;
    return m.detected ? m.x : 0;
}

int mouseY() {
    detail::pollInput();
    const auto& m = input().mouse;
    return m.detected ? m.y : 0;
}

bool mouseLeftButton() {
    detail::pollInput();
    const auto& m = input().mouse;
    return m.detected && m.left;
}

bool mouseRightButton() {
    detail::pollInput();
    const auto& m = input().mouse;
    return m.detected && m.right;
}

void setMousePosition(int x, int y) {
    auto& m = input().mouse;
    if (!m.detected) return;
    m.x = x;
    m.y = y;
    clampToRange(m);
    backend().warpMouse(m.x, m.y);
}

void showMouse() {
    auto& m = input().mouse;
    if (m.detected) m.shown = true;
}

void hideMouse() { input().mouse.shown = false; }

bool mouseShown() {
    const auto& m = input().mouse;
    return m.detected && m.shown;
}

void setMouseRange(int x1, int y1, int x2, int y2) {
    auto& m = input().mouse;
    if (!m.detected) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    m.x1 = std::clamp(x1, 0, kScreenWidth - 1);
    m.x2 = std::clamp(x2, 0, kScreenWidth - 1);
    m.y1 = std::clamp(y1, 0, kScreenHeight - 1);
    m.y2 = std::clamp(y2, 0, kScreenHeight - 1);
    const int oldX = m.x, oldY = m.y;
    clampToRange(m);
    if (m.x != oldX || m.y != oldY) backend().warpMouse(m.x, m.y);
}

void resetMouse() {
    auto& m = input().mouse;
    if (!m.detected) return;
    m.x1 = 0;
    m.y1 = 0;
    m.x2 = kScreenWidth - 1;
    m.y2 = kScreenHeight - 1;
}

// ---------------------------------------------------------------- backend side

namespace hw {

void keyEvent(int scanCode, bool down) {
    if (scanCode < 0 || scanCode > 127) return;
    auto& s = input();
    const bool wasDown = s.held[scanCode];
    s.held[scanCode] = down;
    if (s.installed) {
        s.table[scanCode] = down;
        if (down && !wasDown) {
            s.latched[scanCode] = true;
            const bool shifted = s.held[kLeftShift] || s.held[kRightShift];
            if (s.presses.size() >= kPressQueue) s.presses.pop_front();
            s.presses.push_back(KeyPress{scanCode, shifted, detail::keyCharacter(scanCode, shifted)});
        }
    }
    if (down && (!s.installed || s.textWaiting) && !modifierKey(scanCode) &&
        s.textKeys.size() < kTextKeyBuffer) {
        const bool shifted = s.held[kLeftShift] || s.held[kRightShift];
        s.textKeys.push_back(static_cast<unsigned char>(detail::keyCharacter(scanCode, shifted)));
    }
}

void releaseAllKeys() {
    auto& s = input();
    s.table.fill(false);
    s.held.fill(false);
}

void mouseMoveTo(int x, int y) {
    auto& m = input().mouse;
    m.x = x;
    m.y = y;
    clampToRange(m);
}

void mouseMoveBy(int dx, int dy) {
    auto& m = input().mouse;
    m.x += dx;
    m.y += dy;
    clampToRange(m);
}

void mouseButton(int button, bool down) {
    auto& m = input().mouse;
    if (button == 0) {
        if (down && !m.left) m.leftLatched = true;
        m.left = down;
    }
    if (button == 1) {
        if (down && !m.right) m.rightLatched = true;
        m.right = down;
    }
    if (button == 2) {
        if (down && !m.middle) m.middleLatched = true;
        m.middle = down;
    }
}

void mouseWheel(int steps) {
    auto& m = input().mouse;
    m.wheel = std::clamp(m.wheel + steps, -1000, 1000);
}

}  // namespace hw
}  // namespace kit
