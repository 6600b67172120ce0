// The SDL backend in a real window: runs the probe under Xvfb (xvfb-run)
// with xdotool sending real X key presses and pointer events.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool haveTool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct ProbeRun {
    int status = -1;
    std::string output;
};

ProbeRun underXvfb(const std::string& mode) {
    // No sound device is wanted here; the dummy driver keeps SDL quiet. The
    // X and GL libraries keep a few allocations to the end, which a
    // sanitizer build would otherwise report as leaks of the probe.
    const std::string cmd = "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24' '" SDL_PROBE "' " + mode +
                            " 2>&1";
    ProbeRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) r.output += buf;
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("xvfb-run") || !haveTool("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    }
};

TEST_F(SdlWindow, RealKeysAndPointerReachTheKit) {
    const ProbeRun r = underXvfb("");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PASS kitClose restores the lock keys"), std::string::npos) << r.output;
}

TEST_F(SdlWindow, TheCloseButtonEndsTheProgramNormally) {
    const ProbeRun r = underXvfb("close");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("closing"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("still running"), std::string::npos) << r.output;
}

// Key to screen on the software path. The figure is printed, not judged: it
// depends on the machine.
TEST_F(SdlWindow, EveryKeyPressReachesTheScreen) {
    const ProbeRun r = underXvfb("latency");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << r.output;
    const std::size_t at = r.output.find("key to present:");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::printf("%s", r.output.substr(at, r.output.find('\n', at) - at + 1).c_str());
}

TEST_F(SdlWindow, SigtermEndsTheProgramNormally) {
    const ProbeRun r = underXvfb("term");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("still running"), std::string::npos) << r.output;
}

}  // namespace
