// Start-up in text mode: the default world, the kit, the datafile, the
// configuration, the devices and the start prompt, as PX_BROVA prints them.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

using namespace shelltest;
using Lines = std::vector<std::string>;
using Rows = std::vector<int>;

const std::string kTitle = "BROVA  Version 1.1--Updated Edition";
const std::string kPrompt = "PRESS ANY KEY TO START BROVA, OR ESC TO QUIT";
const std::string kReadme = "For Further Info Read README.TXT";
// The runs say --no-midi: the middle line gives that reason.
const Lines kNoMidi = {"Unable to Detect MIDI driver. Music will be disabled",
                       "Music is off for this run (--no-midi)",
                       "If you did that then disable music in setup to aviod this message"};

// Joins groups of expected lines in order. An empty group adds nothing, which lets a case with no
// device messages use the same expression as the others.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// gtest builds a new fixture, and so a new GameDir, for each test. Runs inside one test share dir,
// so a later run sees the files an earlier one left.
class StartUp : public ::testing::Test {
protected:
    // The leading 1 makes the game try both the sound card and the MIDI driver;
    // SoundDevicesValueChoosesWhatIsStarted puts other values in its place.
    void SetUp() override { dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1})); }
    // Pins where on the screen the messages stand, while outLines() checks their wording.
    Rows rowsOf(const std::string& dump) const { return litTextRows(readPng(dir.file(dump))); }
    GameDir dir;
};

TEST_F(StartUp, MissingOrEmptyDefaultWorldEndsAtOnceAndLeavesNoFile) {
    for (const bool empty : {false, true}) {
        if (empty)
            dir.write("BROVA.WLD", "");
        else
            dir.remove("BROVA.WLD");
        // The script holds no key, so a start that waited for one would run into the limit and
        // give status 3 instead of 1.
        const RunResult r = dir.run(Script(), 500);
        EXPECT_EQ(r.status, 1) << r.err;  // no key wait
        EXPECT_EQ(r.outLines(),
                  Lines{"You deleted BROVA.WLD  Please make a new default world called BROVA"});
        EXPECT_FALSE(dir.exists("BROVA.WLD"));
    }
}

TEST_F(StartUp, DatafileFailuresShowTheKitTextOnRowSixAndEndAfterAKey) {
    struct Case {
        const char* what;
        std::string bytes;  // "" removes the file
        std::string error;
    };
    // A datafile made with a different password, so that the failure comes from the password and
    // not from a broken format.
    const auto otherPassword = fixtureDatafile("OTHER");
    const Case cases[] = {
        {"missing", "", "Unable to open file"},
        {"wrong password", std::string(otherPassword.begin(), otherPassword.end()),
         "Bad password or corrupted data"},
        {"not a datafile", "NOT A DATAFILE", "Unknown or bad file format"},
    };
    // The order matters after the loop as well: the last case leaves its unreadable BROVA.DAT
    // behind, and the run without a key depends on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty())
            dir.remove("BROVA.DAT");
        else
            dir.write("BROVA.DAT", c.bytes);
        // The dump at 5 has to come before the key at 10, because that key ends the program.
        const RunResult r = dir.run(Script().dump(5, "rows.png").tap(10, kSpace), 500);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.outLines(), (Lines{kTitle, c.error, "SEE README.TXT FOR HELP"}));
        EXPECT_EQ(rowsOf("rows.png"), (Rows{2, 6, 7}));
    }
    // Without a key the message stays up.
    EXPECT_EQ(dir.run(Script(), 300).status, 3);
}

TEST_F(StartUp, EmptyOrMissingConfigurationAsksForSetupAndStaysEmpty) {
    // The first pass alone removes the file. The game then leaves an empty one, and the two later
    // passes start from that.
    for (const bool missing : {true, false, false}) {  // the second start reports the same
        if (missing) dir.remove("BROVA.CNF");
        const RunResult r = dir.run(Script().dump(5, "rows.png").tap(10, kSpace), 500);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.outLines(), (Lines{kTitle, "Please run SETUP before running this Game"}));
        EXPECT_EQ(rowsOf("rows.png"), (Rows{2, 3}));  // at the cursor, under the title
        EXPECT_TRUE(dir.exists("BROVA.CNF"));
        EXPECT_EQ(dir.read("BROVA.CNF"), "");
    }
}

