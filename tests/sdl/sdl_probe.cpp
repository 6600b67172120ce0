// Runs the kit in a real SDL window under an X server and drives it with
// real X input through xdotool: the text screen's key wait, the key table
// (Caps Lock, Alt and Tab included, while the keyboard is grabbed), focus
// loss, the pointer and its range, the lock keys given back at kitClose and
// the text screen's key wait after it.
// Prints one line per check and exits 0 when all passed.
//
//   sdl_probe            the input checks
//   sdl_probe close      the window's close button ends the program with 0
//   sdl_probe term       SIGTERM ends the program with 0
//   sdl_probe pads       two virtual gamepads: hot-plug, buttons, axes and
//                        the time from the device to the kit; key names
//   sdl_probe latency    key to screen on the software path: a loop shaped
//                        like the round's (read the keys, draw, wait for the
//                        retrace, copy to the screen) shows white while A is
//                        down; the time from SDL handing over the key-down
//                        event to the end of the present that first shows
//                        the white picture, for a number of presses
// The kit's headers come first: Xlib defines macros such as Success.
#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/platform/launch.h"

#include <SDL2/SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <functional>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

pid_t spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs xdotool while the kit goes on pumping its window.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const pid_t pid = spawn(args);
    for (int i = 0; i < 70 * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        kit::backend().waitTick();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 70; ++i) {
        if (condition()) return true;
        kit::backend().waitTick();
    }
    return condition();
}

std::string windowId;

bool findWindow() {
    // The window is titled after the program.
    FILE* p = popen("xdotool search --sync --name '^BROVA-PROBE$' 2>/dev/null | head -1", "r");
    char line[64] = {};
    bool ok = p != nullptr && std::fgets(line, sizeof line, p) != nullptr;
    if (p != nullptr) pclose(p);
    windowId = line;
    while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' ')) windowId.pop_back();
    return ok && !windowId.empty();
}

bool capsLocked(Display* d) {
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
}

bool focus() {
    return xdotool({"windowfocus", "--sync", windowId}) && waitFor([] { return SDL_GetKeyboardFocus() != nullptr; });
}

void keyCase(const std::string& keysym, int code) {
    xdotool({"keydown", keysym});
    check(waitFor([code] { return kit::keyDown(code); }), keysym + " down sets code " + std::to_string(code));
    xdotool({"keyup", keysym});
    check(waitFor([code] { return !kit::keyDown(code); }), keysym + " up clears code " + std::to_string(code));
}

void pointerCase(int wx, int wy, int x, int y) {
    xdotool({"mousemove", "--window", windowId, std::to_string(wx), std::to_string(wy)});
    check(waitFor([x, y] { return kit::mouseX() == x && kit::mouseY() == y; }),
          "pointer at window " + std::to_string(wx) + "," + std::to_string(wy) + " is " + std::to_string(x) + "," +
              std::to_string(y) + " (got " + std::to_string(kit::mouseX()) + "," + std::to_string(kit::mouseY()) +
              ")");
}

