// The headless backend and the command line: the script format, the
// virtual retrace clock, screen dumps, the --audio-out file and the ways a
// run ends.

#include <csignal>
#include <cstdio>

#include "kit/platform/headless/headless_backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/script.h"
#include "kit/platform/soundfont.h"
#include "support.h"
#include "tests/support/png_rgb.h"

namespace {

using kit::platform::HeadlessBackend;
using kit::platform::Options;
using kit::platform::ScriptEvent;
using platform_test::readFile;
using platform_test::TempDir;
using platform_test::writeText;

// Blank lines and # lines give no event, so ten lines of script make eight events. The odd
// spacing, the capital KEY and the CR before one line end are deliberate: all three must be
// accepted.
TEST(Script, ReadsEveryKindOfEvent) {
    const auto r = kit::platform::parseScript(
        "# start\n"
        "\n"
        "0 key 28 down\r\n"
        "  12 KEY 28 up\n"
        "5 mouse 160 -3\n"
        "7 button right down\n"
        "8 button left up\n"
        "9 dump shots/one screen.png\n"
        "10 button middle down\n"
        "11 wheel -3\n",
        "s.txt");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.events.size(), 8u);
    EXPECT_EQ(r.events[0].kind, ScriptEvent::Kind::Key);
    EXPECT_EQ(r.events[0].a, 28);
    EXPECT_TRUE(r.events[0].down);
    EXPECT_EQ(r.events[1].tick, 12);
    EXPECT_FALSE(r.events[1].down);
    EXPECT_EQ(r.events[2].kind, ScriptEvent::Kind::Mouse);
    EXPECT_EQ(r.events[2].b, -3);
    // Buttons are numbered left 0, right 1, middle 2; the same numbers come back in `a` for the
    // three button lines.
    EXPECT_EQ(r.events[3].a, 1);
    EXPECT_EQ(r.events[4].a, 0);
    EXPECT_EQ(r.events[5].kind, ScriptEvent::Kind::Dump);
    // A dump's name runs to the end of its line, so a space in it is kept.
    EXPECT_EQ(r.events[5].file, "shots/one screen.png");
    EXPECT_EQ(r.events[6].kind, ScriptEvent::Kind::Button);
    EXPECT_EQ(r.events[6].a, 2);
    EXPECT_EQ(r.events[7].kind, ScriptEvent::Kind::Wheel);
    EXPECT_EQ(r.events[7].a, -3);
}