TEST_F(StartUp, DevicesFoundAndEscapeAtThePromptEndsNormally) {
    // Kept to show that a normal start and quit leave the configuration byte for byte as it was.
    const std::string config = dir.read("BROVA.CNF");
    const RunResult r = dir.run(Script().dump(5, "rows.png").tap(10, kEsc), 500);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.outLines(), (Lines{kTitle, "Mouse Detected", "Sound Card Found", kPrompt}));
    // One row for each of the four lines above, in the same order: title 2, mouse 5, sound card 7,
    // prompt 22.
    EXPECT_EQ(rowsOf("rows.png"), (Rows{2, 5, 7, 22}));
    EXPECT_EQ(dir.read("BROVA.CNF"), config);
    EXPECT_TRUE(dir.midiLog().empty());  // no music before the menu
    EXPECT_EQ(dir.emptyFiles(), Lines{});
}

TEST_F(StartUp, EachMissingDeviceWaitsForAKeyAndTheGameGoesOn) {
    // Each dump comes five steps before the key that answers the wait, so it shows the screen
    // while that message is the newest.
    Script s;
    s.dump(5, "mouse.png").tap(10, kSpace);
    s.dump(15, "sound.png").tap(20, kSpace);
    s.dump(25, "midi.png").tap(30, kSpace);
    s.dump(35, "prompt.png").tap(40, kEsc);
    const RunResult r = dir.run(s, 500, {"--no-mouse", "--no-sound-card", "--no-midi"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.outLines(),
              concat({{kTitle, "Mouse not Detected  You can can change options", kReadme,
                       "Failed to reset sound card DSP", kReadme},
                      kNoMidi, {kPrompt}}));
    EXPECT_EQ(rowsOf("mouse.png"), (Rows{2, 5, 6}));
    EXPECT_EQ(rowsOf("sound.png"), (Rows{2, 5, 6, 7, 8}));
    EXPECT_EQ(rowsOf("midi.png"), (Rows{2, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rowsOf("prompt.png"), (Rows{2, 5, 6, 7, 8, 9, 10, 11, 22}));
}

TEST_F(StartUp, SoundDevicesValueChoosesWhatIsStarted) {
    struct Case {
        int devices;
        Lines afterMouse;
    };
    // Every device is missing, so each one tried shows its lines.
    const Case cases[] = {
        {2, {"Failed to reset sound card DSP", kReadme}},
        {3, kNoMidi},
        {4, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices);
        // With devices 2 the first Escape answers the sound card message and the second the
        // prompt; with 4 or 0 no device waits, so the first Escape already ends the game.
        dir.write("BROVA.CNF", configText({c.devices, 2, 5, 1, 2, 1, 1}));
        // Escape answers the device's key wait, if there is one, and the prompt.
        const RunResult r = dir.run(Script().tap(10, kEsc).tap(20, kEsc), 500,
                                    {"--no-sound-card", "--no-midi"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.outLines(), concat({{kTitle, "Mouse Detected"}, c.afterMouse, {kPrompt}}));
    }
}

TEST_F(StartUp, AnyOtherKeyAtThePromptStartsTheGame) {
    // F1 has no character; it starts the game all the same.
    const RunResult r = dir.run(Script().tap(10, 59).dump(5, "text.png").dump(200, "menu.png"), 300);
    EXPECT_EQ(r.status, 3);  // the menu waits
    // Taken at 5, before the key at 10, so this is still the 640-wide text screen; the menu dump
    // at 200 is 320 wide.
    EXPECT_EQ(readPng(dir.file("text.png")).width, 640);
    const Image menu = readPng(dir.file("menu.png"));
    ASSERT_EQ(menu.width, 320);
    EXPECT_EQ(differences(menu, dir.picture(0), 50, 75), 0);
    // The menu tune started: music is on and the driver was found.
    const Lines log = dir.midiLog();
    // Stops the test here on an empty log, since back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("play"), std::string::npos);
}

}  // namespace
