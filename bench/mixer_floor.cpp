// The effects mixer with every one of its 32 voices playing, next to its
// floor measured in the same run: a plain copy of the bytes the mixer
// reads (one sample per voice per output sample) and writes.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"

namespace {

// Mixer and copy are timed with the same process CPU clock and set against the playing time of one
// block, so their figures compare directly. The kit is set up and its voices are started before
// the timed loop. The copy is measured after that loop, and the kit is closed last.
constexpr int kMixRate = 23000;
constexpr int kVoices = 32;

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double copyFloorSeconds(std::size_t block, int passes) {
    // One block per voice read plus one written: a block of 256 gives 33 * 256 = 8448 bytes per
    // pass.
    std::vector<uint8_t> from(block * (kVoices + 1), 5), to(block * (kVoices + 1));
    const double t0 = cpuNow();
    for (int i = 0; i < passes; ++i) {
        // The source changes on each pass, so the copy cannot be treated as repeated work and
        // dropped.
        from[static_cast<std::size_t>(i) % from.size()] = static_cast<uint8_t>(i);
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return (cpuNow() - t0) / passes;
}

void BM_MixAllVoicesAgainstCopy(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    kit::kitClose();
    kit::setBackend(nullptr);
    kit::kitInit(1, 6, 0);
    kit::initSound(0, kVoices, kMixRate, 0x220, 5, 1);
    std::mt19937 rng(11);
    const std::string path = (std::filesystem::temp_directory_path() / "brova-bench-noise").string();
    {
        std::vector<char> noise(60000);
        for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded.
        std::ofstream(path, std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    for (int slot = 1; slot <= 6; ++slot) kit::loadRawSound(slot, path, static_cast<uint32_t>(slot * 100), 50000);
    std::filesystem::remove(path);
    // Looping, so that no voice ends during the run; the game's rate and others.
    for (int voice = 1; voice <= kVoices; ++voice)
        kit::playSound(1 + voice % 6, voice, 11000 + 250 * (voice % 5), 1);

    std::vector<uint8_t> out(block);
    long passes = 0;
    const double t0 = cpuNow();
    for (auto _ : state) {
        kit::hw::mixAudio(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        ++passes;
    }
    const double mix = (cpuNow() - t0) / static_cast<double>(passes ? passes : 1);
    const double floor = copyFloorSeconds(block, 20000);
    kit::kitClose();
    // 256 samples last 256 / 23000 s, about 11.1 ms; mixed in 11.1 us, they give an x_realtime of
    // 1000.
    const double audioSeconds = static_cast<double>(block) / kMixRate;
    state.counters["x_realtime"] = audioSeconds / mix;
    state.counters["floor_x_realtime"] = audioSeconds / floor;
    state.counters["mix_ns_per_sample"] = mix * 1e9 / static_cast<double>(block);
    state.counters["floor_ns_per_sample"] = floor * 1e9 / static_cast<double>(block);
}
BENCHMARK(BM_MixAllVoicesAgainstCopy)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
