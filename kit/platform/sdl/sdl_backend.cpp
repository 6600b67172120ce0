#include "kit/platform/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/XKBlib.h>
#endif

#include "kit/platform/sdl/audio_output.h"
#include "kit/platform/sdl/music_synth.h"
#include "kit/platform/sdl/presenter.h"
#include "kit/platform/sdl/scancodes.h"
#include "kit/platform/soundfont.h"
#include "safefile/safefile.h"

namespace kit::platform {
namespace {

constexpr int kRetraceHz = 70;

uint64_t monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The window's size when not fullscreen: the 320x200 screen three times over at 4:3.
constexpr int kWindowedWidth = 960;
constexpr int kWindowedHeight = 720;

// Where display `display` lies on the desktop; false when SDL cannot say.
bool desktopBounds(int display, SDL_Rect& bounds) {
    return display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
}
// A polling loop that never waits gives the desktop a millisecond after so
// many input reads.
constexpr int kPollsBeforeRest = 64;
// A frame held back because presenting it would have made a retrace late is
// shown anyway after so many retraces, at the start of one.
constexpr int kMostFramesHeldBack = 8;

// OpenGL's name for the rasterizer, for telling a GPU from Mesa's software
// ones.
constexpr unsigned kGlRenderer = 0x1F01;

// True when the renderer draws on the processor: SDL's own software
// renderer, or OpenGL on a software rasterizer (llvmpipe, softpipe, swrast).
bool drawsOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
        if (std::strstr(text, soft) != nullptr) return true;
    return false;
}

// The keyboard's lock keys (Caps Lock is a fire key) as the X server keeps
// them. SDL cannot set them, so libX11, already loaded by SDL's X11 video
// driver, is asked directly; on other video drivers this does nothing.
class LockKeys {
public:
    void save(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (lib == nullptr) return;
        getState_ = reinterpret_cast<GetState>(dlsym(lib, "XkbGetState"));
        lockModifiers_ = reinterpret_cast<LockModifiers>(dlsym(lib, "XkbLockModifiers"));
        flush_ = reinterpret_cast<Flush>(dlsym(lib, "XFlush"));
        display_ = info.info.x11.display;
        XkbStateRec state{};
        if (getState_ == nullptr || lockModifiers_ == nullptr || flush_ == nullptr ||
            getState_(display_, XkbUseCoreKbd, &state) != 0) {
            display_ = nullptr;
            return;
        }
        saved_ = state.locked_mods;
        haveSaved_ = true;
#else
        (void)window;
#endif
    }

    void restore() {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (!haveSaved_ || display_ == nullptr) return;
        XkbStateRec state{};
        if (getState_(display_, XkbUseCoreKbd, &state) == 0 && state.locked_mods != saved_) {
            lockModifiers_(display_, XkbUseCoreKbd, 0xFF, saved_);
            flush_(display_);
        }
        haveSaved_ = false;
#endif
    }

private:
#if defined(SDL_VIDEO_DRIVER_X11)
    using GetState = Status (*)(Display*, unsigned int, XkbStatePtr);
    using LockModifiers = Bool (*)(Display*, unsigned int, unsigned int, unsigned int);
    using Flush = int (*)(Display*);
    GetState getState_ = nullptr;
    LockModifiers lockModifiers_ = nullptr;
    Flush flush_ = nullptr;
    Display* display_ = nullptr;
    unsigned int saved_ = 0;
#endif
    bool haveSaved_ = false;
};

class SdlBackend final : public Backend {
public:
    SdlBackend(const Options& options, std::unique_ptr<RunControl> run)
        : options_(options), run_(std::move(run)) {}
    ~SdlBackend() override;

    bool open(const std::string& title, std::string& error);

