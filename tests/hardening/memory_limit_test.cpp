// The programs under a tight address space limit (ulimit -v): whatever the
// limit, they end with a message, never with an abort. Somewhere in the
// range the kit's start-up itself runs out, and shows its error text.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/hardening/harness.h"

namespace {

using namespace hardening;

struct Limited {
    int status = 0;
    std::string out;
};

Limited runLimited(const GameCopy& copy, const std::string& program, std::size_t limitKb) {
    const fs::path out = copy.scratch("limited.out");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(copy.dir().c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            !freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "r", stdin))
            _exit(126);
        rlimit limit{limitKb * 1024, limitKb * 1024};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        const std::string path = (fs::path(BROVA_GAME_DIR) / program).string();
        execl(path.c_str(), path.c_str(), "--headless", "--max-ticks", "300", "--no-midi",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    Limited r;
    r.status = waitOrKill(pid, 30);
    std::ifstream in(out, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST(MemoryLimit, StartUpFailureTextInsteadOfAnAbort) {
    const std::pair<std::string, std::string> programs[] = {
        {"px_brova", "BROVA  Version 1.1--Updated Edition"},
        {"mapforge", "BROVA LEVEL EDITOR Version 1.1--Updated Version"},
    };
    for (const auto& [program, title] : programs) {
        SCOPED_TRACE(program);
        GameCopy copy;
        int started = 0, kitFailures = 0;
        for (std::size_t kb = 6000; kb <= 48000; kb += kb < 16000 ? 100 : 500) {
            const Limited r = runLimited(copy, program, kb);
            // Its libraries, or the C++ runtime's own start before the
            // program's first line, did not fit.
            if (r.out.find(title) == std::string::npos) continue;
            EXPECT_FALSE(WIFSIGNALED(r.status)) << kb << " KB: ended by signal " << WTERMSIG(r.status);
            ++started;
            // Stopped by --max-ticks, or a start-up failure with its text.
            EXPECT_TRUE(WIFEXITED(r.status) && (WEXITSTATUS(r.status) == 1 || WEXITSTATUS(r.status) == 3))
                << kb << " KB: status " << r.status;
            if (r.out.find("Not enough free EMS memory") == std::string::npos) continue;
            // The game then waits for a key (here until --max-ticks).
            EXPECT_NE(r.out.find("For Further Info Read README.TXT"), std::string::npos) << r.out;
            ++kitFailures;
        }
        // A sanitizer build needs more address space than any of these.
        if (started == 0) GTEST_SKIP() << "no limit in the range lets the program start";
        EXPECT_GT(kitFailures, 0) << "no limit made the kit's start-up run out";
    }
}

// How a run under a limit ended.
enum class Outcome { LoaderRefused, OutOfMemoryMessage, Normal, Other };

struct LimitedProgram {
    std::string name;
    std::vector<std::string> args;
    std::string messageStream;  // "out" or "err": where the program says it
    std::string message;        // its whole out-of-memory message
    int normalStatus;
    std::string normalText;
};

struct LimitedRun {
    int waitStatus = 0;
    std::string out, err;
};

// The limit is set by the shell, as a user would, and the program takes the
// shell's place.
LimitedRun runUnderUlimit(const GameCopy& copy, const LimitedProgram& p, std::size_t limitKb) {
    const fs::path out = copy.scratch("ulimit.out");
    const fs::path err = copy.scratch("ulimit.err");
    const std::string path = (fs::path(BROVA_GAME_DIR) / p.name).string();
    const std::string command = "ulimit -v " + std::to_string(limitKb) + "; exec \"$0\" \"$@\"";
    std::vector<const char*> argv = {"sh", "-c", command.c_str(), path.c_str()};
    for (const std::string& a : p.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(copy.dir().c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            !freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin))
            _exit(126);
        execv("/bin/sh", const_cast<char* const*>(argv.data()));
        _exit(126);
    }
    LimitedRun r;
    r.waitStatus = waitOrKill(pid, 30);
    auto slurp = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

Outcome classify(const LimitedProgram& p, const LimitedRun& r, bool programHasRun) {
    // The dynamic loader itself sometimes crashes when an mmap fails while it
    // maps the libraries (glibc 2.36: a null pointer after ENOMEM, seen with
    // strace): a silent SIGSEGV below every limit at which the program's own
    // code ran is the loader's refusal too. Above such a limit it is ours.
    if (WIFSIGNALED(r.waitStatus) && WTERMSIG(r.waitStatus) == SIGSEGV && r.out.empty() && r.err.empty() &&
        !programHasRun)
        return Outcome::LoaderRefused;
    if (!WIFEXITED(r.waitStatus)) return Outcome::Other;
    const int status = WEXITSTATUS(r.waitStatus);
    // The dynamic loader could not map the libraries or set up the first
    // thread: the program itself never ran.
    if (status == 127) return Outcome::LoaderRefused;
    const std::string& said = p.messageStream == "out" ? r.out : r.err;
    const bool messageWhole = said.size() >= p.message.size() &&
                              said.compare(said.size() - p.message.size(), p.message.size(), p.message) == 0;
    if (status == 1 && messageWhole) return Outcome::OutOfMemoryMessage;
    const std::string all = r.out + r.err;
    if (status == p.normalStatus && all.find(p.normalText) != std::string::npos &&
        all.find("Not enough free") == std::string::npos)
        return Outcome::Normal;
    return Outcome::Other;
}

std::string scriptFile(const GameCopy& copy, const std::string& name, const Script& script) {
    const fs::path file = copy.scratch(name);
    std::ofstream(file) << script.text();
    return file.string();
}

// From limits the loader refuses, through every place the program can run
// out (its runtime's start, its static objects, the kit's start-up, the
// assets, a round), to a limit it runs under: each run is refused by the
// loader, says the kit's out-of-memory text last with status 1, or runs
// normally. Never an abort, a crash or another text.
TEST(MemoryLimit, EveryLimitIsRefusedSaidOrRun) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any of these limits";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any of these limits";
#endif
#endif
    GameCopy gameCopy, editorCopy, setupCopy;
    // Enter for the start-up's key waits, S into a match and its first
    // round; the editor's welcome box clicked away.
    Script game;
    for (long t = 5; t <= 45; t += 10) game.tap(t, kEnter, t == 45 ? 30 : 6);
    game.tap(300, kS, 8).tap(600, kS, 30);
    Script editor;
    editor.click(30, 160, 127, true, 6);
    const std::string kTextMessage = "Not enough free EMS memory\nFor Further Info Read README.TXT\n";
    const std::pair<const GameCopy*, LimitedProgram> programs[] = {
        {&gameCopy,
         {"px_brova",
          {"--headless", "--no-midi", "--max-ticks", "900", "--script", scriptFile(gameCopy, "game.script", game)},
          "out", kTextMessage, 3, "stopped after 900 retraces"}},
        {&editorCopy,
         {"mapforge",
          {"--headless", "--max-ticks", "150", "--script", scriptFile(editorCopy, "editor.script", editor)},
          "out", kTextMessage, 3, "stopped after 150 retraces"}},
        {&setupCopy, {"brova-setup", {"--defaults"}, "err", "brova-setup: Not enough free EMS memory\n", 0,
                      "BROVA.CNF written."}},
    };
    for (const auto& [copy, program] : programs) {
        SCOPED_TRACE(program.name);
        int counts[4] = {};
        bool programHasRun = false;
        for (std::size_t kb = 4000; kb <= 16000; kb += kb < 9000 ? 20 : 500) {
            const LimitedRun r = runUnderUlimit(*copy, program, kb);
            const Outcome outcome = classify(program, r, programHasRun);
            programHasRun = programHasRun || outcome == Outcome::OutOfMemoryMessage || outcome == Outcome::Normal;
            ++counts[static_cast<int>(outcome)];
            EXPECT_TRUE(outcome != Outcome::Other)
                << kb << " KB: wait status " << r.waitStatus
                << (WIFSIGNALED(r.waitStatus) ? " (signal " + std::to_string(WTERMSIG(r.waitStatus)) + ")" : "")
                << "\nstdout:\n" << r.out << "stderr:\n" << r.err;
        }
        EXPECT_GT(counts[static_cast<int>(Outcome::LoaderRefused)], 0) << "no limit was low enough for the loader";
        EXPECT_GT(counts[static_cast<int>(Outcome::OutOfMemoryMessage)], 0) << "no limit made the program run out";
        EXPECT_GT(counts[static_cast<int>(Outcome::Normal)], 0) << "no limit let the program run";
    }
}

}  // namespace
