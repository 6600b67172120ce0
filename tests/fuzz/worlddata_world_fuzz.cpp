// World reading on arbitrary bytes: the header search agrees between a
// file and memory, compiling lines and reading them back gives the same
// lines, and the checker of brova-world stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/brova-world/world_check.h"
#include "worlddata/worlddata.h"

using worlddata::LineSource;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The area the first line names, and its neighbours, searched both ways.
    LineSource first(bytes);
    std::string line;
    first.next(line);
    const int declared = worlddata::parseWholeLineNumber(line);
    for (int area : {declared, declared + 1, 1}) {
        LineSource memory(bytes);
        fuzz::File file = fuzz::openBytes(bytes);
        LineSource stream(file.get());
        const bool inMemory = worlddata::seekArea(memory, area);
        fuzz::require(worlddata::seekArea(stream, area) == inMemory);
        fuzz::require(memory.lineNumber() == stream.lineNumber());
        std::string a;
        std::string b;
        fuzz::require(memory.next(a) == stream.next(b));
        fuzz::require(a == b);
    }

    // The lines as the compiler copies them survive a trip through a world.
    std::vector<worlddata::WorldArea> areas(2);
    LineSource all(bytes);
    while (all.next(line)) areas[0].levelLines.push_back(line);
    areas[1] = areas[0];
    const std::string world = worlddata::worldFileBytes(areas);
    LineSource back(world);
    fuzz::require(back.next(line) && line == "2");
    for (int k = 1; k <= 2; ++k) {
        fuzz::require(back.next(line) && line == worlddata::areaHeaderLine(k));
        for (const std::string& expected : areas[0].levelLines) {
            fuzz::require(back.next(line) && line == expected);
        }
        fuzz::require(back.next(line) && line == worlddata::areaTrailerLine(k));
    }
    fuzz::require(back.atEnd());

    const worldtool::CheckResult result = worldtool::checkBytes(bytes);
    fuzz::require(result.problems.size() <= worldtool::kMaxProblems);
    return 0;
}