    const char* name() const override { return "sdl"; }
    bool mousePresent() override { return !options_.noMouse; }
    void setGraphicsMode(bool) override { presentNow(true); }
    void screenCopied() override { presentNow(); }
    void waitTick() override;
    void poll() override;
    void idle() override {
        pump();
        presentNow();
    }
    void waitedOutside(double seconds) override {
        if (run_) run_->waitedOutside(tick_, seconds);
    }
    double timeOfDay() override;
    void warpMouse(int x, int y) override;
    bool openAudio(int mixRateHz) override;
    void closeAudio() override;
    void lockAudio() override { audio_.lock(); }
    void unlockAudio() override { audio_.unlock(); }
    bool midiAvailable() override;
    std::string midiMissingReason() override { return midiAvailable() ? "" : musicMissing_; }
    void midiPlay(const uint8_t* data, std::size_t size) override;
    void midiStop() override;
    void keyboardInstalled() override;
    void keyboardGrab(bool allowed) override;
    void handOver(bool away) override;
    void setTitle(const std::string& title) override {
        if (window_ != nullptr) SDL_SetWindowTitle(window_, title.c_str());
        if (run_) run_->titleEvent(tick_, title);
    }
    void shutdown() override;
    std::string keyName(int scanCode) override;

private:
    uint64_t tickTime(long tick) const {
        return base_ + static_cast<uint64_t>(tick) * frequency_ / kRetraceHz;
    }
    long tickAt(uint64_t counter) const {
        if (counter < base_) return 0;
        return static_cast<long>((counter - base_) * kRetraceHz / frequency_);
    }
    void pump();
    void handle(const SDL_Event& e);
    // Shows the current frame; an unchanged frame is shown again only when
    // `force` (the window was exposed, resized or lost its textures). A
    // changed frame is held back when presenting it now would make the next
    // retrace late; it is shown at the next chance.
    void presentNow(bool force = false);
    bool presentFitsBeforeNextTick(uint64_t now) const;
    void sleepUntil(uint64_t deadline);
    void setFocus(bool focused);
    void toggleFullscreen();
    void reachTick(long tick);
    void padAdded(int deviceIndex);
    void padRemoved(SDL_JoystickID id);
    int padSlot(SDL_JoystickID id) const;
    // The synthesizer for a tune, made when the first one is played.
    bool synthReady();

    Options options_;
    std::unique_ptr<RunControl> run_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    AudioOutput audio_;
    std::unique_ptr<MusicSynth> music_;
    int musicState_ = -1;  // -1 not looked for, 0 absent, 1 present
    std::string soundFont_;
    std::string musicMissing_;
    LockKeys lockKeys_;
    // The open controller of each of the kit's pad slots and its joystick id.
    std::array<SDL_GameController*, kMaxPads> pads_{};
    std::array<SDL_JoystickID, kMaxPads> padIds_{};
    std::vector<uint32_t> frame_;
    std::vector<uint32_t> shown_;
    int shownW_ = 0, shownH_ = 0;

