// Special files in place of every file the programs read or write: a FIFO,
// a symlink to a file of the user's own, a dangling symlink, a folder, a
// device node of the test's own and a socket. No program may hang, write
// outside the game directory, change any file but the one it writes, or
// leave a temporary behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/hardening/harness.h"
#include "tests/safefile/special_files.h"

namespace {

using namespace hardening;
using specialfiles::Kind;

enum class Flow { Game, EditorWalk, EditorLoad, EditorSave, EditorMake, WorldList, WorldCheck, WorldCompileIn, WorldCompileOut };

struct Target {
    std::string name;
    std::string file;  // in the game directory
    Flow flow;
    std::vector<std::string> extraArgs;
    std::string refusal;  // on standard error or the text screen when the file is refused; "" none checked
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

std::vector<Target> targets() {
    std::vector<Target> t;
    for (const std::string& name : shippedDataFiles()) {
        std::string id = name;
        for (char& c : id)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        t.push_back({"Game_" + id, name, Flow::Game, {}, name == "BROVA.DAT" ? "Unable to open file" : ""});
    }
    t.push_back({"Game_BROVA_CNF", "BROVA.CNF", Flow::Game, {}, ""});
    t.push_back({"Game_Screenshot", "SHOT2.BMP", Flow::Game, {}, ""});
    t.push_back({"Game_Dump", "DUMP.PNG", Flow::Game, {"--dump", "100:DUMP.PNG"}, "cannot write DUMP.PNG: not a regular file"});
    t.push_back({"Game_AudioOut", "AUDIO.WAV", Flow::Game, {"--audio-out", "AUDIO.WAV"},
                 "cannot create the audio file: not a regular file"});
    t.push_back({"Game_MidiLog", "MIDI.LOG", Flow::Game, {"--midi-log", "MIDI.LOG"},
                 "cannot create the MIDI log: not a regular file"});
    t.push_back({"Game_Script", "INPUT.SCR", Flow::Game, {"--script", "INPUT.SCR"}, "cannot open the script"});
    t.push_back({"Editor_BROVA_DAT", "BROVA.DAT", Flow::EditorWalk, {}, "Unable to open file BROVA.DAT"});
    t.push_back({"Editor_Load", "LEVELS/MINE.LEV", Flow::EditorLoad, {}, ""});
    t.push_back({"Editor_MakeLevel", "LEVELS/MINE.LEV", Flow::EditorMake, {}, ""});
    t.push_back({"Editor_MakeWorld", "NEWW.WLD", Flow::EditorMake, {}, ""});
    t.push_back({"Editor_Save", "LEVELS/NEW.LEV", Flow::EditorSave, {}, ""});
    t.push_back({"World_List", "MINE.WLD", Flow::WorldList, {}, "cannot open: not a regular file"});
    t.push_back({"World_Check", "MINE.WLD", Flow::WorldCheck, {}, "cannot read: not a regular file"});
    t.push_back({"World_CompileLevel", "LEVELS/MINE.LEV", Flow::WorldCompileIn, {}, "file does not exist"});
    t.push_back({"World_CompileWorld", "OUT.WLD", Flow::WorldCompileOut, {}, "cannot write: not a regular file"});
    return t;
}

// brova-world in the game directory, stopped when it takes for ever.
RunResult runWorldTool(const GameCopy& copy, const std::vector<std::string>& args) {
    const fs::path out = copy.scratch("tool.out");
    const fs::path err = copy.scratch("tool.err");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(copy.dir().c_str()) != 0 || !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        std::vector<std::string> all = {(fs::path(BROVA_BIN_DIR) / "brova-world").string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int status = waitOrKill(pid, 30);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = specialfiles::describe(out).substr(5);
    r.err = specialfiles::describe(err).substr(5);
    return r;
}

RunResult runFlow(const GameCopy& copy, const Target& target) {
    switch (target.flow) {
    case Flow::Game: return copy.run("px_brova", gameWalkThrough(), kGameMaxTicks, false, target.extraArgs);
    case Flow::EditorWalk: return copy.run("mapforge", editorWalkThrough(), kEditorMaxTicks);
    case Flow::EditorLoad: return copy.run("mapforge", editorWalkThrough("MINE"), kEditorMaxTicks);
    case Flow::EditorSave: return copy.run("mapforge", editorSaveLevel("NEW"), kEditorMaxTicks);
    case Flow::EditorMake: return copy.run("mapforge", editorMakeWorld("MINE", "NEWW"), kEditorMaxTicks);
    case Flow::WorldList: return runWorldTool(copy, {"list", "MINE.WLD"});
    case Flow::WorldCheck: return runWorldTool(copy, {"check", "MINE.WLD"});
    case Flow::WorldCompileIn: return runWorldTool(copy, {"compile", "OUT.WLD", "LEVELS/MINE.LEV"});
    case Flow::WorldCompileOut: return runWorldTool(copy, {"compile", "OUT.WLD", "LEVELS/MINE.LEV"});
    }
    return {};
}

// What a run may add to the game directory: the walk-through's screenshots
// and the files the editor and the compiler write from a level they could
// read, all of them regular files.
bool mayAppear(const std::string& name, const std::string& what) {
    static const std::regex made("SHOT[0-9]+\\.BMP|LAST\\.BRP|NEWW\\.WLD|OUT\\.WLD|LEVELS/NEW\\.LEV");
    return std::regex_match(name, made) && what.rfind("file:", 0) == 0;
}

class SpecialFile : public ::testing::TestWithParam<Target> {};

TEST_P(SpecialFile, NeverHangsNorWritesWhereItShouldNot) {
    const Target& target = GetParam();
    for (const Kind kind : specialfiles::allKinds()) {
        SCOPED_TRACE(specialfiles::kindName(kind));
        GameCopy copy;
        const fs::path userDir = copy.scratch("user");
        fs::create_directories(userDir);
        const fs::path userFile = userDir / "notes.txt";
        copy.write("../user/notes.txt", "the user's own notes\r\n");
        if (!specialfiles::make(kind, copy.file(target.file), userFile)) {
            ASSERT_EQ(kind, Kind::Device) << "only a device node may need rights the tests lack";
            continue;
        }
        const auto gameBefore = specialfiles::tree(copy.dir());
        const auto userBefore = specialfiles::tree(userDir);

        const RunResult r = runFlow(copy, target);
        EXPECT_NE(r.status, -1) << "did not end by itself\n" << r.err;

        // Nothing outside the game directory changed; inside it, only new
        // screenshots appeared, and no temporary is left.
        EXPECT_EQ(specialfiles::tree(userDir), userBefore);
        const auto gameAfter = specialfiles::tree(copy.dir());
        std::map<std::string, std::string> before(gameBefore.begin(), gameBefore.end());
        for (const auto& [name, what] : gameAfter) {
            EXPECT_FALSE(fs::path(name).filename().string().find(".tmp") != std::string::npos) << name;
            const auto it = before.find(name);
            if (it == before.end()) {
                EXPECT_TRUE(mayAppear(name, what)) << "new: " << name;
            } else {
                EXPECT_EQ(what.substr(0, 200), it->second.substr(0, 200)) << "changed: " << name;
                EXPECT_TRUE(what == it->second) << "changed: " << name;
                before.erase(it);
            }
        }
        for (const auto& [name, what] : before) ADD_FAILURE() << "gone: " << name;

        if (!target.refusal.empty() && kind != Kind::LinkToUserFile && kind != Kind::DanglingLink) {
            EXPECT_NE((r.err + r.out).find(target.refusal), std::string::npos) << r.err << r.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, SpecialFile, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return info.param.name; });

}  // namespace

namespace {

// A write that fails half-way (here: a file size limit) is reported once,
// with its reason, and the program goes on to its normal end.
TEST(WriteError, OfTheAudioFileIsReportedWithItsReason) {
    GameCopy copy;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = 200 * 1024;
    // The child inherits both: the limit, and a write past it failing with
    // EFBIG instead of a signal.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const pid_t pid = copy.start("px_brova", gameWalkThrough(), kGameMaxTicks, false, {"--audio-out", "AUDIO.WAV"});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    const RunResult r = copy.finished(waitOrKill(pid, 120));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string message = "AUDIO.WAV: cannot write the audio file: File too large";
    const std::size_t at = r.err.find(message);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "reported more than once";
}

}  // namespace
