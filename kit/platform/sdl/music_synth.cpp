#include "kit/platform/sdl/music_synth.h"

#include <fluidsynth.h>

#include <cstring>

namespace kit::platform {
namespace {

void quietLog(int, const char*, void*) {}

void silenceChatter() {
    // Soundfonts and files trigger many warnings that mean nothing to a
    // player; real errors still reach standard error.
    static bool done = false;
    if (done) return;
    done = true;
    fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
}

}  // namespace

bool looksLikeMidiFile(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    const uint32_t headerLength = (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) |
                                  (uint32_t(data[6]) << 8) | uint32_t(data[7]);
    return headerLength >= 6 && headerLength <= size - 8;
}

std::unique_ptr<MusicSynth> MusicSynth::create(const std::string& soundFont, int sampleRate,
                                               std::string& error, bool roomEffects) {
    silenceChatter();
    std::unique_ptr<MusicSynth> m(new MusicSynth());
    m->settings_ = new_fluid_settings();
    if (m->settings_ == nullptr) {
        error = "cannot create synthesizer settings";
        return nullptr;
    }
    fluid_settings_setnum(m->settings_, "synth.sample-rate", sampleRate);
    fluid_settings_setint(m->settings_, "synth.lock-memory", 0);
    fluid_settings_setint(m->settings_, "synth.cpu-cores", 1);
    fluid_settings_setint(m->settings_, "synth.reverb.active", roomEffects ? 1 : 0);
    fluid_settings_setint(m->settings_, "synth.chorus.active", roomEffects ? 1 : 0);
    // The player's clock is the rendered samples, so music and effects keep
    // time with each other.
    fluid_settings_setstr(m->settings_, "player.timing-source", "sample");
    m->synth_ = new_fluid_synth(m->settings_);
    if (m->synth_ == nullptr) {
        error = "cannot create the synthesizer";
        return nullptr;
    }
    if (fluid_synth_sfload(m->synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        error = soundFont + ": the soundfont does not load";
        return nullptr;
    }
    return m;
}

MusicSynth::~MusicSynth() {
    dropPlayer();
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void MusicSynth::dropPlayer() {
    if (player_ == nullptr) return;
    // Never join: with the sample clock nothing else drives the player, and
    // the render callback is held off by the caller.
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
}

void MusicSynth::stop() {
    dropPlayer();
    fluid_synth_all_sounds_off(synth_, -1);
}

void MusicSynth::play(const uint8_t* data, std::size_t size) {
    stop();
    if (!looksLikeMidiFile(data, size)) return;
    // The player resets the synthesizer's channels when the file starts
    // (player.reset-synth); a reset of our own here would bring the notes
    // just silenced back into their release.
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr) return;
    if (fluid_player_add_mem(player_, data, size) != FLUID_OK) {
        dropPlayer();
        return;
    }
    fluid_player_set_loop(player_, -1);
    if (fluid_player_play(player_) != FLUID_OK) dropPlayer();
}

void MusicSynth::render(float* stereo, int frames) {
    fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace kit::platform
