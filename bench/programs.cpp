// The real programs, run as the player runs them, each figure next to its
// floor measured in the same run:
//  - start-up of PX_BROVA to its main menu and of MAPFORGE to its empty
//    canvas (headless), next to an empty process start (/bin/true) and the
//    program's own start that does nothing (--help);
//  - whole scripted rounds on the headless backend: rounds per CPU second of
//    a ten-round match and its speed as a multiple of real time, next to
//    the same program's process start that does nothing (--help);
//  - the peak resident size of the game with music playing through the
//    synthesizer (window backend on SDL's dummy video and audio drivers,
//    real time), next to the same walk without music, on the headless
//    backend, and the program's start that does nothing.
// The game directory is found beside the bench's folder (build/game), or
// in BROVA_GAME_DIR.
#include <benchmark/benchmark.h>

#include "bench/process_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::Run;
using bench::runIn;

namespace fs = std::filesystem;

fs::path gameDir() {
    if (const char* env = std::getenv("BROVA_GAME_DIR")) return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "game";
}

// A copy of the game directory's data files for the runs, made once and
// removed at exit.
struct Workspace {
    fs::path dir;
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "brova-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        for (const auto& e : fs::directory_iterator(gameDir())) {
            const std::string name = e.path().filename().string();
            const bool data = e.is_directory() ? name == "LEVELS"
                                               : e.is_regular_file() && name != "Makefile" &&
                                                     !name.ends_with(".cmake") && !name.ends_with(".a") &&
                                                     (e.status().permissions() & fs::perms::owner_exec) ==
                                                         fs::perms::none;
            if (data) fs::copy(e.path(), dir / name, fs::copy_options::recursive);
        }
        // Effects and music, plain drawing, no time limit, no slow-down.
        std::ofstream(dir / "BROVA.CNF", std::ios::binary) << "1\r\n2\r\n5\r\n1\r\n1\r\n0\r\n1\r\n";
        // The headless backend only asks whether a soundfont is there.
        std::ofstream(dir / "stand-in.sf2") << "soundfont stand-in\n";
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& workDir() {
    static const Workspace workspace;
    return workspace.dir;
}

Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    // Made before the clock starts, and never in the child.
    return runIn(workDir().string(), argv, env);
}

std::string program(const std::string& name) { return (gameDir() / name).string(); }

std::string writeScript(const std::string& name, const std::string& text) {
    const fs::path p = workDir() / name;
    std::ofstream(p) << text;
    return p.string();
}

// Each iteration is one process; its CPU time is the iteration's time.
template <typename F>
void timeRuns(benchmark::State& state, F start) {
    Run last;
    for (auto _ : state) {
        last = start();
        if (last.status < 0) {
            state.SkipWithError("the program did not run");
            return;
        }
        state.SetIterationTime(last.cpuSeconds);
    }
    state.counters["peak_kb"] = static_cast<double>(last.peakKb);
    state.counters["wall_ms"] = last.wallSeconds * 1e3;
}

// ---------------------------------------------------------------- start-up

