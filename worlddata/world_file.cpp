// World files: the area count, then each area's level lines between its
// header and trailer lines.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace worlddata {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Only regular files: a FIFO or a device in place of a world never blocks.
File openForReading(const std::string& path) { return File(safefile::openForReading(path)); }

}  // namespace

bool readFirstLine(const std::string& path, std::string& line) {
    line.clear();
    File file = openForReading(path);
    if (!file) return false;
    // Only the kept part of the line is read: a huge file without a CR
    // costs no more than a short one.
    while (line.size() < static_cast<std::size_t>(kMaxLineLength)) {
        const int c = std::getc(file.get());
        if (c == EOF || c == '\r') break;
        line.push_back(static_cast<char>(c));
    }
    return std::ferror(file.get()) == 0;
}

int16_t readAreaCount(const std::string& worldPath) {
    std::string line;
    if (!readFirstLine(worldPath, line)) return 0;
    return parseWholeLineNumber(line);
}

bool seekArea(LineSource& source, int areaNumber) {
    const std::string header = areaHeaderLine(areaNumber);
    std::string line;
    while (source.next(line)) {
        if (line == header) return true;
    }
    return false;
}

std::string worldFileBytes(const std::vector<WorldArea>& areas) {
    std::string out;
    auto appendLine = [&out](std::string_view line) {
        out.append(line);
        out.append("\r\n");
    };
    appendLine(numberText(static_cast<int>(areas.size())));
    int k = 0;
    for (const WorldArea& area : areas) {
        ++k;
        appendLine(areaHeaderLine(k));
        for (const std::string& line : area.levelLines) appendLine(line);
        appendLine(areaTrailerLine(k));
    }
    return out;
}

bool writeWorldFile(const std::string& path, const std::vector<WorldArea>& areas) {
    return writeFileReplacing(path, worldFileBytes(areas));
}

bool readAllLines(const std::string& path, std::vector<std::string>& lines,
                  std::size_t maxLines) {
    lines.clear();
    File file = openForReading(path);
    if (!file) return false;
    LineSource source(file.get());
    std::string line;
    while (lines.size() < maxLines && source.next(line)) lines.push_back(line);
    if (source.failed()) return false;
    return source.atEnd();
}

}  // namespace worlddata
