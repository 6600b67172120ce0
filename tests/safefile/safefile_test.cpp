// The shared writer and reader: files replaced whole or not at all, never
// through a symlink or over a special file; readers that never block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "safefile/safefile.h"
#include "special_files.h"

namespace {

namespace fs = std::filesystem;
using specialfiles::Kind;

// Tests the safefile writer and reader on real files in a folder made fresh for each test. Targets
// go into a game folder, and a user folder beside it holds the one file that symlinks point to, so
// damage done through a link can be seen. Results are checked through specialfiles::describe and
// tree, which name a symlink instead of following it. Some tests fork, since what happens to a
// temporary depends on whether its process still runs and how it ended.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brova-safefile-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // string and is copied to root_ only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "game");
        fs::create_directories(root_ / "user");
        put(user(), "the user's own file\n");
    }
    void TearDown() override { fs::remove_all(root_); }

    // With no name the path ends in a slash: it serves as the folder to list, and as a target
    // without a file name.
    fs::path game(const std::string& name = "") const { return root_ / "game" / name; }
    fs::path user() const { return root_ / "user" / "notes.txt"; }
    // The unnamed stream is destroyed at the end of the statement, so the bytes are in the file
    // when put returns.
    static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    int countTemporaries() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(game()))
            if (safefile::isTemporaryName(e.path().filename().string())) ++n;
        return n;
    }

    fs::path root_;
};

TEST_F(SafeFile, WritesANewFileAndReplacesARegularOneKeepingItsMode) {
    const fs::path target = game("WORLD.WLD");
    ASSERT_TRUE(safefile::writeReplacing(target, "first"));
    EXPECT_EQ(specialfiles::describe(target), "file:first");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // with default permissions would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(safefile::writeReplacing(target, "second"));
    EXPECT_EQ(specialfiles::describe(target), "file:second");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(countTemporaries(), 0);
}

// Whatever is in the way, nothing but the target's own name may change and
// the user's file behind a symlink stays as it was.
TEST_F(SafeFile, NeverWritesOverOrThroughASpecialFile) {
    for (const Kind kind : specialfiles::allKinds()) {
        SCOPED_TRACE(specialfiles::kindName(kind));
        const fs::path target = game("SHOT1.BMP");
        if (!specialfiles::make(kind, target, user())) {
            ASSERT_EQ(kind, Kind::Device) << "only a device node may need rights the tests lack";
            continue;
        }
        // The snapshot covers the user folder too: a file created through the dangling symlink, or
        // a temporary left in the game folder, makes the trees differ.
        const auto before = specialfiles::tree(root_);
        std::string error;
        EXPECT_FALSE(safefile::writeReplacing(target, "picture", &error));
        EXPECT_EQ(error, "not a regular file");
        EXPECT_EQ(specialfiles::tree(root_), before);
        EXPECT_EQ(specialfiles::describe(user()), "file:the user's own file\n");
        // remove_all deletes a symlink itself and not its target, so the user's file is still
        // there for the next kind.
        fs::remove_all(target);
    }
}

