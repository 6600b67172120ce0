// The headless backend: no window and no devices. Its retrace clock is
// virtual (each waitTick is 1/70 s; 100 polls without a wait in between are
// one retrace too, so polling loops move on), input comes from the script,
// and the mixer's output can go to a WAV file sample for sample.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/run_control.h"

namespace kit::platform {

class HeadlessBackend final : public Backend {
public:
    static constexpr int kPollsPerTick = 100;
    static constexpr uint8_t kMixerSilence = 128;

    HeadlessBackend(const Options& options, std::unique_ptr<RunControl> run);
    ~HeadlessBackend() override;

    const char* name() const override { return "headless"; }
    bool mousePresent() override { return !options_.noMouse; }
    void setGraphicsMode(bool) override {}
    void waitTick() override;
    void poll() override;
    void idle() override { checkSignals(); }
    void waitedOutside(double seconds) override {
        if (run_) run_->waitedOutside(ticks_, seconds);
    }
    double timeOfDay() override;
    bool openAudio(int mixRateHz) override;
    void closeAudio() override;
    bool midiAvailable() override;
    std::string midiMissingReason() override;
    void midiPlay(const uint8_t* data, std::size_t size) override;
    void midiStop() override;
    void shutdown() override;
    void setTitle(const std::string& title) override;

    long ticks() const { return ticks_; }

private:
    void advance();
    void checkSignals();

    Options options_;
    std::unique_ptr<RunControl> run_;
    long ticks_ = 0;
    int polls_ = 0;
    bool audioOpen_ = false;
    int mixRate_ = 23000;
    std::vector<uint8_t> mixBuffer_;
    int midiState_ = -1;  // -1 not looked for yet, 0 absent, 1 present
};

}  // namespace kit::platform
