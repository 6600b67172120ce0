// SAVE, LOAD and NEW: level files in the LEVELS folder, read onto the canvas
// and written from it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "editor/editor.h"
#include "safefile/safefile.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// Lets FileHandle close the file on whichever path leaves its scope. A unique_ptr skips its
// deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void sayFileDoesNotExist() {
    kit::printText(kScreenLayer, "File Does Not Exist", 1, 1, kit::nearestColour(63, 0, 0));
    kit::waitRetrace(100);
}

// The folder a path lies in, created when it is missing. False when it
// cannot be made.
bool makeFolderFor(const std::string& path, std::string& error) {
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder)) return true;
    error = std::strerror(ec ? ec.value() : ENOTDIR);
    return false;
}

// Empty when neither flag is set, which loadLevel takes as nothing to report. With both set the
// text reads "LEVEL FILE ENDS EARLY, OVER 50 OF A KIND: 50 LOADED".
std::string loadProblemText(const worlddata::ReadReport& report) {
    std::string text;
    if (report.endedEarly) text = "LEVEL FILE ENDS EARLY";
    if (report.countTooLarge) {
        if (!text.empty()) text += ", ";
        text += "OVER 50 OF A KIND: 50 LOADED";
    }
    return text;
}

}  // namespace

// An empty result means the name was refused. saveLevel tests for it before writing, and in
// loadLevel fileHasContent turns the empty path down.
std::string levelPath(const std::string& name, kit::FileUse use) {
    if (!kit::isPlainFileName(name)) return "";
    return kit::resolvePath("LEVELS\\" + name + ".LEV", use);
}

// More than a test: a regular file of zero bytes is deleted on the way, so a load reports it as
// missing and a save asks no overwrite question about it.
bool fileHasContent(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    // On failure file_size returns a huge value, not 0, so ec has to be checked before the size is
    // used.
    if (ec) return false;
    if (size == 0) {
        // An empty file is what a test for a missing file used to leave behind.
        fs::remove(path, ec);
        return false;
    }
    return true;
}

SaveOutcome saveLevel(EditorState& state, const std::string& name) {
    // Installed, a shipped level of that name stays as it is: the changed
    // copy goes to the player's folder.
    const std::string path = levelPath(name, kit::FileUse::Write);
    if (fileHasContent(path)) {
        loadFontOrReport("HITECH.FNT");
        const Answer answer = askYesNo(state, "OVERWRITE " + name + ".LEV", 75, 70, 245, 160);
        if (answer == Answer::Cancel) return SaveOutcome::Cancelled;
        if (answer == Answer::No) return SaveOutcome::Declined;
    }
    const std::string title = enterText(state, "Enter Level Title", 25, state.levelTitle);
    if (title.empty()) return SaveOutcome::Cancelled;
    return writeLevel(state, name, path, title);
}

SaveOutcome writeLevel(EditorState& state, const std::string& name, const std::string& path,
                       const std::string& title) {
    // The first level saved makes the LEVELS folder.
    std::string error = "Invalid argument";
    bool written = !path.empty() && makeFolderFor(path, error);
    if (written) {
        written = worlddata::writeFileReplacing(
            path, worlddata::levelFileBytes(title, state.objects, state.tanks[0], state.tanks[1]),
            &error);
    }
    loadFontOrReport("F6x6a.FNT");
    if (!written) {
        showNotice(state, "CANNOT SAVE " + name + ".LEV", writeFailureText(error));
        return SaveOutcome::Failed;
    }
    state.levelTitle = title;
    state.levelName = name;
    workSaved(state);
    // Saved as drawn; the strip names what the game would play otherwise.
    const std::vector<worlddata::PlacementProblem> problems = placementProblems(state);
    if (!problems.empty()) showProblem(state, problems.front());
    return SaveOutcome::Saved;
}

bool loadLevel(EditorState& state, const std::string& name, int layer) {
    if (!loadLevelFile(state, levelPath(name), layer)) return false;
    state.levelName = name;
    return true;
}

