// brova-soak: a long match of random play on the headless backend.
//
// Copies the game directory's data files into a fresh temporary folder,
// writes a configuration with effects, music, detailed drawing and the time
// limit on, and runs the real px_brova there with a generated input script:
// the options screen sets the match to 1000 rounds, then every "slot" of
// the script is random play of both players (steering, both fire keys,
// weapon switches, pauses, screenshots) followed by player 1 driving into
// the top edge, which ends the round whatever happened before. After the
// last slot Esc abandons the match, any key leaves the standings and LOG
// OFF ends the program.
//
// The rounds are counted from the music requests (--midi-log): every battle
// tune started is a round. The peak resident size is read from /proc when
// round 11 starts (the peak of the first ten rounds) and at the end.
//
// Exit status 0 when the program ended normally after at least the asked
// number of rounds with a resident size that stayed within bounds.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/platform/script_writer.h"
#include "kit/scancodes.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brova-soak [options]\n"
    "  --game-dir DIR    the built game directory (data files and px_brova)\n"
    "  --program FILE    the game program (default: DIR/px_brova)\n"
    "  --rounds N        rounds of random play (default 200)\n"
    "  --seed N          seeds the script and the game (default 1)\n"
    "  --max-growth KB   allowed growth of the peak resident size after round 10 (default 4096)\n"
    "  --keep DIR        run in DIR (created) and keep it afterwards\n"
    "  --help\n";

// ---------------------------------------------------------------- the script

using namespace kit::scan;

// player 1: arrows (their keypad twins), Ctrl fires, Alt switches weapon;
// player 2: W A S D, Tab fires, Caps Lock switches weapon
constexpr std::array<int, 6> kPlayer1Keys = {kUp, kDown, kLeft, kRight, kCtrl, kAlt};
constexpr std::array<int, 6> kPlayer2Keys = {kW, kA, kS, kD, kTab, kCapsLock};

// Ticks of one slot: random play, then player 1 drives into the top edge for
// long enough to be destroyed from anywhere (through every object and a
// water stall on the way), with the explosion and the result screen after.
constexpr long kPlayTicks = 1200;
constexpr long kFinishTicks = 1300;
constexpr long kSlotTicks = kPlayTicks + kFinishTicks;
constexpr long kFirstSlot = 1400;

using kit::platform::ScriptWriter;

struct ScriptPlan {
    std::string text;
    long endTick = 0;     // the tick by which the program should have ended
    int pauses = 0;
    int screenshotPresses = 0;
};

ScriptPlan makeScript(int slots, unsigned seed) {
    ScriptWriter s;
    ScriptPlan plan;
    std::mt19937 rng(seed);
    auto uniform = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };

    // Start prompt (and any key wait before it).
    for (long t = 5; t <= 45; t += 10) s.tap(t, kEnter, 3);
    // Options: the right button held on the rounds up arrow adds 25 a pass
    // up to 1000, then Esc back to the menu and S starts the match.
    s.tap(200, kO, 5);
    s.mouse(480, 83, 23);
    s.button(490, false, true);
    s.button(1000, false, false);
    s.tap(1050, kEsc, 20);
    s.tap(1300, kS, 5);

    for (int slot = 0; slot < slots; ++slot) {
        const long start = kFirstSlot + slot * kSlotTicks;
        // Random play: each key of both players goes down and up at random.
        for (const auto& keys : {kPlayer1Keys, kPlayer2Keys}) {
            for (int code : keys) {
                // The fire keys less often, so that rounds last long enough
                // for driving through the area.
                const bool fire = code == kCtrl || code == kTab;
                long t = start + uniform(0, 60);
                while (t < start + kPlayTicks - 70) {
                    const long hold = uniform(2, fire ? 8 : 60);
                    s.tap(t, code, hold);
                    t += hold + uniform(fire ? 60 : 5, fire ? 400 : 120);
                }
            }
        }
        // A pause in most slots: P, then a key with a character ends it.
        if (uniform(0, 3) != 0) {
            const long at = start + uniform(100, kPlayTicks - 300);
            s.tap(at, kP, 3);
            s.tap(at + uniform(30, 150), kSpace, 3);
            ++plan.pauses;
        }
        // Screenshots (one per frame while the key is held).
        for (int shot = 0; shot < 5; ++shot) {
            s.tap(start + uniform(50, kSlotTicks - 100), kKeypadStar, 1);
            ++plan.screenshotPresses;
        }
        s.key(start + kPlayTicks, kUp, true);
        s.key(start + kSlotTicks - 1, kUp, false);
    }

    // Esc abandons the match at the next frame of a round, whatever the
    // round is doing now; then the standings, the menu and LOG OFF.
    const long end = kFirstSlot + slots * kSlotTicks;
    s.key(end, kEsc, true);
    s.key(end + 1000, kEsc, false);
    for (long t = end + 1200; t < end + 4000; t += 900) {
        s.tap(t, kSpace, 4);
        s.tap(t + 300, kL, 4);
        s.tap(t + 600, kY, 4);
    }
    plan.text = s.text("# brova-soak\n");
    plan.endTick = end + 6000;
    return plan;
}

