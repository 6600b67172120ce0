// The one audio output of the window backend: float stereo at the device's
// own rate. Its callback runs the kit's effects mixer at the mixing rate
// (8-bit mono), converts that to the device rate, applies the master volume
// and the effects level, adds the music synthesizer's output at the music
// level and keeps the sum below full scale with a soft limiter.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/platform/sdl/music_synth.h"
#include "kit/platform/soft_limiter.h"
#include "kit/platform/wav_writer.h"

namespace kit::platform {

// Converts the mixer's stream to the device rate by cubic (Hermite)
// interpolation, pulling mixer samples only as they are needed: a voice
// started now is heard in the very next device buffer. (SDL_AudioStream
// holds back some 45 ms of input at these rates, too late for a shot.)
class RateConverter {
public:
    void reset(int inRate, int outRate);
    // Writes `frames` mono samples in -1..1; `pull(uint8_t* out, n)` runs
    // the mixer for n more input samples.
    template <class Pull>
    void run(float* out, int frames, Pull&& pull) {
        for (int i = 0; i < frames; ++i) {
            while (phase_ >= kOne) {
                if (next_ == kChunk) {
                    pull(chunk_, kChunk);
                    next_ = 0;
                }
                history_[0] = history_[1];
                history_[1] = history_[2];
                history_[2] = history_[3];
                history_[3] = (static_cast<float>(chunk_[next_++]) - 128.0f) / 128.0f;
                phase_ -= kOne;
            }
            out[i] = interpolate(static_cast<float>(phase_) / static_cast<float>(kOne));
            phase_ += step_;
        }
    }

private:
    static constexpr uint64_t kOne = 1ull << 32;
    static constexpr int kChunk = 16;
    float interpolate(float t) const {
        const float xm1 = history_[0], x0 = history_[1], x1 = history_[2], x2 = history_[3];
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    }
    uint64_t step_ = kOne;
    uint64_t phase_ = 0;
    float history_[4] = {};
    uint8_t chunk_[kChunk] = {};
    int next_ = kChunk;
};

class AudioOutput {
public:
    // Device buffer in frames: small enough that a sound starts within a
    // few milliseconds of being played.
    static constexpr int kBufferFrames = 256;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device if it is not open yet. False when there is none.
    bool open(std::string& error);
    bool isOpen() const { return device_ != 0; }
    int deviceRate() const { return rate_; }

    // Starts or ends pulling the effects mixer at mixRate.
    bool startEffects(int mixRate);
    void stopEffects();
    // Hands the synthesizer to the callback (or takes it back with null).
    void setMusic(MusicSynth* music);
    // The mixer's output is also written here, sample for sample.
    void setRecorder(WavWriter* recorder) { recorder_ = recorder; }

    void lock();
    void unlock();
    void close();

    // How many buffers the device has asked for, and when the latest
    // request began (SDL performance counter): a voice started between two
    // requests is mixed into the second one.
    uint64_t buffersFilled() const { return buffers_.load(); }
    uint64_t lastFillStart() const { return lastFillStart_.load(); }

private:
    static void callback(void* self, Uint8* stream, int len);
    void fill(float* out, int frames);

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 48000;
    bool effects_ = false;
    RateConverter converter_;
    SoftLimiter limiter_;
    std::vector<float> effectsBuffer_;
    MusicSynth* music_ = nullptr;
    WavWriter* recorder_ = nullptr;
    std::vector<float> musicBuffer_;
    std::atomic<uint64_t> buffers_{0};
    std::atomic<uint64_t> lastFillStart_{0};
};

}  // namespace kit::platform
