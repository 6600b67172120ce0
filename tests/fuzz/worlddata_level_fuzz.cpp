// Level reading on arbitrary bytes: no crash, no read outside the tables,
// the same result from a file as from memory, and what is read writes back
// to bytes that read the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "worlddata/worlddata.h"

namespace {

using worlddata::AreaObjects;
using worlddata::LineSource;
using worlddata::ObjectKind;
using worlddata::Position;
using worlddata::StartPosition;
using worlddata::ValueLine;

// Reads the bytes as a level from memory and from a file, then writes the memory result out and
// reads that too. All three readings go through readLevel, which collects a Level and checks the
// values as the callbacks deliver them. sameValues then compares objects and tanks, while titles,
// drawing order and reports are left to the caller. The written copy is held to more than the
// first reading: it must be complete even if the input was not.
struct Level {
    std::string title;
    AreaObjects objects;
    StartPosition tank1;
    StartPosition tank2;
    worlddata::ReadReport report;
    std::vector<int> drawn;  // kind * 100 + index, in the order handed over
};

Level readLevel(LineSource& source) {
    Level level;
    // The title has to be taken first, since the body reader goes on from wherever the source
    // stands. Empty input is let through to the body reader as well.
    source.next(level.title);
    fuzz::require(level.title.size() <= static_cast<std::size_t>(worlddata::kMaxLineLength));
    int lastLine = source.lineNumber();
    level.report = worlddata::readLevelBody(
        source, level.objects, level.tank1, level.tank2,
        [&](ObjectKind kind, int index, Position) {
            fuzz::require(index >= 0 && index < worlddata::kMaxObjects);
            level.drawn.push_back(static_cast<int>(kind) * 100 + index);
        },
        [&](const ValueLine& v) {
            // Line numbers may repeat but not go back, starting from the title's line.
            fuzz::require(v.line >= lastLine);
            lastLine = v.line;
            fuzz::require(v.text.size() <= static_cast<std::size_t>(worlddata::kMaxLineLength));
            fuzz::require(v.value == worlddata::parseLevelNumber(v.text));
            // A missing value has no text, but empty text alone does not mean missing.
            fuzz::require(!v.missing || v.text.empty());
        });
    // Checked before sameValues uses count to index positions.
    for (const auto& table : level.objects.tables) {
        fuzz::require(table.count >= 0 && table.count <= worlddata::kMaxObjects);
    }
    return level;
}

bool sameValues(const Level& a, const Level& b) {
    for (ObjectKind kind : worlddata::kAllKinds) {
        const auto& ta = a.objects[kind];
        const auto& tb = b.objects[kind];
        if (ta.count != tb.count) return false;
        // Slots past count are not compared, so what they hold is free to differ.
        for (int i = 0; i < ta.count; ++i) {
            if (ta.positions[i].x != tb.positions[i].x || ta.positions[i].y != tb.positions[i].y) {
                return false;
            }
        }
    }
    return a.tank1.x == b.tank1.x && a.tank1.y == b.tank1.y && a.tank1.facing == b.tank1.facing &&
           a.tank2.x == b.tank2.x && a.tank2.y == b.tank2.y && a.tank2.facing == b.tank2.facing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    LineSource memory(bytes);
    const Level fromMemory = readLevel(memory);

    fuzz::File file = fuzz::openBytes(bytes);
    LineSource stream(file.get());
    const Level fromFile = readLevel(stream);
    fuzz::require(fromFile.title == fromMemory.title);
    fuzz::require(sameValues(fromFile, fromMemory));
    fuzz::require(fromFile.drawn == fromMemory.drawn);
    fuzz::require(fromFile.report.endedEarlyLine == fromMemory.report.endedEarlyLine);
    fuzz::require(fromFile.report.countTooLargeLine == fromMemory.report.countTooLargeLine);
    fuzz::require(memory.lineNumber() == stream.lineNumber());

    // Written out and read again, the level is the same.
    const std::string written = worlddata::levelFileBytes(fromMemory.title, fromMemory.objects,
                                                          fromMemory.tank1, fromMemory.tank2);
    LineSource again(written);
    const Level reread = readLevel(again);
    fuzz::require(reread.report.ok());
    // The writer may leave nothing behind the part that the reader uses.
    fuzz::require(again.atEnd());
    fuzz::require(sameValues(reread, fromMemory));
    // Leading blanks do not survive the trip: "  AB" comes back as "AB", and a title of blanks
    // only comes back empty.
    const std::size_t firstNonBlank = fromMemory.title.find_first_not_of(' ');
    fuzz::require(reread.title == (firstNonBlank == std::string::npos
                                       ? std::string()
                                       : fromMemory.title.substr(firstNonBlank)));
    return 0;
}
