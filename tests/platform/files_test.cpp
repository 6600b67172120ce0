// File names as the programs write them, found on a case-sensitive file
// system.
#include "support.h"

namespace {

using platform_test::TempDir;
using platform_test::writeText;

// Each case hands over an absolute name and expects the spelling found on disk, with backslashes
// turned into slashes. A part that matches nothing is kept as written, so NOWHERE\A.LEV changes
// only its separator.
TEST(ResolvePath, MatchesEachComponentInAnyCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "levels");
    writeText(dir.file("F6X6A.FNT"), "font");
    writeText(dir.file("levels/x.lev"), "level");
    const std::string root = dir.path().string() + "/";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {root + "F6x6a.FNT", root + "F6X6A.FNT"},
        {root + "f6x6a.fnt", root + "F6X6A.FNT"},
        {root + "LEVELS\\X.LEV", root + "levels/x.lev"},
        // A file yet to be made keeps its name, in the folder that exists.
        {root + "LEVELS\\NEW.LEV", root + "levels/NEW.LEV"},
        {root + "NOWHERE\\A.LEV", root + "NOWHERE/A.LEV"},
        {root + "levels/x.lev", root + "levels/x.lev"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::resolvePath(c.in), c.out) << c.in;
}

// A relative name must come back relative: the result is compared without the temporary folder in
// front of it.
TEST(ResolvePath, RelativeNamesAreLookedUpInTheCurrentDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Levels");
    writeText(dir.file("Levels/Area1.LEV"), "level");
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later tests would run in this test's folder.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(kit::resolvePath("LEVELS\\AREA1.LEV"), "Levels/Area1.LEV");
    EXPECT_EQ(kit::resolvePath("BROVA.WLD"), "BROVA.WLD");
    std::filesystem::current_path(old);
}

// An installed game: the player's own file first, then the shipped one; a
// name is written, and made when it is nowhere yet, in the player's folder.
TEST(ResolvePath, InstalledReadsThePlayersFileFirstAndWritesOnlyThere) {
    // The two folders spell their subfolder differently, levels and LEVELS, so a name has to be
    // matched anew in each of them.
    TempDir dir;
    const std::string player = (dir.path() / "player").string();
    const std::string data = (dir.path() / "data").string();
    std::filesystem::create_directories(player + "/levels");
    std::filesystem::create_directories(data + "/LEVELS");
    writeText(data + "/BROVA.WLD", "shipped");
    writeText(data + "/LEVELS/FIELD.LEV", "shipped");
    writeText(data + "/HITECH.FNT", "shipped");
    writeText(player + "/brova.wld", "own");
    writeText(player + "/levels/field.lev", "own");
    // The order counts: the player's folder comes first and the shipped data second. The setting
    // outlives the test, so the last line empties it again for the tests that follow.
    kit::setFileFolders({player, data});
    struct Case {
        std::string name;
        kit::FileUse use;
        std::string out;
    };
    // BROVA.CNF is in neither folder, and even a read then gets the player's path. HITECH.FNT
    // exists only as shipped data: reading finds it there, while writing names a new file beside
    // the player's own.
    const Case cases[] = {
        {"BROVA.WLD", kit::FileUse::Read, player + "/brova.wld"},
        {"LEVELS\\FIELD.LEV", kit::FileUse::Read, player + "/levels/field.lev"},
        {"HITECH.FNT", kit::FileUse::Read, data + "/HITECH.FNT"},
        {"hitech.fnt", kit::FileUse::Read, data + "/HITECH.FNT"},
        {"BROVA.CNF", kit::FileUse::Read, player + "/BROVA.CNF"},
        {"HITECH.FNT", kit::FileUse::Write, player + "/HITECH.FNT"},
        {"LEVELS\\RIVER.LEV", kit::FileUse::Write, player + "/levels/RIVER.LEV"},
        {"BROVA.WLD", kit::FileUse::Write, player + "/brova.wld"},
        // What is already a path of the programs' stays as it is.
        {data + "/HITECH.FNT", kit::FileUse::Read, data + "/HITECH.FNT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::resolvePath(c.name, c.use), c.out)
            << c.name << (c.use == kit::FileUse::Write ? " written" : " read");
    kit::setFileFolders({});
}

// Only the exact names "." and ".." are refused for their dots, so "..X" passes. Separators of
// either kind, control characters and the empty name fail.
TEST(PlainFileName, RefusesEverythingThatCouldLeaveTheFolder) {
    struct Case {
        std::string name;
        bool plain;
    };
    // The name with the zero byte is built with its length, 3. Without it the string would end at
    // the zero and become "A", which is a plain name.
    const Case cases[] = {
        {"FIELD", true},      {"MY LEVEL", true}, {"..X", true},     {"", false},
        {".", false},         {"..", false},      {"../X", false},   {"LEVELS/X", false},
        {"\\X", false},       {"/etc/x", false},  {"A\\..", false},  {std::string("A\0B", 3), false},
        {"A\nB", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::isPlainFileName(c.name), c.plain) << c.name;
}

}  // namespace