    // Times are nanoseconds of CLOCK_MONOTONIC, the clock the retrace wait
    // sleeps on.
    static constexpr uint64_t frequency_ = 1000000000;
    uint64_t base_ = 0;
    uint64_t lastPump_ = 0;
    uint64_t lastPresent_ = 0;
    uint64_t presentCost_ = 0;  // performance-counter units, a quickly falling maximum
    int heldBack_ = 0;          // retraces since a changed frame was held back
    long owed_ = 0;             // retraces that passed while presenting, to be caught up
    bool sayPresents_ = false;  // BROVA_SAY_PRESENT_PATH: the path at the start, the counts at the end
    long presents_ = 0;
    long holds_ = 0;
    long tick_ = 0;
    int polls_ = 0;
    bool focused_ = false;
    bool keyboardTaken_ = false;  // installKeyboard until kitClose
    bool fullscreen_ = false;
    // Made fullscreen at the desktop's size: leaving fullscreen puts the
    // window back where it was, at `windowed_`.
    bool windowedSizeOwed_ = false;
    SDL_Rect windowed_{};
    bool closed_ = false;
    bool grabAllowed_ = true;
    bool handedOver_ = false;
    bool grabWanted() const { return keyboardTaken_ && grabAllowed_ && !handedOver_; }
};

bool SdlBackend::open(const std::string& title, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
    SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The software path writes the window's surface itself; SDL must not
    // put an OpenGL texture behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
    // SIGINT and SIGTERM are the kit's own: the first ends the program at
    // the next event pump, a second one at once.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    safefile::installStopSignals(true);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Gamepads are a welcome extra: without the subsystem the keyboard
    // still plays. Pads present at the start arrive as device-added events.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "gamepads: %s\n", SDL_GetError());
    fullscreen_ = !options_.windowed;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // A fullscreen window is made at the desktop's place and size. A window
    // manager makes it fullscreen all the same; without one (a bare X
    // server) nobody would, and a window of the windowed size would show
    // only part of a picture drawn for the whole screen.
    SDL_Rect at{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowedWidth, kWindowedHeight};
    SDL_Rect desktop{};
    const bool atDesktop = fullscreen_ && desktopBounds(0, desktop);
    if (atDesktop) at = desktop;
    window_ = SDL_CreateWindow(title.c_str(), at.x, at.y, at.w, at.h, flags);
    if (window_ == nullptr) {
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    // Leaving fullscreen (F11) is to come back to the usual window.
    windowedSizeOwed_ = atDesktop;
    windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowedWidth, kWindowedHeight};
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // A GPU scales the frame for free; a renderer that draws on the
    // processor is slower than scaling by hand into the window's surface.
    // Where there is no graphics device at all, OpenGL is not even tried:
    // it would load a software rasterizer (llvmpipe and LLVM, some 45 MB
    // that stay in memory) only to be put aside.
    const bool tryGpu = options_.renderer == RendererChoice::Gpu ||
                        (options_.renderer == RendererChoice::Automatic && graphicsDeviceFound("/dev"));
    if (tryGpu) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (renderer_ == nullptr && options_.renderer == RendererChoice::Gpu)
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ != nullptr && options_.renderer == RendererChoice::Automatic &&
            drawsOnTheProcessor(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (renderer_ != nullptr) {
        SDL_RenderSetVSync(renderer_, 0);
    } else if (SDL_GetWindowSurface(window_) == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
        return false;
    }
    presenter_ = std::make_unique<Presenter>(window_, renderer_,
                                             PresentStyle{options_.squarePixels, options_.integerScale});
    const char* say = SDL_getenv("BROVA_SAY_PRESENT_PATH");
    sayPresents_ = say != nullptr && *say != '\0';
    if (sayPresents_)
        std::fprintf(stderr, "present path: %s\n", presenter_->path() == PresentPath::Gpu ? "gpu" : "software");
    // The kit draws its own pointer in graphics mode.
    SDL_ShowCursor(SDL_DISABLE);

    base_ = monotonicNow();
    lastPump_ = lastPresent_ = base_;
    if (run_ && run_->audioOut()) audio_.setRecorder(run_->audioOut());
    presentNow(true);
    pump();
    return true;
}

void SdlBackend::setFocus(bool focused) {
    focused_ = focused;
    if (window_ == nullptr) return;
    // Alt+Tab, Tab and Caps Lock combinations belong to the game while it
    // has the focus and its keyboard handler is installed.
    SDL_SetWindowKeyboardGrab(window_, focused && grabWanted() ? SDL_TRUE : SDL_FALSE);
    if (!focused) {
        // No key or button may stay down after switching away.
        hw::releaseAllKeys();
        hw::mouseButton(0, false);
        hw::mouseButton(1, false);
        hw::mouseButton(2, false);
    }
}

void SdlBackend::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
        // As at the start: the window goes to the desktop's place and size
        // first, for an X server without a window manager.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect desktop{};
        if (desktopBounds(SDL_GetWindowDisplayIndex(window_), desktop)) {
            SDL_SetWindowPosition(window_, desktop.x, desktop.y);
            SDL_SetWindowSize(window_, desktop.w, desktop.h);
            windowedSizeOwed_ = true;
        }
    }
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen_ && windowedSizeOwed_) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        windowedSizeOwed_ = false;
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, fullscreen_ ? "1" : "0");
    presentNow(true);
}

