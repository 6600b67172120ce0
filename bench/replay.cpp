// Replays and the state checksum, each next to its floor in the same run:
//  - the checksum of a match's whole state, next to one plain copy of a
//    64000-byte layer;
//  - checking a recorded ten-round match on the shipped world
//    (px_brova --headless --replay FILE --verify), as a multiple of real
//    time, next to its floor, the state checksums the check has to work out
//    (one per checksum the match carries), and to the program's start that
//    does nothing (--help). In a process that has already started the
//    check's goal is 100,000 times real time; meets_goal says whether the
//    x_real_time printed beside it reaches that.
// The match is recorded once, at the start, by playing it headless. The
// game directory is found beside the bench's folder (build/game), or in
// BROVA_GAME_DIR.
#include <benchmark/benchmark.h>

#include "bench/process_run.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/battle/game_state.h"
#include "game/battle/match_state.h"
#include "game/match/replay.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

fs::path gameDir() {
    if (const char* env = std::getenv("BROVA_GAME_DIR")) return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "game";
}

// ---------------------------------------------------------------- checksum

void BM_StateChecksum(benchmark::State& state) {
    kit::kitInit(4, 0, 0);
    std::mt19937 rng(1);
    for (int layer : {0, 3})
        for (int i = 0; i < kit::kLayerBytes; ++i) kit::layerPixels(layer)[i] = static_cast<uint8_t>(rng());
    game::Game g;
    g.area.tables[0].count = 50;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += game::stateChecksum(g);
        benchmark::DoNotOptimize(sum);
    }
    kit::kitClose();
}
BENCHMARK(BM_StateChecksum)->Unit(benchmark::kMicrosecond);

