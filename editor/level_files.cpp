// SAVE, LOAD and NEW: level files in the LEVELS folder, read onto the canvas
// and written from it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "editor/editor.h"
#include "safefile/safefile.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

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
bool makeFolderFor(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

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

std::string levelPath(const std::string& name, kit::FileUse use) {
    if (!kit::isPlainFileName(name)) return "";
    return kit::resolvePath("LEVELS\\" + name + ".LEV", use);
}

bool fileHasContent(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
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
        if (askYesNo(state, "OVERWRITE " + name + ".LEV", 75, 70, 245, 160) == Answer::No) {
            return SaveOutcome::Declined;
        }
    }
    const std::string title = enterText(state, "Enter Level Title", 25);
    // The first level saved makes the LEVELS folder.
    bool written = !path.empty() && makeFolderFor(path);
    if (written) {
        written = worlddata::writeLevelFile(path, title, state.objects, state.tanks[0],
                                            state.tanks[1]);
    }
    loadFontOrReport("F6x6a.FNT");
    if (!written) {
        showMessage(state, "CANNOT SAVE " + name + ".LEV");
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

bool loadLevel(EditorState& state, const std::string& name, int layer) {
    const std::string path = levelPath(name);
    if (!fileHasContent(path)) {
        sayFileDoesNotExist();
        return false;
    }
    FileHandle file(safefile::openForReading(path));
    if (!file) {
        sayFileDoesNotExist();
        return false;
    }
    kit::clearLayer(layer);
    kit::floodFill(layer, 1, 1, kit::nearestColour(63, 63, 63));

    worlddata::LineSource source(file.get());
    std::string title;
    source.next(title);  // the editor asks for the title again at every save
    const worlddata::ReadReport report = worlddata::readLevelBody(
        source, state.objects, state.tanks[0], state.tanks[1],
        [&](ObjectKind kind, int index, worlddata::Position pos) {
            if (index < 0 || index >= worlddata::kMaxObjects) return;
            kit::putSprite(layer, pos.x, pos.y,
                           state.sprites[static_cast<std::size_t>(objectSprite(kind))]);
        });
    for (int player = 0; player < 2; ++player) {
        const StartPosition& tank = state.tanks[static_cast<std::size_t>(player)];
        if (tank.facing >= 0 && tank.facing <= 3) {
            kit::putSprite(layer, tank.x, tank.y,
                           state.sprites[static_cast<std::size_t>(tankSprite(player, tank.facing))]);
        }
    }
    file.reset();
    // A loaded level always has both tanks, whatever its tank lines hold.
    state.tankPlaced = {true, true};

    const std::string problem = loadProblemText(report);
    if (!problem.empty()) {
        kit::copyLayer(layer, kScreenLayer);
        showMessage(state, problem);
    }
    return true;
}

void saveButton(EditorState& state) {
    const std::string name = enterText(state, "ENTER FILENAME", 8);
    if (saveLevel(state, name) == SaveOutcome::Saved) state.levelSaved = true;
}

bool loadButton(EditorState& state) {
    const std::string name = enterText(state, "ENTER FILENAME", 8);
    return loadLevel(state, name, kCanvasLayer);
}

void newLevel(EditorState& state) {
    if (!state.levelSaved) {
        loadFontOrReport("HITECH.FNT");
        if (askYesNo(state, "SAVE FIRST?", 100, 70, 220, 160) == Answer::Yes) {
            const std::string name = enterText(state, "ENTER FILENAME", 8);
            // Nothing written (overwrite declined, or the file system refused
            // the name): the drawing stays.
            if (saveLevel(state, name) != SaveOutcome::Saved) return;
            state.levelSaved = true;
        }
    }
    clearCanvas(state);
}

}  // namespace editor
