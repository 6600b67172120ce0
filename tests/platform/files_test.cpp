// File names as the programs write them, found on a case-sensitive file
// system.
#include "support.h"

namespace {

using platform_test::TempDir;
using platform_test::writeText;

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

TEST(ResolvePath, RelativeNamesAreLookedUpInTheCurrentDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Levels");
    writeText(dir.file("Levels/Area1.LEV"), "level");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(kit::resolvePath("LEVELS\\AREA1.LEV"), "Levels/Area1.LEV");
    EXPECT_EQ(kit::resolvePath("BROVA.WLD"), "BROVA.WLD");
    std::filesystem::current_path(old);
}

}  // namespace
