// What keeps the work safe and quick to try out: the question
// before unsaved work is closed, the autosave file and its recovery, and
// playing the canvas in the game (F5).
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "editor/editor.h"
#include "kit/platform/program_runner.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// 60 seconds of retraces.
constexpr uint64_t kAutosaveDelay = 60 * 70;

std::atomic<bool>& closeFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void onClose() { closeFlag() = true; }

// The autosave made the LEVELS folder: a normal end removes it again when
// nothing else is in it.
bool& autosaveMadeFolder() {
    static bool made = false;
    return made;
}

}  // namespace

void installCloseHandler() { kit::setQuitHandler(&onClose); }
bool closeRequested() { return closeFlag(); }
void clearCloseRequest() { closeFlag() = false; }

bool confirmUnsavedQuit(EditorState& state) {
    clearCloseRequest();
    if (state.levelSaved) return true;
    kit::setMouseRange(0, 0, 320, 200);
    loadFontOrReport("HITECH.FNT");
    const Answer answer = askYesNo(state, "SAVE CHANGES?", 100, 70, 220, 160);
    bool quit = answer == Answer::No;
    if (answer == Answer::Yes) quit = saveButton(state) == SaveOutcome::Saved;
    loadFontOrReport("F6x6A.FNT");
    if (!quit) {
        kit::hideMouse();
        setDrawingRange(state);
        kit::showMouse();
    }
    return quit;
}

std::string autosavePath() { return levelPath("AUTOSAVE"); }

void autosaveIfDue(EditorState& state) {
    if (!state.autosavePending || kit::retraceCount() - state.firstChangeAt < kAutosaveDelay) {
        return;
    }
    state.autosavePending = false;
    const std::string path = autosavePath();
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        if (!fs::create_directories(folder, ec)) return;
        autosaveMadeFolder() = true;
    }
    worlddata::writeLevelFile(path, state.levelTitle, state.objects, state.tanks[0],
                              state.tanks[1]);
}

void removeAutosave() {
    const std::string path = autosavePath();
    std::error_code ec;
    fs::remove(path, ec);
    if (autosaveMadeFolder()) fs::remove(fs::path(path).parent_path(), ec);  // only when empty
}

void offerAutosave(EditorState& state) {
    if (!fileHasContent(autosavePath())) return;
    loadFontOrReport("HITECH.FNT");
    const Answer answer = askYesNo(state, "LOAD AUTOSAVE?", 100, 70, 220, 160);
    loadFontOrReport("F6x6A.FNT");
    if (answer == Answer::Yes && loadLevel(state, "AUTOSAVE", kCanvasLayer)) {
        // The recovered work is in no level file of its own yet.
        state.levelSaved = false;
    }
    kit::hideMouse();
    redrawCanvas(state);
    setDrawingRange(state);
    kit::showMouse();
}

void testPlay(EditorState& state) {
    if (state.gameCommand.empty()) return;
    const std::string level = worlddata::levelFileBytes(state.levelTitle, state.objects,
                                                        state.tanks[0], state.tanks[1]);
    worlddata::WorldArea area;
    worlddata::LineSource source(level);
    for (std::string line; source.next(line);) area.levelLines.push_back(line);
    const std::string world =
        kit::resolvePath(".MAPFORGE-PLAY-" + std::to_string(::getpid()) + ".WLD");
    if (!worlddata::writeWorldFile(world, {area})) {
        showMessage(state, "CANNOT WRITE THE TEST WORLD");
        return;
    }
    std::vector<std::string> args = state.gameCommand;
    args.push_back("--test-level");
    args.push_back(world);
    const bool started = kit::platform::runProgramAndWait(args);
    std::error_code ec;
    fs::remove(world, ec);
    if (!started) showMessage(state, "CANNOT START PX_BROVA");
    // Keys and clicks made for the game do not act on the canvas.
    kit::clearKeyPresses();
}

}  // namespace editor
