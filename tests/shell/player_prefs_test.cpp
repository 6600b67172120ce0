// BROVA.KEY: read leniently, written back whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "game/battle/player_prefs.h"
#include "game/screens/screens.h"
#include "kit/backend.h"

namespace {

using game::PlayerPrefs;

// One row of the table: the bytes of a file and what parsing them must give. The two results are
// independent: the garbage line marks the file damaged, yet the 45 on the line after it is still
// read.
struct PrefsCase {
    const char* name;
    const char* bytes;
    bool damaged;
    int musicVolume;  // MUSIC_VOLUME read as 0..100, fallback 80
};

// A number outside the range is replaced by the fallback, not clamped: 101 gives 80, not 100. A
// bad value alone does not count as damage, while a lower-case name does, and its value is not
// found.
TEST(PlayerPrefs, ReadsEveryLineEndAndFallsBackOnBadValues) {
    const PrefsCase cases[] = {
        {"crlf", "MUSIC_VOLUME=40\r\nP1_UP=72\r\n", false, 40},
        {"lf only", "MUSIC_VOLUME=41\nP1_UP=72\n", false, 41},
        {"cr only", "P1_UP=72\rMUSIC_VOLUME=42\r", false, 42},
        {"blanks and comments", "# mine\r\n\r\n  MUSIC_VOLUME = 43  \r\n", false, 43},
        {"no last line end", "MUSIC_VOLUME=44", false, 44},
        {"out of range", "MUSIC_VOLUME=101\r\n", false, 80},
        {"not a number", "MUSIC_VOLUME=loud\r\n", false, 80},
        {"garbage line", "\x01\x02\x03\r\nMUSIC_VOLUME=45\r\n", true, 45},
        {"lower-case name", "music_volume=46\r\n", true, 80},
        {"empty", "", false, 80},
    };
    for (const PrefsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerPrefs prefs = PlayerPrefs::parse(c.bytes);
        EXPECT_EQ(prefs.damaged(), c.damaged);
        EXPECT_EQ(prefs.getInt("MUSIC_VOLUME", 80, 0, 100), c.musicVolume);
    }
}

TEST(PlayerPrefs, WritesCrLfLinesThatReadBackTheSame) {
    // The input ends its lines with a bare LF, so the CR LF expected below can only come from the
    // writing.
    PlayerPrefs prefs = PlayerPrefs::parse("B=2\nA=1\n");
    prefs.setInt("A", 7);
    prefs.set("C", "x y");
    prefs.erase("B");
    EXPECT_EQ(prefs.text(), "A=7\r\nC=x y\r\n");
    EXPECT_EQ(PlayerPrefs::parse(prefs.text()).entries(), prefs.entries());
}

TEST(PlayerPrefs, AMissingFileIsNoError) {
    const PlayerPrefs prefs = PlayerPrefs::load("/nonexistent-dir/BROVA.KEY");
    EXPECT_TRUE(prefs.missing());
    EXPECT_FALSE(prefs.damaged());
    EXPECT_EQ(prefs.getInt("ANYTHING", 5, 0, 9), 5);
}

// The levels are state of the whole process, so the order matters: once the command line has set
// the music to 90, a stored level no longer changes it, and the earlier checks would fail after
// that.
TEST(PlayerPrefs, StoredVolumesApplyUnlessTheCommandLineGaveThem) {
    // Missing or unusable levels give the defaults.
    game::applyStoredVolumes(PlayerPrefs::parse("EFFECTS_VOLUME=loud\r\n"));
    EXPECT_EQ(kit::musicVolume(), kit::kDefaultMusicVolume);
    EXPECT_EQ(kit::effectsVolume(), kit::kDefaultEffectsVolume);
    game::applyStoredVolumes(PlayerPrefs::parse("MUSIC_VOLUME=30\r\nEFFECTS_VOLUME=100\r\n"));
    EXPECT_EQ(kit::musicVolume(), 30);
    EXPECT_EQ(kit::effectsVolume(), 100);
    // --music-volume 90 wins for the run; the effects still come from the file.
    kit::hw::setVolumesFromCommandLine(90, -1);
    game::applyStoredVolumes(PlayerPrefs::parse("MUSIC_VOLUME=10\r\nEFFECTS_VOLUME=20\r\n"));
    EXPECT_EQ(kit::musicVolume(), 90);
    EXPECT_EQ(kit::effectsVolume(), 20);
}

// A FIFO or a folder in place of the file is no file of choices: read as
// damaged at once, never waited on.
TEST(PlayerPrefs, ASpecialFileIsDamagedNotWaitedOn) {
    // mkdtemp writes the unique name over the X's, so this must be a writable array.
    char dir[] = "/tmp/brova-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/BROVA.KEY";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test
    // here.
    const PlayerPrefs fromFifo = PlayerPrefs::load(fifo);
    EXPECT_TRUE(fromFifo.damaged());
    EXPECT_FALSE(fromFifo.missing());
    const PlayerPrefs fromFolder = PlayerPrefs::load(dir);
    EXPECT_TRUE(fromFolder.damaged());
    // The FIFO goes first, since rmdir removes only an empty folder.
    std::remove(fifo.c_str());
    rmdir(dir);
}

}  // namespace
