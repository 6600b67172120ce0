// The music synthesizer: FluidSynth with a General MIDI soundfont, playing a
// MIDI file image from memory. It has no audio driver of its own: the
// audio output renders it in the same callback as the sound effects, so
// play, stop and render must not run at the same time (the caller holds the
// audio lock around play and stop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace kit::platform {

class MusicSynth {
public:
    // The most voices sounding at once.
    static constexpr int kPolyphony = 64;

    // Null with `error` set when no synthesizer can be made or the soundfont
    // does not load. `roomEffects` adds the synthesizer's reverb and chorus.
    static std::unique_ptr<MusicSynth> create(const std::string& soundFont, int sampleRate,
                                              std::string& error, bool roomEffects = true);
    ~MusicSynth();
    // Whether the FluidSynth library can be loaded (it is, once asked).
    static bool libraryPresent();
    MusicSynth(const MusicSynth&) = delete;
    MusicSynth& operator=(const MusicSynth&) = delete;

    // Stops the tune that plays and starts the MIDI file image (copied, so
    // the caller's buffer is free afterwards); it loops until replaced. An
    // image that is not a MIDI file plays nothing.
    void play(const uint8_t* data, std::size_t size);
    // Silences the music at once, with no hanging notes.
    void stop();
    // Writes `frames` interleaved stereo frames.
    void render(float* stereo, int frames);
    bool playing() const { return player_ != nullptr; }
    // The passes of the tune in play begun so far (1 from play() on).
    int passes() const { return passes_; }

private:
    MusicSynth() = default;
    void dropPlayer();
    void startPlayer();
    bool finished();

    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_player_t* player_ = nullptr;
    std::vector<uint8_t> tune_;  // the tune in play, for its next pass
    int totalTicks_ = 0;         // the length of the player's file, once it has been read
    int passes_ = 0;
};

// Whether the bytes hold a standard MIDI file the synthesizer can loop: a
// complete header with ticks per beat, every track whole and well formed up
// to its end-of-track event, and a length of at least one tick. The
// synthesizer, told to loop, retries a file it cannot read (or one that takes
// no time) for ever inside one render call, so nothing else is handed to it.
bool looksLikeMidiFile(const uint8_t* data, std::size_t size);

}  // namespace kit::platform
