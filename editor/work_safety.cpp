// What keeps the work safe and quick to try out: the question before unsaved
// work is closed, the autosave file and its recovery, the end on SIGTERM and
// SIGINT, and playing the canvas in the game (F5).
#include <dirent.h>
#include <signal.h>
#if !defined(__EMSCRIPTEN__)
#include <spawn.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "kit/scancodes.h"
#include "kit/platform/program_runner.h"
#include "safefile/safefile.h"

#if !defined(__EMSCRIPTEN__)
extern char** environ;
#endif

namespace editor {
namespace {

namespace fs = std::filesystem;

// 60 seconds of retraces.
constexpr uint64_t kAutosaveDelay = 60 * 70;

// The autosave and the test world carry the editor's process id, so that two
// editors never write one file and a file left by a killed one is known.
constexpr std::string_view kAutosavePrefix = ".AUTOSAVE-";
constexpr std::string_view kAutosaveEnd = ".LEV";
constexpr std::string_view kPlayWorldPrefix = ".MAPFORGE-PLAY-";
constexpr std::string_view kPlayWorldEnd = ".WLD";

std::atomic<bool>& closeFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

// What the end on a signal needs: the work and the game being played.
EditorState*& runningState() {
    static EditorState* state = nullptr;
    return state;
}
std::atomic<pid_t>& playingGame() {
    static std::atomic<pid_t> pid{0};
    return pid;
}
std::string& playWorldPath() {
    static std::string path;
    return path;
}

// The autosave made the LEVELS folder: a normal end removes it again when
// nothing else is in it.
bool& autosaveMadeFolder() {
    static bool made = false;
    return made;
}

bool processRunning(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The process id in PREFIX + digits + END, or 0 when the name is not one.
long pidInName(const std::string& name, std::string_view prefix, std::string_view end) {
    if (name.size() <= prefix.size() + end.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0) {
        return 0;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - end.size());
    if (digits.size() > 9) return 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
    }
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Names in a folder that a process no longer running left behind.
std::vector<std::string> leftByEndedEditors(const std::string& folder, std::string_view prefix,
                                            std::string_view end) {
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return paths;
    const std::string lead = folder.empty() ? "" : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = pidInName(entry->d_name, prefix, end);
        if (pid == 0 || pid == ::getpid() || processRunning(pid)) continue;
        paths.push_back(lead + entry->d_name);
    }
    ::closedir(dir);
    return paths;
}

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    FileStamp stamp;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.known = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// Removes a file only when it is still the regular file that was stamped:
// never a FIFO, device, symlink or folder put in its place, nor a newer
// version another program wrote.
void removeIfStamped(const std::string& path, FileStamp& stamp) {
    if (!stamp.known || path.empty()) return;
    if (stampOf(path) == stamp) ::unlink(path.c_str());
    stamp = {};
}

std::string levelsFolder() { return kit::resolvePath("LEVELS", kit::FileUse::Write); }

bool writeAutosave(EditorState& state, std::string& error) {
    const std::string path = autosavePath();
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        if (!fs::create_directories(folder, ec)) {
            error = ec.message();
            return false;
        }
        autosaveMadeFolder() = true;
    }
    const std::string bytes = worlddata::levelFileBytes(state.levelTitle, state.objects,
                                                        state.tanks[0], state.tanks[1]);
    if (!worlddata::writeFileReplacing(path, bytes, &error)) return false;
    state.autosaveStamp = stampOf(path);
    return true;
}

void endGameBeingPlayed() {
    const pid_t child = playingGame().exchange(0);
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    // The game ends at its next retrace; one that does not is ended by force.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(child, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// SIGTERM or SIGINT (a logout, a kill, Ctrl+C in the terminal): no question
// can be answered any more. The unsaved work goes to the autosave, which the
// next start offers, and the editor ends.
void endOnSignal() {
    endGameBeingPlayed();
    if (!playWorldPath().empty()) ::unlink(playWorldPath().c_str());
    if (EditorState* state = runningState(); state != nullptr && !state->levelSaved) {
        std::string error;
        writeAutosave(*state, error);
    }
    kit::endProgram(0);
}

void onClose() {
    if (safefile::stopSignalArrived()) endOnSignal();
    closeFlag() = true;
}

}  // namespace

void installCloseHandler(EditorState& state) {
    runningState() = &state;
    kit::setQuitHandler(&onClose);
}
bool closeRequested() { return closeFlag(); }
void clearCloseRequest() { closeFlag() = false; }

bool confirmUnsavedQuit(EditorState& state) {
    clearCloseRequest();
    if (state.levelSaved) return true;
    kit::setMouseRange(0, 0, 320, 200);
    loadFontOrReport("HITECH.FNT");
    const Answer answer = askYesNo(state, "SAVE CHANGES?", 100, 70, 220, 160);
    bool quit = answer == Answer::No;
    if (answer == Answer::Yes) quit = saveCurrent(state) == SaveOutcome::Saved;
    loadFontOrReport("F6x6A.FNT");
    if (!quit) {
        kit::hideMouse();
        setDrawingRange(state);
        kit::showMouse();
    }
    return quit;
}

std::string autosavePath() {
    return kit::resolvePath("LEVELS\\" + std::string(kAutosavePrefix) + std::to_string(::getpid()) +
                                std::string(kAutosaveEnd),
                            kit::FileUse::Write);
}

void autosaveIfDue(EditorState& state) {
    if (!state.autosavePending || kit::retraceCount() - state.firstChangeAt < kAutosaveDelay) {
        return;
    }
    state.autosavePending = false;
    std::string error;
    if (!writeAutosave(state, error)) {
        showNotice(state, "AUTOSAVE FAILED", writeFailureText(error));
        setDrawingRange(state);
    }
}

void removeAutosave(EditorState& state) {
    const std::string path = autosavePath();
    removeIfStamped(path, state.autosaveStamp);
    std::error_code ec;
    if (autosaveMadeFolder()) fs::remove(fs::path(path).parent_path(), ec);  // only when empty
}

void workSaved(EditorState& state) {
    // The level file now holds the work: neither the autosave nor a
    // recovered one is needed any more.
    state.autosavePending = false;
    removeIfStamped(autosavePath(), state.autosaveStamp);
    removeIfStamped(state.recoveredAutosave, state.recoveredStamp);
    state.recoveredAutosave.clear();
}

void offerAutosave(EditorState& state) {
    // The newest autosave an editor that did not end normally left.
    std::string path;
    int64_t newest = 0;
    for (const std::string& candidate :
         leftByEndedEditors(levelsFolder(), kAutosavePrefix, kAutosaveEnd)) {
        const FileStamp stamp = stampOf(candidate);
        if (!stamp.known || stamp.size == 0) continue;
        if (path.empty() || stamp.modifiedNs > newest) {
            path = candidate;
            newest = stamp.modifiedNs;
        }
    }
    if (path.empty()) return;
    const FileStamp stamp = stampOf(path);
    // The press that answers a box is over before what follows reads the
    // button or Esc: it neither answers the next box nor acts on the canvas.
    auto letGo = [] {
        while (kit::mouseLeftButton() || kit::keyDown(kit::scan::kEsc)) kit::waitRetrace(1);
    };
    loadFontOrReport("HITECH.FNT");
    Answer answer = askYesNo(state, "LOAD AUTOSAVE?", 100, 70, 220, 160);
    letGo();
    if (answer == Answer::No) {
        // Thrown away only when asked twice; Esc keeps it for the next start.
        answer = askYesNo(state, "DELETE AUTOSAVE?", 100, 70, 220, 160);
        FileStamp doomed = stamp;
        if (answer == Answer::Yes) removeIfStamped(path, doomed);
        letGo();
        answer = Answer::No;
    }
    loadFontOrReport("F6x6A.FNT");
    if (answer == Answer::Yes && loadLevelFile(state, path, kCanvasLayer)) {
        // The recovered work is in no level file of its own yet; the file
        // stays until the work is saved.
        state.levelSaved = false;
        state.recoveredAutosave = path;
        state.recoveredStamp = stamp;
    }
    kit::hideMouse();
    redrawCanvas(state);
    setDrawingRange(state);
    kit::showMouse();
}

void removeStalePlayWorlds() {
    for (const std::string& path :
         leftByEndedEditors(fs::path(kit::resolvePath(std::string(kPlayWorldPrefix) + "0" +
                                                          std::string(kPlayWorldEnd),
                                                      kit::FileUse::Write))
                                .parent_path()
                                .string(),
                            kPlayWorldPrefix, kPlayWorldEnd)) {
        FileStamp stamp = stampOf(path);
        removeIfStamped(path, stamp);
    }
}

void testPlay(EditorState& state) {
    if (state.gameCommand.empty()) return;
    const std::string level = worlddata::levelFileBytes(state.levelTitle, state.objects,
                                                        state.tanks[0], state.tanks[1]);
    worlddata::WorldArea area;
    worlddata::LineSource source(level);
    for (std::string line; source.next(line);) area.levelLines.push_back(line);
    const std::string world = kit::resolvePath(
        std::string(kPlayWorldPrefix) + std::to_string(::getpid()) + std::string(kPlayWorldEnd),
        kit::FileUse::Write);
    playWorldPath() = world;
    if (!worlddata::writeWorldFile(world, {area})) {
        playWorldPath().clear();
        showNotice(state, "CANNOT WRITE THE TEST WORLD", "");
        return;
    }
    std::vector<std::string> args = state.gameCommand;
    args.push_back("--test-level");
    args.push_back(world);
#if defined(__EMSCRIPTEN__)
    // In the browser the game is its own page, shown over this one.
    const bool started = kit::platform::runProgramAndWait(args);
    std::error_code ec;
    fs::remove(world, ec);
    playWorldPath().clear();
    if (!started) {
        showNotice(state, "CANNOT START PX_BROVA", "");
    } else {
        showStatusNote(state, "F5 PLAYS AGAIN");
    }
#else
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The game's window takes the keys; this one stays alive meanwhile.
    kit::handOverDisplay(true);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned == 0) {
        playingGame() = child;
        for (;;) {
            const pid_t done = ::waitpid(child, nullptr, WNOHANG);
            if (done == child || (done < 0 && errno != EINTR)) break;
            // A signal ends the game and the editor here; the close button
            // ends the game, and the editing loop then asks about the work.
            kit::serviceEvents();
            if (closeRequested()) {
                endGameBeingPlayed();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        playingGame() = 0;
    }
    kit::handOverDisplay(false);
    std::error_code ec;
    fs::remove(world, ec);
    playWorldPath().clear();
    if (spawned != 0) {
        showNotice(state, "CANNOT START PX_BROVA", writeFailureText(std::strerror(spawned)));
    } else {
        showStatusNote(state, "F5 PLAYS AGAIN");
    }
#endif
    // Keys and clicks made for the game do not act on the canvas.
    kit::clearKeyPresses();
}

}  // namespace editor
