#include "kit/platform/sdl/music_synth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstring>

namespace kit::platform {
namespace {

// FluidSynth is opened on the first synthesizer made, so that a program
// that plays no music never loads it.
#define BROVA_FLUID_FUNCTIONS(X) X(delete_fluid_player) X(delete_fluid_settings) X(delete_fluid_synth) X(fluid_player_add_mem) X(fluid_player_get_current_tick) X(fluid_player_get_status) X(fluid_player_get_total_ticks) X(fluid_player_play) X(fluid_player_set_loop) X(fluid_player_stop) X(fluid_set_log_function) X(fluid_settings_setint) X(fluid_settings_setnum) X(fluid_settings_setstr) X(fluid_synth_all_sounds_off) X(fluid_synth_sfload) X(fluid_synth_write_float) X(new_fluid_player) X(new_fluid_settings) X(new_fluid_synth)

struct Fluid {
#define BROVA_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    BROVA_FLUID_FUNCTIONS(BROVA_FLUID_POINTER)
#undef BROVA_FLUID_POINTER
    // OpenMP's thread count, where the library was built with OpenMP.
    void (*setThreadCount)(int) = nullptr;
    bool loaded = false;
};

const Fluid& fluid() {
    static const Fluid library = [] {
        Fluid f;
        void* handle = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return f;
        bool all = true;
#define BROVA_FLUID_LOAD(name)                                              \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    all = all && f.name != nullptr;
        BROVA_FLUID_FUNCTIONS(BROVA_FLUID_LOAD)
#undef BROVA_FLUID_LOAD
        f.setThreadCount = reinterpret_cast<void (*)(int)>(dlsym(handle, "omp_set_num_threads"));
        f.loaded = all;
        return f;
    }();
    return library;
}

void quietLog(int, const char*, void*) {}

void silenceChatter() {
    // Soundfonts and files trigger many warnings that mean nothing to a
    // player; real errors still reach standard error.
    static bool done = false;
    if (done) return;
    done = true;
    fluid().fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
    fluid().fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
    fluid().fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
}

}  // namespace

namespace {

// Reads the parts of a standard MIDI file, never past its end.
class MidiReader {
public:
    MidiReader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool byte(uint8_t& b) {
        if (p_ == end_) return false;
        b = *p_++;
        return true;
    }
    bool peek(uint8_t& b) const {
        if (p_ == end_) return false;
        b = *p_;
        return true;
    }
    bool skip(std::size_t n) {
        if (n > left()) return false;
        p_ += n;
        return true;
    }
    bool bigEndian(int bytes, uint32_t& v) {
        v = 0;
        for (int i = 0; i < bytes; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            v = (v << 8) | b;
        }
        return true;
    }
    // A variable-length number of at most four bytes.
    bool varLength(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool tag(const char* t) {
        if (left() < 4 || std::memcmp(p_, t, 4) != 0) return false;
        p_ += 4;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Length of a meta event the synthesizer insists on, or -1 for any.
int metaLength(uint8_t type) {
    switch (type) {
        case 0x2F: return 0;  // end of track
        case 0x51: return 3;  // tempo
        case 0x54: return 5;  // SMPTE offset
        case 0x58: return 4;  // time signature
        case 0x59: return 2;  // key signature
        default: return -1;
    }
}

// One track chunk's events up to its end-of-track event, which must end the
// chunk. Sets `ticks` to the track's length.
bool readTrack(MidiReader& chunk, uint32_t& ticks) {
    uint8_t running = 0;
    ticks = 0;
    for (;;) {
        uint32_t delta;
        if (!chunk.varLength(delta)) return false;
        ticks += delta;
        if (ticks > 0x0FFFFFFF) return false;
        uint8_t status;
        if (!chunk.peek(status)) return false;
        if (status & 0x80) {
            chunk.byte(status);
        } else {
            if (running == 0) return false;
            status = running;
        }
        if (status == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!chunk.byte(type) || type >= 0x80 || !chunk.varLength(length)) return false;
            const int wanted = metaLength(type);
            if (wanted >= 0 && length != static_cast<uint32_t>(wanted)) return false;
            if (!chunk.skip(length)) return false;
            if (type == 0x2F) return chunk.left() == 0;
            running = 0;  // meta events cancel running status

        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!chunk.varLength(length) || !chunk.skip(length)) return false;
            running = 0;  // so do system exclusive events
        } else if (status >= 0xF0) {
            return false;  // no system common or real-time messages in a file
        } else {
            running = status;
            const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;  // programme, pressure: 1
            for (int i = 0; i < dataBytes; ++i) {
                uint8_t b;
                if (!chunk.byte(b) || (b & 0x80) != 0) return false;
            }
        }
    }
}

}  // namespace

bool looksLikeMidiFile(const uint8_t* data, std::size_t size) {
    if (data == nullptr) return false;
    MidiReader file(data, size);
    uint32_t headerLength, format, tracks, division;
    if (!file.tag("MThd") || !file.bigEndian(4, headerLength) || headerLength != 6 ||
        !file.bigEndian(2, format) || !file.bigEndian(2, tracks) || !file.bigEndian(2, division))
        return false;
    // Ticks per beat only: the synthesizer has no SMPTE time.
    if (format > 2 || tracks == 0 || division == 0 || (division & 0x8000) != 0) return false;
    uint32_t longest = 0;
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t length;
        if (!file.tag("MTrk") || !file.bigEndian(4, length) || length > file.left()) return false;
        MidiReader chunk(data + (size - file.left()), length);
        uint32_t ticks;
        if (!readTrack(chunk, ticks)) return false;
        longest = std::max(longest, ticks);
        file.skip(length);
    }
    // A tune that takes no time at all would be looped for ever within one
    // piece of rendered audio.
    return longest > 0;
}

bool MusicSynth::libraryPresent() { return fluid().loaded; }

std::unique_ptr<MusicSynth> MusicSynth::create(const std::string& soundFont, int sampleRate,
                                               std::string& error, bool roomEffects) {
    if (!fluid().loaded) {
        error = "cannot load the FluidSynth library (libfluidsynth.so.3)";
        return nullptr;
    }
    silenceChatter();
    std::unique_ptr<MusicSynth> m(new MusicSynth());
    m->settings_ = fluid().new_fluid_settings();
    if (m->settings_ == nullptr) {
        error = "cannot create synthesizer settings";
        return nullptr;
    }
    fluid().fluid_settings_setnum(m->settings_, "synth.sample-rate", sampleRate);
    fluid().fluid_settings_setint(m->settings_, "synth.lock-memory", 0);
    fluid().fluid_settings_setint(m->settings_, "synth.cpu-cores", 1);
    // The voices sounding at once are most of the synthesizer's work. The
    // tunes hold at most 13 notes down, but fast string figures with long
    // releases pile up some 200 fading voices at the default limit of 256,
    // 4% of a core. At 64 the synthesizer ends the oldest released ones,
    // long faded under the newer notes: the same music to the ear (band
    // levels within 0.15 dB on average) for a third of the work.
    fluid().fluid_settings_setint(m->settings_, "synth.polyphony", kPolyphony);
    fluid().fluid_settings_setint(m->settings_, "synth.reverb.active", roomEffects ? 1 : 0);
    fluid().fluid_settings_setint(m->settings_, "synth.chorus.active", roomEffects ? 1 : 0);
    // The player's clock is the rendered samples, so music and effects keep
    // time with each other.
    fluid().fluid_settings_setstr(m->settings_, "player.timing-source", "sample");
    m->synth_ = fluid().new_fluid_synth(m->settings_);
    if (m->synth_ == nullptr) {
        error = "cannot create the synthesizer";
        return nullptr;
    }
    // Loading the soundfont's samples is an OpenMP task per sample; with a
    // thread for every core they cost some 300 ms of processor time across
    // all of them (most of it threads waiting for work) instead of 10 ms in
    // this one, for the same samples.
    if (fluid().setThreadCount != nullptr) fluid().setThreadCount(1);
    if (fluid().fluid_synth_sfload(m->synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        error = soundFont + ": the soundfont does not load";
        return nullptr;
    }
    return m;
}

MusicSynth::~MusicSynth() {
    dropPlayer();
    if (synth_ != nullptr) fluid().delete_fluid_synth(synth_);
    if (settings_ != nullptr) fluid().delete_fluid_settings(settings_);
}

void MusicSynth::dropPlayer() {
    if (player_ == nullptr) return;
    // Never join: with the sample clock nothing else drives the player, and
    // the render callback is held off by the caller.
    fluid().fluid_player_stop(player_);
    fluid().delete_fluid_player(player_);
    player_ = nullptr;
}

void MusicSynth::stop() {
    dropPlayer();
    fluid().fluid_synth_all_sounds_off(synth_, -1);
}

void MusicSynth::play(const uint8_t* data, std::size_t size) {
    stop();
    tune_.clear();
    passes_ = 0;
    if (!looksLikeMidiFile(data, size)) return;
    tune_.assign(data, data + size);
    startPlayer();
}

void MusicSynth::startPlayer() {
    // The player resets the synthesizer's channels when the file starts
    // (player.reset-synth); a reset of our own here would bring the notes
    // just silenced back into their release.
    player_ = fluid().new_fluid_player(synth_);
    totalTicks_ = 0;
    if (player_ == nullptr) return;
    if (fluid().fluid_player_add_mem(player_, tune_.data(), tune_.size()) != FLUID_OK) {
        dropPlayer();
        return;
    }
    // Played once per player; render() starts the next pass. The player's
    // own endless loop retries a file it cannot read, or one that takes no
    // time, without end inside a single render call.
    fluid().fluid_player_set_loop(player_, 1);
    if (fluid().fluid_player_play(player_) != FLUID_OK) dropPlayer();
    else ++passes_;
}

bool MusicSynth::finished() {
    // The player may go on reporting "playing" after the last event, so the
    // end is also taken from its tick count. That count walks every event of
    // the file, so it is asked for once the player has read the file, not
    // for every piece rendered.
    if (fluid().fluid_player_get_status(player_) == FLUID_PLAYER_DONE) return true;
    if (totalTicks_ <= 0) totalTicks_ = fluid().fluid_player_get_total_ticks(player_);
    return totalTicks_ > 0 && fluid().fluid_player_get_current_tick(player_) >= totalTicks_;
}

void MusicSynth::render(float* stereo, int frames) {
    // In short pieces, with at most one restart before each, so a tune ends
    // and starts again within a few milliseconds and no file can keep the
    // callback busy.
    constexpr int kPiece = 256;
    for (int done = 0; done < frames;) {
        if (player_ != nullptr && finished()) {
            dropPlayer();
            startPlayer();
        }
        const int n = std::min(kPiece, frames - done);
        float* out = stereo + static_cast<std::ptrdiff_t>(done) * 2;
        fluid().fluid_synth_write_float(synth_, n, out, 0, 2, out, 1, 2);
        done += n;
    }
}

}  // namespace kit::platform
