// MAKE: a world file built from level files, one copy of a level per area.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "safefile/safefile.h"

namespace editor {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The world being compiled. It grows in a temporary file beside its final
// name and takes that name only when it is complete, so leaving the compiler,
// a failed write or a kill never harms a world of the same name; the
// temporary is removed on every way out of the program it controls.
class WorldFileWriter {
public:
    explicit WorldFileWriter(const std::string& path) { file_.open(path); }

    bool isOpen() const { return file_.isOpen(); }
    void markFailed() { failed_ = true; }

    void writeLine(std::string_view line) {
        if (!file_.isOpen()) return;
        pending_.append(line);
        pending_.append("\r\n");
        if (pending_.size() >= kChunk) writePending();
    }

    // Puts the finished world in place. False when anything failed; the
    // temporary file is gone then and an older world is untouched.
    bool commit() {
        if (!file_.isOpen()) return false;
        writePending();
        if (failed_) {
            file_.discard();
            return false;
        }
        return file_.commit();
    }

    // Drops the unfinished world.
    void discard() { file_.discard(); }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    void writePending() {
        if (!pending_.empty() && !file_.write(pending_)) failed_ = true;
        pending_.clear();
    }

    safefile::Writer file_;
    std::string pending_;
    bool failed_ = false;
};

// A world name the game's name entry can type: it has no blank key.
bool typableWorldName(std::string_view name) { return name.find(' ') == std::string_view::npos; }

// Copies one level file as area k: its header line, all its lines, its trailer line.
void copyArea(WorldFileWriter& world, std::FILE* level, int k) {
    world.writeLine(worlddata::areaHeaderLine(k));
    worlddata::LineSource source(level);
    std::string line;
    while (source.next(line)) world.writeLine(line);
    // A level that could not be read to its end would make an incomplete area.
    if (source.failed()) world.markFailed();
    world.writeLine(worlddata::areaTrailerLine(k));
}

}  // namespace

int areaCountFromText(std::string_view text) {
    const int n = worlddata::parseWholeLineNumber(text);
    if (n > worlddata::kMaxAreas) return worlddata::kMaxAreas;
    if (n < 1) return 1;
    return n;
}

bool compileWorld(EditorState& state) {
    const std::string areaText = enterText(state, "NUMBER OF AREAS 1-99", 3);
    if (areaText.empty()) return false;
    const int areas = areaCountFromText(areaText);
    const std::vector<Choice> worlds = worldChoices();
    std::string worldName = enterText(state, "WORLD FILE NAME", 8, {}, &worlds);
    if (worldName.empty()) return false;
    while (!typableWorldName(worldName)) {
        showMessage(state, "NO BLANKS IN A WORLD NAME");
        worldName = enterText(state, "WORLD FILE NAME", 8, {}, &worlds);
        if (worldName.empty()) return false;
    }
    const std::string worldPath = kit::isPlainFileName(worldName)
                                      ? kit::resolvePath(worldName + ".WLD", kit::FileUse::Write)
                                      : "";
    if (fileHasContent(worldPath)) {
        loadFontOrReport("HITECH.FNT");
        const Answer answer =
            askYesNo(state, "OVERWRITE " + worldName + ".WLD", 75, 70, 245, 160);
        if (answer == Answer::Cancel) return false;
        if (answer == Answer::No) return true;  // the world stays as it is
    }

    // Known to be writable before any level name is asked for.
    WorldFileWriter world(worldPath);
    if (!world.isOpen()) {
        showMessage(state, "CANNOT WRITE " + worldName + ".WLD");
        return true;
    }
    world.writeLine(worlddata::numberText(areas));
    const std::vector<Choice> levels = levelChoices();
    for (int k = 1; k <= areas; ++k) {
        for (;;) {
            const std::string name =
                enterText(state, "FILE NAME " + worlddata::numberText(k), 8, {}, &levels);
            if (name.empty()) return false;  // the unfinished world is dropped
            const std::string path = levelPath(name);
            FileHandle level(fileHasContent(path) ? safefile::openForReading(path) : nullptr);
            if (level) {
                copyArea(world, level.get(), k);
                break;
            }
            loadFontOrReport("HITECH.FNT");
            kit::printText(kScreenLayer, "FILE DOES NOT EXIST", 1, 1, colourOf(state, 63, 0, 0));
            kit::waitRetrace(100);
            const Answer answer = askYesNo(state, "EXIT COMPILER?", 100, 70, 220, 160);
            if (answer == Answer::Cancel) return false;
            if (answer == Answer::Yes) {
                world.discard();
                return true;
            }
        }
    }
    if (!world.commit()) {
        showMessage(state, "CANNOT WRITE " + worldName + ".WLD");
        return true;
    }
    // Shown over the panel for 100 retraces while the panel goes on working.
    state.panelNote = "WORLD " + worldName + ".WLD MADE (" + worlddata::numberText(areas) + " AREAS)";
    state.panelNoteUntil = kit::retraceCount() + 100;
    return true;
}

}  // namespace editor
