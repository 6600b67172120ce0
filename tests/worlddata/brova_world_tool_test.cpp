// The brova-world program as level authors and the build run it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/worlddata/temp_folder.h"
#include "worlddata/worlddata.h"

namespace {

using worlddata_test::crlf;
using worlddata_test::TempFolderTest;

// Nineteen lines: title, TREES count and its x and y, WALLS count, HOUSES count and position,
// WATER count and two positions, then x, y and facing of both tanks. The line numbers expected
// further down are counted from this layout, so a line put in or taken out here moves them.
const std::string kRiverCrossing =
    crlf({"RIVER CROSSING", "1             TREES", "100", "40", "0             WALLS",
          "1             HOUSES", "200", "120", "2             WATER", "140", "80", "160", "80",
          "20", "20", "3", "280", "140", "2"});
const std::string kOpenField =
    crlf({"OPEN FIELD", "0             TREES", "0             WALLS", "0             HOUSES",
          "0             WATER", "20", "20", "3", "280", "140", "2"});

// An empty level's lines with the given title and values put in.
std::string level(std::string_view title, std::initializer_list<std::string_view> body) {
    return crlf({title}) + crlf(body);
}
// The body of kOpenField without its title, for cases in which only the title matters.
const std::initializer_list<std::string_view> kEmptyBody = {
    "0             TREES", "0             WALLS", "0             HOUSES", "0             WATER",
    "20", "20", "3", "280", "140", "2"};

// What one run left behind. The status stays -1 unless the shell ended normally, so it can't be
// mistaken for one of the tool's own codes.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Drives the built program through the shell instead of calling the library, so argument handling,
// exit status and the split between stdout and stderr are tested too.
class BrovaWorldTest : public TempFolderTest {
protected:
    // Runs the program inside the test's folder, so messages name the files plainly.
    ToolRun run(const std::string& args) {
        // The captured output goes beside the test's folder, not into it, so the tool never meets
        // files the test did not write. The folder's unique name keeps tests running at the same
        // time apart.
        const std::string outFile = (folder_.parent_path() / (folder_.filename().string() + ".out")).string();
        const std::string errFile = (folder_.parent_path() / (folder_.filename().string() + ".err")).string();
        // The arguments reach the shell unquoted: it splits them at spaces, so file names in them
        // must hold none. The paths are in single quotes and must not contain one themselves.
        const std::string command = "cd '" + folder_.string() + "' && '" BROVA_BIN_DIR
                                    "/brova-world' " + args + " >'" + outFile + "' 2>'" + errFile + "'";
        ToolRun r;
        const int raw = std::system(command.c_str());
        // A program killed by a signal shows up as -1 or as the shell's 128 plus the signal
        // number, such as 139 for a segmentation fault, and so fails a comparison with 0, 1 or 2.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // If the program never started, the file may not exist; read then gives an empty string.
        r.out = read(outFile);
        r.err = read(errFile);
        std::filesystem::remove(outFile);
        std::filesystem::remove(errFile);
        return r;
    }
};

// The world the tool writes must equal, byte for byte, what worldFileBytes makes of the same
// levels in the same order. RIVER.LEV is named twice and must appear as two areas, and --force
// stands between the file names without being taken for one.
TEST_F(BrovaWorldTest, CompileMatchesTheWorldWriter) {
    write("RIVER.LEV", kRiverCrossing);
    write("OPEN.LEV", kOpenField.substr(0, kOpenField.size() - 2));  // last line without CR LF
    // Leading spaces in the title, a second line of 3 + 297 + 1 = 301 characters, and two lines
    // ended by LF alone.
    write("ODD.LEV", "  LEADING\r\n300" + std::string(297, ' ') + "x\r\nLF\nONLY\n");
    // ODD.LEV is damaged: only asked for, it is compiled, and its problems are told.
    const ToolRun r = run("compile OUT.WLD RIVER.LEV OPEN.LEV --force ODD.LEV RIVER.LEV");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("ODD.LEV:2: ", 0), 0u) << r.err;

