/*
 * Gives each test case a throwaway game directory, runs a program in it under a written input
 * script and collects what the run left behind. GameCopy::start() writes the script, forks and
 * executes the program; waitOrKill() turns the child into a wait status; finished() joins that
 * status with the captured output into a RunResult, and run() chains the three. The script
 * builders place key presses and clicks at fixed ticks, so the delays between them must leave time
 * for each prompt to appear. Runs of one copy share the same output files, so finished() has to be
 * called before that copy is started again.
 */
#include "tests/hardening/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>


namespace hardening {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// must tell the two apart have to check for existence themselves.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Letters go through a table indexed by alphabet position: 'c' is raised to 'C', found at index 2,
// and gives 46. A character without an entry throws, so a name with a dot or a dash fails while
// the script is built, not during the run.
int scanCodeOf(char c) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::array<int, 26> letterCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                        36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                        31, 20, 22, 47, 17, 45, 21, 44};
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The digit row runs from 1 to 9 and then 0, so '7' gives 8 by arithmetic while '0' needs its
    // own case.
    if (c >= '1' && c <= '9') return c - '1' + 2;
    if (c == '0') return 11;
    if (c == ' ') return kSpace;
    const auto at = letters.find(c);
    if (at == std::string::npos) throw std::invalid_argument("no key types this character");
    return letterCodes[at];
}

// The files of a built game directory that are not data: the programs
// themselves and what CMake keeps there.
bool isDataEntry(const fs::directory_entry& e) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) return name == "LEVELS";
    if (!e.is_regular_file()) return false;
    if (name == "Makefile" || name.ends_with(".cmake") || name.ends_with(".a")) return false;
    // Programs are told from data by the owner's execute bit, not by name. A data file that
    // carries this bit is not copied and, if it is a shipped one, turns up in missingData().
    return (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none;
}

// What SETUP writes with its defaults: effects and music, interrupt 5,
// DMA 1, plain drawing, time limit, no slow-down.
constexpr const char* kConfig = "1\r\n2\r\n5\r\n1\r\n1\r\n1\r\n1\r\n";

std::string levelText() {
    // After the title come four lists, each a count followed by that many x/y pairs, here with the
    // counts 1, 1, 0 and 1. The last six numbers are x, y and facing of the two tanks.
    return "MY OWN FIELD\r\n1\r\n40\r\n40\r\n1\r\n150\r\n90\r\n0\r\n1\r\n200\r\n40\r\n"
           "30\r\n150\r\n0\r\n280\r\n150\r\n0\r\n";
}

}  // namespace

// ---------------------------------------------------------------- scripts

long Script::type(long tick, const std::string& text) {
    for (char c : text) {
        // A key is released 21 retraces before the next one goes down, so a doubled letter arrives
        // as two presses.
        tap(tick, scanCodeOf(c), 4);
        tick += 25;
    }
    // Five letters from tick 360 go down at 360, 385, 410, 435 and 460, and 485 is returned, which
    // callers use for Enter.
    return tick;
}

Script gameWalkThrough() {
    Script s;
    for (long t = 5; t <= 45; t += 10) s.tap(t, kEnter, 3);
    s.tap(300, kS, 8);
    s.tap(600, kS, 8);
    s.tap(1500, kKeypadStar, 1);
    s.tap(1700, kKeypadStar, 1);
    // Esc is held long enough to reach a frame of a round whatever the
    // round is showing (an explosion, a result screen, an area's title).
    s.tap(2000, kEsc, 1000);
    // Six rounds of Space, L and Y start at 3200 and every 900 ticks up to 7700. The last Y falls
    // at 8300, still inside kGameMaxTicks.
    for (long t = 3200; t < 8500; t += 900) {
        s.tap(t, kSpace, 4);
        s.tap(t + 300, kL, 4);
        s.tap(t + 600, kY, 4);
    }
    return s;
}

namespace {

// Right button (opens the tool panel when drawing), QUIT, YES, and NO to
// "SAVE CHANGES?"; again and again, so that the editor ends whatever state
// a damaged file left it in.
void editorQuit(Script& s, long from) {
    // The margin of 600 lets the last round finish its click at t + 450 before the tick limit.
    // Starting from 220, the last round begins at 5120 and ends with the click at 5570.
    for (long t = from; t < kEditorMaxTicks - 600; t += 700) {
        s.click(t, 150, 80, false, 5);
        s.click(t + 150, 270, 149);
        s.click(t + 300, 125, 117);
        s.click(t + 450, 182, 137);
    }
}

void editorStart(Script& s) {
    s.click(60, 165, 128);  // the welcome box's OK
    s.click(120, 50, 50);   // two walls (or OK, when the box came late)
    s.click(160, 100, 60);
}

}  // namespace

