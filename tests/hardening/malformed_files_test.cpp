// Every data file the programs read, damaged in the ways files get damaged,
// in a fresh copy of the game directory: what the program shows, whether it
// goes on (the game into a round, shown by the screenshot taken in it; the
// editor to its QUIT), how it ends, and that every file the user made, and
// every other file, comes through unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/hardening/harness.h"

namespace hardening {
namespace {

// ---------------------------------------------------------------- damages

using Damage = std::function<void(const GameCopy&)>;

// A Damage is a recipe: the table is built first, and the recipe is applied later to the copy of
// the running test. The lambda therefore holds its own copy of the name instead of a reference to
// the argument.
Damage missing(const std::string& f) {
    return [f](const GameCopy& g) { fs::remove(g.file(f)); };
}
// Unlike missing(), this leaves a file that can be opened and holds nothing, a case the programs
// answer differently for several files.
Damage empty(const std::string& f) {
    return [f](const GameCopy& g) { g.write(f, ""); };
}
Damage cutTo(const std::string& f, std::size_t bytes) {
    // substr stops at the end of the content, so a file already shorter than the wanted length
    // stays as it is.
    return [f, bytes](const GameCopy& g) { g.write(f, g.read(f).substr(0, bytes)); };
}
Damage cutToHalf(const std::string& f) {
    return [f](const GameCopy& g) {
        const std::string b = g.read(f);
        // An odd size is rounded down: the user's level of 77 bytes keeps 38 and ends right after
        // the digit of its third count, without a line end.
        g.write(f, b.substr(0, b.size() / 2));
    };
}
// Random bytes; digits are left out where a number read from them would
// make the game wait for a very long time (the slow-down setting).
std::string randomBytes(std::size_t n, unsigned seed, bool digits = true) {
    // The fixed seed gives the same bytes in each run, so a failing case can be repeated. The
    // standard defines the output of mt19937, which makes this hold across platforms too.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng() & 0xFF);
        if (!digits && c >= '0' && c <= '9') c = 'x';
    }
    return s;
}
Damage garbage(const std::string& f, bool digits = true) {
    return [f, digits](const GameCopy& g) {
        // The length is kept, so the content is what is wrong and not the size; a file below 64
        // bytes is filled up to 64.
        g.write(f, randomBytes(std::max<std::size_t>(g.read(f).size(), 64), 1234, digits));
    };
}
// Keeps the first `keep` bytes and makes the rest garbage.
Damage garbageAfter(const std::string& f, std::size_t keep) {
    return [f, keep](const GameCopy& g) {
        const std::string b = g.read(f);
        // The length is kept here as well. When nothing lies behind the kept part, 64 random bytes
        // are added, so there is always some garbage to meet.
        g.write(f, b.substr(0, keep) + randomBytes(b.size() > keep ? b.size() - keep : 64, 99));
    };
}
Damage patch(const std::string& f, std::size_t offset, const std::string& bytes) {
    return [f, offset, bytes](const GameCopy& g) {
        std::string b = g.read(f);
        // A file too short for the patch is first extended with zero bytes, because replace()
        // throws when the offset lies beyond the end.
        if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size());
        // As many bytes go out as come in, so what follows the patch keeps its offset.
        b.replace(offset, bytes.size(), bytes);
        g.write(f, b);
    };
}
Damage replaceWith(const std::string& f, const std::string& bytes) {
    return [f, bytes](const GameCopy& g) { g.write(f, bytes); };
}
Damage directory(const std::string& f) {
    return [f](const GameCopy& g) {
        // The file has to go first, since a folder cannot be created under a name that a file
        // still holds.
        fs::remove(g.file(f));
        fs::create_directories(g.file(f));
        // Something inside, so that nothing may take it for an empty leftover.
        g.write(f + "/KEEP.TXT", "a folder the user keeps here\n");
    };
}
Damage unreadable(const std::string& f) {
    // Root reads a file whatever its mode says, so cases built on this set otherUser, which makes
    // the run drop to an ordinary user when the tests run as root.
    return [f](const GameCopy& g) { fs::permissions(g.file(f), fs::perms::none); };
}

