// The programs under a tight address space limit (ulimit -v): whatever the
// limit, they end with a message, never with an abort. Somewhere in the
// range the kit's start-up itself runs out, and shows its error text.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
