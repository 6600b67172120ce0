// The build makes the same bytes from the same sources: every generator is
// run again into a scratch folder and its output compared with the game
// directory's files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/assets/asset_files.h"

namespace assets_test {
namespace {

// Runs the asset generators again through the shell, into a temporary folder, and compares their
// files with the game directory's byte by byte. Each step follows one path: build a command from
// quoted paths, require exit status 0, then hand the new file to same. Fonts, sounds and tunes are
// made singly, but the pictures must be drawn before the datafile that packs them.
int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

// Keeps spaces and dollar signs in a path from the shell. The path itself must hold no single
// quote.
std::string q(const std::string& s) { return "'" + s + "'"; }

class Reproducible : public ::testing::Test {
protected:
    TempDir dir;
    std::string out(const std::string& name) const { return dir.path() + "/" + name; }
    // The new file must not be empty, or two empty results would count as equal. A fatal failure
    // here leaves only this helper; the calling test goes on.
    void same(const std::string& made, const std::string& shipped) {
        const std::vector<uint8_t> a = readBytes(made);
        ASSERT_FALSE(a.empty()) << made;
        EXPECT_TRUE(a == readBytes(gameFile(shipped))) << shipped << " differs when made again";
    }
};

TEST_F(Reproducible, FontsSoundsAndTunes) {
    // With an empty folder name, out would give paths directly under the root directory.
    ASSERT_FALSE(dir.path().empty());
    for (const char* font : {"HITECH", "F6x6", "F6x6A"}) {
        ASSERT_EQ(run(q(binFile("brova-fontc")) + " " + q(sourceFile("assets/fonts/") + font + ".txt") + " " +
                      q(out(std::string(font) + ".FNT"))),
                  0);
        same(out(std::string(font) + ".FNT"), std::string(font) + ".FNT");
    }
    // Recipe and output are named apart because the extension's case differs: gun1.wav but
    // HCLICK.WAV.
    struct Pair {
        const char* recipe;
        const char* file;
    };
    for (const Pair& p : {Pair{"explode", "explode.wav"}, Pair{"explosio", "explosio.wav"}, Pair{"gun1", "gun1.wav"},
                          Pair{"gun2", "gun2.wav"}, Pair{"timesup", "timesup.wav"}, Pair{"scream2", "scream2.wav"},
                          Pair{"HCLICK", "HCLICK.WAV"}}) {
        ASSERT_EQ(run(q(binFile("brova-sfx")) + " " + q(sourceFile("assets/sounds/") + p.recipe + ".sfx") + " " +
                      q(out(p.file))),
                  0);
        same(out(p.file), p.file);
    }
    for (const char* tune : {"ZERO", "BULLET", "DISARM1"}) {
        ASSERT_EQ(run(q(binFile("brova-midi")) + " " + q(sourceFile("assets/music/") + tune + ".mml") + " " +
                      q(out(std::string(tune) + ".MID"))),
                  0);
        same(out(std::string(tune) + ".MID"), std::string(tune) + ".MID");
    }
}

TEST_F(Reproducible, PicturesDatafileAndWorld) {
    ASSERT_FALSE(dir.path().empty());
    // Leaves in the scratch folder the .png and .pal.txt files that the packing step below takes
    // as input.
    ASSERT_EQ(run(q(binFile("brova-art")) + " " + q(dir.path()) + " " + q(BROVA_GAME_DIR)), 0);
    std::string packets;
    for (const char* p : {"menu", "sheet", "help", "options", "credits"}) packets += " image:" + q(out(std::string(p) + ".png"));
    for (const char* p : {"menu", "sheet", "help", "options", "credits"}) packets += " palette:" + q(out(std::string(p) + ".pal.txt"));
    ASSERT_EQ(run(q(binFile("brova-pack")) + " --password " + BROVA_DATAFILE_PASSWORD + " " + q(out("BROVA.DAT")) + packets), 0);
    same(out("BROVA.DAT"), "BROVA.DAT");
    std::string levels;
    // The order of levelNames matters, since it decides which area number a level gets in the
    // world.
    for (const std::string& l : levelNames()) levels += " " + q(sourceFile("assets/levels/" + l + ".LEV"));
    ASSERT_EQ(run(q(binFile("brova-world")) + " compile " + q(out("BROVA.WLD")) + levels), 0);
    same(out("BROVA.WLD"), "BROVA.WLD");
}

}  // namespace
}  // namespace assets_test