int inputChecks() {
    Display* display = XOpenDisplay(nullptr);
    check(display != nullptr, "own X connection");
    if (display == nullptr) return 1;
    const bool capsAtStart = capsLocked(display);

    check(findWindow(), "window titled BROVA-PROBE");
    check(focus(), "window has the focus");
    check(SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE, "desktop pointer hidden over the window");

    // The start-up key wait reads the window.
    const pid_t typist = spawn({"xdotool", "key", "Escape"});
    const int key = kit::textReadKey();
    waitpid(typist, nullptr, 0);
    check(key == 27, "text-mode key wait gets Escape (got " + std::to_string(key) + ")");

    kit::installKeyboard();
    kit::setGraphicsMode();
    kit::showMouse();
    waitFor([] { return false; });  // let the window settle in graphics mode

    keyCase("a", 30);
    keyCase("Caps_Lock", 58);
    keyCase("space", 57);
    keyCase("Up", 72);
    keyCase("Left", 75);
    keyCase("Control_R", 29);
    keyCase("Shift_R", 54);
    keyCase("Print", 55);
    keyCase("F12", 88);
    keyCase("Tab", 15);

    // Alt+Tab and Ctrl+Alt+Tab reach the game while it has the keyboard.
    xdotool({"keydown", "Alt_L"});
    xdotool({"keydown", "Tab"});
    check(waitFor([] { return kit::keyDown(56) && kit::keyDown(15); }), "Alt+Tab held reaches the key table");
    xdotool({"keyup", "Tab"});
    xdotool({"keydown", "Control_L"});
    xdotool({"keydown", "Tab"});
    check(waitFor([] { return kit::keyDown(29) && kit::keyDown(56) && kit::keyDown(15); }),
          "Ctrl+Alt+Tab held reaches the key table");
    xdotool({"keyup", "Tab"});
    xdotool({"keyup", "Control_L"});
    xdotool({"keyup", "Alt_L"});
    check(waitFor([] { return !kit::keyDown(56) && !kit::keyDown(29) && !kit::keyDown(15); }),
          "modifiers released");
    check(SDL_GetKeyboardFocus() != nullptr, "still focused after Alt+Tab");

    // Losing the focus lets go of every key, even one still held.
    xdotool({"keydown", "d"});
    check(waitFor([] { return kit::keyDown(32); }), "d held");
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    check(waitFor([] { return !kit::keyDown(32); }), "focus loss releases the held key");
    xdotool({"keyup", "d"});
    check(focus(), "focus back");

    // 960x720 shows 320x200 at 3 x 3.6 window pixels a screen pixel.
    pointerCase(481, 361, 160, 100);
    pointerCase(0, 0, 0, 0);
    pointerCase(959, 719, 319, 199);
    xdotool({"mousedown", "1"});
    check(waitFor([] { return kit::mouseLeftButton() && !kit::mouseRightButton(); }), "left button down");
    xdotool({"mouseup", "1"});
    check(waitFor([] { return !kit::mouseLeftButton(); }), "left button up");
    xdotool({"mousedown", "3"});
    check(waitFor([] { return kit::mouseRightButton(); }), "right button down");
    xdotool({"mouseup", "3"});
    check(waitFor([] { return !kit::mouseRightButton(); }), "right button up");
    kit::setMouseRange(10, 20, 100, 120);
    pointerCase(950, 700, 100, 120);
    pointerCase(3, 3, 10, 20);
    pointerCase(150, 200, 50, 55);

    // F11 switches to full screen and back; it is no key of the game.
    SDL_Window* window = SDL_GetKeyboardFocus();
    xdotool({"key", "F11"});
    check(waitFor([window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }),
          "F11 switches to full screen");
    check(!kit::keyDown(87), "F11 is not in the key table");
    // 1280x1024 letterboxes the 4:3 picture to 1280x960 from row 32.
    kit::resetMouse();
    pointerCase(640, 32 + 480, 160, 100);
    pointerCase(640, 10, 160, 0);  // in the black band above the picture
    pointerCase(100, 100, 25, 14);
    xdotool({"key", "F11"});
    check(waitFor([window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0; }),
          "F11 again gives the window back");

    // Caps Lock was pressed once above: the lock is now the other way, and
    // kitClose gives it back.
    check(capsLocked(display) != capsAtStart, "Caps Lock toggled by the game's fire key");
    kit::kitClose();
    XSync(display, False);
    bool restored = false;
    for (int i = 0; i < 50 && !restored; ++i) {
        restored = capsLocked(display) == capsAtStart;
        if (!restored) usleep(10000);
    }
    check(restored, "kitClose restores the lock keys");

    // Back in text mode the window stays: a message printed after kitClose
    // (as the start-up failures do) is shown and its key wait answered.
    alarm(20);  // a window search or key wait that never ends fails the probe
    check(findWindow(), "the window stays after kitClose");
    kit::textPrint("after kitClose");
    const pid_t late = spawn({"xdotool", "key", "space"});
    const int after = kit::textReadKey();
    waitpid(late, nullptr, 0);
    alarm(0);
    check(after == ' ', "text-mode key wait after kitClose gets the space bar (got " + std::to_string(after) + ")");
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}

int closeCheck() {
    check(findWindow(), "window titled BROVA-PROBE");
    Display* display = XOpenDisplay(nullptr);
    const Window w = static_cast<Window>(std::stoul(windowId));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XSync(display, False);
    std::printf("closing\n");
    std::fflush(stdout);
    for (int i = 0; i < 70 * 5; ++i) kit::backend().waitTick();
    std::printf("still running\n");
    return 1;
}