Script editorWalkThrough(const std::string& loadName, long* resultTick) {
    Script s;
    editorStart(s);
    long t = 220;
    if (!loadName.empty()) {
        s.click(t, 150, 80, false, 5);  // the tool panel
        s.click(t + 60, 270, 97);       // LOAD
        s.click(t + 100, 182, 137);     // NO to "SAVE CHANGES?": the walls go
        t = s.type(t + 140, loadName);
        s.tap(t, kEnter, 4);
        // For "MINE" typing starts at 360, Enter falls at 460, the result tick is 500 and quitting
        // starts at 660. Without a level name the caller's variable is left untouched.
        if (resultTick != nullptr) *resultTick = t + 40;
        t += 200;
    }
    editorQuit(s, t);
    return s;
}

Script editorMakeWorld(const std::string& levelName, const std::string& worldName, bool overwrite) {
    Script s;
    editorStart(s);
    s.click(220, 150, 80, false, 5);
    s.click(280, 270, 131);  // MAKE
    // Answers the prompts in the order they come: the number of areas, the world's name, then the
    // level for the area. Each answer is typed 40 ticks after the Enter before it.
    long t = s.type(320, "1");
    s.tap(t, kEnter, 4);
    t = s.type(t + 40, worldName);
    s.tap(t, kEnter, 4);
    if (overwrite) {
        s.click(t + 30, 97, 137);  // YES in the OVERWRITE box
        // The extra click pushes the level name back by the same 40 ticks, so it is not typed into
        // the OVERWRITE box.
        t += 40;
    }
    t = s.type(t + 40, levelName);
    s.tap(t, kEnter, 4);
    editorQuit(s, t + 200);
    return s;
}

Script editorSaveLevel(const std::string& levelName) {
    Script s;
    editorStart(s);
    s.click(220, 150, 80, false, 5);
    s.click(280, 270, 115);  // SAVE
    s.click(320, 97, 137);   // YES to "SAVE WITHOUT TANKS?"
    long t = s.type(360, levelName);
    s.tap(t, kEnter, 4);
    s.click(t + 60, 97, 137);  // YES in the OVERWRITE box, when it comes
    t = s.type(t + 120, "TITLE");
    s.tap(t, kEnter, 4);
    editorQuit(s, t + 200);
    return s;
}

// ---------------------------------------------------------------- the game directory

const std::vector<std::string>& shippedDataFiles() {
    static const std::vector<std::string> files = {
        "BROVA.DAT",  "BROVA.WLD",    "HITECH.FNT", "F6x6.FNT",    "F6x6A.FNT",
        "explode.wav", "explosio.wav", "gun1.wav",  "gun2.wav",    "timesup.wav",
        "scream2.wav", "HCLICK.WAV",   "ZERO.MID",  "BULLET.MID", "DISARM1.MID"};
    return files;
}

// The members are declared as temp_, root_, dir_, and this order matters because each is built
// from the one before. Script, output and dumps go to root_, beside the game directory, so
// snapshot() does not see them.
GameCopy::GameCopy() : root_(temp_.path()), dir_(root_ / "game") {
    fs::create_directories(dir_ / "LEVELS");
    for (const auto& e : fs::directory_iterator(BROVA_GAME_DIR)) {
        if (isDataEntry(e))
            fs::copy(e.path(), dir_ / e.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Gaps are collected instead of thrown, so that the test can name the missing file in its own
    // message.
    for (const std::string& name : shippedDataFiles())
        if (!fs::exists(dir_ / name)) missing_.push_back(name);
    if (!fs::exists(dir_ / "BROVA.CNF")) write("BROVA.CNF", kConfig);
    // The user's own files.
    write(kUserLevel, levelText());
    // The level text sits between the area's opening and closing lines, the same layout the tests
    // expect from MAKE.
    write(kUserWorld, "1\r\nAREA 1\r\n" + levelText() + "END AREA 1\r\n");
    // Two letters and 65076 filler bytes make 65078, the size the tests expect of a real
    // screenshot.
    write(kUserShot, "BM" + std::string(65076, '\x11'));
    // The headless backend only asks whether a soundfont is there.
    std::ofstream(root_ / "stand-in.sf2") << "soundfont stand-in\n";
}

GameCopy::~GameCopy() {
    std::error_code ec;
    // Whatever a case did to the permissions, the copy goes (with temp_).
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // An entry gets its rights back before the iterator steps on, so a closed folder can be
        // entered. temp_ is destroyed after this body, when its contents can be removed.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

std::string GameCopy::read(const std::string& name) const { return slurp(dir_ / name); }

void GameCopy::write(const std::string& name, const std::string& bytes) const {
    // Makes names with a folder in them work, such as a file inside a folder that has taken a data
    // file's place.
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> GameCopy::snapshot() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), dir_).string();
        if (it->is_directory()) {
            files[name] = "/";
        } else {
            const auto perms = it->status().permissions();
            // Decided from the mode bit and not by trying to read, because root could read the
            // file anyway. For such a file a comparison of snapshots notices a change of size, not
            // of content.
            files[name] = (perms & fs::perms::owner_read) == fs::perms::none
                              ? "(unreadable, " + std::to_string(it->file_size()) + " bytes)"
                              : slurp(it->path());
        }
    }
    return files;
}

