// Every program and installed tool answers its command line the same way:
// --version and --help to standard output, a bad option or argument in one
// line naming the command and a hint to --help on standard error (status 2),
// and "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_run.h"

namespace {

using namespace shelltest;

struct Program {
    std::string name;
    std::string folder;
    std::vector<std::string> beforeOptions;  // a command word the tool needs first
};

const Program kPrograms[] = {
    {"px_brova", BROVA_GAME_DIR, {}},
    {"mapforge", BROVA_GAME_DIR, {}},
    {"brova-setup", BROVA_GAME_DIR, {}},
    {"brova-world", BROVA_BIN_DIR, {"check"}},
};

std::vector<std::string> with(const std::vector<std::string>& first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), first.begin(), first.end());
    return rest;
}

TEST(CommandLine, EveryProgramAnswersTheGnuWay) {
    GameDir dir;
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::string path = p.folder + "/" + p.name;
        const std::string tryHelp = "Try '" + p.name + " --help' for more information.\n";

        const RunResult version = runProgram(dir.path(), path, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(p.name + " (BROVA) ", 0), 0u) << version.out;
        EXPECT_NE(version.out.find("\nLicense: MIT\n"), std::string::npos) << version.out;
        EXPECT_EQ(version.err, "");

        const RunResult help = runProgram(dir.path(), path, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: " + p.name, 0), 0u) << help.out.substr(0, 80);
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_EQ(help.err, "");

        struct Bad {
            std::vector<std::string> args;
            std::string says;
        };
        const Bad bads[] = {
            {{"--no-such-option"}, "unrecognized option '--no-such-option'"},
            {{"-q"}, "unrecognized option '-q'"},
        };
        for (const Bad& b : bads) {
            const RunResult r = runProgram(dir.path(), path, with(p.beforeOptions, b.args));
            EXPECT_EQ(r.status, 2) << b.says;
            EXPECT_EQ(r.out, "") << b.says;
            EXPECT_EQ(r.err, p.name + ": " + b.says + "\n" + tryHelp);
        }
    }
}

// After "--" nothing is an option: the programs take no other arguments and
// say so; brova-world takes the names after it as files.
TEST(CommandLine, DoubleDashEndsTheOptions) {
    GameDir dir;
    for (const char* program : {"px_brova", "mapforge", "brova-setup"}) {
        SCOPED_TRACE(program);
        const RunResult r = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/" + program, {"--", "--help"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string(program) + ": unexpected argument '--help'\n", 0), 0u) << r.err;
    }
    // A headless run that ends with "--" still runs.
    const RunResult ends = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova",
                                      {"--headless", "--max-ticks", "5", "--"});
    EXPECT_EQ(ends.status, 3) << ends.err;
    const RunResult world =
        runProgram(dir.path(), std::string(BROVA_BIN_DIR) + "/brova-world", {"check", "--", "-odd.LEV"});
    EXPECT_EQ(world.status, 2);
    EXPECT_EQ(world.err, "brova-world: -odd.LEV: cannot read: No such file or directory\n");
}

}  // namespace
