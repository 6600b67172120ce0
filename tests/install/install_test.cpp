// The game installed with cmake --install into a temporary prefix and
// started the way a player starts it: from a folder that is not a game
// directory, with a home of its own. Everything it writes lands in the
// player's folder; the prefix and the current directory stay as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor_harness.h"
#include "game/screens/config_defaults.h"
#include "installed.h"
#include "safefile/safefile.h"

namespace {

namespace fs = std::filesystem;
using editortest::TempDir;
using installtest::playerFolder;

constexpr long kMatchTicks = 1801;
constexpr int kKeypadStar = 55;

class InstalledGame : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = installtest::installInto(prefix());
        ASSERT_EQ(failure, "") << failure;
        std::ofstream(dir.scratch("stand-in.sf2")) << "sf2";
    }
    std::string prefix() const { return dir.scratch("prefix"); }
    std::string program(const std::string& name) const { return prefix() + "/games/" + name; }
    std::string shipped(const std::string& name) const {
        return prefix() + "/share/games/brova/" + name;
    }
    // The current directory of every run: a folder of nothing (TempDir's own).
    const std::string& cwd() const { return dir.path(); }
    std::string home() const { return dir.scratch("home"); }

    // Space at the start prompt, S in the menu, a screenshot during the
    // round, the screen dumped while the round goes on.
    shelltest::RunResult playMatch(const std::string& game, const std::string& runDir,
                                   const std::string& dump) const {
        const std::string script = dir.scratch("match.script");
        std::ofstream(script) << shelltest::Script()
                                     .tap(5, shelltest::kSpace)
                                     .tap(200, shelltest::kS, 5)
                                     .tap(1000, kKeypadStar, 1)
                                     .dump(kMatchTicks - 1, dump)
                                     .text();
        return installtest::runAsPlayer(runDir, home(), game,
                                        {"--headless", "--script", script, "--max-ticks",
                                         std::to_string(kMatchTicks), "--seed", "7"},
                                        dir.scratch("stand-in.sf2"));
    }

    TempDir dir;
};

std::string defaultConfig() { return game::configFileText(game::kDefaultConfig); }

bool mentions(const shelltest::RunResult& r, const std::string& line) {
    const auto lines = r.outLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The pixels of two screens that differ, outside and inside a rectangle.
std::pair<int, int> differencesAround(const shelltest::Image& a, const shelltest::Image& b,
                                      int x1, int y1, int x2, int y2) {
    int outside = 0, inside = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y)))
                ++(x >= x1 && x <= x2 && y >= y1 && y <= y2 ? inside : outside);
    return {outside, inside};
}

