// brova-world: compiles level files into a world, checks level and world
// files, and lists a world's areas.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kit/platform/command_line/command_line.h"
#include "safefile/safefile.h"
#include "tools/brova-world/world_check.h"
#include "tools/brova-world/world_list.h"
#include "worlddata/worlddata.h"

namespace {

constexpr const char* kUsage =
    "Usage: brova-world compile [--force] OUT.WLD LEVEL.LEV...\n"
    "       brova-world check FILE...\n"
    "       brova-world list FILE.WLD\n"
    "       brova-world --help | --version\n";

// Printed by --help right after kUsage. The 99 here and in compile's error message are plain text,
// while the test itself uses worlddata::kMaxAreas, so all three have to change together.
constexpr const char* kHelp =
    "\n"
    "compile  Writes a world of one area per level file, in the order given\n"
    "         (1 to 99 files; a file may be named more than once). The bytes\n"
    "         are those the editor's MAKE writes for the same level files.\n"
    "         The world is written to a temporary file and renamed into place.\n"
    "         A missing or empty level file stops it before anything is written,\n"
    "         and so does a level in which `check` finds a problem (the problems\n"
    "         are printed); with --force such a level is compiled all the same.\n"
    "check    Checks level and world files (told apart by their content) and\n"
    "         prints each problem as FILE:LINE: message, or FILE: OK when\n"
    "         there is none.\n"
    "list     Prints a world's areas: number, title and object counts.\n"
    "\n"
    "--       ends the options: the names after it may start with '-'.\n"
    "\n"
    "exit status: 0 success or no problem found, 1 problems found or the world\n"
    "could not be written, 2 usage error or a missing, empty or unreadable file.\n";

int usageError() { return commandline::badUsage("missing or extra file names"); }

// "brova-world: FILE: what went wrong".
void fileError(const std::string& path, const std::string& what) { commandline::error(path + ": " + what); }

// The caller picks the stream: check sends problems to stdout as its result, compile to stderr as
// diagnostics. An empty list prints nothing.
void printProblems(std::FILE* to, const std::string& path, const worldtool::CheckResult& result) {
    for (const worldtool::Problem& problem : result.problems) {
        std::fprintf(to, "%s:%d: %s\n", path.c_str(), problem.line, problem.message.c_str());
    }
}

// args[0] is the world to write and the rest are levels. Three passes go over the levels: presence
// and size, then content, then writing, so a bad name late in the list is found before the output
// is touched. Returns the exit status.
int compile(const std::vector<std::string>& args, bool force) {
    if (args.size() < 2) return usageError();
    const std::string& out = args[0];
    const std::size_t levelCount = args.size() - 1;
    if (levelCount > static_cast<std::size_t>(worlddata::kMaxAreas)) {
        commandline::error(std::to_string(levelCount) + " level files: a world holds at most 99 areas");
        return 2;
    }
    // Every level is looked at before anything is written.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& level = args[i];
        // stat follows links, so a link to a regular file passes. A directory or a pipe is turned
        // away here like a missing name.
        struct stat info {};
        if (::stat(level.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            fileError(level, "file does not exist");
            return 2;
        }
        // An empty level file is no level: the editor treats it as missing too.
        if (info.st_size == 0) {
            fileError(level, "file is empty");
            return 2;
        }
    }
    // A damaged level would be played as something else than its author
    // drew: it is refused unless asked for. Each file is checked once.
    bool damaged = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& level = args[i];
        // Searches only the levels named before this one; find gives back the end of that range
        // when there is none. With OUT A B A, i = 3 searches A and B, finds A and skips it. Names
        // are compared as text, and the writing loop below still writes A twice.
        if (std::find(args.begin() + 1, args.begin() + static_cast<std::ptrdiff_t>(i), level) !=
            args.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
        }
        const worldtool::CheckResult result = worldtool::checkFile(level, worldtool::Content::Level);
        if (!result.readable) {
            fileError(level, "cannot read: " + result.error);
            return 2;
        }
        printProblems(stderr, level, result);
        // Only noted here, so that the problems of every level are printed before the world is
        // refused. --force doesn't help with an unreadable file, which has already returned 2.
        if (!result.problems.empty()) damaged = true;
    }
    if (damaged && !force) {
        commandline::error(out + " not written: a level is damaged (--force writes it all the same)");
        return 1;
    }
    // The world is written as the levels are read, one at a time, as the
    // editor's MAKE does: a world of any size costs little memory.
    const std::size_t slash = out.find_last_of('/');
    // Splits OUT at its last slash: "out/A.WLD" gives folder "out" and name "A.WLD", while a bare
    // "A.WLD" gives an empty folder and the whole name.
    safefile::removeStaleTemporaries(slash == std::string::npos ? "" : out.substr(0, slash),
                                     {out.substr(slash == std::string::npos ? 0 : slash + 1)});
    // OUT gets its new content only at commit() below, so each early return on a bad level leaves
    // without replacing it.
    safefile::Writer world;
    if (!world.open(out)) {
        fileError(out, "cannot write: " + world.error());
        return 1;
    }
    std::string pending;
    // Gathers lines, each ended with CR LF, and hands them on once 65536 bytes or more are
    // waiting. False means a write failed. What remains below that size is written after the last
    // area.
    auto writeLine = [&](std::string_view line) {
        pending.append(line);
        pending.append("\r\n");
        if (pending.size() < 64 * 1024) return true;
        const bool ok = world.write(pending);
        pending.clear();
        return ok;
    };
    // A world starts with its number of areas. From here ok carries the first failed write through
    // both loops to the single error message at the end.
    bool ok = writeLine(worlddata::numberText(static_cast<int>(levelCount)));
    for (std::size_t i = 1; ok && i < args.size(); ++i) {
        const std::string& level = args[i];
        // Areas count from 1, which is the argument index as it stands because args[0] is the
        // output.
        const int k = static_cast<int>(i);
        std::string why;
        // Opened afresh, as the file may have changed since it was checked. The deleter closes it
        // on every return and isn't called for a null pointer.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(safefile::openForReading(level, nullptr, &why),
                                                             &std::fclose);
        if (!file) {
            fileError(level, "cannot read: " + why);
            return 2;
        }
        constexpr std::size_t kMaxLevelLines = 100000;
        worlddata::LineSource source(file.get());
        std::string line;
        std::size_t lines = 0;
        ok = writeLine(worlddata::areaHeaderLine(k));
        while (ok && source.next(line)) {
            if (++lines > kMaxLevelLines) {
                fileError(level, "more than " + std::to_string(kMaxLevelLines) + " lines: not a level file");
                return 2;
            }
            ok = writeLine(line);
        }
        // The loop also ends when reading fails, so without this test a level cut short would be
        // committed as if complete.
        if (source.failed()) {
            fileError(level, std::string("cannot read: ") + std::strerror(errno));
            return 2;
        }
        if (ok) ok = writeLine(worlddata::areaTrailerLine(k));
    }
    // The order matters: the last buffered lines have to be written before the commit, and a
    // failure earlier in the chain skips the commit.
    if (!ok || !world.write(pending) || !world.commit()) {
        fileError(out, "cannot write: " + world.error());
        return 1;
    }
    return 0;
}