bool loadLevelFile(EditorState& state, const std::string& path, int layer) {
    if (!fileHasContent(path)) {
        sayFileDoesNotExist();
        return false;
    }
    FileHandle file(safefile::openForReading(path));
    if (!file) {
        sayFileDoesNotExist();
        return false;
    }
    if (layer == kCanvasLayer) rememberCanvas(state);
    kit::clearLayer(layer);
    kit::floodFill(layer, 1, 1, kit::nearestColour(63, 63, 63));

    worlddata::LineSource source(file.get());
    std::string title;
    source.next(title);
    // SAVE offers the title for editing.
    state.levelTitle = title;
    const worlddata::ReadReport report = worlddata::readLevelBody(
        source, state.objects, state.tanks[0], state.tanks[1],
        [&](ObjectKind kind, int index, worlddata::Position pos) {
            if (index < 0 || index >= worlddata::kMaxObjects) return;
            kit::putSprite(layer, pos.x, pos.y,
                           state.sprites[static_cast<std::size_t>(objectSprite(kind))]);
        });
    for (int player = 0; player < 2; ++player) {
        const StartPosition& tank = state.tanks[static_cast<std::size_t>(player)];
        if (worlddata::startLooksPlaced(tank) && tank.facing >= 0 && tank.facing <= 3) {
            kit::putSprite(layer, tank.x, tank.y,
                           state.sprites[static_cast<std::size_t>(tankSprite(player, tank.facing))]);
        }
    }
    file.reset();
    // Tank lines of 0, 0 and 0 are what a level saved without its tanks
    // holds: such a tank is not on the canvas.
    for (std::size_t p = 0; p < 2; ++p) state.tankPlaced[p] = worlddata::startLooksPlaced(state.tanks[p]);
    // The file keeps no placing order: the canvas shows what it drew.
    stampInFileOrder(state);
    state.selection.clear();

    const std::string problem = loadProblemText(report);
    if (!problem.empty()) {
        kit::copyLayer(layer, kScreenLayer);
        showMessage(state, problem);
    }
    return true;
}

namespace {

// A level without its tanks plays a round in which both blow up at once:
// saving one is asked about first. False when the author would rather not.
bool tanksAskedFor(EditorState& state) {
    if (state.tankPlaced[0] && state.tankPlaced[1]) return true;
    loadFontOrReport("HITECH.FNT");
    const Answer answer = askYesNo(state, "SAVE WITHOUT TANKS?", 75, 70, 245, 160);
    loadFontOrReport("F6x6A.FNT");
    // The press that answered is over before the next box reads the button.
    while (kit::mouseLeftButton()) kit::waitRetrace(1);
    return answer == Answer::Yes;
}

}  // namespace

SaveOutcome saveButton(EditorState& state) {
    if (!tanksAskedFor(state)) return SaveOutcome::Cancelled;
    const std::string name = enterText(state, "ENTER FILENAME", 8);
    if (name.empty()) return SaveOutcome::Cancelled;
    const SaveOutcome outcome = saveLevel(state, name);
    if (outcome == SaveOutcome::Saved) state.levelSaved = true;
    return outcome;
}

SaveOutcome saveCurrent(EditorState& state) {
    if (state.levelName.empty()) return saveButton(state);
    if (!tanksAskedFor(state)) return SaveOutcome::Cancelled;
    const SaveOutcome outcome = writeLevel(state, state.levelName,
                                           levelPath(state.levelName, kit::FileUse::Write),
                                           state.levelTitle);
    if (outcome == SaveOutcome::Saved) {
        state.levelSaved = true;
        showStatusNote(state, "SAVED " + state.levelName + ".LEV");
    }
    return outcome;
}

