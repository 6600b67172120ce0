// The SDL backend in a real window: runs the probe under Xvfb (xvfb-run)
// with xdotool sending real X key presses and pointer events, and the game
// itself with SDL's disk audio driver recording what the player would hear.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool haveTool(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct ProbeRun {
    int status = -1;
    std::string output;
};

// A shell command's exit status and everything it printed.
ProbeRun runCommand(const std::string& cmd) {
    ProbeRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) r.output += buf;
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

ProbeRun underXvfb(const std::string& mode) {
    // No sound device is wanted here; the dummy driver keeps SDL quiet. The
    // X and GL libraries keep a few allocations to the end, which a
    // sanitizer build would otherwise report as leaks of the probe.
    return runCommand("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24' '" SDL_PROBE
                      "' " + mode + " 2>&1");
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

TEST_F(SdlWindow, VirtualGamepadsReachTheKitWithinOneRetrace) {
    const ProbeRun r = underXvfb("pads");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PASS both pads gone"), std::string::npos) << r.output;
    std::printf("%s", r.output.c_str());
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

// The sound a player hears in a firefight with music, recorded by SDL's disk
// audio driver (float stereo, as the game opened the device).
struct Heard {
    double peak = 0.0;
    double rms = 0.0;
    long frames = 0;
};

// A match started from the menu, then seven seconds of both players driving
// and firing everything they have.
std::string firefightScript() {
    std::string s = "5 key 28 down\n7 key 28 up\n150 key 31 down\n152 key 31 up\n";
    const int fire1[] = {29, 29, 56}, fire2[] = {15, 15, 58};
    const int steer1[] = {72, 80, 75, 77}, steer2[] = {17, 31, 30, 32};
    for (int i = 0; i < 40; ++i) {
        const int t = 400 + i * 12;
        auto key = [&s](int tick, int code, bool down) {
            s += std::to_string(tick) + " key " + std::to_string(code) + (down ? " down\n" : " up\n");
        };
        key(t, fire1[i % 3], true);
        key(t + 3, fire1[i % 3], false);
        key(t + 1, fire2[i % 3], true);
        key(t + 4, fire2[i % 3], false);
        if (i % 10 == 0) {
            key(t + 5, steer1[(i / 10) % 4], true);
            key(t + 9, steer1[(i / 10) % 4], false);
            key(t + 5, steer2[(i / 10 + 1) % 4], true);
            key(t + 9, steer2[(i / 10 + 1) % 4], false);
        }
    }
    return s;
}

// Runs the game in a window in a copy of the game directory; `levels` are
// extra options. Empty when the game could not be run.
std::optional<Heard> listenOnce(const std::string& name, const std::string& levels) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("brova-mix-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::copy(BROVA_GAME_DIR, dir, fs::copy_options::recursive);
    std::ofstream(dir / "fight.txt") << firefightScript();
    const std::string cmd = "cd '" + dir.string() + "' && ./brova-setup --defaults >/dev/null && "
                            "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=heard.raw ASAN_OPTIONS=detect_leaks=0 "
                            "xvfb-run -a -s '-screen 0 1280x1024x24' ./px_brova --script fight.txt "
                            "--max-ticks 890 --seed 7 " + levels + " >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(dir / "heard.raw", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 3 || bytes.size() < 48000 * 8) return std::nullopt;
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    Heard h;
    // The fight: from the battle's start (some 6 s in) to the end.
    const std::size_t from = std::min(samples.size(), static_cast<std::size_t>(48000 * 2 * 6));
    double sum = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        h.peak = std::max(h.peak, static_cast<double>(std::fabs(samples[i])));
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    h.frames = static_cast<long>((samples.size() - from) / 2);
    h.rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, samples.size() - from)));
    return h;
}

// A display may be taken by another program starting at the same moment:
// one more try.
std::optional<Heard> listen(const std::string& name, const std::string& levels) {
    if (std::optional<Heard> h = listenOnce(name, levels)) return h;
    return listenOnce(name, levels);
}

