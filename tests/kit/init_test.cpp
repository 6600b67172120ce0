// Starting and stopping the kit, graphics mode and the error table.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kit_fixture.h"

namespace kit::test {
namespace {

// Records what the kit asks of the display.
class DisplayBackend final : public Backend {
public:
    explicit DisplayBackend(std::vector<std::string>& calls) : calls_(calls) {}
    const char* name() const override { return "display"; }
    bool mousePresent() override { return false; }
    void setGraphicsMode(bool on) override { calls_.push_back(on ? "graphics" : "text"); }
    void waitTick() override {}
    void poll() override {}
    double timeOfDay() override { return 0; }
    bool openAudio(int) override { return false; }
    void closeAudio() override {}
    bool midiAvailable() override { return false; }
    void midiPlay(const uint8_t*, std::size_t) override {}
    void midiStop() override {}
    void shutdown() override { calls_.push_back("shutdown"); }

private:
    std::vector<std::string>& calls_;
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        kitClose();
        setBackend(std::make_unique<DisplayBackend>(calls_));
    }
    void TearDown() override {
        kitClose();
        setBackend(nullptr);
    }
    std::vector<std::string> calls_;
};

TEST_F(Lifecycle, SecondInitFailsWithError0) {
    ASSERT_EQ(kitInit(4, 6, 0), 0);
    EXPECT_TRUE(kitStarted());
    EXPECT_EQ(kitInit(4, 6, 0), 4);
    EXPECT_EQ(kitError(), KitError::AlreadyInitialized);
    EXPECT_EQ(kitLastErrorText(), "Library already initialized");
}

TEST_F(Lifecycle, CloseWithoutStartIsHarmless) {
    kitClose();
    kitClose();
    EXPECT_FALSE(kitStarted());
    // The display is left alone, but the keyboard is given back each time.
    EXPECT_EQ(calls_, (std::vector<std::string>{"shutdown", "shutdown"}));
    EXPECT_EQ(layerPixels(0), nullptr);
}

TEST_F(Lifecycle, LayersFollowTheLayerCount) {
    ASSERT_EQ(kitInit(2, 0, 0), 0);
    EXPECT_NE(layerPixels(0), nullptr);
    EXPECT_NE(layerPixels(2), nullptr);
    EXPECT_EQ(layerPixels(3), nullptr);
    fillBox(3, 0, 0, 10, 10, 5);  // a missing layer is ignored
    copyLayer(3, 0);
    kitClose();
    EXPECT_EQ(layerPixels(1), nullptr);
    EXPECT_NE(hw::screen(), nullptr);  // a backend still sees a (black) screen
    EXPECT_EQ(hw::screen()[0], 0);
}

TEST_F(Lifecycle, GraphicsModeIsLeftAtClose) {
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    EXPECT_FALSE(graphicsModeOn());
    setGraphicsMode();
    EXPECT_TRUE(graphicsModeOn());
    EXPECT_TRUE(hw::graphicsMode());
    kitClose();
    EXPECT_FALSE(graphicsModeOn());
    EXPECT_EQ(calls_, (std::vector<std::string>{"graphics", "text", "shutdown"}));
}

TEST_F(Lifecycle, TextModeCloseLeavesTheDisplayAlone) {
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    kitClose();
    EXPECT_EQ(calls_, (std::vector<std::string>{"shutdown"}));
}

// The start-up failures print their message after kitClose at the cursor
// they placed before it; leaving graphics mode starts an empty text screen.
TEST_F(Lifecycle, TheTextScreenAfterClose) {
    for (const bool graphics : {false, true}) {
        testing::internal::CaptureStdout();
        textClear();
        textPrint("TITLE");
        ASSERT_EQ(kitInit(4, 0, 0), 0);
        if (graphics) setGraphicsMode();
        textLocate(6, 1);
        kitClose();
        testing::internal::GetCapturedStdout();
        const auto& t = hw::textScreen();
        EXPECT_EQ(t.chars[0], graphics ? ' ' : 'T') << graphics;
        EXPECT_EQ(t.row, graphics ? 1 : 6) << graphics;
    }
}

TEST_F(Lifecycle, RestartGivesAFreshKit) {
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    fillBox(1, 0, 0, 319, 199, 5);
    setSolidPut();
    blackOutPalette();
    kitClose();
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    EXPECT_EQ(layerPixels(1)[0], 0);
    EXPECT_TRUE(transparentPut());
    EXPECT_EQ(hardwarePalette()[45], 63);  // entry 15 white again
}

TEST(ErrorTable, HoldsThirtyTrimmedTexts) {
    for (int i = 0; i < 30; ++i) {
        const std::string text = kitErrorText(static_cast<KitError>(i));
        EXPECT_FALSE(text.empty()) << i;
        EXPECT_NE(text.back(), ' ') << i;
        EXPECT_LE(text.size(), 32u) << i;
    }
    EXPECT_EQ(kitErrorText(KitError::Success), "Operation successful");
    EXPECT_EQ(kitErrorText(KitError::CannotOpenFile), "Unable to open file");
    EXPECT_EQ(kitErrorText(KitError::SoundTooLarge), "Sound exceed 64k size limit");
    EXPECT_EQ(kitErrorText(KitError::TwoFliFiles), "Can't open two FLI files at once");
    EXPECT_EQ(kitErrorText(KitError::TwoDatafiles), "Can't open two datafiles at once");
    setKitError(KitError::UnknownPacket);
    EXPECT_EQ(kitLastErrorText(), "Unknown packet ID");
}

}  // namespace
}  // namespace kit::test

namespace kit::test {
namespace {

// Memory running out while the kit starts is its "not enough memory", not
// an abort. The child process takes every byte its address space limit
// leaves, then starts the kit.
TEST_F(Lifecycle, RunningOutOfMemoryIsTheKitsOwnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not run out the way the C library's does";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        std::size_t used = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%zu", &used) != 1) used = 0;
            std::fclose(f);
        }
        limit.rlim_cur = used * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(20);
        // Everything the limit leaves, in chunks linked through themselves.
        void* hoard = nullptr;
        for (std::size_t size = 1u << 20; size >= 64; size /= 2) {
            while (void* p = std::malloc(size)) {
                *static_cast<void**>(p) = hoard;
                hoard = p;
            }
        }
        const int16_t result = kitInit(4, 6, 0);
        while (hoard != nullptr) {
            void* next = *static_cast<void**>(hoard);
            std::free(hoard);
            hoard = next;
        }
        if (result != 3) _exit(21);
        if (kitLastErrorText() != "Not enough free EMS memory") _exit(22);
        // Nothing is left half started: with memory back, the kit starts.
        if (kitInit(4, 6, 0) != 0) _exit(23);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kit::test
