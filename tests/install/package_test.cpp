// The .deb CPack builds: it holds exactly what cmake --install installs,
// under /usr, depends on the libraries the programs use and on a soundfont,
// and unpacked anywhere it is a game that starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_harness.h"
#include "installed.h"

namespace {

namespace fs = std::filesystem;
using editortest::TempDir;

// Has CPack build the package into a scratch folder, then takes it apart with dpkg-deb: its
// listing is compared with a separate install, its dependencies are searched, and its files are
// extracted to run the game headless. Each stage works on the file the first one made, so a failed
// build ends the test at once. The expected file list comes from installInto, not from a list kept
// here, and so follows the install rules by itself.
const std::string kPackage = "brova_1.1_amd64.deb";

shelltest::RunResult dpkgDeb(const std::string& cwd, const std::vector<std::string>& args) {
    return shelltest::runProgram(cwd, BROVA_DPKG_DEB, args);
}

TEST(Package, HoldsTheInstallUnderUsrAndUnpacksIntoAGameThatStarts) {
    if (std::string(BROVA_DPKG_DEB).empty() || !fs::exists(BROVA_DPKG_DEB))
        GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir dir;
    const std::string out = dir.scratch("out");
    const shelltest::RunResult packed = shelltest::runProgram(
        dir.path(), BROVA_CPACK,
        {"-G", "DEB", "--config", std::string(BROVA_BUILD_ROOT) + "/CPackConfig.cmake", "-B", out});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    const std::string deb = out + "/" + kPackage;
    ASSERT_TRUE(fs::exists(deb)) << packed.out;

    // The files of the package are those of an install into /usr.
    const std::string failure = installtest::installInto(dir.scratch("usr"));
    ASSERT_EQ(failure, "") << failure;
    std::vector<std::string> expected;
    // The install prefix is itself the scratch folder "usr", so the paths below it lack that part:
    // games/px_brova becomes usr/games/px_brova, the form the listing has once its "./" is cut
    // off.
    for (const std::string& f : installtest::filesUnder(dir.scratch("usr"))) expected.push_back("usr/" + f);
    const shelltest::RunResult contents = dpkgDeb(dir.path(), {"--contents", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> packaged;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        // "-rwxr-xr-x root/root 1234 2026-12-25 00:00 ./usr/games/px_brova"
        std::istringstream fields(line);
        std::string mode, owner, size, day, time, path;
        fields >> mode >> owner >> size >> day >> time >> path;
        EXPECT_EQ(owner, "root/root") << line;
        // Folders have their owner checked too, but filesUnder returns files only, so they must
        // not reach the comparison.
        if (mode[0] == 'd') continue;
        // With a start position of 0, rfind can match only at the beginning, which makes it a
        // prefix test. It also guards the substr(2) below.
        ASSERT_EQ(path.rfind("./", 0), 0u) << line;
        packaged.push_back(path.substr(2));
        const bool program = path.rfind("./usr/games/", 0) == 0;
        EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << line;
    }
    // The listing comes in archive order while filesUnder is sorted. Comparing vectors also
    // reveals a file packed twice.
    std::sort(packaged.begin(), packaged.end());
    EXPECT_EQ(packaged, expected);

    const shelltest::RunResult depends = dpkgDeb(dir.path(), {"-f", deb, "Depends"});
    for (const char* needed : {"libsdl2-2.0-0", "libfluidsynth3", "libpng16-16", "libstdc++6",
                               "libc6", "timgm6mb-soundfont | sf2-soundfont-gm"})
        EXPECT_NE(depends.out.find(needed), std::string::npos) << needed << " in " << depends.out;

    // Unpacked into a folder of its own, the game starts from elsewhere
    // with the shipped data and the player's defaults.
    const std::string root = dir.scratch("root");
    ASSERT_EQ(dpkgDeb(dir.path(), {"-x", deb, root}).status, 0);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the game starts. The same holds for the script below.
    std::ofstream(dir.scratch("stand-in.sf2")) << "sf2";
    std::ofstream(dir.scratch("quit.script")) << shelltest::Script().tap(5, shelltest::kEsc).text();
    const shelltest::RunResult game = installtest::runAsPlayer(
        dir.path(), dir.scratch("home"), root + "/usr/games/px_brova",
        {"--headless", "--script", dir.scratch("quit.script"), "--max-ticks", "200"},
        dir.scratch("stand-in.sf2"));
    EXPECT_EQ(game.status, 0) << game.out << game.err;
    EXPECT_EQ(game.outLines(), (std::vector<std::string>{
                                   "BROVA  Version 1.1--Updated Edition",
                                   "BROVA.CNF WRITTEN WITH THE DEFAULTS", "Mouse Detected",
                                   "Sound Card Found", "PRESS ANY KEY TO START BROVA, OR ESC TO QUIT"}));
    // An exact list, so a further file left in the home fails the test as well.
    EXPECT_EQ(installtest::filesUnder(dir.scratch("home")),
              std::vector<std::string>{".local/share/brova/BROVA.CNF"});
}

}  // namespace
