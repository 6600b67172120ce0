// A backend for tests and benches that drive the kit in-process: no window
// and no devices, a virtual 70 Hz clock (each retrace waited for moves it on
// by 1/70 s, and so do `pollsPerRetrace` input reads without a wait), key
// events scripted by tick, and a hook called at every retrace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "kit/backend.h"
#include "kit/kit.h"

namespace testsupport {

class TestBackend : public kit::Backend {
public:
    struct Options {
        const char* name = "test";
        // Whether openAudio succeeds; the mixer is then pulled by the
        // caller (kit::hw::mixAudio).
        bool audio = false;
        // Input reads that count as one retrace; 0 for none.
        int pollsPerRetrace = 100;
    };
    TestBackend() = default;
    explicit TestBackend(Options options) : options_(options) {}

    // Called after each retrace's clock step and scripted keys.
    std::function<void()> onRetrace;

    long ticks() const { return ticks_; }
    void setTime(double seconds) { clock_ = seconds; }
    // A key event at a tick; one at or before the current tick happens now.
    void at(long tick, int code, bool down) {
        if (tick <= ticks_)
            kit::hw::keyEvent(code, down);
        else
            script_.emplace(tick, std::make_pair(code, down));
    }
    void clearScript() { script_.clear(); }

    const char* name() const override { return options_.name; }
    bool mousePresent() override { return false; }
    void setGraphicsMode(bool) override {}
    void waitTick() override { advance(); }
    void poll() override {
        if (options_.pollsPerRetrace > 0 && ++polls_ >= options_.pollsPerRetrace) advance();
    }
    double timeOfDay() override { return clock_; }
    bool openAudio(int) override { return options_.audio; }
    void closeAudio() override {}
    bool midiAvailable() override { return false; }
    void midiPlay(const uint8_t*, std::size_t) override {}
    void midiStop() override {}

private:
    void advance() {
        polls_ = 0;
        ++ticks_;
        clock_ += 1.0 / 70.0;
        if (clock_ >= 86400.0) clock_ -= 86400.0;
        auto range = script_.equal_range(ticks_);
        for (auto it = range.first; it != range.second; ++it)
            kit::hw::keyEvent(it->second.first, it->second.second);
        script_.erase(range.first, range.second);
        if (onRetrace) onRetrace();
    }

    Options options_;
    long ticks_ = 0;
    int polls_ = 0;
    double clock_ = 43200.0;
    std::multimap<long, std::pair<int, bool>> script_;
};

}  // namespace testsupport