void SdlBackend::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        hw::quitRequested();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
            if (e.type == SDL_KEYDOWN) toggleFullscreen();
            break;
        }
        const int code = setOneCode(e.key.keysym.scancode);
        if (code != 0) hw::keyEvent(code, e.type == SDL_KEYDOWN);
        break;
    }
    case SDL_MOUSEMOTION: {
        int x = 0, y = 0;
        presenter_->windowToScreen(e.motion.x, e.motion.y, x, y);
        hw::mouseMoveTo(x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int x = 0, y = 0;
        presenter_->windowToScreen(e.button.x, e.button.y, x, y);
        hw::mouseMoveTo(x, y);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) hw::mouseButton(0, down);
        if (e.button.button == SDL_BUTTON_RIGHT) hw::mouseButton(1, down);
        if (e.button.button == SDL_BUTTON_MIDDLE) hw::mouseButton(2, down);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        padAdded(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        padRemoved(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int pad = padSlot(e.cbutton.which);
        const char* name = SDL_GameControllerGetStringForButton(
            static_cast<SDL_GameControllerButton>(e.cbutton.button));
        if (pad >= 0 && name != nullptr)
            hw::padButton(pad, padButtonFromName(name), e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const int pad = padSlot(e.caxis.which);
        const char* name = SDL_GameControllerGetStringForAxis(
            static_cast<SDL_GameControllerAxis>(e.caxis.axis));
        if (pad >= 0 && name != nullptr) hw::padAxis(pad, padAxisFromName(name), e.caxis.value);
        break;
    }
    case SDL_MOUSEWHEEL:
        hw::mouseWheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            setFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            setFocus(false);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
            presenter_->windowChanged();
            presentNow(true);
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        presenter_->texturesLost();
        presentNow(true);
        break;
    default:
        break;
    }
}

int SdlBackend::padSlot(SDL_JoystickID id) const {
    for (int i = 0; i < kMaxPads; ++i)
        if (pads_[static_cast<std::size_t>(i)] != nullptr && padIds_[static_cast<std::size_t>(i)] == id)
            return i;
    return -1;
}

void SdlBackend::padAdded(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (padSlot(id) >= 0) return;
    for (int i = 0; i < kMaxPads; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (pads_[n] != nullptr) continue;
        pads_[n] = SDL_GameControllerOpen(deviceIndex);
        if (pads_[n] == nullptr) return;
        padIds_[n] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_[n]));
        hw::padConnection(i, true);
        return;
    }
}

void SdlBackend::padRemoved(SDL_JoystickID id) {
    const int pad = padSlot(id);
    if (pad < 0) return;
    SDL_GameControllerClose(pads_[static_cast<std::size_t>(pad)]);
    pads_[static_cast<std::size_t>(pad)] = nullptr;
    hw::padConnection(pad, false);
}

std::string SdlBackend::keyName(int scanCode) {
    // Only the keys of the main block move between layouts; the others keep
    // the kit's names ("UP", "CTRL").
    const SDL_Scancode sdl = mainBlockScancode(scanCode);
    if (sdl == SDL_SCANCODE_UNKNOWN) return "";
    const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(sdl));
    if (name == nullptr || name[0] == 0 || name[1] != 0) return "";
    const auto c = static_cast<unsigned char>(name[0]);
    if (c <= ' ' || c >= 127) return "";
    return std::string(1, static_cast<char>(std::toupper(c)));
}

void SdlBackend::pump() {
    if (safefile::stopRequested()) hw::quitRequested();
    if (closed_) return;
    lastPump_ = monotonicNow();
    SDL_Event e;
    while (!closed_ && SDL_PollEvent(&e)) handle(e);
}

bool SdlBackend::presentFitsBeforeNextTick(uint64_t now) const {
    const long next = std::max(tick_, tickAt(now)) + 1;
    const uint64_t margin = frequency_ / 2000;  // 0.5 ms
    return now + presentCost_ + margin <= tickTime(next);
}

