// MAKE: a world file built from level files, one copy of a level per area.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/editor.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The world being compiled. It grows in a temporary file beside its final
// name and takes that name only when it is complete, so leaving the compiler
// or a failed write never harms a world of the same name.
class WorldFileWriter {
public:
    explicit WorldFileWriter(std::string path) : path_(std::move(path)) {
        struct stat existing {};
        const bool replacing = ::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        const fs::path target(path_);
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempPath_ = (target.parent_path() / ("." + target.filename().string() + "." +
                                                 std::to_string(::getpid()) + "." +
                                                 std::to_string(attempt) + ".tmp"))
                            .string();
            fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            tempPath_.clear();
            return;
        }
        // The new world keeps the permissions of the one it replaces.
        if (replacing) ::fchmod(fd, existing.st_mode & 07777);
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            ::close(fd);
            ::unlink(tempPath_.c_str());
            tempPath_.clear();
        }
    }
    WorldFileWriter(const WorldFileWriter&) = delete;
    WorldFileWriter& operator=(const WorldFileWriter&) = delete;
    ~WorldFileWriter() { discard(); }

    bool isOpen() const { return file_ != nullptr; }
    void markFailed() { failed_ = true; }

    void writeLine(std::string_view line) {
        if (file_ == nullptr) return;
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
            std::fwrite("\r\n", 1, 2, file_) != 2) {
            failed_ = true;
        }
    }

    // Puts the finished world in place. False when anything failed; the
    // temporary file is gone then and an older world is untouched.
    bool commit() {
        if (file_ == nullptr) return false;
        bool ok = !failed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        if (std::fclose(file_) != 0) ok = false;
        file_ = nullptr;
        if (ok) ok = std::rename(tempPath_.c_str(), path_.c_str()) == 0;
        if (!ok) ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return ok;
    }

    // Drops the unfinished world.
    void discard() {
        if (file_ == nullptr) return;
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }

private:
    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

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
    const std::vector<std::string> worlds = worldNames();
    const std::string worldName = enterText(state, "WORLD FILE NAME", 8, {}, &worlds);
    if (worldName.empty()) return false;
    const std::string worldPath = kit::resolvePath(worldName + ".WLD");
    if (fileHasContent(worldPath)) {
        loadFontOrReport("HITECH.FNT");
        const Answer answer =
            askYesNo(state, "OVERWRITE " + worldName + ".WLD", 75, 70, 245, 160);
        if (answer == Answer::Cancel) return false;
        if (answer == Answer::No) return true;  // the world stays as it is
    }

    WorldFileWriter world(worldPath);
    if (!world.isOpen()) {
        showMessage(state, "CANNOT WRITE " + worldName + ".WLD");
        return true;
    }
    world.writeLine(worlddata::numberText(areas));
    const std::vector<std::string> levels = levelNames();
    for (int k = 1; k <= areas; ++k) {
        for (;;) {
            const std::string name =
                enterText(state, "FILE NAME " + worlddata::numberText(k), 8, {}, &levels);
            if (name.empty()) return false;  // the unfinished world is dropped
            const std::string path = levelPath(name);
            FileHandle level(fileHasContent(path) ? std::fopen(path.c_str(), "rb") : nullptr);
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
