// brova-setup, the SETUP program the start-up messages point to.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

using namespace shelltest;

// The exact bytes expected, CR LF included. The tool asks six questions for these seven lines: the
// second has none and stays 2 in the tests below.
const std::string kDefaults = "1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n";

RunResult setup(const GameDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    return runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/brova-setup", args, input);
}

// googletest builds a new fixture for each test, so each one works in a GameDir of its own.
class SetupTool : public ::testing::Test {
protected:
    // With the file gone beforehand, a BROVA.CNF found afterwards can only have come from the
    // tool.
    void SetUp() override { dir.remove("BROVA.CNF"); }
    GameDir dir;
};

TEST_F(SetupTool, DefaultsAreWrittenWithoutAskingAndTheGameStartsWithThem) {
    const RunResult r = setup(dir, {"--defaults"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("BROVA.CNF"), kDefaults);
    // Sound and music on: the card and the driver are looked for.
    const RunResult game = dir.run(Script().tap(5, kEsc), 100);
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.outLines(), (std::vector<std::string>{
                                   "BROVA  Version 1.1--Updated Edition", "Mouse Detected",
                                   "Sound Card Found", "PRESS ANY KEY TO START BROVA, OR ESC TO QUIT"}));
}

TEST_F(SetupTool, AsksUntilEachAnswerIsAllowed) {
    // sound: 3; IRQ: Enter keeps 5; DMA: 9 is refused, then 3; detail: x is
    // refused, then 1; time limit: 0; slow-down: 219 is refused, then 4.
    const RunResult r = setup(dir, {}, "3\n\n9\n3\nx\n1\n0\n219\n4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("BROVA.CNF"), "3\r\n2\r\n5\r\n3\r\n1\r\n0\r\n4\r\n");
    for (const char* question : {"Sound and music", "interrupt line", "DMA channel", "Detail",
                                 "Time limit", "Slow-down"})
        EXPECT_NE(r.out.find(question), std::string::npos) << question;
}

TEST_F(SetupTool, EndOfInputKeepsTheDefaultsAndAnExistingFileIsReplacedInPlace) {
    // The name in small letters has to be found and kept. The two names count as different files
    // only where the file system tells case apart.
    dir.write("brova.cnf", "4\r\n");
    const RunResult r = setup(dir, {}, "2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the first answer, 2, was given; the other six lines are defaults, and nothing of the
    // old "4" is left.
    EXPECT_EQ(dir.read("brova.cnf"), "2\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n");
    EXPECT_FALSE(dir.exists("BROVA.CNF"));
    // No temporary file may stay behind once the new content is in place.
    EXPECT_FALSE(dir.exists("brova.cnf.tmp"));
}

TEST_F(SetupTool, UnknownOptionWritesNothing) {
    const RunResult r = setup(dir, {"--loud"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(dir.exists("BROVA.CNF"));
}

}  // namespace