void BM_CopyLayerFloor(benchmark::State& state) {
    std::vector<uint8_t> from(kit::kLayerBytes, 7), to(kit::kLayerBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyLayerFloor)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- checking a match

struct Workspace {
    fs::path dir;
    uint32_t ticks = 0;
    std::size_t checksums = 0;
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "brova-replay-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        for (const auto& e : fs::directory_iterator(gameDir())) {
            const std::string name = e.path().filename().string();
            if (name == "LEVELS" || name.ends_with(".DAT") || name.ends_with(".FNT") || name.ends_with(".WLD") ||
                name.ends_with(".wav") || name.ends_with(".WAV") || name.ends_with(".MID"))
                fs::copy(e.path(), dir / name, fs::copy_options::recursive);
        }
        // Effects, plain drawing, no time limit, no slow-down.
        std::ofstream(dir / "BROVA.CNF", std::ios::binary) << "2\r\n2\r\n5\r\n1\r\n1\r\n0\r\n1\r\n";
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Workspace& work() {
    static Workspace w;
    return w;
}

double runCpu(const std::vector<std::string>& argv, int* status) {
    const bench::Run r = bench::runIn(work().dir.string(), argv);
    if (status) *status = r.status;
    return r.cpuSeconds;
}

// Ten rounds in which player 1 drives into the top edge while both fire,
// then the standings, the menu and LOG OFF.
bool recordMatch() {
    std::ostringstream s;
    auto tap = [&](long t, int code, long hold) {
        s << t << " key " << code << " down\n" << t + hold << " key " << code << " up\n";
    };
    tap(5, 28, 3);
    tap(200, 31, 3);
    s << "400 key 72 down\n";
    for (long t = 400; t < 16000; t += 45) {
        tap(t, 29, 3);
        tap(t + 20, 15, 3);
    }
    s << "16000 key 72 up\n";
    for (long t = 16200; t < 19000; t += 600) {
        tap(t, 57, 4);
        tap(t + 200, 38, 4);
        tap(t + 400, 21, 4);
    }
    std::ofstream(work().dir / "record.txt") << s.str();
    int status = 0;
    runCpu({(gameDir() / "px_brova").string(), "--headless", "--script", "record.txt", "--seed", "3",
            "--no-midi", "--max-ticks", "20000"},
           &status);
    game::Replay replay;
    std::string error;
    if (status != 0 || !game::readReplayFile((work().dir / "LAST.BRP").string(), replay, error)) return false;
    work().ticks = static_cast<uint32_t>(replay.commands.size());
    work().checksums = replay.checksums.size();
    return true;
}

void BM_VerifyTenRoundMatch(benchmark::State& state) {
    if (work().ticks == 0 && !recordMatch()) {
        state.SkipWithError("recording the match failed");
        return;
    }
    int status = 0;
    for (auto _ : state) {
        const double cpu =
            runCpu({(gameDir() / "px_brova").string(), "--headless", "--replay", "LAST.BRP", "--verify"}, &status);
        if (status != 0) {
            state.SkipWithError("the replay did not verify");
            return;
        }
        state.SetIterationTime(cpu);
    }
    const double played = work().ticks / 70.0;
    state.counters["match_s"] = played;
    state.counters["x_real_time"] = benchmark::Counter(played, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VerifyTenRoundMatch)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same check in a process that has already started: the match given
// to one run of --verify `range(0)` times and once; the difference, per
// extra copy, is one check without the program's start.
void BM_VerifyTenRoundMatchStarted(benchmark::State& state) {
    if (work().ticks == 0 && !recordMatch()) {
        state.SkipWithError("recording the match failed");
        return;
    }
    const int copies = static_cast<int>(state.range(0));
    auto argv = [](int n) {
        std::vector<std::string> a = {(gameDir() / "px_brova").string(), "--headless", "--verify"};
        for (int i = 0; i < n; ++i) a.insert(a.end(), {"--replay", "LAST.BRP"});
        return a;
    };
    double seconds = 0;
    for (auto _ : state) {
        int many = 0;
        int one = 0;
        const double cpuMany = runCpu(argv(copies), &many);
        const double cpuOne = runCpu(argv(1), &one);
        if (many != 0 || one != 0) {
            state.SkipWithError("the replay did not verify");
            return;
        }
        const double check = std::max(cpuMany - cpuOne, 1e-9) / (copies - 1);
        seconds += check;
        state.SetIterationTime(check);
    }
    const double played = work().ticks / 70.0;
    state.counters["match_s"] = played;
    state.counters["x_real_time"] = benchmark::Counter(played, benchmark::Counter::kIsIterationInvariantRate);
    // The same figure as x_real_time (match seconds over the mean time of a
    // check), against the goal.
    constexpr double kGoalXRealTime = 100000;
    const double xRealTime = played * static_cast<double>(state.iterations()) / seconds;
    state.counters["goal_x_real_time"] = kGoalXRealTime;
    state.counters["meets_goal"] = xRealTime >= kGoalXRealTime ? 1 : 0;
}
BENCHMARK(BM_VerifyTenRoundMatchStarted)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: what a check cannot do without, the state checksum of the
// match (its playfield included) once for every checksum the match carries.
// A check plays every retrace as well.
void BM_VerifyFloorChecksums(benchmark::State& state) {
    if (work().ticks == 0 && !recordMatch()) {
        state.SkipWithError("recording the match failed");
        return;
    }
    kit::kitInit(4, 0, 0);
    std::mt19937 rng(2);
    for (int i = 0; i < kit::kLayerBytes; ++i) kit::layerPixels(3)[i] = static_cast<uint8_t>(rng());
    game::Game g;
    g.area.tables[0].count = 20;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < work().checksums; ++c) sum += game::stateChecksum(g);
        benchmark::DoNotOptimize(sum);
    }
    kit::kitClose();
    const double played = work().ticks / 70.0;
    state.counters["checksums"] = static_cast<double>(work().checksums);
    state.counters["x_real_time"] = benchmark::Counter(played, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VerifyFloorChecksums)->Unit(benchmark::kMillisecond);

void BM_GameHelpOnly(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(runCpu({(gameDir() / "px_brova").string(), "--help"}, nullptr));
}
BENCHMARK(BM_GameHelpOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