// ---------------------------------------------------------------- running

struct Memory {
    long peakKb = 0;      // VmHWM
    long residentKb = 0;  // VmRSS
};

Memory readMemory(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) m.peakKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmRSS:", 0) == 0) m.residentKb = std::atol(line.c_str() + 6);
    }
    return m;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isDataFile(const fs::directory_entry& e) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) return name == "LEVELS";
    if (!e.is_regular_file()) return false;
    if (name == "Makefile" || (name.size() > 6 && name.substr(name.size() - 6) == ".cmake")) return false;
    if (name.size() > 2 && name.substr(name.size() - 2) == ".a") return false;
    // Programs stay where they are; only the data files are copied.
    return (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none;
}

struct Options {
    fs::path gameDir;
    fs::path program;
    int rounds = 200;
    unsigned seed = 1;
    long maxGrowthKb = 4096;
    fs::path keep;
};

int fail(const std::string& message) {
    std::cerr << "brova-soak: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--game-dir") o.gameDir = value();
        else if (a == "--program") o.program = value();
        else if (a == "--rounds") o.rounds = std::atoi(value().c_str());
        else if (a == "--seed") o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        else if (a == "--max-growth") o.maxGrowthKb = std::atol(value().c_str());
        else if (a == "--keep") o.keep = value();
        else if (a == "--help") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (o.gameDir.empty() || o.rounds < 1 || o.rounds > 900) {
        std::cerr << kUsage;
        return 2;
    }
    if (o.program.empty()) o.program = o.gameDir / "px_brova";
    o.program = fs::absolute(o.program);
    if (!fs::exists(o.program)) return fail(o.program.string() + " does not exist");

    // A fresh copy of the game directory's data.
    fs::path dir;
    if (!o.keep.empty()) {
        dir = fs::absolute(o.keep);
        fs::remove_all(dir);
        fs::create_directories(dir);
    } else {
        std::string pattern = (fs::temp_directory_path() / "brova-soak-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return fail("cannot make a temporary folder");
        dir = pattern;
    }
    struct Cleanup {
        fs::path dir;
        bool keep;
        ~Cleanup() {
            std::error_code ec;
            if (!keep) fs::remove_all(dir, ec);
        }
    } cleanup{dir, !o.keep.empty()};
    for (const auto& e : fs::directory_iterator(o.gameDir)) {
        if (isDataFile(e))
            fs::copy(e.path(), dir / e.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    const uintmax_t menuTuneSize =
        fs::exists(dir / "ZERO.MID") ? fs::file_size(dir / "ZERO.MID") : 0;
    // Effects and music, IRQ 5, DMA 1, detailed drawing, time limit, no slow-down.
    { std::ofstream(dir / "BROVA.CNF", std::ios::binary) << "1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n"; }
    // The headless backend only asks whether a soundfont is there.
    { std::ofstream(dir / "soak.sf2") << "stand-in\n"; }

    const ScriptPlan plan = makeScript(o.rounds, o.seed);
    { std::ofstream(dir / "soak.script", std::ios::binary) << plan.text; }

    const auto wallStart = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return fail("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (std::freopen("soak.out", "w", stdout) == nullptr || std::freopen("soak.err", "w", stderr) == nullptr)
            _exit(126);
        setenv("BROVA_SOUNDFONT", (dir / "soak.sf2").c_str(), 1);
        const std::string maxTicks = std::to_string(plan.endTick);
        const std::string seed = std::to_string(o.seed);
        execl(o.program.c_str(), o.program.c_str(), "--headless", "--script", "soak.script",
              "--max-ticks", maxTicks.c_str(), "--seed", seed.c_str(), "--midi-log", "midi.log",
              static_cast<char*>(nullptr));
        _exit(127);
    }

    // Follows the music requests while the game runs.
    int rounds = 0;
    Memory atRound10;
    std::vector<std::pair<int, Memory>> samples;
    std::size_t logRead = 0;
    std::string pending;
    int status = 0;
    rusage usage{};
    auto followLog = [&] {
        std::ifstream log(dir / "midi.log", std::ios::binary);
        if (!log) return;
        log.seekg(static_cast<std::streamoff>(logRead));
        std::string chunk((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        logRead += chunk.size();
        pending += chunk;
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            long tick = 0;
            char what[16] = {};
            unsigned long size = 0;
            if (std::sscanf(line.c_str(), "%ld %15s %lu", &tick, what, &size) == 3 &&
                std::strcmp(what, "play") == 0 && size != menuTuneSize) {
                ++rounds;
                const Memory now = readMemory(pid);
                if (rounds == 11) atRound10 = now;
                if (rounds % 50 == 1 && rounds > 1) samples.emplace_back(rounds - 1, now);
            }
        }
    };
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return fail("wait failed");
        followLog();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    followLog();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    const long peakEndKb = usage.ru_maxrss;

    int screenshots = 0;
    bool screenshotsWhole = true;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("SHOT", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".BMP") {
            ++screenshots;
            // 8-bit BMP of the whole screen: headers, 256 colours, 64000 pixels.
            screenshotsWhole = screenshotsWhole && e.file_size() == 14 + 40 + 1024 + 64000;
        }
    }
    const std::string err = readFile(dir / "soak.err");

    std::printf("rounds played        %d (asked for %d)\n", rounds, o.rounds);
    std::printf("keys pressed         P (pause) %d times, keypad * (screenshot) %d times\n",
                plan.pauses, plan.screenshotPresses);
    std::printf("screenshots written  %d SHOT*.BMP files\n", screenshots);
    std::printf("virtual time         %.0f s (%ld retraces at most)\n", plan.endTick / 70.0, plan.endTick);
    std::printf("CPU time             %.2f s (wall %.2f s)\n", cpu, wall);
    std::printf("peak resident size   %ld KB after round 10, %ld KB at the end\n", atRound10.peakKb,
                peakEndKb);
    for (const auto& [r, m] : samples)
        std::printf("resident size        %ld KB after round %d\n", m.residentKb, r);

    bool ok = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ok = false;
        if (WIFSIGNALED(status))
            std::fprintf(stderr, "brova-soak: px_brova died of signal %d\n", WTERMSIG(status));
        else
            std::fprintf(stderr, "brova-soak: px_brova exited with status %d\n", WEXITSTATUS(status));
    }
    if (rounds < o.rounds) {
        ok = false;
        std::fprintf(stderr, "brova-soak: only %d rounds were played\n", rounds);
    }
    if (rounds > 10 && atRound10.peakKb > 0 && peakEndKb - atRound10.peakKb > o.maxGrowthKb) {
        ok = false;
        std::fprintf(stderr, "brova-soak: the peak resident size grew by %ld KB after round 10\n",
                     peakEndKb - atRound10.peakKb);
    }
    if (plan.screenshotPresses > 0 && (screenshots == 0 || !screenshotsWhole)) {
        ok = false;
        std::fprintf(stderr, "brova-soak: the screenshots are missing or incomplete\n");
    }
    if (!err.empty()) {
        std::fprintf(stderr, "brova-soak: px_brova wrote to standard error:\n%s", err.c_str());
        if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos)
            ok = false;
    }
    if (!ok && o.keep.empty()) std::fprintf(stderr, "brova-soak: run with --keep DIR to look at the files\n");
    return ok ? 0 : 1;
}
