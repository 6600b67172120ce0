// Unpacking the shipped asset datafile: the five pictures onto layers and
// the five palettes, as the programs unpack them, next to the floor
// measured in the same run: reading the same file's bytes and copying the
// same number of decoded bytes. The datafile is found in the game
// directory beside the bench's folder (build/game), or in BROVA_GAME_DIR.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/battle/game_state.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

std::string datafilePath() {
    const fs::path dir = std::getenv("BROVA_GAME_DIR") != nullptr
                             ? fs::path(std::getenv("BROVA_GAME_DIR"))
                             : fs::canonical("/proc/self/exe").parent_path().parent_path() / "game";
    return (dir / "BROVA.DAT").string();
}

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kPictures = 5;
constexpr int kPalettes = 5;
constexpr std::size_t kDecodedBytes = kPictures * kit::kLayerBytes + kPalettes * 768;

// Reads the whole file and copies as many bytes as unpacking produces.
double floorSeconds(const std::string& path, int passes) {
    std::vector<uint8_t> stored(static_cast<std::size_t>(fs::file_size(path)));
    std::vector<uint8_t> from(kDecodedBytes, 3), to(kDecodedBytes);
    const double t0 = cpuNow();
    for (int i = 0; i < passes; ++i) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return 0;
        benchmark::DoNotOptimize(std::fread(stored.data(), 1, stored.size(), f));
        std::fclose(f);
        from[static_cast<std::size_t>(i) % from.size()] = static_cast<uint8_t>(i);
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return (cpuNow() - t0) / passes;
}

void BM_UnpackShippedDatafile(benchmark::State& state) {
    const std::string path = datafilePath();
    kit::kitClose();
    kit::kitInit(4, 0, 0);
    if (kit::openDatafile(path, game::datafilePassword()) != 0) {
        state.SkipWithError("no datafile in the game directory");
        return;
    }
    kit::Palette palette{};
    long passes = 0;
    const double t0 = cpuNow();
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i)
            if (kit::unpackImageToLayer(i, 1 + i % 4, 0, 0) != 0) state.SkipWithError("unpack failed");
        for (int i = 0; i < kPalettes; ++i)
            if (kit::unpackPalette(kPictures + i, palette) != 0) state.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(palette.data());
        benchmark::ClobberMemory();
        ++passes;
    }
    const double unpack = (cpuNow() - t0) / static_cast<double>(passes ? passes : 1);
    const double floor = floorSeconds(path, 2000);
    kit::kitClose();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDecodedBytes));
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
    state.counters["unpack_us"] = unpack * 1e6;
    state.counters["floor_read_copy_us"] = floor * 1e6;
    state.counters["x_floor"] = floor > 0 ? unpack / floor : 0;
}
BENCHMARK(BM_UnpackShippedDatafile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