TEST(Script, AMalformedLineIsNamed) {
    // Besides missing and extra words, these hold the limits: a negative tick, key 128, wheel 101,
    // and a number with a letter after it (2a), which must not be read as 2.
    const char* bad[] = {
        "key 28 down",          "x key 28 down", "-1 key 28 down", "3 key 128 down", "3 key 28",
        "3 key 28 pressed",     "3 key 2a down", "3 mouse 10",     "3 mouse 10 y",   "3 button centre down",
        "3 button left",        "3 dump",        "3 jump 1 2",     "3 key 28 down extra",
        "3 wheel",              "3 wheel up",    "3 wheel 101",
    };
    for (const char* line : bad) {
        // The bad line is put third, after a comment and a good line, so the error must say
        // run.txt:3. Comment lines therefore count in the numbering.
        const auto r = kit::platform::parseScript("# fine\n1 key 1 down\n" + std::string(line) + "\n", "run.txt");
        EXPECT_FALSE(r.ok()) << line;
        EXPECT_NE(r.error.find("run.txt:3:"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(line), std::string::npos) << r.error;
        // The good line before the bad one is dropped too: a script is taken whole or not at all.
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(CommandLine, ReadsTheOptions) {
    // Values are given both as the next argument and after an equals sign, and --dump comes twice
    // to show that dumps add up in the order given.
    const char* argv[] = {"prog",  "--headless", "--dump", "10:a.png", "--dump=20:b.png", "--max-ticks",
                          "500",   "--seed",     "42",     "--clock",  "86399.5",         "--no-mouse",
                          "--no-sound-card", "--no-midi", "--audio-out", "o.wav", "--script", "s.txt",
                          "--music-volume", "0", "--effects-volume=100"};
    Options o;
    bool help = false;
    std::string error;
    ASSERT_TRUE(kit::platform::parseOptions(std::size(argv), const_cast<char**>(argv), o, help, error)) << error;
    EXPECT_TRUE(o.headless);
    ASSERT_EQ(o.dumps.size(), 2u);
    EXPECT_EQ(o.dumps[1], (std::pair<long, std::string>{20, "b.png"}));
    EXPECT_EQ(o.maxTicks, 500);
    EXPECT_TRUE(o.haveSeed);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_DOUBLE_EQ(o.clock, 86399.5);
    EXPECT_TRUE(o.noMouse && o.noSoundCard && o.noMidi);
    EXPECT_EQ(o.audioOut, "o.wav");
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.musicVolume, 0);
    EXPECT_EQ(o.effectsVolume, 100);
    EXPECT_FALSE(help);
    // No --renderer was among the arguments above, so this is the default.
    EXPECT_EQ(o.renderer, kit::platform::RendererChoice::Automatic);
    const std::vector<std::pair<const char*, kit::platform::RendererChoice>> renderers = {
        {"--renderer=software", kit::platform::RendererChoice::Software},
        {"--renderer=gpu", kit::platform::RendererChoice::Gpu}};
    for (const auto& [arg, want] : renderers) {
        const char* args[] = {"prog", arg};
        // Fresh options for each argument, so that one choice cannot pass for the next.
        Options r;
        ASSERT_TRUE(kit::platform::parseOptions(2, const_cast<char**>(args), r, help, error)) << error;
        EXPECT_EQ(r.renderer, want) << arg;
    }

    // The clock must stay below 86400, the seconds of a day, while 86399.5 above is accepted;
    // volumes end at 100. A flag given a value, an unknown option and a bare word are refused as
    // well.
    const std::vector<std::vector<const char*>> bad = {
        {"prog", "--dump", "a.png"},   {"prog", "--dump", "x:a.png"}, {"prog", "--max-ticks", "-1"},
        {"prog", "--seed"},            {"prog", "--clock", "86400"},  {"prog", "--headless=1"},
        {"prog", "--frobnicate"},      {"prog", "LEVEL1"},            {"prog", "--music-volume", "101"},
        {"prog", "--effects-volume", "-1"}, {"prog", "--effects-volume"}, {"prog", "--renderer", "fast"},
        {"prog", "--renderer"},
    };
    for (const auto& args : bad) {
        Options p;
        EXPECT_FALSE(kit::platform::parseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), p,
                                                 help, error))
            << args[1];
    }
}

