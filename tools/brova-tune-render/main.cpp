// brova-tune-render: plays a MIDI file through FluidSynth with a General MIDI
// soundfont, offline and as fast as the machine allows, and writes the result
// as a 16-bit stereo WAV file. Prints the length and the levels.
//
//   brova-tune-render [--loop] SOUNDFONT.sf2 TUNE.MID OUT.wav [RATE]
//
// With --loop the tune is rendered by the game's own synthesizer
// (MusicSynth), as the game plays it from its start: the first pass from
// silence, then the second, which begins with the first pass's last notes
// still sounding. OUT.wav holds both passes, and the program prints the
// frame the second begins at: played once from the start and then looped
// from that frame to the end, it sounds as the game's looping player does.
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kit/platform/sdl/music_synth.h"
#include "safefile/safefile.h"

namespace {

// Puts the low byte first whatever the host's own byte order, since WAV headers are little-endian:
// 44100 (0xAC44) goes out as 44 AC 00 00.
void put32(std::ostringstream& f, uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>(v >> (8 * i)));
}
void put16(std::ostringstream& f, uint16_t v) {
    f.put(static_cast<char>(v));
    f.put(static_cast<char>(v >> 8));
}

// frames holds interleaved samples, left then right, so its size is twice the number of stereo
// frames. Ten seconds at 44100 Hz are 882000 samples and 1764000 data bytes.
bool writeWav(const std::string& path, const std::vector<int16_t>& frames, int rate) {
    std::ostringstream f;
    const auto bytes = static_cast<uint32_t>(frames.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the
    // data chunk's header, then the samples.
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, 2);
    put32(f, static_cast<uint32_t>(rate));
    put32(f, static_cast<uint32_t>(rate * 4));
    put16(f, 4);
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    f.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(bytes));
    return safefile::writeReplacing(path, f.str());
}

int16_t sample(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// The first two passes through the game's synthesizer: the intro and the
// loop, split at the frame the second pass begins.
int renderIntroAndLoop(const char* soundFont, const char* tunePath, const char* outPath, int rate) {
    std::string bytes, error;
    if (!safefile::readFile(tunePath, 1 << 20, bytes, nullptr, &error)) {
        std::fprintf(stderr, "%s: %s\n", tunePath, error.c_str());
        return 1;
    }
    std::unique_ptr<kit::platform::MusicSynth> synth = kit::platform::MusicSynth::create(soundFont, rate, error);
    if (!synth) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    synth->play(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!synth->playing()) {
        std::fprintf(stderr, "%s: cannot play\n", tunePath);
        return 1;
    }
    // The synthesizer starts a pass only at the start of one of its
    // 256-frame pieces, so a pass begun during a piece began at its start.
    constexpr int kPiece = 256;
    std::vector<float> piece(kPiece * 2);
    std::vector<int16_t> frames;
    long loopStart = -1;
    const long maxFrames = static_cast<long>(rate) * 1200;
    for (long done = 0; done < maxFrames; done += kPiece) {
        synth->render(piece.data(), kPiece);
        if (synth->passes() >= 3) break;
        if (synth->passes() == 2 && loopStart < 0) loopStart = done;
        for (float v : piece) frames.push_back(sample(v));
    }
    if (loopStart < 0 || synth->passes() < 3) {
        std::fprintf(stderr, "%s: the tune does not come round again\n", tunePath);
        return 1;
    }
    std::printf("%s: intro %.1f s, loop %.1f s, loop start frame %ld\n", tunePath,
                static_cast<double>(loopStart) / rate,
                static_cast<double>(frames.size() / 2 - loopStart) / rate, loopStart);
    return writeWav(outPath, frames, rate) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool looping = argc >= 2 && std::string(argv[1]) == "--loop";
    if (looping) {
        ++argv;
        --argc;
    }
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: brova-tune-render [--loop] SOUNDFONT.sf2 TUNE.MID OUT.wav [RATE]\n");
        return 2;
    }
    const int rate = argc == 5 ? std::atoi(argv[4]) : 44100;
    if (looping) return renderIntroAndLoop(argv[1], argv[2], argv[3], rate);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, argv[1], 1) == FLUID_FAILED) {
        std::fprintf(stderr, "%s: cannot load the soundfont\n", argv[1]);
        return 1;
    }
    fluid_player_t* player = new_fluid_player(synth);
    if (fluid_player_add(player, argv[2]) != FLUID_OK || fluid_player_play(player) != FLUID_OK) {
        std::fprintf(stderr, "%s: cannot play\n", argv[2]);
        return 1;
    }
    std::vector<int16_t> frames;
    constexpr int kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    const long maxFrames = static_cast<long>(rate) * 600;
    int total = -1;
    long tailLeft = rate * 3;  // let the last notes ring out
    for (long done = 0; done < maxFrames; done += kBlock) {
        const bool playing = fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
        if (total < 0) total = fluid_player_get_total_ticks(player);
        const bool atEnd = !playing || (total > 0 && fluid_player_get_current_tick(player) >= total);
        if (atEnd) {
            if (tailLeft <= 0) break;
            tailLeft -= kBlock;
        }
        fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < kBlock; ++i) {
            frames.push_back(static_cast<int16_t>(std::lround(std::clamp(left[i], -1.0f, 1.0f) * 32767.0f)));
            frames.push_back(static_cast<int16_t>(std::lround(std::clamp(right[i], -1.0f, 1.0f) * 32767.0f)));
        }
    }
    // Drop the silent end of the tail.
    std::size_t last = frames.size();
    while (last > 0 && std::abs(frames[last - 1]) < 8) --last;
    frames.resize((last + 1) / 2 * 2);
    double peak = 0;
    double sum = 0;
    std::size_t clipped = 0;
    for (int16_t s : frames) {
        peak = std::max(peak, std::abs(static_cast<double>(s)) / 32767.0);
        sum += (s / 32767.0) * (s / 32767.0);
        if (std::abs(s) >= 32767) ++clipped;
    }
    const double rms = frames.empty() ? 0 : std::sqrt(sum / frames.size());
    const double length = static_cast<double>(frames.size()) / 2 / rate;
    std::printf("%s: %.1f s, peak %.1f dBFS, rms %.1f dBFS, %zu clipped samples\n", argv[2], length,
                20 * std::log10(std::max(peak, 1e-9)), 20 * std::log10(std::max(rms, 1e-9)), clipped);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return writeWav(argv[3], frames, rate) ? 0 : 1;
}
