#include "tools/brova-world/world_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kit/platform/command_line/command_line.h"
#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace worldtool {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Titles come from files anyone can edit: keep control bytes off the terminal.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        out.push_back(u >= 32 && u < 127 ? c : '?');
    }
    return out;
}

}  // namespace

int listWorld(const std::string& path, std::FILE* out, std::FILE* err) {
    std::string why;
    std::unique_ptr<std::FILE, FileCloser> file(safefile::openForReading(path, nullptr, &why));
    if (!file) {
        std::fprintf(err, "%s: %s: cannot open: %s\n", commandline::program().c_str(), path.c_str(), why.c_str());
        return 2;
    }
    worlddata::LineSource source(file.get());
    std::string line;
    source.next(line);
    const int declared = worlddata::parseWholeLineNumber(line);

    // One pass, reading each area from its header the way the game does
    // after its search; a 1 GB file is read once, not once per area. Rows
    // go out as they are read; a world holds 99 areas, so a file with far
    // more headers is cut short.
    constexpr int kMaxRows = 999;
    int listed = 0;
    bool anyProblem = false;
    while (listed < kMaxRows && source.next(line)) {
        int area = 0;
        if (!worlddata::isAreaHeaderLine(line, &area)) continue;
        std::string title;
        source.next(title);
        worlddata::AreaObjects objects;
        worlddata::StartPosition tank1;
        worlddata::StartPosition tank2;
        const worlddata::ReadReport report =
            worlddata::readLevelBody(source, objects, tank1, tank2);
        if (listed == 0) {
            std::fprintf(out, "%s: %d %s on its first line\n", path.c_str(), declared,
                         declared == 1 ? "area" : "areas");
            std::fprintf(out, "AREA  %-25s TREES WALLS HOUSES WATER\n", "TITLE");
        }
        std::fprintf(out, "%4d  %-25s %5d %5d %6d %5d%s\n", area, printable(title).c_str(),
                     objects[worlddata::ObjectKind::Trees].count,
                     objects[worlddata::ObjectKind::Walls].count,
                     objects[worlddata::ObjectKind::Houses].count,
                     objects[worlddata::ObjectKind::Water].count, report.ok() ? "" : "  *");
        anyProblem = anyProblem || !report.ok();
        ++listed;
    }
    if (source.failed()) {
        std::fprintf(err, "%s: %s: read error\n", commandline::program().c_str(), path.c_str());
        return 2;
    }
    if (listed == 0) {
        std::fprintf(err, "%s: %s: no area found: not a world file\n", commandline::program().c_str(), path.c_str());
        return 2;
    }
    if (listed == kMaxRows) std::fprintf(out, "(more areas not listed)\n");
    if (anyProblem || listed != declared) {
        std::fprintf(out, "%s; run `brova-world check %s` for details\n",
                     anyProblem ? "* not read as written" : "the first line disagrees with the areas found",
                     path.c_str());
    }
    return 0;
}

}  // namespace worldtool
