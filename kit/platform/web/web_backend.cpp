// The browser backend: the page's canvas, keyboard, mouse, gamepads and Web
// Audio, under the same kit as the desktop window. The program keeps its
// blocking style: every wait sleeps through Asyncify, which hands the
// browser its event loop until the next retrace is due.
//
// The page's own part (kit/platform/web/shell.html) keeps the input events
// in a queue, draws the frames, plays the mixer's samples and the tunes, and
// keeps the player's folder in the browser's storage. This side reads the
// queue at every wait and poll and hands it frames, samples and tune starts.
#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "kit/backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/run_control.h"
#include "kit/platform/web/web_sleep.h"

// clang-format off
EM_JS(void, brova_web_present, (const uint32_t* pixels, int width, int height), {
    Module.brovaWeb.present(HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height), width, height);
});
EM_JS(int, brova_web_next_event, (int* numbers, char* text, int textSize), {
    const e = Module.brovaWeb.events.shift();
    if (e === undefined) return 0;
    HEAP32[numbers >> 2] = e[1] | 0;
    HEAP32[(numbers >> 2) + 1] = e[2] | 0;
    HEAP32[(numbers >> 2) + 2] = e[3] | 0;
    stringToUTF8(e[4] || "", text, textSize);
    return e[0];
});
EM_JS(double, brova_web_time_of_day, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
EM_JS(void, brova_web_audio_open, (int rate), { Module.brovaWeb.audioOpen(rate); });
EM_JS(void, brova_web_audio_close, (), { Module.brovaWeb.audioClose(); });
EM_JS(void, brova_web_audio_push, (const uint8_t* samples, int count), {
    Module.brovaWeb.audioPush(HEAPU8.subarray(samples, samples + count));
});
// The gains the desktop game gives the two before its limiter: the music's
// level, and the effects' level under the master volume.
EM_JS(void, brova_web_levels, (float music, float effects), { Module.brovaWeb.levels(music, effects); });
EM_JS(int, brova_web_music_available, (), { return Module.brovaWeb.musicAvailable() ? 1 : 0; });
EM_JS(void, brova_web_tune_play, (const uint8_t* data, int size), {
    Module.brovaWeb.tunePlay(HEAPU8.slice(data, data + size));
});
EM_JS(void, brova_web_tune_stop, (), { Module.brovaWeb.tuneStop(); });
EM_JS(void, brova_web_title, (const char* title), { Module.brovaWeb.title(UTF8ToString(title)); });
// clang-format on

namespace kit::platform {
namespace {

constexpr double kRetraceHz = 70.0;
constexpr int kMostTicksBehind = 8;  // further behind, the clock is set again
constexpr double kPollYieldMs = 4.0;

// KeyboardEvent.code, the key's place on the keyboard whatever its layout,
// to the set-1 make code of that place (the extended prefix dropped).
struct KeyPlace {
    std::string_view code;
    int setOne;
};
constexpr KeyPlace kKeyPlaces[] = {
    {"Escape", 1}, {"Digit1", 2}, {"Digit2", 3}, {"Digit3", 4}, {"Digit4", 5}, {"Digit5", 6},
    {"Digit6", 7}, {"Digit7", 8}, {"Digit8", 9}, {"Digit9", 10}, {"Digit0", 11}, {"Minus", 12},
    {"Equal", 13}, {"Backspace", 14}, {"Tab", 15}, {"KeyQ", 16}, {"KeyW", 17}, {"KeyE", 18},
    {"KeyR", 19}, {"KeyT", 20}, {"KeyY", 21}, {"KeyU", 22}, {"KeyI", 23}, {"KeyO", 24},
    {"KeyP", 25}, {"BracketLeft", 26}, {"BracketRight", 27}, {"Enter", 28}, {"ControlLeft", 29},
    {"KeyA", 30}, {"KeyS", 31}, {"KeyD", 32}, {"KeyF", 33}, {"KeyG", 34}, {"KeyH", 35},
    {"KeyJ", 36}, {"KeyK", 37}, {"KeyL", 38}, {"Semicolon", 39}, {"Quote", 40}, {"Backquote", 41},
    {"ShiftLeft", 42}, {"Backslash", 43}, {"KeyZ", 44}, {"KeyX", 45}, {"KeyC", 46}, {"KeyV", 47},
    {"KeyB", 48}, {"KeyN", 49}, {"KeyM", 50}, {"Comma", 51}, {"Period", 52}, {"Slash", 53},
    {"ShiftRight", 54}, {"NumpadMultiply", 55}, {"AltLeft", 56}, {"Space", 57}, {"CapsLock", 58},
    {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65},
    {"F8", 66}, {"F9", 67}, {"F10", 68}, {"NumLock", 69}, {"ScrollLock", 70}, {"Numpad7", 71},
    {"Numpad8", 72}, {"Numpad9", 73}, {"NumpadSubtract", 74}, {"Numpad4", 75}, {"Numpad5", 76},
    {"Numpad6", 77}, {"NumpadAdd", 78}, {"Numpad1", 79}, {"Numpad2", 80}, {"Numpad3", 81},
    {"Numpad0", 82}, {"NumpadDecimal", 83}, {"IntlBackslash", 86}, {"F11", 87}, {"F12", 88},
    {"IntlRo", 115}, {"IntlYen", 125},
    {"NumpadEnter", 28}, {"ControlRight", 29}, {"NumpadDivide", 53}, {"PrintScreen", 55},
    {"AltRight", 56}, {"Home", 71}, {"ArrowUp", 72}, {"PageUp", 73}, {"ArrowLeft", 75},
    {"ArrowRight", 77}, {"End", 79}, {"ArrowDown", 80}, {"PageDown", 81}, {"Insert", 82},
    {"Delete", 83}, {"MetaLeft", 91}, {"MetaRight", 92}, {"ContextMenu", 93},
};

int setOneCode(std::string_view code) {
    for (const KeyPlace& k : kKeyPlaces)
        if (k.code == code) return k.setOne;
    return 0;
}

// The queue's event kinds (shell.html writes them).
enum EventKind : int {
    kKey = 1, kMouseTo, kMouseBy, kMouseButton, kWheel, kPadConnection, kPadButton, kPadAxis, kFocusLost,
};

class WebBackend final : public Backend {
public:
    WebBackend(const Options& options, std::unique_ptr<RunControl> run, const char* title)
        : options_(options), run_(std::move(run)) {
        brova_web_title(title);
        start_ = emscripten_get_now();
        lastYield_ = start_;
    }

    const char* name() const override { return "web"; }
    bool mousePresent() override { return !options_.noMouse; }
    void setGraphicsMode(bool) override {}

    void waitTick() override {
        pump();
        present();
        long next = tickAt(emscripten_get_now()) + 1;
        if (next <= tick_) next = tick_ + 1;
        if (next > tick_ + kMostTicksBehind) {
            // Far behind (a tab in the background): start the clock again
            // here rather than rush through the retraces missed.
            start_ = emscripten_get_now() - (tick_ + 1) / kRetraceHz * 1000.0;
            next = tick_ + 1;
        }
        const double wait = tickTime(next) - emscripten_get_now();
        sleepInPage(wait > 0 ? static_cast<unsigned>(std::ceil(wait)) : 0);
        lastYield_ = emscripten_get_now();
        reach(next);
        pump();
    }

    void poll() override {
        pump();
        const double now = emscripten_get_now();
        if (now - lastYield_ >= kPollYieldMs) {
            // A loop that never waits still shows what it draws and lets
            // the page take its events.
            present();
            sleepInPage(1);
            lastYield_ = emscripten_get_now();
            reach(tickAt(lastYield_));
        }
    }

    void idle() override {
        pump();
        present();
        sleepInPage(1);
        lastYield_ = emscripten_get_now();
    }

    double timeOfDay() override { return brova_web_time_of_day(); }

    // The tab's title, as the desktop's window title (a network match names
    // the side there).
    void setTitle(const std::string& title) override { brova_web_title(title.c_str()); }

    bool openAudio(int mixRateHz) override {
        if (options_.noSoundCard) return false;
        mixRate_ = mixRateHz > 0 ? mixRateHz : 23000;
        audioOpen_ = true;
        brova_web_audio_open(mixRate_);
        return true;
    }
    void closeAudio() override {
        audioOpen_ = false;
        brova_web_audio_close();
        if (run_) run_->flush();
    }

    bool midiAvailable() override { return !options_.noMidi && brova_web_music_available() != 0; }
    void midiPlay(const uint8_t* data, std::size_t size) override {
        if (!midiAvailable()) return;
        if (run_) run_->midiEvent(tick_, "play", size);
        brova_web_tune_play(data, static_cast<int>(size));
    }
    void midiStop() override {
        if (!midiAvailable()) return;
        if (run_) run_->midiEvent(tick_, "stop", 0);
        brova_web_tune_stop();
    }

    void shutdown() override {
        if (audioOpen_) closeAudio();
        brova_web_tune_stop();
        hw::releaseAllKeys();
        if (run_) run_->flush();
    }

private:
    double tickTime(long tick) const { return start_ + tick / kRetraceHz * 1000.0; }
    long tickAt(double ms) const { return static_cast<long>((ms - start_) * kRetraceHz / 1000.0); }

    void reach(long tick) {
        while (tick_ < tick) {
            mixTick();
            ++tick_;
            if (run_) run_->reached(tick_);
        }
    }

    // Retrace f's share of the mixer's samples, as the headless backend
    // counts them, so the effects keep step with the retraces.
    void mixTick() {
        if (!audioOpen_) return;
        const long long f = tick_;
        const long long n = (f + 1) * mixRate_ / 70 - f * mixRate_ / 70;
        mix_.resize(static_cast<std::size_t>(n));
        if (hw::voicesPlaying())
            hw::mixAudio(mix_.data(), mix_.size());
        else
            std::memset(mix_.data(), 128, mix_.size());
        if (run_ && run_->audioOut()) run_->audioOut()->append(mix_.data(), mix_.size());
        brova_web_audio_push(mix_.data(), static_cast<int>(mix_.size()));
        const int music = kit::musicVolume();
        const int effects = kit::effectsVolume();
        const int master = kit::masterVolume();
        if (music != musicLevel_ || effects != effectsLevel_ || master != masterLevel_) {
            musicLevel_ = music;
            effectsLevel_ = effects;
            masterLevel_ = master;
            brova_web_levels(kit::musicGain(music), static_cast<float>(master) / 15.0f * kit::effectsGain(effects));
        }
    }

    void present() {
        int w = 0, h = 0;
        hw::composeFrame(frame_, w, h);
        brova_web_present(frame_.data(), w, h);
    }

    void pump() {
        int n[3];
        char text[32];
        while (const int kind = brova_web_next_event(n, text, sizeof text)) {
            switch (kind) {
            case kKey:
                if (const int code = setOneCode(text)) hw::keyEvent(code, n[0] != 0);
                break;
            case kMouseTo:
                if (!options_.noMouse) hw::mouseMoveTo(n[0], n[1]);
                break;
            case kMouseBy:
                if (!options_.noMouse) hw::mouseMoveBy(n[0], n[1]);
                break;
            case kMouseButton:
                if (!options_.noMouse) hw::mouseButton(n[0], n[1] != 0);
                break;
            case kWheel:
                if (!options_.noMouse) hw::mouseWheel(n[0]);
                break;
            case kPadConnection: hw::padConnection(n[0], n[1] != 0); break;
            case kPadButton: hw::padButton(n[0], n[1], n[2] != 0); break;
            case kPadAxis: hw::padAxis(n[0], n[1], n[2]); break;
            case kFocusLost: hw::releaseAllKeys(); break;
            default: break;
            }
        }
    }

    Options options_;
    std::unique_ptr<RunControl> run_;
    double start_ = 0;
    double lastYield_ = 0;
    long tick_ = 0;
    bool audioOpen_ = false;
    int mixRate_ = 23000;
    int musicLevel_ = -1;
    int effectsLevel_ = -1;
    int masterLevel_ = -1;
    std::vector<uint8_t> mix_;
    std::vector<uint32_t> frame_;
};

}  // namespace
}  // namespace kit::platform

extern "C" kit::Backend* brova_open_window(const kit::platform::Options& options, kit::platform::RunControl* run,
                                           const char* title, std::string&) {
    // Installed, in the page's terms: the shipped data packed with the
    // program, the player's own files in the browser's storage.
    kit::setFileFolders({"/brova", "/shipped"});
    return new kit::platform::WebBackend(options, std::unique_ptr<kit::platform::RunControl>(run), title);
}

// Under Asyncify a main() that returns after having slept returns to no one:
// the runtime took its first sleep for its end. The programs' own main() is
// renamed in the web build (web_build.cmake), and this one ends the program
// with exit(), which the page sees, whatever the way main() ended.
int brova_program_main(int argc, char** argv);

int main(int argc, char** argv) { std::exit(brova_program_main(argc, argv)); }