double decibels(double v) { return 20.0 * std::log10(std::max(v, 1e-9)); }

TEST_F(SdlWindow, AFirefightWithMusicNeverReachesFullScaleAndTheEffectsSitNearTheMusic) {
    // One after the other: displays found free (xvfb-run -a) are not
    // reserved, so runs started together could meet on one.
    const std::optional<Heard> loudest = listen("loudest", "--music-volume 100 --effects-volume 100");
    const std::optional<Heard> music = listen("music", "--effects-volume 0");
    const std::optional<Heard> effects = listen("effects", "--music-volume 0");
    ASSERT_TRUE(loudest && music && effects) << "the game did not run under Xvfb";
    std::printf("both at 100: peak %.1f dBFS, rms %.1f dBFS; defaults: music rms %.1f dBFS (peak %.1f), "
                "effects rms %.1f dBFS (peak %.1f)\n",
                decibels(loudest->peak), decibels(loudest->rms), decibels(music->rms),
                decibels(music->peak), decibels(effects->rms), decibels(effects->peak));
    EXPECT_LT(loudest->peak, 1.0);
    EXPECT_GT(loudest->rms, 0.05);  // and not by being quiet
    EXPECT_GT(music->rms, 0.005);
    EXPECT_GT(effects->rms, 0.005);
    EXPECT_LE(decibels(effects->rms) - decibels(music->rms), 6.0);
}

// One of the window scripts under xvfb-run, given the game directory: its
// exit status and everything it printed.
ProbeRun windowScript(const std::string& script) {
    return runCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24' '" BROVA_SOURCE_DIR
                      "/tests/sdl/" + script + "' '" BROVA_GAME_DIR "' 2>&1");
}

// xvfb-run starts no window manager: nobody but the game makes its window
// cover the screen, and F11 must still go to the usual window and back.
TEST_F(SdlWindow, FullscreenCoversTheScreenEvenWithoutAWindowManager) {
    const ProbeRun r = windowScript("window_fullscreen.sh");
    EXPECT_EQ(r.status, 0) << r.output;
}

// A match played with real X key presses in the window is recorded, and the
// recording checks out on the headless backend.
TEST_F(SdlWindow, AMatchPlayedInTheWindowVerifiesHeadless) {
    const ProbeRun r = windowScript("window_replay.sh");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("replay verified"), std::string::npos) << r.output;
}

// One of the scripts that start their own openbox, under xvfb-run with a
// screen of `size`, given the game directory and window_look: its exit
// status and output (printed), checked for a failed line.
ProbeRun desktopScript(const std::string& script, const std::string& size) {
    const ProbeRun r = runCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 " + size + "x24' '" BROVA_SOURCE_DIR
                                  "/tests/sdl/" + script + "' '" BROVA_GAME_DIR "' '" WINDOW_LOOK "' 2>&1");
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("FAILED"), std::string::npos) << r.output;
    return r;
}

// Presses of 100 ms in the window, on a desktop with a window manager: a
// key ends the menu's demonstration, the arrows on the CONTROLS page change
// a volume, keypad * in a pause saves the paused
// round and keeps the pause, F2 on the standings keeps MATCH1.BRP, and a
// replay sped up to 4x takes about a quarter of the time.
TEST_F(SdlWindow, PressesOfAPersonsLengthActInTheWindow) {
    if (!haveTool("openbox")) GTEST_SKIP() << "openbox is not installed";
    const ProbeRun r = desktopScript("window_presses.sh", "1280x1024");
    EXPECT_NE(r.output.find("of the time"), std::string::npos) << r.output;
}

// A network match in two windows side by side on one desktop with openbox:
// the titles name the side and the other's address, F3 shows and hides the
// connection's figures in each window, a slow link shows them by itself,
// and the match ends in step with the same replay on both sides.
TEST_F(SdlWindow, ANetworkMatchInTwoWindowsShowsItsConnection) {
    if (!haveTool("openbox") || !haveTool("python3")) GTEST_SKIP() << "openbox or python3 is not installed";
    const ProbeRun r = desktopScript("window_network.sh", "2000x1000");
    EXPECT_NE(r.output.find("ok: the host's replay verifies"), std::string::npos) << r.output;
}

