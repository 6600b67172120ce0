// Two kits in one process, and a program's end by unwinding to the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/kit_state.h"
#include "tests/kit/kit_fixture.h"

namespace kit::test {
namespace {

// What one context is made to hold; each field differs between the two.
struct World {
    int colour;       // the box drawn on layer 1, and palette entry 1's red
    int key;          // the key held down
    int retraces;     // retraces waited
    bool graphics;    // graphics mode switched on
    KitError error;   // the last error reported
};

void build(const World& w, long& ticks) {
    setBackend(std::make_unique<CountingBackend>(ticks));
    ASSERT_EQ(kitInit(2, 0, 0), 0);
    installKeyboard();
    fillBox(1, 10, 10, 20, 20, w.colour);
    Palette p{};
    getPalette(p);
    p[3] = static_cast<uint8_t>(w.colour % 64);
    setPalette(p);
    hw::keyEvent(w.key, true);
    waitRetrace(w.retraces);
    if (w.graphics) setGraphicsMode();
    setKitError(w.error);
}

void expectKept(const World& w, long ticks) {
    ASSERT_TRUE(kitStarted());
    const uint8_t* layer = layerPixels(1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer[15 * kScreenWidth + 15], w.colour);
    EXPECT_EQ(layer[0], 0);
    EXPECT_EQ(hardwarePalette()[3], w.colour % 64);
    EXPECT_TRUE(keyDown(w.key));
    for (int other : {30, 31}) EXPECT_EQ(keyDown(other), other == w.key) << other;
    EXPECT_EQ(retraceCount(), static_cast<uint64_t>(w.retraces));
    EXPECT_EQ(ticks, w.retraces);  // its own backend's clock
    EXPECT_EQ(graphicsModeOn(), w.graphics);
    EXPECT_EQ(kitError(), w.error);
}

TEST(Context, TwoContextsEachKeepTheirOwnLayersPaletteKeysAndClock) {
    Context* const program = currentContext();
    const uint64_t programRetraces = retraceCount();
    const bool programStarted = kitStarted();

    const std::vector<World> worlds = {{7, 30, 3, true, KitError::CannotOpenFile},
                                       {200, 31, 11, false, KitError::BadFileFormat}};
    std::vector<Context> contexts(worlds.size());
    std::vector<long> ticks(worlds.size(), 0);
    for (std::size_t i = 0; i < worlds.size(); ++i) {
        setCurrentContext(&contexts[i]);
        EXPECT_EQ(currentContext(), &contexts[i]);
        build(worlds[i], ticks[i]);
    }
    // Back and forth: each still holds what was made in it.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(i);
        setCurrentContext(&contexts[i]);
        expectKept(worlds[i], ticks[i]);
    }
    for (auto& c : contexts) {
        setCurrentContext(&c);
        kitClose();
        setBackend(nullptr);
    }
    // The program's own context saw none of it.
    setCurrentContext(nullptr);
    EXPECT_EQ(currentContext(), program);
    EXPECT_EQ(retraceCount(), programRetraces);
    EXPECT_EQ(kitStarted(), programStarted);
}

// The audio thread mixes the voices of the context whose output is open,
// whichever context the program thread has made current meanwhile.
TEST(Context, TheMixerPlaysTheContextThatOpenedTheSound) {
    TempDir dir;
    const std::string raw = dir.file("tone.raw");
    writeBytes(raw, std::vector<uint8_t>(100, 200));
    Context playing, silent;
    for (Context* c : {&playing, &silent}) {
        setCurrentContext(c);
        setBackend(std::make_unique<testsupport::TestBackend>(testsupport::TestBackend::Options{"audio", true, 0}));
        ASSERT_EQ(kitInit(0, 1, 0), 0);
    }
    setCurrentContext(&playing);
    ASSERT_EQ(initSound(0, 4, 11000, 0x220, 5, 1), 0);
    ASSERT_EQ(loadRawSound(1, raw, 0, 100), 0);
    playSound(1, 1, 11000, 1);
    setCurrentContext(&silent);
    std::vector<uint8_t> out(16, 0);
    hw::mixAudio(out.data(), out.size());
    EXPECT_EQ(out, std::vector<uint8_t>(16, 200));
    EXPECT_FALSE(soundRunning());  // the current context's own sound never started
    for (Context* c : {&silent, &playing}) {
        setCurrentContext(c);
        kitClose();
        setBackend(nullptr);
    }
    setCurrentContext(nullptr);
}

// runProgram: a body's own return leaves the kit as it is; a ProgramEnd
// from anywhere below (a wait, the quit path) unwinds every object on the
// way, closes the kit and gives its status.
TEST(Context, AProgramEndUnwindsToRunProgramWithItsStatus) {
    struct Case {
        const char* name;
        void (*end)();  // nullptr: the body returns 5
        bool quitHandler;
        int status;
    };
    static bool handlerRan = false;
    const Case cases[] = {
        {"returned", nullptr, false, 5},
        {"ended with 3 inside a retrace wait", [] { setRetraceHook([] { endProgram(3); }); }, false, 3},
        {"the default quit", [] { hw::quitRequested(); }, false, 0},
        {"a quit handler that ends", [] { hw::quitRequested(); }, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        setCurrentContext(&context);
        long ticks = 0;
        setBackend(std::make_unique<CountingBackend>(ticks));
        ASSERT_EQ(kitInit(1, 0, 0), 0);
        handlerRan = false;
        if (c.quitHandler)
            setQuitHandler([] {
                handlerRan = true;
                endProgram(4);
            });
        bool unwound = false;
        const int status = runProgram([&] {
            struct Guard {
                bool& unwound;
                ~Guard() { unwound = true; }
            } guard{unwound};
            if (c.end != nullptr) {
                c.end();
                waitRetrace(1);
                ADD_FAILURE() << "the program went on";
            }
            return 5;
        });
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(unwound);
        EXPECT_EQ(kitStarted(), c.end == nullptr);
        EXPECT_EQ(handlerRan, c.quitHandler);
        setRetraceHook(nullptr);
        kitClose();
        setBackend(nullptr);
        setCurrentContext(nullptr);
    }
}

}  // namespace
}  // namespace kit::test