TEST_F(InstalledGame, PlaysFromAnyFolderAndKeepsEveryFileItWritesInThePlayersFolder) {
    const installtest::Tree installed = installtest::snapshot(prefix());
    const std::string player = playerFolder(home());

    // First start: the defaults are written, the shipped world is played
    // (its area 1 first: ten areas, ten rounds).
    const shelltest::RunResult first = playMatch(program("px_brova"), cwd(), dir.scratch("first.png"));
    EXPECT_EQ(first.status, 3) << first.out << first.err;  // still playing when stopped
    EXPECT_TRUE(mentions(first, "BROVA.CNF WRITTEN WITH THE DEFAULTS")) << first.out;
    EXPECT_TRUE(mentions(first, "PRESS ANY KEY TO START BROVA, OR ESC TO QUIT")) << first.out;
    EXPECT_EQ(editortest::readWhole(player + "/BROVA.CNF"), defaultConfig());

    // The same match in a copy of the build's game directory shows the same
    // screen: the installed game read the shipped files.
    shelltest::GameDir gameDir;
    gameDir.write("BROVA.CNF", defaultConfig());
    playMatch(std::string(BROVA_GAME_DIR) + "/px_brova", gameDir.path().string(),
              dir.scratch("gamedir.png"));
    const shelltest::Image firstScreen = shelltest::readPng(dir.scratch("first.png"));
    const shelltest::Image gameDirScreen = shelltest::readPng(dir.scratch("gamedir.png"));
    ASSERT_TRUE(firstScreen.ok() && gameDirScreen.ok());
    EXPECT_EQ(shelltest::differences(firstScreen, gameDirScreen), 0);

    // The editor opens the shipped FIELD, adds a wall, saves the copy under
    // the same name and makes a world BROVA of it: both are the player's.
    editortest::Script edit;
    edit.passWelcome();
    edit.openPanel().pressButton(editortest::Script::Button::Load).type("FIELD");
    edit.openPanel().chooseTool(editortest::Script::Tool::Walls).drawAt(20, 20);
    edit.openPanel().pressButton(editortest::Script::Button::Save).type("FIELD").type("WALLED FIELD");
    edit.pressButton(editortest::Script::Button::Make).type("1").type("BROVA").type("FIELD");
    edit.quitFromPanel();
    std::ofstream(dir.scratch("edit.script")) << edit.text();
    const shelltest::RunResult made = installtest::runAsPlayer(
        cwd(), home(), program("mapforge"),
        {"--headless", "--script", dir.scratch("edit.script"), "--max-ticks", "6000"},
        dir.scratch("stand-in.sf2"));
    ASSERT_EQ(made.status, 0) << made.out << made.err;

    worlddata::AreaObjects objects;
    worlddata::StartPosition tank1, tank2;
    const std::string shippedLevel = editortest::readWhole(shipped("LEVELS/FIELD.LEV"));
    worlddata::LineSource source(shippedLevel);
    std::string title;
    source.next(title);
    worlddata::readLevelBody(source, objects, tank1, tank2);
    auto& walls = objects[worlddata::ObjectKind::Walls];
    walls.positions[static_cast<std::size_t>(walls.count++)] = {20, 20};
    const std::string level = worlddata::levelFileBytes("WALLED FIELD", objects, tank1, tank2);
    EXPECT_EQ(editortest::readWhole(player + "/LEVELS/FIELD.LEV"), level);
    EXPECT_EQ(editortest::readWhole(player + "/BROVA.WLD"), "1\r\nAREA 1\r\n" + level + "END AREA 1\r\n");

    // The player's world is played instead of the shipped one: the same
    // match differs from the first only where the new wall stands.
    const shelltest::RunResult second = playMatch(program("px_brova"), cwd(), dir.scratch("second.png"));
    EXPECT_EQ(second.status, 3) << second.out << second.err;
    EXPECT_FALSE(mentions(second, "BROVA.CNF WRITTEN WITH THE DEFAULTS"));
    const shelltest::Image secondScreen = shelltest::readPng(dir.scratch("second.png"));
    ASSERT_TRUE(secondScreen.ok());
    const auto [outside, inside] = differencesAround(firstScreen, secondScreen, 20, 20, 39, 39);
    EXPECT_EQ(outside, 0);
    EXPECT_GE(inside, 200);

    // Everything written is in the player's folder; the installed files and
    // the current directory are untouched.
    EXPECT_EQ(installtest::filesUnder(player),
              (std::vector<std::string>{"BROVA.CNF", "BROVA.WLD", "LEVELS/FIELD.LEV", "SHOT1.BMP",
                                        "SHOT2.BMP"}));
    EXPECT_EQ(installtest::filesUnder(home()).size(), installtest::filesUnder(player).size());
    EXPECT_TRUE(installtest::snapshot(prefix()) == installed);
    EXPECT_EQ(fs::directory_iterator(cwd()), fs::directory_iterator());
}

// SETUP of an installed game writes where the game reads: XDG_DATA_HOME
// when it is an absolute path, ~/.local/share otherwise.
TEST_F(InstalledGame, SetupWritesIntoThePlayersFolder) {
    struct Case {
        std::string xdgDataHome, folder;
    };
    const Case cases[] = {
        {"", playerFolder(home())},
        {dir.scratch("data"), dir.scratch("data") + "/brova"},
        {"relative/data", playerFolder(home())},
    };
    for (const Case& c : cases) {
        fs::remove_all(home());
        const shelltest::RunResult r = installtest::runAsPlayer(
            cwd(), home(), program("brova-setup"), {"--defaults"}, "", c.xdgDataHome);
        EXPECT_EQ(r.status, 0) << c.xdgDataHome << r.err;
        EXPECT_EQ(editortest::readWhole(c.folder + "/BROVA.CNF"), defaultConfig()) << c.xdgDataHome;
        fs::remove_all(dir.scratch("data"));
    }
    EXPECT_EQ(fs::directory_iterator(cwd()), fs::directory_iterator());
}