TEST_F(SafeFile, ReportsTheRealReasonOfAFailure) {
    std::string error;
    EXPECT_FALSE(safefile::writeReplacing(game("NOWHERE/A.LEV"), "x", &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(safefile::writeReplacing(game(""), "x", &error));
    EXPECT_EQ(error, "not a file name");
}

TEST_F(SafeFile, ReadersRefuseEverythingButARegularFileWithoutWaiting) {
    for (const Kind kind : specialfiles::allKinds()) {
        SCOPED_TRACE(specialfiles::kindName(kind));
        const fs::path source = game("BROVA.DAT");
        if (!specialfiles::make(kind, source, user())) continue;
        safefile::ReadError why = safefile::ReadError::None;
        // A plain blocking open of a FIFO with no writer would hang the test here.
        std::FILE* f = safefile::openForReading(source, &why);
        std::string bytes;
        const bool read = safefile::readFile(source, 1000, bytes);
        if (kind == Kind::LinkToUserFile) {
            // A symlink to a regular file is read like the file.
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            EXPECT_TRUE(read);
            EXPECT_EQ(bytes, "the user's own file\n");
        } else {
            EXPECT_EQ(f, nullptr);
            // A socket cannot be opened by path either, yet it has to be reported as NotRegular;
            // CannotOpen is for the link that leads nowhere.
            EXPECT_EQ(why, kind == Kind::DanglingLink ? safefile::ReadError::CannotOpen
                                                      : safefile::ReadError::NotRegular);
            EXPECT_FALSE(read);
        }
        fs::remove_all(source);
    }
}

TEST_F(SafeFile, WholeFileReadsKeepToTheirLimit) {
    // One byte over the first limit: 1001 bytes fail at 1000 and pass at 1001, so the limit itself
    // is still allowed.
    put(game("SCRIPT"), std::string(1001, 'x'));
    std::string bytes;
    safefile::ReadError why = safefile::ReadError::None;
    EXPECT_FALSE(safefile::readFile(game("SCRIPT"), 1000, bytes, &why));
    EXPECT_EQ(why, safefile::ReadError::TooLarge);
    EXPECT_TRUE(safefile::readFile(game("SCRIPT"), 1001, bytes));
    EXPECT_EQ(bytes.size(), 1001u);
}

TEST_F(SafeFile, TemporaryNames) {
    long pid = 0;
    EXPECT_TRUE(safefile::isTemporaryName(".NAME.WLD.123.0.tmp", &pid));
    EXPECT_EQ(pid, 123);
    EXPECT_TRUE(safefile::isTemporaryName(".SHOT1.BMP.9.17.tmp"));
    // Each name breaks the pattern somewhere: no leading dot, no numbers, a process id that is not
    // a number, an empty second number, an empty target name, or text after the ending.
    for (const char* other : {"NAME.WLD", ".NAME.WLD.tmp", ".NAME.x.0.tmp", ".NAME.1..tmp", "..1.0.tmp",
                              ".NAME.1.0.tmpx", "SHOT1.BMP.tmp", ".hidden"})
        EXPECT_FALSE(safefile::isTemporaryName(other)) << other;
}

TEST_F(SafeFile, StaleTemporariesOfEndedProcessesAreRemoved) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Until it is reaped, an ended child keeps its process id and could still look alive.
    waitpid(child, nullptr, 0);
    const std::string dead = ".BIG.WLD." + std::to_string(child) + ".0.tmp";
    // The parent of the test process is a running process other than this one.
    const std::string running = ".BIG.WLD." + std::to_string(getppid()) + ".0.tmp";
    put(game(dead), "half a world");
    put(game(running), "being written");
    put(game("BIG.WLD"), "the old world");
    // The patterns apply to the target name inside the temporary's name, as .BIG.WLD.N.0.tmp
    // itself does not end in .WLD. BIG.WLD matches too but is no temporary, so the count is 1.
    EXPECT_EQ(safefile::removeStaleTemporaries(game().string(), {"*.WLD", "*.LEV"}), 1);
    EXPECT_FALSE(fs::exists(game(dead)));
    EXPECT_TRUE(fs::exists(game(running)));
    EXPECT_EQ(specialfiles::describe(game("BIG.WLD")), "file:the old world");

    // This process's own open temporary is left alone.
    safefile::Writer writer(game("MINE.LEV").string());
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(safefile::removeStaleTemporaries(game().string(), {"*.WLD", "*.LEV"}), 0);
    writer.discard();
    // Removed by hand because the sweep keeps it; the zero below then shows that discard took away
    // the writer's own temporary.
    fs::remove(game(running));
    EXPECT_EQ(countTemporaries(), 0);
}

// The ways out of a program: exit with a writer open, a stop signal taken
// at a wait, and a second signal while busy.
TEST_F(SafeFile, NoTemporaryOutlivesTheProgram) {
    enum class End { Exit, SecondSignal, ImmediateSignal };
    for (const End end : {End::Exit, End::SecondSignal, End::ImmediateSignal}) {
        const pid_t child = fork();
        if (child == 0) {
            // With true the first SIGTERM is only noted for stopRequested and the second ends the
            // program; with false the first one ends it.
            if (end == End::SecondSignal) safefile::installStopSignals(true);
            if (end == End::ImmediateSignal) safefile::installStopSignals(false);
            safefile::Writer writer(game("HALF.WLD").string());
            writer.write("AREA 1\r\n");
            // std::exit does not destroy local objects, so the writer's destructor never runs and
            // the cleanup has to happen at process exit.
            if (end == End::Exit) std::exit(0);
            kill(getpid(), SIGTERM);
            if (end == End::SecondSignal) {
                if (!safefile::stopRequested()) _exit(10);
                kill(getpid(), SIGTERM);
            }
            _exit(11);  // not reached: the signal ended the program
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (end == End::Exit) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            // The child must die of SIGTERM itself, not exit with a code after cleaning up. On
            // Linux a printed status of 2560 means exit code 10, and 2816 means 11.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
        EXPECT_EQ(countTemporaries(), 0);
        EXPECT_FALSE(fs::exists(game("HALF.WLD")));
    }
}

TEST_F(SafeFile, APublishedLogIsInPlaceWhileItGrows) {
    safefile::Writer log;
    ASSERT_TRUE(log.open(game("midi.log")));
    ASSERT_TRUE(log.write("0 play 10\n"));
    ASSERT_TRUE(log.publish());
    // The file is read while the writer is still open, so published bytes must be visible to other
    // readers before commit.
    EXPECT_EQ(specialfiles::describe(game("midi.log")), "file:0 play 10\n");
    ASSERT_TRUE(log.write("5 stop\n"));
    // Overwrites one byte in place: "0 play 10" becomes "1 play 10" and the line appended after it
    // stays.
    ASSERT_TRUE(log.writeAt(0, "1"));
    EXPECT_EQ(specialfiles::describe(game("midi.log")), "file:1 play 10\n5 stop\n");
    EXPECT_TRUE(log.commit());
    EXPECT_EQ(countTemporaries(), 0);
}

}  // namespace