// Goes through all the files even after a failure and returns the worst status.
int check(const std::vector<std::string>& files) {
    if (files.empty()) return usageError();
    int status = 0;
    for (const std::string& path : files) {
        const worldtool::CheckResult result = worldtool::checkFile(path);
        if (!result.readable) {
            fileError(path, "cannot read: " + result.error);
            status = 2;
            continue;
        }
        printProblems(stdout, path, result);
        if (result.problems.empty()) {
            if (result.isWorld) {
                std::printf("%s: OK: %d %s\n", path.c_str(), result.areas, result.areas == 1 ? "area" : "areas");
            } else {
                std::printf("%s: OK: level\n", path.c_str());
            }
        }
        // Raises only 0 to 1, so an unreadable file's 2 stays: damaged, unreadable, damaged gives
        // 1, 2, 2.
        if (!result.problems.empty() && status == 0) status = 1;
    }
    return status;
}

}  // namespace

static int run(int argc, char** argv) {
    if (argc < 2) return commandline::badUsage("missing command");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "--version") {
        commandline::printVersion();
        return 0;
    }
    // The command's names: the only option is compile's --force, anywhere
    // before "--" ends the options.
    std::vector<std::string> args;
    bool options = true;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--force" && command == "compile") {
            force = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return commandline::badArgument(arg);
        } else {
            args.push_back(arg);
        }
    }
    if (command == "compile") return compile(args, force);
    if (command == "check") return check(args);
    if (command == "list") {
        if (args.size() != 1) return usageError();
        return worldtool::listWorld(args[0], stdout, stderr);
    }
    return commandline::badUsage("unknown command '" + std::string(command) + "'");
}

int main(int argc, char** argv) {
    // A stop signal ends the tool at once, without a half-written world.
    safefile::installStopSignals(false);
    commandline::setProgram(argv[0]);
    // Unwinding out of run frees its buffers and closes its files before the message is built.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        commandline::error("out of memory");
        return 1;
    }
}