int termCheck() {
    std::printf("terminating\n");
    std::fflush(stdout);
    std::raise(SIGTERM);
    for (int i = 0; i < 70 * 5; ++i) kit::backend().waitTick();
    std::printf("still running\n");
    return 1;
}

// A virtual game controller: SDL gives it a standard mapping.
SDL_Joystick* attachPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "BROVA virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return nullptr;
    return SDL_JoystickOpen(index);
}

void detachPad(SDL_Joystick* j) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

int padChecks() {
    kit::installKeyboard();
    kit::setGraphicsMode();
    SDL_Joystick* first = attachPad();
    check(first != nullptr, "virtual pad attached");
    if (first == nullptr) return 1;
    check(waitFor([] { return kit::padConnected(0); }), "the first pad takes slot 0");
    SDL_Joystick* second = attachPad();
    check(waitFor([] { return kit::padConnected(1) && kit::padCount() == 2; }), "the second pad takes slot 1");

    // Buttons by their game controller names.
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    check(waitFor([] { return kit::padButtonDown(1, kit::PadA) && !kit::padButtonDown(0, kit::PadA); }),
          "A of the second pad");
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 0);
    check(waitFor([] { return !kit::padButtonDown(1, kit::PadA); }), "A released");
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    check(waitFor([] { return kit::padButtonDown(0, kit::PadDpLeft); }), "d-pad left of the first pad");
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTY, -20000);
    check(waitFor([] { return kit::padAxis(0, kit::PadLeftY) == -20000; }), "left stick up");
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 0);

    // From the device to the kit: a button set between two retraces is in
    // the kit when the next retrace wait returns.
    int worst = 0;
    double worstMs = 0;
    for (int round = 0; round < 20; ++round) {
        kit::backend().waitTick();
        usleep(static_cast<useconds_t>(1000 * (round % 14)));  // anywhere in the retrace
        const bool down = round % 2 == 0;
        const uint64_t set = SDL_GetPerformanceCounter();
        SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_B, down ? 1 : 0);
        int retraces = 0;
        while (kit::padButtonDown(0, kit::PadB) != down && retraces < 10) {
            kit::backend().waitTick();
            ++retraces;
        }
        const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - set) /
                          static_cast<double>(SDL_GetPerformanceFrequency());
        worst = std::max(worst, retraces);
        worstMs = std::max(worstMs, ms);
    }
    std::printf("latency: at most %d retrace(s), %.1f ms from the device to the kit\n", worst, worstMs);
    check(worst <= 1, "a pad event reaches the kit within one retrace");

    // Hot-plug: the first pad goes, its slot stays free, the second keeps
    // its slot, and a pad plugged in again takes the free one.
    detachPad(first);
    check(waitFor([] { return !kit::padConnected(0) && kit::padConnected(1); }), "unplugging frees slot 0 only");
    first = attachPad();
    check(waitFor([] { return kit::padConnected(0); }), "plugged back in, the pad has slot 0 again");
    detachPad(first);
    detachPad(second);
    check(waitFor([] { return kit::padCount() == 0; }), "both pads gone");

    // Key names come from the X server's layout (US under Xvfb); keys
    // outside the main block keep the kit's names.
    check(kit::keyName(16) == "Q" && kit::keyName(44) == "Z", "layout names of Q and Z (" + kit::keyName(16) + ")");
    check(kit::keyName(72) == "UP" && kit::keyName(29) == "CTRL", "names of the arrows and Ctrl");
    // The same key on a French keyboard is A: a binding keeps its place and
    // the page shows the layout's name for it.
    const pid_t layout = spawn({"setxkbmap", "fr"});
    int status = 0;
    waitpid(layout, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const bool french = waitFor([] { return kit::keyName(16) == "A"; });
        check(french, "AZERTY names code 16 A (" + kit::keyName(16) + ")");
        const pid_t back = spawn({"setxkbmap", "us"});
        waitpid(back, nullptr, 0);
    } else {
        std::printf("SKIP setxkbmap could not set a French layout\n");
    }
    return failures == 0 ? 0 : 1;
}

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Filled in by the wrapped SDL calls below.
double keyDownAt = -1;   // when SDL handed over the A key-down event
double keyShownAt = -1;  // when the first white picture after it was sent
bool waitingForWhite = false;