void BM_EmptyProcessStart(benchmark::State& state) {
    timeRuns(state, [] { return run({"/bin/true"}); });
}
BENCHMARK(BM_EmptyProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GameHelpOnly(benchmark::State& state) {
    timeRuns(state, [] { return run({program("px_brova"), "--help"}); });
}
BENCHMARK(BM_GameHelpOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// The width of a PNG file's picture, 0 when it is not one.
unsigned pngWidth(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0) return 0;
    return (unsigned{head[16]} << 24) | (unsigned{head[17]} << 16) | (unsigned{head[18]} << 8) | head[19];
}

// CPU seconds of one run, the median of `n`.
double medianCpu(int n, const std::vector<std::string>& argv) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(run(argv).cpuSeconds);
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// From exec to the main menu faded in and polling (retrace 100; it is
// reached by about retrace 75). Without music the first Enter answers the
// MIDI driver's warning and the second the start prompt. Checked once with
// a dump at retrace 99: the menu is the 320-wide graphics screen, the
// prompt the 640-wide text screen. `x_empty_process`: the figure as a
// multiple of /bin/true's start measured in the same run.
void BM_GameStartToMenu(benchmark::State& state) {
    const std::string script = writeScript("start.script", "2 key 28 down\n4 key 28 up\n10 key 28 down\n12 key 28 up\n");
    const fs::path dump = workDir() / "start-menu.png";
    run({program("px_brova"), "--headless", "--script", script, "--max-ticks", "100", "--no-midi", "--dump",
         "99:" + dump.string()});
    if (pngWidth(dump) != 320) {
        state.SkipWithError("the main menu was not reached by retrace 99");
        return;
    }
    std::vector<double> times;
    timeRuns(state, [&] {
        Run r = run({program("px_brova"), "--headless", "--script", script, "--max-ticks", "100", "--no-midi"});
        times.push_back(r.cpuSeconds);
        return r;
    });
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const double empty = medianCpu(21, {"/bin/true"});
    state.counters["empty_process_ms"] = empty * 1e3;
    state.counters["x_empty_process"] = times[times.size() / 2] / std::max(empty, 1e-6);
}
BENCHMARK(BM_GameStartToMenu)->UseManualTime()->Unit(benchmark::kMillisecond);

// From exec to the empty canvas (the welcome box clicked at retrace 5).
void BM_EditorStartToCanvas(benchmark::State& state) {
    const std::string script =
        writeScript("editor.script", "4 mouse 165 128\n5 button left down\n7 button left up\n");
    timeRuns(state, [&] {
        return run({program("mapforge"), "--headless", "--script", script, "--max-ticks", "40"});
    });
}
BENCHMARK(BM_EditorStartToCanvas)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- whole rounds

// A ten-round match of the default world: player 1 drives up into the edge
// every round and is destroyed; then any key, the menu and LOG OFF, the end
// repeated until it takes. Ends near retrace 12000.
std::string matchScript() {
    std::string s = "2 key 28 down\n4 key 28 up\n100 key 31 down\n106 key 31 up\n"
                    "110 key 72 down\n";
    for (long t = 11500; t < 15000; t += 600) {
        s += std::to_string(t) + " key 72 up\n";
        s += std::to_string(t + 100) + " key 57 down\n" + std::to_string(t + 104) + " key 57 up\n";
        s += std::to_string(t + 300) + " key 38 down\n" + std::to_string(t + 304) + " key 38 up\n";
        s += std::to_string(t + 450) + " key 21 down\n" + std::to_string(t + 454) + " key 21 up\n";
        s += std::to_string(t + 550) + " key 72 down\n";
    }
    return s;
}

void BM_TenRoundMatch(benchmark::State& state) {
    const std::string script = writeScript("match.script", matchScript());
    const std::string log = (workDir() / "match-midi.log").string();
    Run last;
    for (auto _ : state) {
        last = run({program("px_brova"), "--headless", "--script", script, "--max-ticks", "16000",
                    "--midi-log", log},
                   {"BROVA_SOUNDFONT=" + (workDir() / "stand-in.sf2").string()});
        if (last.status != 0) {
            state.SkipWithError("the match did not end with LOG OFF");
            return;
        }
        state.SetIterationTime(last.cpuSeconds);
    }
    // The rounds and the last retrace, from the music requests.
    std::ifstream in(log);
    long tick = 0, lastTick = 0, rounds = 0;
    std::string what, size;
    std::string line;
    long menuSize = -1;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> tick >> what;
        lastTick = tick;
        if (what != "play" || !(words >> size)) continue;
        if (menuSize < 0) menuSize = std::stol(size);
        else if (std::stol(size) != menuSize) ++rounds;
    }
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["rounds_per_cpu_s"] = static_cast<double>(rounds) / last.cpuSeconds;
    state.counters["virtual_s"] = static_cast<double>(lastTick) / 70.0;
    state.counters["x_realtime"] = (static_cast<double>(lastTick) / 70.0) / last.cpuSeconds;
    // The floor: the same program's start that does nothing, in this run.
    const double floor = medianCpu(11, {program("px_brova"), "--help"});
    state.counters["floor_start_ms"] = floor * 1e3;
    state.counters["x_floor"] = last.cpuSeconds / std::max(floor, 1e-6);
    state.counters["peak_kb"] = static_cast<double>(last.peakKb);
}
BENCHMARK(BM_TenRoundMatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- memory

// The menu with its tune, then a round with a battle tune: 12 s of real
// time on the window backend.
std::string musicScript() {
    return "5 key 28 down\n8 key 28 up\n300 key 31 down\n308 key 31 up\n"
           "800 key 1 down\n820 key 1 up\n";
}

void BM_PeakMemoryMusicPlaying(benchmark::State& state) {
    const std::string script = writeScript("music.script", musicScript());
    const std::vector<std::string> noDisplay = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    Run music, silent, headless, empty;
    for (auto _ : state) {
        music = run({program("px_brova"), "--script", script, "--max-ticks", "850"}, noDisplay);
        state.SetIterationTime(music.cpuSeconds);
    }
    silent = run({program("px_brova"), "--script", script, "--max-ticks", "850", "--no-midi"}, noDisplay);
    headless = run({program("px_brova"), "--headless", "--script", script, "--max-ticks", "850"});
    empty = run({program("px_brova"), "--help"});
    if (music.status != 3 || silent.status != 3 || headless.status != 3) {
        state.SkipWithError("the walk did not reach its end");
        return;
    }
    state.counters["peak_kb_music"] = static_cast<double>(music.peakKb);
    state.counters["peak_kb_no_music"] = static_cast<double>(silent.peakKb);
    state.counters["peak_kb_headless"] = static_cast<double>(headless.peakKb);
    state.counters["peak_kb_help_only"] = static_cast<double>(empty.peakKb);
    state.counters["wall_s"] = music.wallSeconds;
}
BENCHMARK(BM_PeakMemoryMusicPlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