// This list is kept by hand: a new option is only checked once its name is added here.
TEST(CommandLine, HelpDocumentsEveryOption) {
    const std::string text = kit::platform::usage("PX_BROVA");
    for (const char* opt : {"--headless", "--script", "--dump", "--audio-out", "--max-ticks", "--clock", "--seed",
                            "--no-mouse", "--no-sound-card", "--no-midi", "--fullscreen", "--soundfont", "--renderer",
                            "--help", "--music-volume", "--effects-volume"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

// Starts the kit on a headless backend made from `args`.
class Headless : public ::testing::Test {
protected:
    TempDir dir;
    // Only for looking at the tick count. The kit owns the backend once start() has handed it
    // over, and TearDown takes it away again.
    HeadlessBackend* backend = nullptr;

    // Takes the arguments by value because it adds the program name in front and --headless at the
    // end. An ASSERT that fails in here leaves only this helper, not the test that called it, so
    // the test would go on with `backend` possibly still null.
    void start(std::vector<std::string> args, int slots = 6) {
        args.insert(args.begin(), "prog");
        args.push_back("--headless");
        std::vector<char*> argv;
        // These pointers go into the strings of `args`, so nothing may be added to `args` after
        // this point.
        for (auto& a : args) argv.push_back(a.data());
        Options o;
        bool help = false;
        std::string error;
        ASSERT_TRUE(kit::platform::parseOptions(static_cast<int>(argv.size()), argv.data(), o, help, error)) << error;
        auto run = kit::platform::RunControl::create(o, error);
        ASSERT_TRUE(run) << error;
        auto b = std::make_unique<HeadlessBackend>(o, std::move(run));
        // Taken before the move, which leaves `b` empty.
        backend = b.get();
        kit::setBackend(std::move(b));
        ASSERT_EQ(kit::kitInit(4, slots, 0), 0);
    }
    void TearDown() override {
        // The kit closes while its backend is still installed. Tests that read a finished file
        // have already called kitClose themselves, so here it runs a second time.
        kit::kitClose();
        kit::setBackend(nullptr);
    }
};

TEST_F(Headless, TheClockMovesWithWaitsAndWithPolling) {
    start({"--clock", "100"});
    EXPECT_DOUBLE_EQ(kit::backend().timeOfDay(), 100.0);
    for (int i = 0; i < 7; ++i) kit::backend().waitTick();
    EXPECT_EQ(backend->ticks(), 7);
    // Polling input moves the clock too: the hundredth poll without a wait makes a tick, so 99
    // leave it at 7 and the next brings 8.
    for (int i = 0; i < 99; ++i) kit::mouseX();
    EXPECT_EQ(backend->ticks(), 7);
    kit::mouseX();
    EXPECT_EQ(backend->ticks(), 8);
    // A wait starts the count of polls again.
    for (int i = 0; i < 50; ++i) kit::keyDown(1);
    kit::backend().waitTick();
    // 50 polls before the wait and 50 after make 100, yet the clock stays at 9, the wait's own
    // tick. Had the count run on, it would be 10.
    for (int i = 0; i < 50; ++i) kit::keyDown(1);
    EXPECT_EQ(backend->ticks(), 9);
    // There are 70 ticks to the second.
    EXPECT_NEAR(kit::timeOfDay(), 100.0 + 9.0 / 70.0, 1e-4);
}

TEST_F(Headless, TheTimeOfDayPassesMidnight) {
    start({"--clock", "86399.9"});
    // 14 ticks are 0.2 seconds, so 86399.9 would reach 86400.1 and wraps to 0.1.
    for (int i = 0; i < 14; ++i) kit::backend().waitTick();
    EXPECT_NEAR(kit::timeOfDay(), 0.1, 1e-3);
}

TEST_F(Headless, ScriptedEventsHappenWhenTheClockReachesThem) {
    // The lines are out of order on purpose: tick 5 stands before tick 4, and each event must
    // still come at its own tick.
    writeText(dir.file("s.txt"),
              "3 key 30 down\n"
              "5 key 30 up\n"
              "4 mouse 200 150\n"
              "4 button left down\n");
    start({"--script", dir.file("s.txt")});
    kit::installKeyboard();
    kit::backend().waitTick();
    kit::backend().waitTick();
    EXPECT_FALSE(kit::keyDown(30));
    kit::backend().waitTick();
    EXPECT_TRUE(kit::keyDown(30));
    EXPECT_FALSE(kit::mouseLeftButton());
    kit::backend().waitTick();
    EXPECT_TRUE(kit::mouseLeftButton());
    EXPECT_EQ(kit::mouseX(), 200);
    EXPECT_EQ(kit::mouseY(), 150);
    kit::backend().waitTick();
    EXPECT_FALSE(kit::keyDown(30));
}

TEST_F(Headless, ScriptedKeysReachTheTextScreenBeforeTheHandler) {
    writeText(dir.file("s.txt"), "40 key 1 down\n41 key 1 up\n");
    start({"--script", dir.file("s.txt")});
    // Nothing here waits for a tick, so the reading itself must carry the clock to 40. Key 1 is
    // Esc and comes back as character 27, on the press and not on the release at 41.
    EXPECT_EQ(kit::textReadKey(), 27);
    EXPECT_EQ(backend->ticks(), 40);
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB. There is no bounds check: x and y must lie inside the picture.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

Png readPng(const std::string& path) {
    testsupport::PngRgb png = testsupport::readPngRgb(path);
    return {png.width, png.height, std::move(png.rgb)};
}

TEST_F(Headless, DumpsShowTheScreenAsThePlayerSeesIt) {
    writeText(dir.file("s.txt"), "1 dump " + dir.file("text.png") + "\n");
    start({"--script", dir.file("s.txt"), "--dump", "3:" + dir.file("graphics.png")});
    // Keeps whatever textPrint writes to standard output out of the test's own.
    testing::internal::CaptureStdout();
    kit::textPrint("HI");
    testing::internal::GetCapturedStdout();
    // Tick 1 takes the text dump, so it must come before the change to graphics.
    kit::backend().waitTick();
    kit::setGraphicsMode();
    kit::Palette p{};
    p[7 * 3] = 63;      // colour 7 bright red
    p[7 * 3 + 2] = 16;  // with some blue: 16 -> 65
    kit::setPalette(p);
    // Row 10, column 20 of a layer 320 pixels wide, read back below as at(20, 10).
    kit::layerPixels(0)[10 * 320 + 20] = 7;
    kit::showMouse();
    kit::setMousePosition(100, 50);
    kit::backend().waitTick();
    kit::backend().waitTick();

    const Png text = readPng(dir.file("text.png"));
    ASSERT_EQ(text.width, 640);
    ASSERT_EQ(text.height, 400);
    // Counts lit pixels in the corner the two letters fill, rather than comparing shapes, so the
    // font's exact drawing does not matter.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) lit += text.at(x, y) == 0xAAAAAA;
    EXPECT_GT(lit, 10);  // "HI" in light grey at the top left
    EXPECT_EQ(text.at(300, 300), 0x000000u);

    const Png g = readPng(dir.file("graphics.png"));
    ASSERT_EQ(g.width, 320);
    ASSERT_EQ(g.height, 200);
    // Palette levels run to 63 and are stretched to 255: 63 gives FF and 16 gives 65, which is hex
    // 41.
    EXPECT_EQ(g.at(20, 10), 0xFF0041u);
    EXPECT_EQ(g.at(100, 50), 0x000000u);  // the pointer's tip
    EXPECT_EQ(g.at(101, 52), 0xFFFFFFu);  // inside the arrow
}

// The data length of a WAV file with a 44-byte header, stored low byte first: 23000 is D8 59 00
// 00. A file too short for the header gives a value no test expects.
uint32_t wavDataSize(const std::vector<uint8_t>& f) {
    if (f.size() < 44) return 0xFFFFFFFF;
    return uint32_t(f[40]) | (uint32_t(f[41]) << 8) | (uint32_t(f[42]) << 16) | (uint32_t(f[43]) << 24);
}

TEST_F(Headless, TheAudioFileHoldsEverySampleOfEveryRetrace) {
    start({"--audio-out", dir.file("out.wav")});
    ASSERT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 1), 0);
    const std::string slot = dir.file("beep.raw");
    platform_test::writeFile(slot, std::vector<uint8_t>(100, 200));
    ASSERT_EQ(kit::loadRawSound(1, slot, 0, 100), 0);
    kit::backend().waitTick();  // 328 samples
    kit::playSound(1, 1, 23000, 0);
    // With the wait above this makes 70 ticks, one second. 23000 / 70 is about 328.57, so the
    // fraction must be carried from tick to tick for the total to be exactly 23000.
    for (int i = 0; i < 69; ++i) kit::backend().waitTick();
    // Closed before reading, so that the header's length and the last samples are in the file.
    kit::kitClose();
    const auto f = readFile(dir.file("out.wav"));
    ASSERT_EQ(f.size(), 44u + 23000u);
    EXPECT_EQ(wavDataSize(f), 23000u);
    EXPECT_EQ(f[24] | (f[25] << 8), 23000);
    // Samples are unsigned bytes with silence at 128; the sound is all 200 so that its edges show.
    EXPECT_EQ(f[44 + 327], 128);
    EXPECT_EQ(f[44 + 328], 200);  // the sound starts with the next retrace
    EXPECT_EQ(f[44 + 328 + 98], 200);
    // Of the 100 bytes loaded, 99 are heard: offset 98 still holds 200 and offset 99 is silence
    // again.
    EXPECT_EQ(f[44 + 328 + 99], 128);
}

TEST_F(Headless, TheMissingDevicesOfTheOptions) {
    start({"--no-mouse", "--no-sound-card", "--no-midi"});
    EXPECT_FALSE(kit::mouseDetected());
    // The kit itself started without these devices, as start() checks; only asking for sound
    // fails, and the text read next belongs to this failure.
    EXPECT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 1), 2);
    EXPECT_EQ(kit::kitLastErrorText(), "Failed to reset sound card DSP");
    EXPECT_FALSE(kit::midiSynthAvailable());
}