// A figure of a side's closing "network match:" line: the number after
// `label` ("retraces held 13" has 13 after "retraces held "), looked for
// from `after` on; -1 when absent.
double figureOf(const std::string& output, const std::string& side, const std::string& label,
                const std::string& after = "") {
    const std::size_t line = output.find(side + ": network match: ");
    if (line == std::string::npos) return -1;
    const std::string text = output.substr(line, output.find('\n', line) - line);
    const std::size_t from = text.find(after);
    const std::size_t at = from == std::string::npos ? from : text.find(label, from);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
}

// Two games on the window backend's real retrace clock play a network match
// over the loopback address; the joiner is stopped for 0.4 s in the battle.
// The host then holds retraces and the joiner doubles them until the clocks
// agree again; the match keeps 70 ticks a second within a few per cent, and
// no tick is skipped or played twice: the two replays are the same and
// verify.
TEST(WindowNetworkMatch, HeldAndDoubledRetracesKeepThePaceAndEveryTick) {
    const ProbeRun r = runCommand("ASAN_OPTIONS=detect_leaks=0 '" BROVA_SOURCE_DIR "/tests/sdl/window_net_pace.sh' '" BROVA_GAME_DIR
                                  "' 2>&1");
    std::printf("%s", r.output.c_str());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("host status 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("joiner status 0"), std::string::npos) << r.output;
    const std::size_t over = r.output.find("host: network match over:");
    ASSERT_NE(over, std::string::npos) << r.output;
    const std::string result = r.output.substr(over + 6, r.output.find('\n', over) - over - 6);
    EXPECT_NE(r.output.find("joiner: " + result), std::string::npos) << r.output;
    EXPECT_GT(figureOf(r.output, "host", "retraces held "), 0) << r.output;
    EXPECT_GT(figureOf(r.output, "joiner", "doubled "), 0) << r.output;
    for (const char* side : {"host", "joiner"}) {
        // The share of 70 ticks a second from the first tick to the end,
        // and in the battle (where the retraces are held and doubled).
        for (const char* part : {"ticks in ", "in battle "}) {
            const double pace = figureOf(r.output, side, " s (", part);
            EXPECT_GE(pace, 95.0) << side << ", " << part << "\n" << r.output;
            EXPECT_LE(pace, 103.0) << side << ", " << part << "\n" << r.output;
        }
    }
    EXPECT_NE(r.output.find("replays: the same"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("replay verified"), std::string::npos) << r.output;
}

// The README's play command in a fresh clone of this commit, built from
// nothing, on a desktop with a window manager: the window opens on the
// start screen and Esc ends the game with status 0.
TEST_F(SdlWindow, ThePlayCommandOpensTheGameInAFreshClone) {
    if (!haveTool("git") || !haveTool("openbox")) GTEST_SKIP() << "git or openbox is not installed";
    const ProbeRun r = runCommand("xvfb-run -a -s '-screen 0 1280x1024x24' '" BROVA_SOURCE_DIR
                                  "/tests/sdl/play_fresh_clone.sh' '" BROVA_SOURCE_DIR "' '" WINDOW_LOOK
                                  "' 2>&1");
    if (r.status == 77) GTEST_SKIP() << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    std::printf("%s", r.output.c_str());
    int width = 0, height = 0;
    long lit = 0, grey = 0;
    const std::size_t at = r.output.find("start screen: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "start screen: size %dx%d lit %ld grey %ld", &width, &height,
                          &lit, &grey),
              4)
        << r.output;
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);
    // The text screen: light grey letters on black, a few lines of them.
    const long area = static_cast<long>(width) * height;
    EXPECT_GT(grey, area / 500) << r.output;
    EXPECT_LT(lit, area / 4) << r.output;
    EXPECT_NE(r.output.find("ended with status 0"), std::string::npos) << r.output;
}

}  // namespace