std::string writeFailureText(std::string_view error) {
    struct Reason {
        int code;
        const char* text;
    };
    static constexpr Reason kReasons[] = {
        {ENOSPC, "DISK FULL"},          {EDQUOT, "DISK FULL"},
        {EROFS, "FOLDER IS READ-ONLY"}, {EACCES, "NO PERMISSION"},
        {EPERM, "NO PERMISSION"},       {ENOTDIR, "LEVELS IS NOT A FOLDER"},
        {EISDIR, "A FOLDER HAS THAT NAME"},
    };
    for (const Reason& r : kReasons) {
        if (error == std::strerror(r.code)) return r.text;
    }
    // Any other reason in the system's words, in the letters the font has.
    std::string text;
    for (char c : error) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

LoadOutcome loadButton(EditorState& state) {
    // Unsaved work is not replaced without a question, as NEW asks too.
    if (!state.levelSaved) {
        loadFontOrReport("HITECH.FNT");
        const Answer answer = askYesNo(state, "SAVE CHANGES?", 100, 70, 220, 160);
        loadFontOrReport("F6x6A.FNT");
        if (answer == Answer::Cancel) return LoadOutcome::Cancelled;
        if (answer == Answer::Yes && saveCurrent(state) != SaveOutcome::Saved) {
            return LoadOutcome::Cancelled;
        }
    }
    const std::vector<Choice> names = levelChoices();
    const std::string name = enterText(state, "ENTER FILENAME", 8, {}, &names);
    if (name.empty()) return LoadOutcome::Cancelled;
    return loadLevel(state, name, kCanvasLayer) ? LoadOutcome::Loaded : LoadOutcome::Missing;
}

// False means the drawing was kept. Answering No skips the save and goes on to clear the canvas.
bool newLevel(EditorState& state) {
    if (!state.levelSaved) {
        loadFontOrReport("HITECH.FNT");
        const Answer answer = askYesNo(state, "SAVE FIRST?", 100, 70, 220, 160);
        if (answer == Answer::Cancel) return false;
        if (answer == Answer::Yes) {
            const std::string name = enterText(state, "ENTER FILENAME", 8);
            if (name.empty()) return false;
            // Nothing written (overwrite declined, or the file system refused
            // the name): the drawing stays.
            if (saveLevel(state, name) != SaveOutcome::Saved) return false;
            state.levelSaved = true;
        }
    }
    rememberCanvas(state);
    clearCanvas(state);
    return true;
}

namespace {

// Names a text entry can type: 1 to 8 of A-Z, 0-9 and blank (any case on disk).
bool typeableName(std::string& name) {
    // The name is changed to upper case in place, so "arena1" comes back as "ARENA1" and namesIn
    // lists it that way.
    if (name.empty() || name.size() > 8) return false;
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    }
    return true;
}

// The extension must be given in upper case with its dot, since the one on disk is raised before
// comparing. An empty folder means the current directory, and one that cannot be opened gives an
// empty list.
std::vector<std::string> namesIn(const std::string& folder, std::string_view extension) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string stem = it->path().stem().string();
        if (ext == extension && typeableName(stem) && it->is_regular_file(ec)) {
            names.push_back(stem);
        }
    }
    // unique drops only neighbouring duplicates, hence the sort first. They arise where the disk
    // tells case apart: "a.lev" and "A.LEV" both become "A".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

std::vector<std::string> levelNames() { return namesIn(kit::resolvePath("LEVELS"), ".LEV"); }

std::vector<std::string> worldNames() { return namesIn({}, ".WLD"); }

std::vector<Choice> levelChoices() {
    std::vector<Choice> choices;
    for (const std::string& name : levelNames()) {
        std::string title;
        if (FileHandle file{safefile::openForReading(levelPath(name))}) {
            worlddata::LineSource source(file.get());
            source.next(title);
        }
        choices.push_back({name, title});
    }
    return choices;
}

std::vector<Choice> worldChoices() {
    std::vector<Choice> choices;
    for (const std::string& name : worldNames()) {
        const int areas = worlddata::readAreaCount(kit::resolvePath(name + ".WLD"));
        choices.push_back({name, areas == 1 ? "1 AREA" : worlddata::numberText(areas) + " AREAS"});
    }
    return choices;
}

}  // namespace editor