void SdlBackend::presentNow(bool force) {
    if (closed_ || !presenter_) return;
    int w = 0, h = 0;
    hw::composeWindowFrame(frame_, w, h);
    const uint64_t start = monotonicNow();
    lastPresent_ = start;
    if (!force && w == shownW_ && h == shownH_ && frame_ == shown_) {
        heldBack_ = 0;
        return;
    }
    // The game's clock never waits for the screen: a frame that would make
    // the next retrace late waits for the next chance, and the newest frame
    // is shown then.
    if (!force && heldBack_ < kMostFramesHeldBack && !presentFitsBeforeNextTick(start)) {
        if (heldBack_ == 0) heldBack_ = 1;
        ++holds_;
        return;
    }
    presenter_->present(frame_, w, h, !force && w == shownW_ && h == shownH_ ? &shown_ : nullptr);
    const uint64_t end = monotonicNow();
    const uint64_t took = end - start;
    // A present that ran over a retrace must not cost the game that
    // retrace: the next waits return at once until it is caught up.
    owed_ += tickAt(end) - tickAt(start);
    presentCost_ = took >= presentCost_ ? took : presentCost_ - (presentCost_ - took) / 4;
    frame_.swap(shown_);
    shownW_ = w;
    shownH_ = h;
    heldBack_ = 0;
    ++presents_;
}

void SdlBackend::sleepUntil(uint64_t deadline) {
    // One sleep to the deadline itself: the kernel wakes the thread within
    // its timer slack (some tens of microseconds), far inside a retrace, and
    // the processor stays idle the whole wait. A caught signal (SIGINT or
    // SIGTERM, the stop signals) ends the wait early, so that the event pump
    // right after it hands the stop to the game at once.
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadline / frequency_);
    at.tv_nsec = static_cast<long>(deadline % frequency_);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

void SdlBackend::reachTick(long tick) {
    if (tick <= tick_) return;
    tick_ = tick;
    if (run_) run_->reached(tick_);
}

void SdlBackend::waitTick() {
    const uint64_t called = monotonicNow();
    // The retrace clock ticks at fixed times; a late caller waits for the
    // next tick, as it would for the next vertical retrace.
    long next = tickAt(called) + 1;
    if (next <= tick_) next = tick_ + 1;
    if (next > tick_ + 1 && owed_ > 0) {
        next = tick_ + 1;
        --owed_;
    } else {
        owed_ = 0;
    }
    pump();
    presentNow();
    sleepUntil(tickTime(next));
    polls_ = 0;
    reachTick(next);
    pump();
    // A frame held back too long is shown at the start of a retrace, where
    // it has the most time.
    if (heldBack_ > 0 && ++heldBack_ > kMostFramesHeldBack) presentNow();
}

void SdlBackend::poll() {
    const uint64_t now = monotonicNow();
    if (now - lastPump_ >= frequency_ / 1000) pump();
    // Loops that never wait still show what they draw.
    if (now - lastPresent_ >= frequency_ / kRetraceHz) {
        presentNow();
        // Retraces lost to a present and not caught up yet stay owed.
        reachTick(tickAt(now) - owed_);
    }
    if (++polls_ >= kPollsBeforeRest) {
        polls_ = 0;
        SDL_Delay(1);
    }
}

double SdlBackend::timeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
}

