// Ending the programs from outside. SIGTERM ends them wherever they wait,
// without leaving a temporary; kill -9 in the middle of a save, a world
// compile or a screenshot leaves the old file or the complete new one, and
// the next start clears what the killed run left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "tests/hardening/harness.h"
#include "tests/safefile/special_files.h"

namespace {

using namespace hardening;
using Clock = std::chrono::steady_clock;

int temporariesIn(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0) ++n;
    }
    return n;
}

// A program reaches the wait at once on the virtual clock; the real time
// given here is only for starting the process.
constexpr auto kSettle = std::chrono::milliseconds(300);

struct WaitCase {
    std::string name;
    std::string program;
    Script script;
};

std::vector<WaitCase> waitCases() {
    std::vector<WaitCase> cases;
    cases.push_back({"GameStartPrompt", "px_brova", Script()});
    Script menu;
    for (long t = 5; t <= 45; t += 10) menu.tap(t, kEnter, 3);
    cases.push_back({"GameMainMenu", "px_brova", menu});
    Script paused = menu;
    paused.tap(300, kS, 8);
    paused.tap(1500, 25 /* P */, 4);
    cases.push_back({"GamePausedRound", "px_brova", paused});
    cases.push_back({"EditorWelcomeBox", "mapforge", Script()});
    return cases;
}

TEST(StopSignal, EndsAProgramWhereverItWaits) {
    for (const WaitCase& c : waitCases()) {
        for (const int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(c.name + (sig == SIGTERM ? " SIGTERM" : " SIGINT"));
            GameCopy copy;
            const pid_t pid = copy.start(c.program, c.script, -1);
            std::this_thread::sleep_for(kSettle);
            const auto sent = Clock::now();
            kill(pid, sig);
            const int status = waitOrKill(pid, 10);
            const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
            const RunResult r = copy.finished(status);
            // The quit handler's own end: the display given back, status 0.
            EXPECT_EQ(r.status, 0) << r.err;
            RecordProperty(c.name + (sig == SIGTERM ? "_term_ms" : "_int_ms"),
                           std::to_string(static_cast<int>(seconds * 1000)));
        }
    }
}

// MAKE replacing a world, stopped at its level name prompt: the world keeps
// its old bytes and the growing new one is gone.
TEST(StopSignal, DuringMakeLeavesTheOldWorldAndNoTemporary) {
    for (const int sig : {SIGTERM, SIGINT}) {
        GameCopy copy;
        const std::string old = copy.read(kUserWorld);
        Script s;
        s.click(60, 165, 128);
        s.click(220, 150, 80, false, 5);
        s.click(280, 270, 131);  // MAKE
        long t = s.type(320, "1");
        s.tap(t, kEnter, 4);
        t = s.type(t + 40, "MINE");
        s.tap(t, kEnter, 4);
        s.click(t + 60, 97, 137);  // YES, overwrite
        const pid_t pid = copy.start("mapforge", s, -1);
        std::this_thread::sleep_for(kSettle);
        EXPECT_EQ(temporariesIn(copy.dir()), 1) << "MAKE is not writing the world yet";
        kill(pid, sig);
        const RunResult r = copy.finished(waitOrKill(pid, 10));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(copy.read(kUserWorld), old);
        EXPECT_EQ(temporariesIn(copy.dir()), 0);
    }
}

// ---------------------------------------------------------------- kill -9

int killRounds() {
    const char* env = std::getenv("BROVA_KILL_ROUNDS");
    return env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 12;
}

struct KillCase {
    std::string name;
    std::string program;
    Script script;
    long maxTicks;
    std::string file;  // the file being written
};

// A big level, so that compiling it into a world takes a while.
std::string bigLevel() {
    std::string level = "BIG FIELD\r\n";
    for (int i = 0; i < 400000; ++i) level += std::to_string(i % 300) + "\r\n";
    return level;
}

std::vector<KillCase> killCases() {
    std::vector<KillCase> cases;
    cases.push_back({"Save", "mapforge", editorSaveLevel("MINE"), kEditorMaxTicks, kUserLevel});
    cases.push_back({"Make", "mapforge", editorMakeWorld("BIG", "MINE", true), kEditorMaxTicks, kUserWorld});
    // The walk-through's first screenshot goes to SHOT2.BMP.
    cases.push_back({"Screenshot", "px_brova", gameWalkThrough(), kGameMaxTicks, "SHOT2.BMP"});
    return cases;
}

TEST(KillNine, LeavesTheOldFileOrTheNewOneWholeAndNothingAfterTheNextStart) {
    std::mt19937 random(20240601);
    for (const KillCase& c : killCases()) {
        SCOPED_TRACE(c.name);
        GameCopy copy;
        copy.write("LEVELS/BIG.LEV", bigLevel());
        const auto original = specialfiles::describe(copy.file(c.file));

        // One whole run gives the new file and the time a run takes.
        const auto t0 = Clock::now();
        const RunResult whole = copy.run(c.program, c.script, c.maxTicks);
        const auto runTime = Clock::now() - t0;
        const auto finished = specialfiles::describe(copy.file(c.file));
        ASSERT_NE(finished, original) << "the run did not write " << c.file << "\n" << whole.err;

        int interrupted = 0;
        for (int round = 0; round < killRounds(); ++round) {
            // The old file back, then a kill at a random moment of the run.
            if (original == "missing")
                fs::remove(copy.file(c.file));
            else
                copy.write(c.file, original.substr(5));
            const auto at = std::chrono::duration_cast<std::chrono::microseconds>(runTime) *
                            std::uniform_int_distribution<int>(0, 1000)(random) / 1000;
            const pid_t pid = copy.start(c.program, c.script, c.maxTicks);
            std::this_thread::sleep_for(at);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFSIGNALED(status)) ++interrupted;
            const auto now = specialfiles::describe(copy.file(c.file));
            EXPECT_TRUE(now == original || now == finished)
                << "round " << round << ": " << c.file << " is " << now.substr(0, 40) << "... ("
                << now.size() << " bytes)";
        }
        RecordProperty(c.name + "_interrupted", interrupted);

        // The next start of the program clears what its killed runs left
        // (each program removes only the temporaries of names it writes).
        const RunResult next = c.program == "mapforge" ? copy.run("mapforge", editorWalkThrough(), kEditorMaxTicks)
                                                       : copy.run(c.program, Script(), 5);
        EXPECT_EQ(temporariesIn(copy.dir()), 0) << next.err;
    }
}

}  // namespace