// Started inside a game directory (its datafile in any case of letters),
// an installed program keeps to that directory, as the build's does.
TEST_F(InstalledGame, InsideAGameDirectoryEverythingStaysThere) {
    fs::copy_file(shipped("BROVA.DAT"), cwd() + "/brova.dat");
    const shelltest::RunResult r =
        installtest::runAsPlayer(cwd(), home(), program("brova-setup"), {"--defaults"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(editortest::readWhole(cwd() + "/BROVA.CNF"), defaultConfig());
    EXPECT_EQ(installtest::filesUnder(home()), std::vector<std::string>{});
}

}  // namespace

namespace {

// A temporary a writer leaves when it is killed: the child opens one for
// `target` and dies by SIGKILL before it can put it in place.
void killedWhileWriting(const std::string& target) {
    const pid_t child = fork();
    if (child == 0) {
        safefile::Writer writer(target);
        writer.write("half of it");
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

std::vector<std::string> temporariesUnder(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& f : installtest::filesUnder(folder))
        if (safefile::isTemporaryName(fs::path(f).filename().string())) found.push_back(f);
    return found;
}

// An installed program never cleans the folder it is started from, which is
// anybody's (usually the home): only its own folders, only its own names.
TEST_F(InstalledGame, StartsLeaveOtherFoldersTemporariesAndCleanTheirOwn) {
    const std::string player = playerFolder(home());
    for (const char* tool : {"px_brova", "mapforge"}) {
        SCOPED_TRACE(tool);
        fs::remove_all(home());
        fs::create_directories(player + "/LEVELS");
        std::ofstream(cwd() + "/.x.999999.0.tmp") << "someone's notes";
        std::ofstream(player + "/.notes.txt.999999.0.tmp") << "not a file the programs write";
        // Each write the programs make, killed half-way.
        for (const char* name : {"LAST.BRP", "MATCH3.BRP", "SHOT2.BMP", "BROVA.KEY", "BROVA.CNF", "NAME.WLD",
                                 "LEVELS/MINE.LEV", "LEVELS/AUTOSAVE.LEV"})
            killedWhileWriting(player + "/" + name);
        ASSERT_EQ(temporariesUnder(player).size(), 9u);

        const shelltest::RunResult r = installtest::runAsPlayer(cwd(), home(), program(tool),
                                                                {"--headless", "--max-ticks", "5"}, "");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(fs::exists(cwd() + "/.x.999999.0.tmp"));
        // The game cleans what the game writes, the editor what it writes.
        const std::vector<std::string> left = temporariesUnder(player);
        std::vector<std::string> targets;
        for (const std::string& f : left) {
            const std::string name = fs::path(f).filename().string();
            targets.push_back(name.substr(1, name.find('.', name.find('.', 1) + 1) - 1));
        }
        std::sort(targets.begin(), targets.end());
        if (std::string(tool) == "px_brova")
            EXPECT_EQ(targets, (std::vector<std::string>{"AUTOSAVE.LEV", "MINE.LEV", "NAME.WLD", "notes.txt"}));
        else
            EXPECT_EQ(targets,
                      (std::vector<std::string>{"BROVA.CNF", "BROVA.KEY", "LAST.BRP", "MATCH3.BRP", "SHOT2.BMP",
                                                "notes.txt"}));
        fs::remove(cwd() + "/.x.999999.0.tmp");
    }
}

// Started inside the shipped data folder (read-only for a player, writable
// for root), an installed program is still installed: it keeps its files in
// the player's folder instead of asking for SETUP in a folder it cannot
// write, or writing into the package's files.
TEST_F(InstalledGame, StartedInsideTheShippedDataItIsStillInstalled) {
    const std::string data = prefix() + "/share/games/brova";
    const installtest::Tree shipped = installtest::snapshot(data);
    const shelltest::RunResult r = installtest::runAsPlayer(data, home(), program("brova-setup"), {"--defaults"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(editortest::readWhole(playerFolder(home()) + "/BROVA.CNF"), defaultConfig());
    EXPECT_EQ(installtest::snapshot(data), shipped);
}

// A player's folder that cannot be used is named, with the reason.
TEST_F(InstalledGame, AnUnusablePlayersFolderIsNamed) {
    fs::remove_all(home());
    fs::create_directories(home() + "/.local/share");
    std::ofstream(playerFolder(home())) << "a file where the folder should be";
    for (const char* tool : {"px_brova", "mapforge", "brova-setup"}) {
        SCOPED_TRACE(tool);
        const std::vector<std::string> args =
            std::string(tool) == "brova-setup" ? std::vector<std::string>{"--defaults"}
                                                  : std::vector<std::string>{"--headless", "--max-ticks", "5"};
        const shelltest::RunResult r = installtest::runAsPlayer(cwd(), home(), program(tool), args, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(tool) + ": cannot use the player's folder " + playerFolder(home()) +
                             ": Not a directory"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