int latencyCheck() {
    check(findWindow(), "window titled BROVA-PROBE");
    check(focus(), "window has the focus");
    kit::installKeyboard();
    kit::setGraphicsMode();
    kit::Palette palette{};
    palette[15 * 3] = palette[15 * 3 + 1] = palette[15 * 3 + 2] = 63;
    kit::setPalette(palette);
    constexpr int kKeyA = 30;
    constexpr int kPresses = 30;
    std::mt19937 random(7);
    std::vector<double> took;
    pid_t typist = -1;
    bool down = false;
    int frames = 0, nextChange = 20;
    for (int frame = 0; frame < 70 * 60 && static_cast<int>(took.size()) < kPresses; ++frame) {
        // The round's frame: the keys are read, the frame drawn off screen,
        // the retrace waited for, and the frame copied to the screen.
        kit::fillBox(1, 0, 0, 319, 199, kit::keyDown(kKeyA) ? 15 : 0);
        kit::waitRetrace(1);
        kit::copyLayer(1, 0);
        if (keyShownAt >= 0) {
            took.push_back(keyShownAt - keyDownAt);
            keyShownAt = keyDownAt = -1;
        }
        if (typist > 0 && waitpid(typist, nullptr, WNOHANG) == typist) typist = -1;
        // Presses and releases at random phases of the retrace.
        if (typist < 0 && ++frames >= nextChange) {
            frames = 0;
            nextChange = 8 + static_cast<int>(random() % 8);
            down = !down;
            typist = spawn({"xdotool", "sleep", std::to_string((random() % 1000) / 70000.0),
                            down ? "keydown" : "keyup", "a"});
        }
    }
    if (typist > 0) waitpid(typist, nullptr, 0);
    check(static_cast<int>(took.size()) == kPresses, "every press was shown");
    if (took.empty()) return 1;
    std::sort(took.begin(), took.end());
    double sum = 0;
    for (double t : took) sum += t;
    std::printf("key to present: mean %.1f ms, min %.1f, median %.1f, max %.1f over %zu presses\n",
                sum / static_cast<double>(took.size()), took.front(), took[took.size() / 2], took.back(),
                took.size());
    check(took.front() > 0, "the white picture comes after the key");
    return failures == 0 ? 0 : 1;
}

}  // namespace

// The probe links the platform with these two SDL calls wrapped
// (-Wl,--wrap), to take the time of the key and of the picture.
extern "C" {
int __real_SDL_PollEvent(SDL_Event* event);
int __real_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count);

int __wrap_SDL_PollEvent(SDL_Event* event) {
    const int got = __real_SDL_PollEvent(event);
    if (got != 0 && event != nullptr && event->type == SDL_KEYDOWN && event->key.repeat == 0 &&
        event->key.keysym.scancode == SDL_SCANCODE_A) {
        keyDownAt = nowMs();
        keyShownAt = -1;
        waitingForWhite = true;
    }
    return got;
}

int __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    const int result = __real_SDL_UpdateWindowSurfaceRects(window, rects, count);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (waitingForWhite && surface != nullptr && surface->format->BytesPerPixel == 4) {
        const auto* centre = static_cast<const uint8_t*>(surface->pixels) +
                             static_cast<std::ptrdiff_t>(surface->h / 2) * surface->pitch + (surface->w / 2) * 4;
        if ((*reinterpret_cast<const uint32_t*>(centre) & 0xFFFFFFu) == 0xFFFFFFu) {
            keyShownAt = nowMs();
            waitingForWhite = false;
        }
    }
    return result;
}
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // The probe's window need not have the focus for its pads.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::vector<char*> args{argv[0]};
    char renderer[] = "--renderer";
    char software[] = "software";
    if (mode == "latency") {
        args.push_back(renderer);
        args.push_back(software);
    }
    args.push_back(nullptr);
    kit::platform::start(static_cast<int>(args.size()) - 1, args.data(), "BROVA-PROBE");
    return kit::runProgram([&mode] {
        if (kit::kitInit(1, 1, 0) != 0) return 1;
        if (mode == "close") return closeCheck();
        if (mode == "term") return termCheck();
        if (mode == "pads") return padChecks();
        if (mode == "latency") return latencyCheck();
        return inputChecks();
    });
}
