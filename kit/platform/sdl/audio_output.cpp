/*
 * Runs one SDL playback device whose callback pulls sound on SDL's audio thread. Each request goes
 * through fill(), which draws effects through the rate converter, adds the music and ends with the
 * limiter. The calling side changes the effects flag, the converter and the music pointer under
 * the device lock, which keeps the callback out meanwhile. open() has to succeed before
 * startEffects() can.
 */
#include "kit/platform/sdl/audio_output.h"

#include <algorithm>
#include <cstring>

#include "kit/backend.h"

namespace kit::platform {

// The step is input samples per output sample in 32.32 fixed point: 12000 to 48000 gives a quarter
// of 2^32, so each input sample spans four outputs. Setting next_ to kChunk marks the chunk as
// used up, so the first sample needed pulls a fresh one.
void RateConverter::reset(int inRate, int outRate) {
    step_ = (static_cast<uint64_t>(inRate) << 32) / static_cast<uint64_t>(outRate > 0 ? outRate : 1);
    phase_ = 0;
    for (float& h : history_) h = 0.0f;
    next_ = kChunk;
}

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::string& error) {
    if (device_ != 0) return true;
    if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    // Only the rate may differ from the request; SDL converts format and channels itself, so
    // fill() can count on float stereo. The device starts paused, which leaves time to set up the
    // limiter and buffers.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    rate_ = have.freq;
    limiter_.reset(rate_);
    // Room for the callback's buffers, so that it never allocates.
    const auto frames = static_cast<std::size_t>(std::max<int>(have.samples, kBufferFrames)) * 4;
    musicBuffer_.assign(frames * 2, 0.0f);
    effectsBuffer_.assign(frames, 0.0f);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::startEffects(int mixRate) {
    if (device_ == 0) return false;
    lock();
    converter_.reset(mixRate, rate_);
    effects_ = true;
    unlock();
    return true;
}

void AudioOutput::stopEffects() {
    lock();
    effects_ = false;
    unlock();
}

// Once this returns, the callback no longer uses the previous synthesizer, so its owner may
// destroy it.
void AudioOutput::setMusic(MusicSynth* music) {
    lock();
    music_ = music;
    unlock();
}

void AudioOutput::lock() {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

void AudioOutput::unlock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::close() {
    if (device_ != 0) {
        // After this the callback never runs again.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    effects_ = false;
    music_ = nullptr;
}

void AudioOutput::callback(void* self, Uint8* stream, int len) {
    // Nothing may unwind into SDL's audio thread, which is C: a buffer that
    // fails plays as silence (the program's end never comes from here).
    try {
        static_cast<AudioOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                              len / static_cast<int>(2 * sizeof(float)));
    } catch (...) {
        std::memset(stream, 0, static_cast<std::size_t>(len));
    }
}

void AudioOutput::fill(float* out, int frames) {
    // The time is stored before the count goes up, so whoever sees the new count also sees a start
    // time at least that recent.
    lastFillStart_.store(SDL_GetPerformanceCounter());
    buffers_.fetch_add(1);
    const int bytes = frames * 2 * static_cast<int>(sizeof(float));
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    if (effects_) {
        if (effectsBuffer_.size() < static_cast<std::size_t>(frames)) effectsBuffer_.resize(static_cast<std::size_t>(frames));
        WavWriter* recorder = recorder_;
        // The recorder gets the samples at the mixing rate, before any gain or limiting.
        converter_.run(effectsBuffer_.data(), frames, [recorder](uint8_t* samples, int n) {
            hw::mixAudio(samples, static_cast<std::size_t>(n));
            if (recorder != nullptr) recorder->append(samples, static_cast<std::size_t>(n));
        });
        const float gain = static_cast<float>(masterVolume()) / 15.0f * effectsGain(effectsVolume());
        for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = effectsBuffer_[i] * gain;
    }
    if (music_ != nullptr) {
        if (musicBuffer_.size() < static_cast<std::size_t>(frames) * 2) musicBuffer_.resize(static_cast<std::size_t>(frames) * 2);
        // Rendered even when turned all the way down, so the tune goes on.
        music_->render(musicBuffer_.data(), frames);
        const float gain = musicGain(musicVolume());
        for (int i = 0; i < frames * 2; ++i) out[i] += musicBuffer_[i] * gain;
    }
    limiter_.run(out, frames, 2);
}

}  // namespace kit::platform
