// The sound effects mixer: how many seconds of 23000 Hz audio 32 playing
// voices mix in a second of CPU time, and how soon a sound started with
// playSound comes out of the real audio path (SDL's disk driver paces the
// callback like a device and keeps what it played).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// From playSound to the sound in the device's output: the wait for the
// next callback plus what the rate converter holds back. A real device
// adds the buffer it is playing (one callback's worth) on top.
void BM_PlaySoundLatency(benchmark::State& state) {
    const std::string out = (std::filesystem::temp_directory_path() / "brova-bench-latency.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    std::vector<double> latencies;
    for (auto _ : state) {
        kit::kitClose();
        auto b = std::make_unique<AudioOnlyBackend>();
        kit::setBackend(std::move(b));
        kit::kitInit(1, 1, 0);
        const std::string slot = writeNoise("brova-bench-click", 2000, 7);
        kit::loadRawSound(1, slot, 0, 2000);
        std::filesystem::remove(slot);
        if (kit::initSound(0, 32, kMixRate, 0x220, 5, 1) != 0) {
            state.SkipWithError("no audio device");
            break;
        }
        const auto opened = std::chrono::steady_clock::now();
        // Let the device run a while, then start the sound at an odd moment.
        std::this_thread::sleep_for(std::chrono::microseconds(200000 + 1371 * latencies.size()));
        const auto played = std::chrono::steady_clock::now();
        kit::playSound(1, 1, 11000, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kit::kitClose();
        const auto closed = std::chrono::steady_clock::now();
        kit::setBackend(nullptr);

        std::ifstream in(out, std::ios::binary);
        std::vector<float> frames;
        float pair[2];
        while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) frames.push_back(std::fabs(pair[0]));
        const auto first = std::find_if(frames.begin(), frames.end(), [](float s) { return s > 1e-3f; });
        if (first == frames.end()) {
            state.SkipWithError("the sound never came out");
            break;
        }
        // The disk driver's pace is close to, not exactly, real time: place
        // the frames on the clock by the pace it kept.
        const double pace = static_cast<double>(frames.size()) / std::chrono::duration<double>(closed - opened).count();
        const double soundAt = static_cast<double>(first - frames.begin()) / pace;
        const double playedAt = std::chrono::duration<double>(played - opened).count();
        latencies.push_back((soundAt - playedAt) * 1000.0);
    }
    std::filesystem::remove(out);
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    const double bufferMs = 1000.0 * kit::platform::AudioOutput::kBufferFrames / 48000.0;
    state.counters["mean_ms"] = sum / latencies.size();
    state.counters["max_ms"] = latencies.back();
    state.counters["max_with_device_buffer_ms"] = latencies.back() + bufferMs;
}
BENCHMARK(BM_PlaySoundLatency)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