    std::vector<worlddata::WorldArea> areas;
    for (const char* name : {"RIVER.LEV", "OPEN.LEV", "ODD.LEV", "RIVER.LEV"}) {
        worlddata::WorldArea area;
        // Stops the test at once, as a comparison with a half-read area would say nothing about
        // the tool.
        ASSERT_TRUE(worlddata::readAllLines(path(name), area.levelLines));
        areas.push_back(area);
    }
    EXPECT_EQ(read(path("OUT.WLD")), worlddata::worldFileBytes(areas));

    ASSERT_EQ(run("compile ONE.WLD OPEN.LEV").status, 0);
    // Spelled out by hand, so a mistake shared by the tool and worldFileBytes would still show. It
    // also proves that the last line, written above without its CR LF, gets one before END AREA 1.
    EXPECT_EQ(read(path("ONE.WLD")), "1\r\nAREA 1\r\n" + kOpenField + "END AREA 1\r\n");
}

TEST_F(BrovaWorldTest, CompileRefusesAndLeavesTheOldWorld) {
    write("OPEN.LEV", kOpenField);
    write("EMPTY.LEV", "");
    write("OLD.WLD", "old");
    // Status 2 goes with a bad request or input file, 1 with an output that can't be written. An
    // empty err means that only the status is tested.
    struct Case {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"compile OLD.WLD OPEN.LEV MISSING.LEV", 2, "brova-world: MISSING.LEV: file does not exist\n"},
        {"compile OLD.WLD EMPTY.LEV", 2, "brova-world: EMPTY.LEV: file is empty\n"},
        {"compile OLD.WLD", 2, ""},
        {"compile NOFOLDER/NEW.WLD OPEN.LEV", 1, "brova-world: NOFOLDER/NEW.WLD: cannot write"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Only the beginning is compared, because the system's reason may follow. A message
        // shorter than expected is simply unequal; substr from 0 doesn't throw.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
    }
    // One good level a hundred times over, so the number of areas is the only ground for refusal.
    std::string hundred = "compile OLD.WLD";
    for (int i = 0; i < 100; ++i) hundred += " OPEN.LEV";
    EXPECT_EQ(run(hundred).status, 2);
    // Looked at once, after every run that named OLD.WLD as its output: a single one writing to it
    // would show here.
    EXPECT_EQ(read(path("OLD.WLD")), "old");
    EXPECT_TRUE(std::filesystem::exists(path("EMPTY.LEV")));  // the tool deletes nothing
}