int waitOrKill(pid_t pid, int seconds) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which keeps the loop free to check the
        // deadline.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The second wait blocks until the killed child is collected; its status then says it
            // ended by a signal, which finished() reports as -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

pid_t GameCopy::start(const std::string& program, const Script& script, long maxTicks,
                      bool asOtherUser, const std::vector<std::string>& extraArgs) const {
    const fs::path scriptFile = root_ / "input.script";
    const fs::path outFile = root_ / "out.txt";
    const fs::path errFile = root_ / "err.txt";
    std::ofstream(scriptFile) << script.text();
    // Without root there is nothing to drop: the mode bits already bind the user who runs the
    // tests.
    const bool dropRoot = asOtherUser && geteuid() == 0;
    if (dropRoot) {
        // The unprivileged user must be able to work in the copy.
        std::error_code ec;
        fs::permissions(root_, fs::perms::all, ec);
        for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            const auto p = it->status().permissions();
            // Opening this one up would undo the very damage under test.
            if ((p & fs::perms::owner_read) == fs::perms::none) continue;  // the damaged one
            fs::permissions(it->path(),
                            it->is_directory() ? fs::perms::all
                                               : fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::group_write |
                                                     fs::perms::others_read | fs::perms::others_write,
                            ec);
        }
    }
    // The program is started from the built directory, because the copy holds data alone; the
    // child's working directory is the copy, where relative file names are then looked up.
    const std::string path = (fs::path(BROVA_GAME_DIR) / program).string();
    const std::string ticks = std::to_string(maxTicks);
    const std::string soundFont = (root_ / "stand-in.sf2").string();
    const std::string midiLog = (root_ / "midi.log").string();

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The output files are opened before root is given up, and the descriptors stay usable
        // afterwards.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = ::open("/dev/null", O_RDONLY);
        // 125, 126 and 127 mark failures before the program started. _exit keeps the child from
        // running the parent's exit handlers or flushing its copied buffers.
        if (out < 0 || err < 0 || in < 0 || chdir(dir_.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("BROVA_SOUNDFONT", soundFont.c_str(), 1);
        // The group must change first, since after setuid the process no longer has the right to
        // do it.
        if (dropRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        // An option given in extraArgs takes the place of the default one.
        auto given = [&](const char* option) {
            return std::find(extraArgs.begin(), extraArgs.end(), option) != extraArgs.end();
        };
        std::vector<std::string> args = {path, "--headless", "--seed", "7"};
        if (maxTicks >= 0) args.insert(args.end(), {"--max-ticks", ticks});
        if (!given("--script")) args.insert(args.end(), {"--script", scriptFile.string()});
        if (!given("--midi-log")) args.insert(args.end(), {"--midi-log", midiLog});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so args must not change from here on.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

RunResult GameCopy::run(const std::string& program, const Script& script, long maxTicks,
                        bool asOtherUser, const std::vector<std::string>& extraArgs) const {
    const pid_t pid = start(program, script, maxTicks, asOtherUser, extraArgs);
    // The virtual clock makes a run take well under a second; a program
    // that hangs is stopped.
    const int status = waitOrKill(pid, 120);
    return finished(status);
}

RunResult GameCopy::finished(int status) const {
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(root_ / "out.txt");
    r.err = slurp(root_ / "err.txt");
    // A run stopped at the time limit shows "(killed by signal 9)" in the failure message.
    if (WIFSIGNALED(status)) r.err += "\n(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return r;
}

std::vector<std::string> RunResult::outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------- dumps

int newPixels(const Image& damaged, const Image& baseline, Colour colour, int y1, int y2) {
    // Missing or differently sized images give -1, which also fails a test that asks for a minimum
    // number of pixels.
    if (!damaged.ok() || !baseline.ok() || damaged.width != baseline.width ||
        damaged.height != baseline.height)
        return -1;
    int n = 0;
    for (int y = std::max(0, y1); y <= std::min(damaged.height - 1, y2); ++y) {
        for (int x = 0; x < damaged.width; ++x) {
            const Rgb p = damaged.at(x, y);
            const bool shows = colour == Colour::Red ? p.r >= 200 && p.g <= 60 && p.b <= 60
                                                     : p.r >= 180 && p.g >= 180 && p.b >= 180;
            // Pixels that look the same in the baseline are not counted, so red or white artwork
            // in these rows does not pass for a message.
            if (shows && !(p == baseline.at(x, y))) ++n;
        }
    }
    return n;
}

}  // namespace hardening