void SdlBackend::warpMouse(int x, int y) {
    if (closed_ || !focused_ || options_.noMouse) return;
    int wx = 0, wy = 0;
    presenter_->screenToWindow(x, y, wx, wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

bool SdlBackend::openAudio(int mixRateHz) {
    if (options_.noSoundCard || closed_) return false;
    std::string error;
    if (!audio_.open(error)) return false;
    return audio_.startEffects(mixRateHz > 0 ? mixRateHz : 23000);
}

void SdlBackend::closeAudio() { audio_.stopEffects(); }

bool SdlBackend::midiAvailable() {
    if (musicState_ >= 0) return musicState_ == 1;
    musicState_ = 0;
    if (options_.noMidi || closed_) {
        musicMissing_ = kNoMidiOption;
        return false;
    }
    std::string error;
    if (!audio_.open(error)) {
        musicMissing_ = "No audio device: " + error;
        return false;
    }
    if (!MusicSynth::libraryPresent()) {
        musicMissing_ = "No FluidSynth library (libfluidsynth.so.3): apt-get install libfluidsynth3";
        return false;
    }
    soundFont_ = findSoundFont(options_.soundFont);
    if (soundFont_.empty()) {
        musicMissing_ = kNoSoundFont;
        return false;
    }
    musicState_ = 1;
    return true;
}

bool SdlBackend::synthReady() {
    if (!midiAvailable()) return false;
    if (music_) return true;
    // The synthesizer (and with it FluidSynth) is made for the first tune.
    std::string error;
    music_ = MusicSynth::create(soundFont_, audio_.deviceRate(), error);
    if (!music_) {
        std::fprintf(stderr, "music: %s\n", error.c_str());
        musicState_ = 0;
        return false;
    }
    audio_.setMusic(music_.get());
    return true;
}

void SdlBackend::midiPlay(const uint8_t* data, std::size_t size) {
    if (!midiAvailable()) return;
    if (run_) run_->midiEvent(tick_, "play", size);
    if (!synthReady()) return;
    audio_.lock();
    music_->play(data, size);
    audio_.unlock();
}

void SdlBackend::midiStop() {
    if (!midiAvailable()) return;
    if (run_) run_->midiEvent(tick_, "stop", 0);
    if (!music_) return;
    audio_.lock();
    music_->stop();
    audio_.unlock();
}

void SdlBackend::keyboardInstalled() {
    if (closed_ || keyboardTaken_) return;
    keyboardTaken_ = true;
    lockKeys_.save(window_);
    if (focused_ && grabWanted()) SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
}

void SdlBackend::keyboardGrab(bool allowed) {
    grabAllowed_ = allowed;
    if (window_ != nullptr) SDL_SetWindowKeyboardGrab(window_, focused_ && grabWanted() ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::handOver(bool away) {
    handedOver_ = away;
    if (window_ == nullptr) return;
    // An X keyboard grab outlives the program's waiting: the other window
    // would get no key at all.
    SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    hw::mouseButton(0, false);
    hw::mouseButton(1, false);
    hw::mouseButton(2, false);
    if (!away) {
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
        if (focused_ && grabWanted()) SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
        presentNow(true);
    }
}

void SdlBackend::shutdown() {
    if (closed_) return;
    // kitClose: the keyboard and its lock keys go back to the desktop and
    // the sound card is released. The window stays for the text screen; a
    // tune of the resident MIDI driver keeps its output.
    if (keyboardTaken_) {
        keyboardTaken_ = false;
        lockKeys_.restore();
        if (window_ != nullptr) SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
    }
    audio_.stopEffects();
    if (!music_) audio_.close();
    if (run_) run_->flush();
}

SdlBackend::~SdlBackend() {
    if (sayPresents_)
        std::fprintf(stderr, "presents: %ld frames shown, %ld held back, %.2f ms the last estimate\n", presents_,
                     holds_, static_cast<double>(presentCost_) * 1000.0 / static_cast<double>(frequency_));
    shutdown();
    closed_ = true;
    // The audio device goes first, so that the callback never sees the
    // synthesizer being taken apart.
    audio_.close();
    music_.reset();
    if (run_) run_->flush();
    for (SDL_GameController*& pad : pads_) {
        if (pad != nullptr) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    presenter_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend(const Options& options, std::unique_ptr<RunControl> run,
                                        const std::string& title, std::string& error) {
    auto backend = std::make_unique<SdlBackend>(options, std::move(run));
    if (!backend->open(title, error)) return nullptr;
    return backend;
}

}  // namespace kit::platform

static_assert(std::is_same_v<decltype(&brova_open_window), kit::platform::OpenWindow>);

extern "C" kit::Backend* brova_open_window(const kit::platform::Options& options, kit::platform::RunControl* run,
                                           const char* title, std::string& error) {
    return kit::platform::makeSdlBackend(options, std::unique_ptr<kit::platform::RunControl>(run), title, error)
        .release();
}