TEST_F(Headless, MusicRequestsAreLogged) {
    // Skipped before start(), so TearDown then closes a kit that this test never opened.
    if (kit::platform::findSoundFont("").empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    start({"--midi-log", dir.file("midi.log")});
    ASSERT_TRUE(kit::midiSynthAvailable());
    // Only the tag is filled in and the rest is zero: the log is to show the length passed, 20,
    // not a tune that plays.
    const uint8_t tune[20] = {'M', 'T', 'h', 'd'};
    kit::backend().waitTick();
    kit::midiSynthPlay(tune, sizeof tune);
    kit::backend().waitTick();
    kit::midiSynthStop();
    kit::kitClose();
    const auto log = readFile(dir.file("midi.log"));
    // Each line begins with the tick of the request. The close after the stop adds no line of its
    // own.
    EXPECT_EQ(std::string(log.begin(), log.end()), "1 play 20\n2 stop\n");
}

using HeadlessDeathTest = Headless;

TEST_F(HeadlessDeathTest, MaxTicksEndsWithStatusThreeAndAFinishedAudioFile) {
    const std::string wav = dir.file("out.wav");
    // The statement runs in a child process, so the kit is started inside it; the parent then
    // reads the file the child left at the same path.
    EXPECT_EXIT(std::exit(kit::runProgram([&]() -> int {
                    start({"--max-ticks", "140", "--audio-out", wav});
                    kit::initSound(0, 32, 23000, 0x220, 5, 1);
                    for (;;) kit::keyDown(1);  // a loop that never waits still ends
                })),
                testing::ExitedWithCode(3), "");
    const auto f = readFile(wav);
    // 140 ticks are two seconds, 2 x 23000 samples. At 100 polls a tick, the loop makes about
    // 14000 calls before it is ended.
    EXPECT_EQ(f.size(), 44u + 46000u);
    EXPECT_EQ(wavDataSize(f), 46000u);
}

TEST_F(HeadlessDeathTest, ABadScriptLineStopsTheProgramBeforeItStarts) {
    writeText(dir.file("s.txt"), "1 key 30 down\n2 key thirty up\n");
    std::string script = dir.file("s.txt");
    std::vector<std::string> args = {"prog", "--headless", "--script", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The kit's own start, not the fixture's: it must end the process itself with status 2 and
    // name the second line, the first being good.
    EXPECT_EXIT(kit::platform::start(static_cast<int>(argv.size()), argv.data(), "PX_BROVA"),
                testing::ExitedWithCode(2), "s.txt:2: bad script line \"2 key thirty up\"");
}

TEST_F(HeadlessDeathTest, ATerminationSignalEndsLikeTheProgramsOwnQuit) {
    EXPECT_EXIT(std::exit(kit::runProgram([&]() -> int {
                    start({});
                    // Left to its default action the signal would kill the process, which does not
                    // count as an exit with a code. Here raise() returns, and the endless loop of
                    // waits has to be ended with status 0.
                    std::raise(SIGTERM);
                    for (;;) kit::backend().waitTick();
                })),
                testing::ExitedWithCode(0), "");
}

}  // namespace
