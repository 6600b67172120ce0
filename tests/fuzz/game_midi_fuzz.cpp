// MIDI files on arbitrary bytes: the game measures and loads them by its
// rules (an empty file is reported and removed, a file is handed over
// exactly as it is), and the tune then goes to the synthesizer the window
// backend plays music with, which must play it or refuse it safely while
// audio is rendered, and stop it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fluidsynth.h>

#include "game/screens/music.h"
#include "kit/platform/sdl/music_synth.h"
#include "kit/platform/soundfont.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Null when no soundfont is installed; the loading rules are fuzzed anyway.
kit::platform::MusicSynth* synth() {
    static std::unique_ptr<kit::platform::MusicSynth> s = [] {
        std::string error;
        const std::string font = kit::platform::findSoundFont("");
        return font.empty() ? nullptr
                            : kit::platform::MusicSynth::create(font, 11025, error, false);
    }();
    return s.get();
}

void render(int blocks) {
    static std::array<float, 2 * 512> stereo;
    for (int i = 0; i < blocks; ++i) synth()->render(stereo.data(), 512);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A damaged tune makes the synthesizer complain on every attempt; the
    // complaints are no finding and would bury the ones that are.
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    synth();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch().file("TUNE.MID");
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    game::Music music;
    music.midiDriverVector = 0x80;
    const uint32_t measured = game::midiFileSize(path);
    fuzz::require(measured == size);
    fuzz::require(std::filesystem::exists(path) == (size > 0));

    std::vector<uint8_t> buffer = game::midiBufferFor(measured);
    fuzz::require(buffer.size() >= (measured < game::kMidiFileLimit ? measured : 0));
    // The name without its extension, as the game names its tunes.
    game::loadMidiFile(music, fuzz::scratch().file("TUNE"), buffer);
    if (size == 0) {
        fuzz::require(music.midiStatus == 1);
    } else {
        fuzz::require(music.midiStatus == 0);
        const std::size_t kept = size < game::kMidiFileLimit ? size : game::kMidiFileLimit - 1;
        fuzz::require(buffer.size() == kept);
        fuzz::require(std::equal(buffer.begin(), buffer.end(), data));
    }
    fuzz::require(!game::midiStatusText(music).empty());

    if (synth() != nullptr) {
        synth()->play(buffer.data(), buffer.size());
        if (synth()->playing()) {
            fuzz::require(kit::platform::looksLikeMidiFile(buffer.data(), buffer.size()));
        }
        // The synthesizer copies the tune: the game's buffer may go at once.
        std::vector<uint8_t>().swap(buffer);
        render(8);
        // Replaced while it plays, as the next round's tune replaces it.
        synth()->play(data, size);
        render(2);
        synth()->stop();
        fuzz::require(!synth()->playing());
        render(1);
    }
    return 0;
}
