#include "kit/platform/sdl/audio_output.h"

#include <algorithm>
#include <cstring>

#include "kit/backend.h"

namespace kit::platform {
namespace {

// Effect samples are fed to the converter in small pieces, so that little
// mixed sound waits in it: a voice started now is heard in the next buffer.
constexpr int kEffectChunk = 32;

}  // namespace

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::string& error) {
    if (device_ != 0) return true;
    if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0) {
        SDL_SetHint(SDL_HINT_AUDIO_RESAMPLING_MODE, "medium");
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
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    rate_ = have.freq;
    musicBuffer_.assign(static_cast<std::size_t>(std::max<int>(have.samples, kBufferFrames)) * 2 * 4, 0.0f);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool AudioOutput::startEffects(int mixRate) {
    if (device_ == 0) return false;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_U8, 1, mixRate, AUDIO_F32SYS, 2, rate_);
    if (stream == nullptr) return false;
    lock();
    SDL_AudioStream* old = effects_;
    effects_ = stream;
    unlock();
    if (old != nullptr) SDL_FreeAudioStream(old);
    return true;
}

void AudioOutput::stopEffects() {
    lock();
    SDL_AudioStream* old = effects_;
    effects_ = nullptr;
    unlock();
    if (old != nullptr) SDL_FreeAudioStream(old);
}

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
    if (effects_ != nullptr) SDL_FreeAudioStream(effects_);
    effects_ = nullptr;
    music_ = nullptr;
}

void AudioOutput::callback(void* self, Uint8* stream, int len) {
    static_cast<AudioOutput*>(self)->fill(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

void AudioOutput::fill(float* out, int frames) {
    const int bytes = frames * 2 * static_cast<int>(sizeof(float));
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    if (effects_ != nullptr) {
        uint8_t chunk[kEffectChunk];
        // Bounded, in case the converter holds everything back.
        for (int guard = 0; SDL_AudioStreamAvailable(effects_) < bytes && guard < 4096; ++guard) {
            hw::mixAudio(chunk, kEffectChunk);
            if (recorder_ != nullptr) recorder_->append(chunk, kEffectChunk);
            if (SDL_AudioStreamPut(effects_, chunk, kEffectChunk) != 0) break;
        }
        SDL_AudioStreamGet(effects_, out, bytes);
        const float gain = static_cast<float>(masterVolume()) / 15.0f;
        for (int i = 0; i < frames * 2; ++i) out[i] *= gain;
    }
    if (music_ != nullptr) {
        if (musicBuffer_.size() < static_cast<std::size_t>(frames) * 2) musicBuffer_.resize(static_cast<std::size_t>(frames) * 2);
        music_->render(musicBuffer_.data(), frames);
        for (int i = 0; i < frames * 2; ++i) out[i] += musicBuffer_[i];
    }
}

}  // namespace kit::platform
