// The sound effects mixer: how many seconds of 23000 Hz audio 32 playing
// voices mix in a second of CPU time, and how soon a sound started with
// playSound is mixed into what the audio device plays.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/platform/sdl/audio_output.h"

namespace {

constexpr int kMixRate = 23000;

std::string writeNoise(const std::string& name, std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<char> bytes(n);
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void startKitWithSound() {
    kit::kitClose();
    kit::setBackend(nullptr);
    kit::kitInit(4, 6, 0);
    kit::initSound(0, 32, kMixRate, 0x220, 5, 1);
    for (int slot = 1; slot <= 6; ++slot) {
        const std::string path = writeNoise("brova-bench-slot" + std::to_string(slot), 60000, slot);
        kit::loadRawSound(slot, path, 0, 60000);
        std::filesystem::remove(path);
    }
}

void BM_Mix32Voices(benchmark::State& state) {
    startKitWithSound();
    const auto block = static_cast<std::size_t>(state.range(0));
    // Every voice busy, looping so that none ends during the run, at the
    // game's rate and a few others so the steps differ.
    for (int voice = 1; voice <= 32; ++voice)
        kit::playSound(1 + voice % 6, voice, 11000 + 250 * (voice % 5), 1);
    std::vector<uint8_t> out(block);
    std::size_t samples = 0;
    for (auto _ : state) {
        kit::hw::mixAudio(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        samples += block;
    }
    // Seconds of audio per second of CPU time.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / kMixRate, benchmark::Counter::kIsRate);
    kit::kitClose();
}
BENCHMARK(BM_Mix32Voices)->Arg(32)->Arg(256)->Arg(1024);

// The window backend's audio path without a window: the output device and
// the effects mixer converted to the device's format.
class AudioOnlyBackend final : public kit::Backend {
public:
    kit::platform::AudioOutput audio;
    const char* name() const override { return "audio-only"; }
    bool mousePresent() override { return false; }
    void setGraphicsMode(bool) override {}
    void waitTick() override {}
    void poll() override {}
    double timeOfDay() override { return 0; }
    bool openAudio(int rate) override {
        std::string error;
        return audio.open(error) && audio.startEffects(rate);
    }
    void closeAudio() override { audio.stopEffects(); }
    void lockAudio() override { audio.lock(); }
    void unlockAudio() override { audio.unlock(); }
    bool midiAvailable() override { return false; }
    void midiPlay(const uint8_t*, std::size_t) override {}
    void midiStop() override {}
    void shutdown() override { audio.close(); }
};

// From playSound to the device's next request for sound, which mixes the
// new voice in; on a real device that buffer plays once the one playing now
// is done, so one buffer's time comes on top (plus the sound server's own
// delay, which is not the program's). The dummy driver asks at the pace a
// device would.
void BM_PlaySoundLatency(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kit::kitClose();
    auto b = std::make_unique<AudioOnlyBackend>();
    AudioOnlyBackend* backend = b.get();
    kit::setBackend(std::move(b));
    kit::kitInit(1, 1, 0);
    const std::string slot = writeNoise("brova-bench-click", 2000, 7);
    kit::loadRawSound(1, slot, 0, 2000);
    std::filesystem::remove(slot);
    if (kit::initSound(0, 32, kMixRate, 0x220, 5, 1) != 0) {
        state.SkipWithError("no audio device");
        return;
    }
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::vector<double> latencies;
    std::mt19937 rng(3);
    for (auto _ : state) {
        // Start the sound at a random moment between two requests.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + rng() % 7000));
        kit::playSound(1, 1, 11000, 0);
        const uint64_t played = SDL_GetPerformanceCounter();
        const uint64_t before = backend->audio.buffersFilled();
        while (backend->audio.buffersFilled() == before) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const uint64_t mixed = backend->audio.lastFillStart();
        latencies.push_back(mixed > played ? (mixed - played) * 1000.0 / frequency : 0.0);
    }
    const int rate = backend->audio.deviceRate();
    kit::kitClose();
    kit::setBackend(nullptr);
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    const double bufferMs = 1000.0 * kit::platform::AudioOutput::kBufferFrames / rate;
    state.counters["mixed_mean_ms"] = sum / latencies.size();
    state.counters["mixed_max_ms"] = latencies.back();
    state.counters["heard_max_ms"] = latencies.back() + bufferMs;
}
BENCHMARK(BM_PlaySoundLatency)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