TEST_F(BrovaWorldTest, CheckReportsEveryProblemWithItsLine) {
    std::string trees51 = crlf({"MANY", "51            TREES"});
    for (int i = 0; i < 51; ++i) trees51 += crlf({"10", "10"});
    trees51 += crlf({"0             WALLS", "0             HOUSES", "0             WATER", "20",
                     "20", "3", "280", "140", "2"});
    const std::string world2 = "2\r\nAREA 1\r\n" + kOpenField + "END AREA 1\r\nAREA 2\r\n" +
                               kRiverCrossing + "END AREA 2\r\n";
    std::string lfOnly = kRiverCrossing;
    std::erase(lfOnly, '\r');

    struct Case {
        const char* name;
        std::string bytes;
        std::string out;  // every line prefixed with "F:"
    } cases[] = {
        {"clean level", kRiverCrossing, " OK: level\n"},
        {"clean world", world2, " OK: 2 areas\n"},
        {"count 51", trees51, "2: TREES count 51 is above 50: only the first 50 objects are used\n"},
        {"ends early", kRiverCrossing.substr(0, kRiverCrossing.size() - 3),
         "19: file ends early: the tank 2 facing is missing (read as 0)\n"},
        {"outside the playfield",
         level("EDGES", {"2             TREES", "278", "0", "277", "160", "0             WALLS",
                         "1             HOUSES", "301", "161", "1             WATER", "-1", "0",
                         "301", "-1", "4", "300", "160", "-1"}),
         "3: TREES 1 x 278 is outside 0..277\n"
         "9: HOUSES 1 x 301 is outside 0..300\n"
         "10: HOUSES 1 y 161 is outside 0..160\n"
         "12: WATER 1 x -1 is outside 0..300\n"
         "14: tank 1 x 301 is outside 0..300\n"
         "15: tank 1 y -1 is outside 0..160\n"
         "16: tank 1 facing 4 is outside 0..3\n"
         "19: tank 2 facing -1 is outside 0..3\n"},
        {"title like a header", level("AREA 2", kEmptyBody),
         "1: title \"AREA 2\" reads like the header line of area 2\n"},
        {"count that does not match its positions",
         level("SHORT", {"2             TREES", "100", "40", "0             WALLS",
                         "0             HOUSES", "0             WATER", "20", "20", "3", "280",
                         "140", "2"}),
         "5: the WALLS count line stands where the TREES 2 x is expected: a count above does not "
         "match its positions\n"},
        {"no number", level("WORDS", {"0             TREES", "0             WALLS",
                                      "0             HOUSES", "0             WATER", "TWENTY",
                                      "          20", "3", "280", "140", "2"}),
         "6: tank 1 x holds no number in its first 10 characters: read as 0\n"
         "7: tank 1 y holds no number in its first 10 characters: read as 0\n"},
        {"lines after the last value", kOpenField + crlf({"", "JUNK"}),
         "12: 2 lines after the tank 2 facing: never read\n"},
        {"empty file", "", "1: file is empty: it counts as missing\n"},
        {"LF only reads like CR LF", lfOnly, " OK: level\n"},
        {"world count disagrees", "3" + world2.substr(1),
         "1: first line says 3 areas but 2 are present\n"},
        {"world without a count", "MANY" + world2.substr(1),
         "1: first line holds no area count: the game reads 0\n"},
        {"missing area", "3\r\nAREA 1\r\n" + kOpenField + "END AREA 1\r\nAREA 3\r\n" + kOpenField +
                             "END AREA 3\r\n",
         "1: first line says 3 areas but 2 are present\n"
         "15: AREA 3 where AREA 2 is expected: area 2 is missing\n"},
        {"areas out of order", "2\r\nAREA 2\r\n" + kOpenField + "END AREA 2\r\nAREA 1\r\n" +
                                   kOpenField + "END AREA 1\r\n",
         "2: AREA 2 where AREA 1 is expected: area 1 is missing\n"
         "15: AREA 1 is out of order: AREA 3 is expected here\n"},
        {"world title that the search would take",
         "2\r\nAREA 1\r\n" + level("AREA 2", kEmptyBody) + "END AREA 1\r\nAREA 2\r\n" + kOpenField +
             "END AREA 2\r\n",
         "3: title \"AREA 2\" reads like the header line of area 2: the game would take it for the "
         "start of area 2\n"},
        {"world area shorter than its counts",
         "1\r\nAREA 1\r\n" + kOpenField.substr(0, kOpenField.size() - 3) + "END AREA 1\r\n",
         "13: area 1 ends early: the tank 2 facing is missing\n"},
        {"world without trailers", "2\r\nAREA 1\r\n" + kOpenField + "AREA 2\r\n" + kOpenField,
         "14: END AREA 1 is missing before AREA 2\n"
         "26: file ends before END AREA 2\n"},
    };
    for (const Case& c : cases) {
        // The same name is overwritten for each case, which is why one fixed prefix fits all the
        // expected messages.
        write("F", c.bytes);
        const ToolRun r = run("check F");
        std::string expected;
        std::size_t start = 0;
        // Puts "F:" before each line, so "1: a\n15: b\n" becomes "F:1: a\nF:15: b\n". Expected
        // texts must end with a line feed: without one, find gives npos, end + 1 wraps to 0 and
        // the loop starts again from the top.
        while (start < c.out.size()) {
            const std::size_t end = c.out.find('\n', start);
            expected += "F:" + c.out.substr(start, end + 1 - start);
            start = end + 1;
        }
        EXPECT_EQ(r.out, expected) << c.name;
        // The expected text decides the status too: 0 when it begins with " OK: ", 1 for any
        // reported problem.
        EXPECT_EQ(r.status, c.out.rfind(" OK: ", 0) == 0 ? 0 : 1) << c.name;
        // Problems found in a file are the result of the check and belong on stdout; stderr stays
        // empty.
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST_F(BrovaWorldTest, CheckExitStatusOverSeveralFiles) {
    write("GOOD.LEV", kRiverCrossing);
    write("BAD.LEV", level("AREA 1", kEmptyBody));
    EXPECT_EQ(run("check GOOD.LEV GOOD.LEV").status, 0);
    EXPECT_EQ(run("check GOOD.LEV BAD.LEV").status, 1);
    // An unreadable file outranks a problem found: the status is 2, not 1, yet the findings for
    // BAD.LEV are still printed.
    const ToolRun missing = run("check BAD.LEV MISSING.LEV");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "BAD.LEV:1: title \"AREA 1\" reads like the header line of area 1\n");
    EXPECT_EQ(missing.err, "brova-world: MISSING.LEV: cannot read: No such file or directory\n");
    // A directory exists but can't be read as a file, so it counts like a missing one.
    std::filesystem::create_directory(path("DIR"));
    EXPECT_EQ(run("check DIR").status, 2);
    EXPECT_EQ(run("check").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: brova-world compile", 0), 0u);
}

// Garbage of every kind is reported, never crashes, and stays in bounds.
TEST_F(BrovaWorldTest, CheckSurvivesMalformedFiles) {
    // Announces five areas, then gives the header of area 1 five hundred times with nothing
    // between.
    std::string headers = "5\r\n";
    for (int i = 0; i < 500; ++i) headers += "AREA 1\r\n";
    // write passes the size along, so the NUL bytes reach the file. The first and last entries
    // also contain very long stretches without a line feed.
    const std::vector<std::string> files = {
        std::string(100000, '\0'),
        std::string(300, '7') + "\r\n" + std::string(70000, '\n'),
        headers,
        "1\r\nAREA 1\r\n" + std::string(20000, '\r'),
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        write("G", files[i]);
        const ToolRun r = run("check G");
        // Exactly 1 means problems were reported; a crash would give another status.
        EXPECT_EQ(r.status, 1) << i;
        // Thousands of bad lines must not turn into thousands of messages.
        EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 100) << i;
    }
}

TEST_F(BrovaWorldTest, ListShowsTheAreas) {
    // The first line claims three areas where two follow. list still shows both and returns 0, and
    // merely points to check.
    write("W.WLD", "3\r\nAREA 1\r\n" + kRiverCrossing + "END AREA 1\r\nAREA 2\r\n" + kOpenField +
                       "END AREA 2\r\n");
    const ToolRun r = run("list W.WLD");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "W.WLD: 3 areas on its first line\n"
              "AREA  TITLE                     TREES WALLS HOUSES WATER\n"
              "   1  RIVER CROSSING                1     0      1     2\n"
              "   2  OPEN FIELD                    0     0      0     0\n"
              "the first line disagrees with the areas found; run `brova-world check W.WLD` for "
              "details\n");
    // A sound level is still not a world, so list refuses it just as it does a missing file.
    write("L.LEV", kOpenField);
    EXPECT_EQ(run("list L.LEV").status, 2);
    EXPECT_EQ(run("list MISSING.WLD").status, 2);
}

}  // namespace
