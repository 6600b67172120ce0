// The one audio output of the window backend: float stereo at the device's
// own rate. Its callback runs the kit's effects mixer at the mixing rate
// (8-bit mono), converts that with an SDL_AudioStream, applies the master
// volume and adds the music synthesizer's output.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/platform/sdl/music_synth.h"
#include "kit/platform/wav_writer.h"

namespace kit::platform {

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

private:
    static void callback(void* self, Uint8* stream, int len);
    void fill(float* out, int frames);

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 48000;
    SDL_AudioStream* effects_ = nullptr;
    MusicSynth* music_ = nullptr;
    WavWriter* recorder_ = nullptr;
    std::vector<float> musicBuffer_;
};

}  // namespace kit::platform