// The datafile cut right after packet `index`: the packets up to it are
// whole, the later ones are missing.
Damage datafileCutBefore(int index) {
    return [index](const GameCopy& g) {
        const std::string b = g.read("BROVA.DAT");
        // The packet directory starts at byte 8 with four bytes for each packet, so the entry of
        // packet 6 is at byte 32.
        const std::size_t at = 8 + 4 * static_cast<std::size_t>(index);
        // Offsets are stored low byte first: the bytes 10 27 00 00 (hex) mean 10000. Each char is
        // made unsigned before it is widened, or a byte from 80 up would spread its sign over the
        // higher bits. The top byte becomes 32 bits wide before the shift, because it could
        // overflow an int.
        const uint32_t offset = static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                static_cast<uint8_t>(b[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
        // With index 6 the file ends where packet 6 would begin.
        g.write("BROVA.DAT", b.substr(0, offset));
    };
}

// World and level texts.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    // The last line gets its CR LF too, so texts made here can be joined without a separator.
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}
std::vector<std::string> wildLevel() {
    // Counts at the limit, positions far off the playfield, facings out of range.
    std::vector<std::string> l = {"WILD NUMBERS"};
    // Seven values for lists of x/y pairs: as seven is odd, each value comes up both as an x and
    // as a y within fourteen entries.
    const std::vector<std::string> values = {"-32768", "32767", "99999", "-99999", "1e9", "-0.5", "319.5"};
    for (int kind = 0; kind < 4; ++kind) {
        l.push_back("50");
        // A hundred numbers fill the 50 pairs the count promises, so the lists are well formed and
        // nothing but the values is wrong. Adding the kind shifts the start: the first list begins
        // with -32768, the second with 32767.
        for (int i = 0; i < 100; ++i) l.push_back(values[static_cast<std::size_t>(i + kind) % values.size()]);
    }
    // The two tanks, three numbers each, with the facings 7 and -3.
    for (const char* v : {"32767", "-32768", "7", "-5", "99999", "-3"}) l.push_back(v);
    return l;
}
std::vector<std::string> crowdedLevel() {
    // 60 trees (10 more than a level holds), then walls and tanks as usual.
    std::vector<std::string> l = {"TOO MANY TREES", "60"};
    for (int i = 0; i < 60; ++i) {
        // The trees stand in six columns and ten rows: x runs from 10 to 235 and y from 10 to 145,
        // so the positions are ordinary and the count alone is out of bounds.
        l.push_back(std::to_string(10 + (i % 6) * 45));
        l.push_back(std::to_string(10 + (i / 6) * 15));
    }
    // Three empty lists, then the tanks at 20, 80 facing 3 and at 280, 80 facing 2. A reader that
    // did not skip the ten surplus trees would take their positions for these numbers.
    for (const char* v : {"0", "0", "0", "20", "80", "3", "280", "80", "2"}) l.push_back(v);
    return l;
}
std::string worldOf(const std::vector<std::string>& level) {
    // The leading 1 is the number of areas in the world, so area 1 is the one there is to play.
    std::vector<std::string> l = {"1", "AREA 1"};
    l.insert(l.end(), level.begin(), level.end());
    l.push_back("END AREA 1");
    return crlf(l);
}
Damage worldCutInsideArea1() {
    return [](const GameCopy& g) {
        const std::string b = g.read("BROVA.WLD");
        // The area's opening line comes before its closing line, which contains the same text, so
        // the first match is the opening one.
        const std::size_t start = b.find("AREA 1\r\n");
        const std::size_t end = b.find("END AREA 1\r\n");
        // An ASSERT leaves this lambda and not the test that called it; the failure is recorded
        // all the same.
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        // Halfway between the two markers lies inside the area's numbers, so the area opens
        // properly and its closing line is gone.
        g.write("BROVA.WLD", b.substr(0, (start + end) / 2));
    };
}
Damage worldFirstLine(const std::string& line) {
    return [line](const GameCopy& g) {
        const std::string b = g.read("BROVA.WLD");
        // The rest starts with the old CR LF, so the new text needs no line end. The world must
        // contain a line end for this to work.
        g.write("BROVA.WLD", line + b.substr(b.find("\r\n")));
    };
}

// WAV header fields.
std::string le32(uint32_t v) {
    // Low byte first, as WAV headers store their numbers; 0xFFFFFFFF becomes four bytes of FF.
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// ---------------------------------------------------------------- the table

enum class Flow { Game, EditorIdle, EditorLoad, EditorMakeThenGame };
// Says what a run must do with the damaged file. Kept means unchanged from its damaged state, not
// from its shipped state.
enum class Fate { Kept, Removed, LeftEmpty };

// One row of the table. The name, the damage and the expected results drive the test, while
// `damaged` and `shows` describe the case in words and are not compared with anything.
struct Case {
    std::string name;     // test name
    std::string file;     // the damaged file
    std::string damaged;  // how
    Damage damage;
    Flow flow = Flow::Game;
    std::string shows;    // what the program shows
    int status = 0;       // how it ends
    // Other lines may stand between these; an empty list means that the text screen is not
    // checked.
    std::vector<std::string> lines;  // text-screen lines, in this order
    // Zero means no look at the screen, so neither a dump nor a baseline run is made. A negative
    // value stands for the tick at which the editor's load shows its result.
    long lookTick = 0;    // a message of this colour in rows y1..y2 at this tick
    Colour colour = Colour::Red;
    int y1 = 1, y2 = 9;
    bool roundPlayed = false;  // the game went on into a round
    // When false, a screenshot is neither demanded nor forbidden.
    bool roundKnown = true;    // whether a round is played is part of the case
    Fate fate = Fate::Kept;
    bool otherUser = false;    // run without the right to read what root may read
};

const std::string kTitle = "BROVA  Version 1.1--Updated Edition";
const std::string kSeeReadme = "SEE README.TXT FOR HELP";
const std::string kSetup = "Please run SETUP before running this Game";
const std::string kNoWorld = "You deleted BROVA.WLD  Please make a new default world called BROVA";
constexpr long kSoundTick = 390;  // the first failing sound's message

// Builds the rows in groups by damaged file. The small lambdas fill in what a group has in common,
// and a row that differs is adjusted right after it was added.
std::vector<Case> cases() {
    std::vector<Case> t;
    // For damage that stops the game at its start. roundPlayed stays false, so the test also fails
    // if a screenshot shows that a round was reached after all.
    auto startFails = [&](std::string name, std::string file, std::string how, Damage d,
                          std::string text, bool otherUser = false) {
        Case c{name, file, how, d};
        c.shows = "row 6: \"" + text + "\", \"" + kSeeReadme + "\"; a key ends it";
        c.status = 1;
        c.lines = {kTitle, text, kSeeReadme};
        c.otherUser = otherUser;
        t.push_back(c);
    };
    // For damage the game survives: exit status 0 and a screenshot from a round are expected.
    auto goesOn = [&](std::string name, std::string file, std::string how, Damage d,
                      std::string shows, long lookTick = 0) {
        Case c{name, file, how, d};
        c.shows = shows;
        c.lookTick = lookTick;
        c.roundPlayed = true;
        t.push_back(c);
        // The pointer serves to adjust the new row within the same statement. The next push_back
        // may move the rows and leave it dangling.
        return &t.back();
    };

    // BROVA.DAT, the game: the start-up check, then what each packet's users show.
    startFails("DatafileMissing", "BROVA.DAT", "missing", missing("BROVA.DAT"), "Unable to open file");
    startFails("DatafileEmpty", "BROVA.DAT", "empty", empty("BROVA.DAT"), "Unknown or bad file format");
    startFails("DatafileCutInHeader", "BROVA.DAT", "cut to 5 bytes", cutTo("BROVA.DAT", 5),
               "Unknown or bad file format");
    // 600 bytes hold the 8 bytes of the header and 148 whole directory entries, so the cut falls
    // inside the directory.
    startFails("DatafileCutInDirectory", "BROVA.DAT", "cut to 600 bytes (in the packet directory)",
               cutTo("BROVA.DAT", 600), "Bad password or corrupted data");
    startFails("DatafileCutInPictures", "BROVA.DAT", "cut in half (the menu palette is lost)",
               cutToHalf("BROVA.DAT"), "Bad password or corrupted data");
    goesOn("DatafileCutAfterMenuPalette", "BROVA.DAT", "cut after packet 5 (packets 6 to 9 lost)",
           datafileCutBefore(6), "kit error text at the top left while loading; the match is played",
           kGameLoadingTick);
    startFails("DatafileWrongMagic", "BROVA.DAT", "magic \"BRVXaCk\"", patch("BROVA.DAT", 3, "X"),
               "Unknown or bad file format");
    startFails("DatafileGarbage", "BROVA.DAT", "random bytes", garbage("BROVA.DAT"),
               "Unknown or bad file format");
    // 1032 is 8 bytes of header plus 256 directory entries of 4 bytes, so the garbage starts where
    // the directory ends.
    startFails("DatafileGarbagePackets", "BROVA.DAT", "header and directory kept, packets random",
               garbageAfter("BROVA.DAT", 1032), "Bad password or corrupted data");
    // Byte 7 is the last one before the directory, so the patch changes the count and leaves the
    // offsets alone.
    goesOn("DatafileOversizedCount", "BROVA.DAT", "packet count byte 255 (256 packets)",
           patch("BROVA.DAT", 7, "\xFF"), "nothing; the match is played");
    startFails("DatafileDirectory", "BROVA.DAT", "a folder in its place", directory("BROVA.DAT"),
               "Unable to open file");
    startFails("DatafileUnreadable", "BROVA.DAT", "no read permission", unreadable("BROVA.DAT"),
               "Unable to open file", true);

    // BROVA.DAT, the editor.
    {
        // The editor names the file in its message where the game does not, so this row needs its
        // own lines instead of startFails.
        Case c{"EditorDatafileMissing", "BROVA.DAT", "missing", missing("BROVA.DAT"), Flow::EditorIdle};
        c.shows = "row 6: \"Unable to open file BROVA.DAT\", \"" + kSeeReadme + "\"";
        c.status = 1;
        c.lines = {"BROVA LEVEL EDITOR Version 1.1--Updated Version", "Unable to open file BROVA.DAT",
                   kSeeReadme};
        t.push_back(c);
        Case d{"EditorDatafileGarbagePackets", "BROVA.DAT", "header and directory kept, packets random",
               garbageAfter("BROVA.DAT", 1032), Flow::EditorIdle};
        // With no look tick the error text itself is not checked; the status 0 that Case starts
        // with demands that the editor reaches its normal end.
        d.shows = "kit error text at the top left while loading; the editor goes on to QUIT";
        t.push_back(d);
        Case e{"EditorDatafileCutAfterMenuPalette", "BROVA.DAT", "cut after packet 5 (palette 6 lost)",
               datafileCutBefore(6), Flow::EditorIdle};
        e.shows = "kit error text at the top left while loading; the editor goes on to QUIT";
        t.push_back(e);
    }

    // BROVA.CNF.
    {
        Case c{"ConfigMissing", "BROVA.CNF", "missing", missing("BROVA.CNF")};
        c.shows = "\"" + kSetup + "\"; a key ends it; an empty BROVA.CNF is left";
        c.status = 1;
        c.lines = {kTitle, kSetup};
        c.fate = Fate::LeftEmpty;
        t.push_back(c);
        // The copy takes over status, lines and fate from the row before, so just the differing
        // fields are set. A change to the first row carries over to these copies.
        Case e = c;
        e.name = "ConfigEmpty";
        e.damaged = "empty";
        e.damage = empty("BROVA.CNF");
        t.push_back(e);
        Case d = c;
        d.name = "ConfigDirectory";
        d.damaged = "a folder in its place";
        d.damage = directory("BROVA.CNF");
        d.shows = "\"BROVA.CNF IS NOT A FILE\"; a key ends it";
        d.lines = {kTitle, "BROVA.CNF IS NOT A FILE"};
        // The folder and the file inside it must both come through the run.
        d.fate = Fate::Kept;
        t.push_back(d);
    }
    // Three bytes are the digit and its CR LF, so the first line is whole and the other six are
    // missing.
    goesOn("ConfigCutAfterFirstLine", "BROVA.CNF", "only \"1\" and its line end",
           cutTo("BROVA.CNF", 3), "nothing; the missing values count as 0");
    goesOn("ConfigGarbage", "BROVA.CNF", "random bytes without digits",
           garbage("BROVA.CNF", false), "nothing; no effects, no music");
    // The seventh line stays 1, which is no slow-down as in the default configuration; a huge
    // value there would make the run wait for a very long time.
    goesOn("ConfigOversizedValues", "BROVA.CNF", "99999 and -99999 on lines 1 to 6",
           replaceWith("BROVA.CNF", crlf({"99999", "99999", "-99999", "99999", "99999", "-99999", "1"})),
           "nothing; the values are held at 16 bits");
    goesOn("ConfigUnreadable", "BROVA.CNF", "no read permission", unreadable("BROVA.CNF"),
           "nothing; every value counts as 0")->otherUser = true;

    // BROVA.WLD.
    {
        Case c{"WorldMissing", "BROVA.WLD", "missing", missing("BROVA.WLD")};
        c.shows = "\"" + kNoWorld + "\"; ends at once, no file left";
        c.status = 1;
        // The title is not among the expected lines, unlike in the cases where start-up gets
        // further.
        c.lines = {kNoWorld};
        // A missing file is not in the snapshot taken before the run, so here an empty leftover is
        // caught by the search for unexpected new files. For the empty world copied from this row,
        // the fate itself is checked.
        c.fate = Fate::Removed;
        t.push_back(c);
        Case e = c;
        e.name = "WorldEmpty";
        e.damaged = "empty";
        e.damage = empty("BROVA.WLD");
        e.shows = "\"" + kNoWorld + "\"; ends at once, the empty file is deleted";
        t.push_back(e);
        Case d = c;
        d.name = "WorldDirectory";
        d.damaged = "a folder in its place";
        d.damage = directory("BROVA.WLD");
        d.shows = "\"BROVA.WLD IS NOT A FILE\"; ends at once, the folder stays";
        d.lines = {"BROVA.WLD IS NOT A FILE"};
        d.fate = Fate::Kept;
        t.push_back(d);
    }
    auto worldProblem = [&](std::string name, std::string how, Damage d, std::string shows,
                            bool otherUser = false) {
        // These cases end with status 0 through the menu, but without a round: roundPlayed stays
        // false, so a screenshot would fail them.
        Case c{name, "BROVA.WLD", how, d};
        c.shows = shows + " in red, \"BACK TO THE MAIN MENU\"; standings, menu, LOG OFF";
        c.lookTick = kGameEntryTick;
        c.y1 = 88;
        c.y2 = 100;
        c.otherUser = otherUser;
        t.push_back(c);
    };
    worldProblem("WorldCutInsideArea", "cut inside area 1", worldCutInsideArea1(),
                 "the area's title, then \"AREA 1 OF BROVA.WLD ENDS EARLY\"");
    // The area's title is shown first and the message after it, so this row looks 200 ticks later,
    // at 650.
    t.back().lookTick = kGameEntryTick + 200;
    worldProblem("WorldCutInFirstLine", "cut to its first byte (\"1\")", cutTo("BROVA.WLD", 1),
                 "\"AREA 1 IS NOT IN BROVA.WLD\"");
    worldProblem("WorldGarbage", "random bytes", garbage("BROVA.WLD"), "\"AREA 1 IS NOT IN BROVA.WLD\"");
    worldProblem("WorldOversizedCount", "first line 32767", worldFirstLine("32767"),
                 "\"AREA n IS NOT IN BROVA.WLD\" for the area drawn");
    worldProblem("WorldUnreadable", "no read permission", unreadable("BROVA.WLD"),
                 "\"CANNOT OPEN BROVA.WLD\"", true);
    goesOn("WorldCutAfterFirstArea", "BROVA.WLD", "cut after area 1 (areas 2 to 10 lost)",
           [](const GameCopy& g) {
               const std::string b = g.read("BROVA.WLD");
               // The 12 is the length of "END AREA 1" with its CR LF, so the first area stays
               // complete and the file ends on a line end.
               g.write("BROVA.WLD", b.substr(0, b.find("END AREA 1\r\n") + 12));
           },
           "nothing; area 1 is played (area 2 would say it is not in the world)");
    goesOn("WorldWrongCountLine", "BROVA.WLD", "first line \"XYZ\" (no number)",
           worldFirstLine("XYZ"), "nothing; area 1 is played");
    goesOn("WorldOversizedObjectCount", "BROVA.WLD", "one area with 60 trees",
           replaceWith("BROVA.WLD", worldOf(crowdedLevel())), "nothing; the first 50 trees stand");
    {
        Case c{"WorldWildNumbers", "BROVA.WLD", "one area, every count 50, positions and facings far out of range",
               replaceWith("BROVA.WLD", worldOf(wildLevel()))};
        c.shows = "nothing; the rounds are played (the tanks start off the field and are lost)";
        // Whether the screenshot keys fall inside a round is left open for this row, so the exit
        // status, the error output and the files carry the check.
        c.roundKnown = false;
        t.push_back(c);
    }

    // Level files, read by the editor's LOAD and MAKE (and then by the game).
    auto load = [&](std::string name, std::string how, Damage d, std::string shows, bool message,
                    Fate fate = Fate::Kept, bool otherUser = false) {
        Case c{name, kUserLevel, how, d, Flow::EditorLoad};
        c.shows = shows;
        // The tick depends on how long the level's name takes to type, so it is filled in from the
        // script once the test has built it.
        if (message) c.lookTick = -1;  // at the load's own tick
        c.fate = fate;
        c.otherUser = otherUser;
        t.push_back(c);
    };
    // The editor deletes the empty file, so its absence afterwards is the expected result here and
    // its survival would be the failure.
    load("LevelEmpty", "empty", empty(kUserLevel), "\"File Does Not Exist\" at the top left; the empty file is deleted",
         true, Fate::Removed);
    load("LevelCutInHalf", "cut in half", cutToHalf(kUserLevel),
         "what was read is drawn; the top left says the file ends early", true);
    load("LevelCutAfterTitle", "cut after the title line",
         [](const GameCopy& g) {
             const std::string b = g.read(kUserLevel);
             // Adding 2 keeps the CR LF behind the title: 14 bytes remain, and the first count is
             // already missing.
             g.write(kUserLevel, b.substr(0, b.find("\r\n") + 2));
         },
         "an empty level; the top left says the file ends early", true);
    load("LevelOversizedCount", "60 trees", replaceWith(kUserLevel, crlf(crowdedLevel())),
         "50 trees drawn; the top left says there were more", true);
    load("LevelGarbage", "random bytes", garbage(kUserLevel),
         "an empty level; the top left says the file ends early", true);
    // The lists are complete and the counts are at the limit but not over it, so no message is
    // expected and the screen is not examined.
    load("LevelWildNumbers", "positions and facings far out of range",
         replaceWith(kUserLevel, crlf(wildLevel())), "what lies on the canvas is drawn; no message", false);
    load("LevelDirectory", "a folder in its place", directory(kUserLevel),
         "\"File Does Not Exist\" at the top left; the folder stays", true);
    load("LevelUnreadable", "no read permission", unreadable(kUserLevel),
         "\"File Does Not Exist\" at the top left", true, Fate::Kept, true);
    {
        // The damage passes through two programs: MAKE copies the short level as it stands, and
        // the fault shows when the game reads the area. roundPlayed is false, so the game must
        // turn back before a screenshot is possible.
        Case c{"LevelCutCompiledAndPlayed", kUserLevel, "cut in half, compiled by MAKE, played",
               cutToHalf(kUserLevel), Flow::EditorMakeThenGame};
        c.shows = "MAKE copies it; the game says \"AREA 1 OF BROVA.WLD ENDS EARLY\" and goes back to the menu";
        c.lookTick = kGameEntryTick + 200;
        c.y1 = 88;
        c.y2 = 100;
        t.push_back(c);
        Case w{"LevelWildCompiledAndPlayed", kUserLevel, "wild numbers, compiled by MAKE, played",
               replaceWith(kUserLevel, crlf(wildLevel())), Flow::EditorMakeThenGame};
        w.shows = "MAKE copies it; the game plays it";
        // As with the wild world above, the number checks leave the course of the round open, and
        // without a look tick no comparison run is made.
        w.roundKnown = false;
        t.push_back(w);
    }

    // Fonts.
    goesOn("HitechFontMissing", "HITECH.FNT", "missing", missing("HITECH.FNT"),
           "\"MISSING A FONT FILE\" after the round (white), the kit error at the standings",
           kGameAfterRoundTick)->colour = Colour::White;
    // Esc goes down at tick 2000, so the look at 2050 comes just after the round has been
    // abandoned. The message is white, and the default red test would not find it.
    goesOn("HitechFontDirectory", "HITECH.FNT", "a folder in its place", directory("HITECH.FNT"),
           "\"MISSING A FONT FILE\" after the round (white)", kGameAfterRoundTick)->colour = Colour::White;
    // An empty font file raises no message, so what counts is that the round is still played and
    // the file stays as it is.
    goesOn("HitechFontEmpty", "HITECH.FNT", "empty", empty("HITECH.FNT"),
           "nothing; the texts keep the font in use");
    goesOn("HitechFontCut", "HITECH.FNT", "cut to 1000 bytes", cutTo("HITECH.FNT", 1000),
           "nothing; a font partly replaced");
    goesOn("HitechFontGarbage", "HITECH.FNT", "random bytes", garbage("HITECH.FNT"),
           "nothing readable; texts in a garbage font");
    goesOn("SmallFontMissing", "F6x6.FNT", "missing", missing("F6x6.FNT"),
           "the kit error text for a frame (covered at once); the round goes on");
    goesOn("SmallFontGarbage", "F6x6.FNT", "random bytes", garbage("F6x6.FNT"),
           "a garbage HUD font; the round goes on");
    {
        Case c{"EditorFontMissing", "F6x6A.FNT", "missing", missing("F6x6A.FNT"), Flow::EditorIdle};
        c.shows = "\"Unable to open file\" at the top left, 100 retraces at a time; the editor goes on";
        // Falls between the first wall's click at 120 and the second one's at 160.
        c.lookTick = 140;
        t.push_back(c);
        Case u{"EditorHitechUnreadable", "HITECH.FNT", "no read permission", unreadable("HITECH.FNT"),
               Flow::EditorIdle};
        u.shows = "\"Unable to open file HITECH.FNT\" at the top left; the editor goes on";
        // Looks before the script clicks the welcome box away at tick 60.
        u.lookTick = 30;
        u.otherUser = true;
        t.push_back(u);
        Case g{"EditorFontGarbage", "F6x6A.FNT", "random bytes", garbage("F6x6A.FNT"), Flow::EditorIdle};
        g.shows = "a garbage status-strip font; the editor goes on";
        t.push_back(g);
    }

    // Sound effects: each failing load shows "name--" and the kit's text for 100 retraces.
    goesOn("ExplodeWavMissing", "explode.wav", "missing", missing("explode.wav"),
           "\"explode.wav--Unable to open file\"", kSoundTick);
    goesOn("Gun1WavEmpty", "gun1.wav", "empty", empty("gun1.wav"),
           "\"gun1.wav--Unknown or bad file format\"", kSoundTick);
    // 20 bytes keep the start of the header, so the file is recognised and then refused for its
    // format, a different message from the one for an empty file.
    goesOn("Gun2WavCutInHeader", "gun2.wav", "cut to 20 bytes", cutTo("gun2.wav", 20),
           "\"gun2.wav--File format not supported\"", kSoundTick);
    goesOn("ExplosioWavWrongMagic", "explosio.wav", "\"RIFX\" instead of \"RIFF\"",
           patch("explosio.wav", 3, "X"), "\"explosio.wav--Unknown or bad file format\"", kSoundTick);
    // The data size stands at byte 40 when a 16-byte format chunk is followed directly by the data
    // chunk. The samples stay as they were and the stated size alone is too large.
    goesOn("TimesupWavOversizedData", "timesup.wav", "data size 4294967295",
           patch("timesup.wav", 40, le32(0xFFFFFFFF)), "\"timesup.wav--Sound exceed 64k size limit\"",
           kSoundTick);
    goesOn("ExplodeWavGarbage", "explode.wav", "random bytes", garbage("explode.wav"),
           "\"explode.wav--Unknown or bad file format\"", kSoundTick);
    goesOn("ExplodeWavUnreadable", "explode.wav", "no read permission", unreadable("explode.wav"),
           "\"explode.wav--Unable to open file\"", kSoundTick)->otherUser = true;
    // This file is read as raw samples without a header, so being empty gives a read error rather
    // than a complaint about the format, and random bytes are accepted.
    goesOn("ScreamWavEmpty", "scream2.wav", "empty", empty("scream2.wav"),
           "\"scream2.wav--Cannot read past end of file\"", kSoundTick);
    goesOn("ScreamWavGarbage", "scream2.wav", "random bytes", garbage("scream2.wav"),
           "nothing (raw samples); the round goes on");
    // The message is covered at once, so no tick is given at which it could be looked for.
    goesOn("ClickWavDirectory", "HCLICK.WAV", "a folder in its place", directory("HCLICK.WAV"),
           "the kit error text under the menu picture (covered at once); the menu goes on");

    // Music: the driver is asked to play whatever the file gave.
    goesOn("MenuTuneEmpty", "ZERO.MID", "empty", empty("ZERO.MID"),
           "\"FILE CONTAINS NO DATA\" under the menu picture; the empty file is deleted")
        ->fate = Fate::Removed;
    goesOn("MenuTuneTooLarge", "ZERO.MID", "70000 bytes",
           [](const GameCopy& g) { g.write("ZERO.MID", g.read("ZERO.MID") + randomBytes(70000, 5)); },
           "\"FILE IS TOO LARGE\" under the menu picture");
    goesOn("MenuTuneGarbage", "ZERO.MID", "random bytes", garbage("ZERO.MID"), "nothing; no tune");
    goesOn("MenuTuneCut", "ZERO.MID", "cut to 10 bytes", cutTo("ZERO.MID", 10), "nothing; no tune");
    // The folder must survive, in contrast to the empty file, which brings up the same message but
    // is deleted.
    goesOn("MenuTuneDirectory", "ZERO.MID", "a folder in its place", directory("ZERO.MID"),
           "\"FILE CONTAINS NO DATA\" under the menu picture; the folder stays");
    goesOn("MenuTuneUnreadable", "ZERO.MID", "no read permission", unreadable("ZERO.MID"),
           "nothing; no tune")->otherUser = true;
    goesOn("BattleTuneGarbage", "DISARM1.MID", "random bytes", garbage("DISARM1.MID"),
           "nothing; no tune in the round");
    goesOn("BattleTuneTooLarge", "BULLET.MID", "70000 bytes",
           [](const GameCopy& g) { g.write("BULLET.MID", randomBytes(70000, 6)); },
           "\"FILE IS TOO LARGE\" under the playfield (covered at once)");
    return t;
}

// The case's name in test names and messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------- running a case

class MalformedFile : public testing::TestWithParam<Case> {};

bool isNewScreenshot(const std::string& name) {
    // Goes by the name alone and leaves out the user's own screenshot, which is checked like any
    // other file. Whether a match is really new is for the caller to find out from the earlier
    // snapshot.
    return name != kUserShot && name.starts_with("SHOT") && name.ends_with(".BMP");
}

// Lines of `want` in this order among `got`.
std::string missingLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // Returns the first line not found, or an empty string when all are there. The position moves
    // past each match: wanting A then B from the output B, A finds A at index 1 and reports B as
    // missing.
    std::size_t at = 0;
    for (const std::string& w : want) {
        while (at < got.size() && got[at] != w) ++at;
        if (at == got.size()) return w;
        ++at;
    }
    return "";
}

// Runs one row of the table. A first run with intact files gives a baseline picture if the row
// looks at the screen; then the damage is done, the directory is recorded, and the program runs
// again. Exit status, error output, text, picture and files are compared with the row. The order
// matters: the baseline needs intact files, and the record must already contain the damage.
TEST_P(MalformedFile, ShowsItAndGoesOnAsItShould) {
    const Case& c = GetParam();
    GameCopy game;
    // Stops here when the built directory is incomplete, because a file missing from the start
    // would look like the effect of the damage.
    ASSERT_TRUE(game.missingData().empty())
        << "the built game directory " << BROVA_GAME_DIR << " lacks " << game.missingData().front();
    // The flow that uses both programs counts as false here; its branch below names the programs
    // and limits itself.
    const bool editor = c.flow == Flow::EditorIdle || c.flow == Flow::EditorLoad;

    // The script, with dumps where the message should show, for this run
    // and for a run with the files as shipped.
    long lookTick = c.lookTick;
    Script script;
    long loadTick = 0;
    switch (c.flow) {
        case Flow::Game: script = gameWalkThrough(); break;
        case Flow::EditorIdle: script = editorWalkThrough(); break;
        // The name typed into the editor is that of kUserLevel without its folder and extension,
        // so the damaged file is the one loaded.
        case Flow::EditorLoad: script = editorWalkThrough("MINE", &loadTick); break;
        case Flow::EditorMakeThenGame: script = editorMakeWorld("MINE", "HW"); break;
    }
    // For this name the load's tick is 500: typing begins at 360, Enter comes at 460, and the
    // screen is read 40 ticks later.
    if (lookTick < 0) lookTick = loadTick;
    const std::string program = editor ? "mapforge" : "px_brova";
    const long maxTicks = editor ? kEditorMaxTicks : kGameMaxTicks;

    Image baseline;
    if (lookTick > 0 && c.flow != Flow::EditorMakeThenGame) {
        // The dump goes into a copy of the script, so the damaged run does not write a baseline
        // picture as well.
        Script s = script;
        s.dump(lookTick, game.scratch("baseline.png").string());
        const RunResult r = game.run(program, s, maxTicks);
        ASSERT_EQ(r.status, 0) << "with the files as shipped\n" << r.out << r.err;
        baseline = readPng(game.scratch("baseline.png"));
        for (const auto& [name, bytes] : game.snapshot()) {
            // Removes what the baseline run produced. A screenshot left here would be in the
            // earlier snapshot, and the damaged run's own picture of the same name would no longer
            // count as new.
            if (isNewScreenshot(name) || name == "LAST.BRP") fs::remove(game.file(name));
        }
    }

    c.damage(game);
    // Taken after the damage, so "unchanged" means as the damage left it, and a file removed by
    // the damage is not expected to come back.
    auto before = game.snapshot();
    RunResult r;
    if (c.flow == Flow::EditorMakeThenGame) {
        // The editor compiles the damaged level into a world, which the game then plays.
        r = game.run("mapforge", script, kEditorMaxTicks);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(fs::exists(game.file("HW.WLD"))) << "MAKE wrote no world";
        const std::string world = game.read("HW.WLD");
        // The level's lines, each ended with CR LF as the compiler writes them.
        std::string level = game.read(kUserLevel);
        // The level cut in half ends in "0" without a line end, so CR LF is added to the expected
        // text. If a cut had left a lone CR, the LF alone would be missing.
        if (level.ends_with("\r")) level += "\n";
        else if (!level.ends_with("\r\n")) level += "\r\n";
        EXPECT_EQ(world, "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");
        EXPECT_EQ(game.read(kUserLevel), before.at(kUserLevel)) << "MAKE changed the level";
        // The game loads BROVA.WLD, so the compiled world has to take that name.
        game.write("BROVA.WLD", world);
        // The new snapshot takes in HW.WLD and the replaced BROVA.WLD; without it the final check
        // would report both.
        before = game.snapshot();
        Script play = gameWalkThrough();
        if (lookTick > 0) {
            // The same walk with the world as compiled from the level as it was.
            GameCopy shipped;
            // Uses a directory of its own, so the comparison run leaves no screenshot or match
            // record in the one under test.
            shipped.write("BROVA.WLD", "1\r\nAREA 1\r\n" + shipped.read(kUserLevel) + "END AREA 1\r\n");
            Script s = play;
            s.dump(lookTick, shipped.scratch("baseline.png").string());
            ASSERT_EQ(shipped.run("px_brova", s, kGameMaxTicks).status, 0);
            baseline = readPng(shipped.scratch("baseline.png"));
            play.dump(lookTick, game.scratch("damaged.png").string());
        }
        r = game.run("px_brova", play, kGameMaxTicks);
    } else {
        if (lookTick > 0) script.dump(lookTick, game.scratch("damaged.png").string());
        r = game.run(program, script, maxTicks, c.otherUser);
    }
    const std::string context = "\n--- standard output\n" + r.out + "--- standard error\n" + r.err;

    // A crash or a time limit gives -1, and a failure to start gives 125 to 127, so none of them
    // can pass for an expected 0 or 1.
    EXPECT_EQ(r.status, c.status) << context;
    // In a build with sanitizers, AddressSanitizer and its relatives put this word in their
    // reports, while UndefinedBehaviorSanitizer writes "runtime error". It can do so and let the
    // program go on, so the exit status would not show it.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << context;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << context;
    if (!c.lines.empty()) {
        EXPECT_EQ(missingLines(r.outLines(), c.lines), "") << "is not on the text screen" << context;
    }
    if (lookTick > 0) {
        const Image shown = readPng(game.scratch("damaged.png"));
        ASSERT_TRUE(shown.ok()) << "no screen dump at tick " << lookTick << context;
        // At least 12 pixels must have taken on the colour. newPixels gives -1 if the baseline is
        // unreadable or of another size, which fails here too.
        EXPECT_GE(newPixels(shown, baseline, c.colour, c.y1, c.y2), 12)
            << "no " << (c.colour == Colour::Red ? "red" : "white") << " message in rows " << c.y1
            << ".." << c.y2 << " at tick " << lookTick;
    }

    // Files: the damaged one as the table says, every other one unchanged;
    // the game adds its screenshots.
    const auto after = game.snapshot();
    bool screenshot = false;
    for (const auto& [name, bytes] : after) {
        if (isNewScreenshot(name) && before.find(name) == before.end()) {
            screenshot = true;
            // A whole 320 by 200 picture: 14 bytes of file header, 40 of info header, 256 palette
            // entries of 4 bytes and 64000 pixels, 65078 in all. A shorter file would mean a
            // screenshot broken off.
            EXPECT_EQ(bytes.size(), 14u + 40 + 1024 + 64000) << name;
        }
    }
    // The flows that run the editor alone never start a round, so a screenshot says nothing about
    // them.
    if ((c.flow == Flow::Game || c.flow == Flow::EditorMakeThenGame) && c.roundKnown) {
        EXPECT_EQ(screenshot, c.roundPlayed)
            << (c.roundPlayed ? "no round was played" : "a round was played") << context;
    }
    for (const auto& [name, bytes] : before) {
        // When a folder took the file's place, what lies inside belongs to the damaged entry too.
        const bool damagedOne = name == c.file || name.starts_with(c.file + "/");
        const auto now = after.find(name);
        if (damagedOne && c.fate == Fate::Removed) {
            EXPECT_EQ(now, after.end()) << name << " should have been deleted";
            continue;
        }
        ASSERT_NE(now, after.end()) << name << " is gone";
        // Its content differs from before by design and is checked after the loop.
        if (damagedOne && c.fate == Fate::LeftEmpty) continue;
        // A plain comparison keeps binary content out of the failure message, which EXPECT_EQ
        // would print.
        EXPECT_TRUE(now->second == bytes) << name << " changed";
    }
    // Stands outside the loop because a configuration that was missing before the run is not in
    // the earlier snapshot, yet must exist and be empty afterwards.
    if (c.fate == Fate::LeftEmpty) {
        ASSERT_TRUE(after.count(c.file)) << c.file << " should be left (empty)";
        EXPECT_EQ(after.at(c.file), "");
    }
    for (const auto& [name, bytes] : after) {
        // Every match played is kept as LAST.BRP.
        if (before.count(name) || isNewScreenshot(name) || name == "LAST.BRP" ||
            (c.fate == Fate::LeftEmpty && name == c.file))
            continue;
        // What is left over is neither an earlier file nor an expected product of the run, such as
        // a temporary file that was not cleaned up.
        ADD_FAILURE() << "unexpected new file " << name;
    }
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, MalformedFile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace hardening
