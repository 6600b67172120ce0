#include "tools/brova-world/world_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "safefile/safefile.h"
#include "worlddata/placement.h"
#include "worlddata/worlddata.h"

namespace worldtool {

using worlddata::LineSource;
using worlddata::ObjectKind;
using worlddata::ValueLine;
using worlddata::ValueRole;

namespace {

constexpr int kMaxFacing = 3;

// Keeps a reference, so the vector must outlive it. The cap is enforced here alone, and callers
// may go on adding after it is reached.
class Reporter {
public:
    explicit Reporter(std::vector<Problem>& problems) : problems_(problems) {}
    void add(int line, std::string message) {
        if (full()) return;
        // The last free slot goes to the note instead of the message. With a cap of 100, the list
        // would hold 99 problems and the note, and later calls would change nothing.
        if (problems_.size() + 1 == kMaxProblems) {
            problems_.push_back({line, "too many problems: the rest of the file is not checked"});
            return;
        }
        problems_.push_back({line, std::move(message)});
    }
    // checkWorld asks this to stop walking areas once nothing more can be reported.
    bool full() const { return problems_.size() >= kMaxProblems; }

private:
    std::vector<Problem>& problems_;
};

std::string kindName(ObjectKind kind) { return worlddata::labelWord(kind); }

// Indexes count from 0 and messages from 1, so TankFacing with index 1 becomes "tank 2 facing".
// Skipped positions are named like the ones in use.
std::string roleName(const ValueLine& v) {
    const std::string object = kindName(v.kind) + " " + std::to_string(v.index + 1);
    const std::string tank = "tank " + std::to_string(v.index + 1);
    switch (v.role) {
        case ValueRole::Count: return kindName(v.kind) + " count";
        case ValueRole::X:
        case ValueRole::SkippedX: return object + " x";
        case ValueRole::Y:
        case ValueRole::SkippedY: return object + " y";
        case ValueRole::TankX: return tank + " x";
        case ValueRole::TankY: return tank + " y";
        case ValueRole::TankFacing: return tank + " facing";
    }
    return "value";
}

// The kind whose count line this line reads like ("2             WATER"):
// a number, blanks, a label word. False for anything else.
bool countLabelOf(std::string_view line, ObjectKind* kind) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    // A minus sign is let through so that a negative count is still recognised as a count line.
    if (line[i] == '-') ++i;
    const std::size_t digitsStart = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digitsStart) return false;
    std::string_view rest = line.substr(i);
    const std::size_t labelStart = rest.find_first_not_of(' ');
    // Fails without a label and also without a blank before it: neither "50" nor "2WATER" is a
    // count line.
    if (labelStart == std::string_view::npos || labelStart == 0) return false;
    rest = rest.substr(labelStart);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    for (ObjectKind k : worlddata::kAllKinds) {
        // The whole rest must equal the label word once trailing blanks are gone, so a title such
        // as "2 WATER WAYS" does not match.
        if (rest == worlddata::labelWord(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Both limits are allowed values: for 0..3, a facing of 3 passes and 4 is reported.
void checkRange(Reporter& out, int line, const std::string& what, int value, int low, int high) {
    if (value < low || value > high) {
        out.add(line, what + " " + std::to_string(value) + " is outside " + std::to_string(low) +
                          ".." + std::to_string(high));
    }
}

// Checks one value line. False when the reading has fallen out of step
// with the lines (a count that does not match its positions): every value
// after it is read from another line than its author meant, so the rest of
// the level is not checked and the problem is told once.
// In a level whose count lines carry their labels (as the editor writes
// them), usesLabels is true and a count line without its label is out of
// step too.
bool checkValue(Reporter& out, const ValueLine& v, bool usesLabels) {
    if (v.missing) return true;  // reported once as the early end
    const std::string what = roleName(v);
    ObjectKind labelled{};
    const bool looksLikeCount = countLabelOf(v.text, &labelled);
    auto outOfStep = [&] {
        out.add(v.line, "the " + kindName(labelled) + " count line stands where the " + what +
                            " is expected: a count above does not match its positions");
        return false;
    };
    if (v.role == ValueRole::Count) {
        if (looksLikeCount && labelled != v.kind) return outOfStep();
        if (!looksLikeCount && usesLabels) {
            out.add(v.line, "\"" + std::string(v.text.substr(0, 20)) + "\" stands where the " + what +
                                " line is expected: a line above is missing or one too many");
            return false;
        }
        if (!worlddata::hasLevelNumber(v.text)) {
            out.add(v.line, what + " holds no number in its first 10 characters: read as 0");
            return false;
        }
        // A count outside 0..50 on a line without its label is most likely
        // a position read as a count.
        if (v.value > worlddata::kMaxObjects) {
            out.add(v.line, what + " " + std::to_string(v.value) +
                                " is above 50: only the first 50 objects are used");
            return looksLikeCount;
        }
        if (v.value < 0) {
            out.add(v.line, what + " " + std::to_string(v.value) + " is below 0: read as 0");
            return looksLikeCount;
        }
        return true;
    }
    if (looksLikeCount) return outOfStep();
    if (v.role == ValueRole::SkippedX || v.role == ValueRole::SkippedY) return true;
    if (!worlddata::hasLevelNumber(v.text)) {
        out.add(v.line, what + " holds no number in its first 10 characters: read as 0");
        return true;
    }
    // The bounds of the placement checks, told line by line.
    switch (v.role) {
        case ValueRole::X: checkRange(out, v.line, what, v.value, 0, worlddata::objectBounds(v.kind).maxX); break;
        case ValueRole::Y: checkRange(out, v.line, what, v.value, 0, worlddata::objectBounds(v.kind).maxY); break;
        case ValueRole::TankX: checkRange(out, v.line, what, v.value, 0, worlddata::kTankBounds.maxX); break;
        case ValueRole::TankY: checkRange(out, v.line, what, v.value, 0, worlddata::kTankBounds.maxY); break;
        case ValueRole::TankFacing: checkRange(out, v.line, what, v.value, 0, kMaxFacing); break;
        default: break;
    }
    return true;
}

// Whether the game, searching for the header of the given area from the
// start of the world, would stop at a title that reads like it.
using TitleMisleads = std::function<bool(int areaNumber)>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool startsWithByteOrderMark(std::string_view line) { return line.substr(0, 3) == kByteOrderMark; }

std::string at(const worlddata::StartPosition& start) {
    return std::to_string(start.x) + "," + std::to_string(start.y);
}

// Where the values of each object and tank were read, for the placement
// messages.
struct ValueLines {
    std::array<std::array<int, worlddata::kMaxObjects>, 4> objectX{};
    std::array<int, 2> tankX{};
    void note(const ValueLine& v) {
        if (v.role == ValueRole::X && v.index >= 0 && v.index < worlddata::kMaxObjects) {
            objectX[static_cast<std::size_t>(v.kind)][static_cast<std::size_t>(v.index)] = v.line;
        } else if (v.role == ValueRole::TankX && (v.index == 0 || v.index == 1)) {
            tankX[static_cast<std::size_t>(v.index)] = v.line;
        }
    }
};

// The placement problems told with their lines. Pictures and tanks beyond
// the playfield and unknown facings are already told at their own lines.
void reportPlacement(Reporter& out, const worlddata::PlacementProblem& p, int titleLine,
                     const ValueLines& lines, const worlddata::AreaObjects& objects,
                     const std::array<worlddata::StartPosition, 2>& tanks, std::size_t titleLength) {
    using worlddata::PlacementCode;
    const int tank = p.thing.index;
    const std::string name = "tank " + std::to_string(tank + 1);
    const int tankLine = lines.tankX[static_cast<std::size_t>(tank & 1)];
    auto hazard = [&](const char* how, const char* effect) {
        const ObjectKind kind = p.other.kind;
        const std::size_t i = static_cast<std::size_t>(p.other.index);
        const worlddata::Position pos = objects[kind].positions[i];
        out.add(tankLine, name + " at " + at(tanks[static_cast<std::size_t>(tank & 1)]) + " starts " + how +
                              " " + kindName(kind) + " " + std::to_string(p.other.index + 1) + " at " +
                              std::to_string(pos.x) + "," + std::to_string(pos.y) + " (line " +
                              std::to_string(lines.objectX[static_cast<std::size_t>(kind)][i]) + "): " + effect);
    };
    switch (p.code) {
        case PlacementCode::TankNotPlaced:
            if (p.other.subject == worlddata::Subject::Tank) {
                out.add(lines.tankX[0], "tanks 1 and 2 were never placed: both start at 0,0 and collide at once");
            } else {
                out.add(tankLine, name + " was never placed: it starts at 0,0 facing up");
            }
            break;
        case PlacementCode::TanksOverlap:
            out.add(tankLine, name + " at " + at(tanks[1]) + " overlaps tank 1 at " + at(tanks[0]) +
                                  ": the round ends in a collision at once");
            break;
        case PlacementCode::TankOnWater: hazard("on", "its engine stalls at once"); break;
        case PlacementCode::TankInWall: hazard("in", "it is damaged every frame"); break;
        case PlacementCode::TitleTooLong:
            out.add(titleLine, "title is " + std::to_string(titleLength) + " characters long: the editor keeps 25");
            break;
        case PlacementCode::TankOutside:
        case PlacementCode::TankFacing:
        case PlacementCode::ObjectOutside: break;
    }
}

// How a level's check ended, for what the world around it reports.
struct LevelOutcome {
    bool endedEarly = false;  // the values ran past the end of the level's lines
    bool outOfStep = false;   // a count did not match its positions
};

// Checks one level: its title line, its values and what follows them.
// lineOffset turns the source's line numbers into the file's. Without
// titleMisleads the level is a file of its own, otherwise area areaNumber
// of a world. Lines after the last value are not told when the caller
// already told why they are there (countExtraLines false).
LevelOutcome checkLevel(LineSource& source, int lineOffset, int areaNumber,
                        const TitleMisleads& titleMisleads, Reporter& out,
                        bool countExtraLines = true) {
    LevelOutcome outcome;
    const bool inWorld = static_cast<bool>(titleMisleads);
    const std::string where = inWorld ? "area " + std::to_string(areaNumber) : "file";
    std::string title;
    if (!source.next(title)) {
        out.add(lineOffset + 1, inWorld ? where + " is empty: title and values are missing"
                                        : "file is empty: it counts as missing");
        outcome.endedEarly = true;
        return outcome;
    }
    const int titleLine = lineOffset + source.lineNumber();
    std::string_view shownTitle = title;
    if (startsWithByteOrderMark(title)) {
        out.add(titleLine, (inWorld ? "the title of " + where : std::string("file")) +
                               " begins with a byte-order mark: the game shows its bytes in the title");
        shownTitle.remove_prefix(kByteOrderMark.size());
    }
    int titleArea = 0;
    if (worlddata::isAreaHeaderLine(title, &titleArea)) {
        std::string message = "title \"" + title + "\" reads like the header line of area " +
                              std::to_string(titleArea);
        if (titleMisleads && titleMisleads(titleArea)) {
            message += ": the game would take it for the start of area " + std::to_string(titleArea);
        }
        out.add(titleLine, message);
    }

    worlddata::AreaObjects objects;
    std::array<worlddata::StartPosition, 2> tanks{};
    ValueLines lines;
    // The values are kept and checked once the level is read: whether its
    // count lines carry labels decides how an unlabelled one is taken.
    // Lines read past (objects beyond 50) are kept only when they read like
    // a count line, so the memory stays bounded.
    struct Kept {
        ValueLine value;
        std::string text;
    };
    std::vector<Kept> kept;
    bool usesLabels = false;
    const worlddata::ReadReport report =
        worlddata::readLevelBody(source, objects, tanks[0], tanks[1], {}, [&](const ValueLine& value) {
            ObjectKind labelled{};
            const bool looksLikeCount = countLabelOf(value.text, &labelled);
            if (looksLikeCount) usesLabels = true;
            if ((value.role == ValueRole::SkippedX || value.role == ValueRole::SkippedY) && !looksLikeCount) return;
            kept.push_back({value, std::string(value.text)});
            kept.back().value.line += lineOffset;
        });
    for (Kept& k : kept) {
        ValueLine& v = k.value;
        v.text = k.text;
        lines.note(v);
        if (v.missing) {
            out.add(v.line, where + " ends early: the " + roleName(v) + " is missing" +
                                (inWorld ? "" : " (read as 0)"));
            break;
        }
        if (!checkValue(out, v, usesLabels)) {
            outcome.outOfStep = true;
            break;
        }
    }
    outcome.endedEarly = report.endedEarly;
    if (outcome.outOfStep) return outcome;

    // Counted up to a point only: what matters is where they start.
    constexpr int kExtraLinesCounted = 1000;
    std::string line;
    int extra = 0;
    int firstExtra = 0;
    while (countExtraLines && extra <= kExtraLinesCounted && source.next(line)) {
        if (extra == 0) firstExtra = source.lineNumber();
        ++extra;
    }
    if (extra > 0) {
        const std::string howMany = extra == 1                   ? "1 line"
                                    : extra > kExtraLinesCounted ? "more than 1000 lines"
                                                                 : std::to_string(extra) + " lines";
        out.add(lineOffset + firstExtra, howMany + " after the tank 2 facing: never read");
    }
    // Values of a level cut short are zeros, not what its author placed.
    if (outcome.endedEarly) return outcome;
    for (const worlddata::PlacementProblem& p :
         worlddata::checkReadLevel(shownTitle, objects, tanks[0], tanks[1], areaNumber)) {
        reportPlacement(out, p, titleLine, lines, objects, tanks, shownTitle.size());
    }
    return outcome;
}

// Walks a world: the area count, then blocks from "AREA k" to "END AREA k".
// Each block is checked as a level on its own, so an area whose counts do
// not match its lines is reported there and the next area is still found.
int checkWorld(LineSource& source, Reporter& out) {
    std::string line;
    source.next(line);
    // The game reads the count of a first line that begins with a
    // byte-order mark as 0; the rest is checked as if the mark were not there.
    const bool byteOrderMark = startsWithByteOrderMark(line);
    if (byteOrderMark) {
        out.add(1, "file begins with a byte-order mark: the game reads the area count as 0");
        line.erase(0, kByteOrderMark.size());
    }
    const bool hasCount = worlddata::hasWholeLineNumber(line);
    const int declared = worlddata::parseWholeLineNumber(line);
    if (!hasCount) {
        out.add(1, "first line holds no area count: the game reads 0");
    } else if (declared < 1 || declared > worlddata::kMaxAreas) {
        out.add(1, "area count " + std::to_string(declared) + " is outside 1..99");
    }

    std::vector<bool> seen;  // seen[k]: a header of area k has been read
    auto titleMisleads = [&](int k) {
        if (k < 1 || k > declared) return false;  // never searched for
        return static_cast<std::size_t>(k) >= seen.size() || !seen[k];
    };
    int present = 0;
    int expected = 1;
    // Areas whose lines are there but whose header line is not: told once
    // as such, and not again as missing areas or as a count that disagrees.
    int headerless = 0;
    auto lostHeader = [&](int area) {
        if (area < expected) return false;
        expected = area + 1;
        ++headerless;
        return true;
    };
    int strayStart = 0;  // first line of a run outside any area, 0 when none
    auto tellStray = [&] {
        if (strayStart != 0) out.add(strayStart, "line outside any area: never read");
        strayStart = 0;
    };

    bool haveLine = source.next(line);
    while (haveLine && !out.full()) {
        int area = 0;
        if (worlddata::isAreaTrailerLine(line, &area)) {
            if (strayStart != 0 && lostHeader(area)) {
                out.add(strayStart, "AREA " + std::to_string(area) + " is missing its header line: lines " +
                                        std::to_string(strayStart) + ".." + std::to_string(source.lineNumber()) +
                                        " are never read");
                strayStart = 0;
            } else {
                tellStray();
                out.add(source.lineNumber(), "END AREA " + std::to_string(area) +
                                                 " without its header line");
            }
            haveLine = source.next(line);
            continue;
        }
        if (!worlddata::isAreaHeaderLine(line, &area)) {
            if (strayStart == 0) strayStart = source.lineNumber();
            haveLine = source.next(line);
            continue;
        }
        tellStray();
        const int headerLine = source.lineNumber();
        ++present;
        if (area > expected) {
            out.add(headerLine, "AREA " + std::to_string(area) + " where AREA " +
                                    std::to_string(expected) + " is expected: " +
                                    (area == expected + 1
                                         ? "area " + std::to_string(expected) + " is missing"
                                         : "areas " + std::to_string(expected) + ".." +
                                               std::to_string(area - 1) + " are missing"));
        } else if (area < expected) {
            out.add(headerLine, "AREA " + std::to_string(area) + " is out of order: AREA " +
                                    std::to_string(expected) + " is expected here");
        }
        if (area > expected - 1) expected = area + 1;

        // Gather the block up to its trailer line, then check it.
        std::string block;
        int blockLines = 0;
        bool closed = false;
        bool wrongTrailer = false;  // the block ran on into the lines of another area
        bool nextHeaderRead = false;
        haveLine = source.next(line);
        while (haveLine) {
            int other = 0;
            if (blockLines > 0 && worlddata::isAreaHeaderLine(line, &other)) {
                out.add(source.lineNumber(), "END AREA " + std::to_string(area) +
                                                 " is missing before AREA " +
                                                 std::to_string(other));
                nextHeaderRead = true;
                break;
            }
            if (worlddata::isAreaTrailerLine(line, &other)) {
                if (other != area) {
                    std::string message = "END AREA " + std::to_string(other) + " closes AREA " +
                                          std::to_string(area);
                    if (other > area && lostHeader(other)) {
                        message += ": END AREA " + std::to_string(area) + " and AREA " +
                                   std::to_string(other) + " are missing in between; the game never finds area " +
                                   std::to_string(other);
                    }
                    out.add(source.lineNumber(), message);
                    wrongTrailer = true;
                }
                closed = true;
                break;
            }
            if (++blockLines > kMaxAreaLines) {
                out.add(source.lineNumber(),
                        "area " + std::to_string(area) + " runs on for more than " +
                            std::to_string(kMaxAreaLines) + " lines: stopping here");
                return present;
            }
            block += line;
            block += '\r';
            haveLine = source.next(line);
        }
        if (area >= 0 && area <= worlddata::kMaxAreas) {
            if (seen.size() <= static_cast<std::size_t>(area)) seen.resize(area + 1, false);
            seen[area] = true;
        }
        const int endLine = source.lineNumber() + 1;
        LineSource blockSource(block);
        const LevelOutcome outcome =
            checkLevel(blockSource, headerLine, area, titleMisleads, out, !wrongTrailer);
        // A file cut inside an area is told once, where its values run out.
        if (!haveLine && !closed && !outcome.endedEarly) {
            out.add(endLine, "file ends before END AREA " + std::to_string(area));
        }
        if (!nextHeaderRead && haveLine) haveLine = source.next(line);
    }
    tellStray();
    if (out.full()) return present;
    if (hasCount && present == 0 && headerless == 0 && declared >= 1) {
        out.add(source.lineNumber() + 1, "AREA 1 is missing: the file ends after the area count");
    } else if (hasCount && declared != present + headerless) {
        out.add(1, "first line says " + std::to_string(declared) + (declared == 1 ? " area" : " areas") +
                       " but " + std::to_string(present) + (present == 1 ? " is" : " are") +
                       " present");
    }
    return present;
}

// A world holds header or trailer lines near its start; a level never
// does (its title, the first line, may read like one). A world's first line
// is its short area count, so a first line beyond the line length is taken
// for a level at once, and only the first lines are looked at: a huge file
// is not read through twice.
bool looksLikeWorld(LineSource& source, bool firstLineTooLong) {
    constexpr int kLinesLookedAt = 1000;
    if (firstLineTooLong) return false;
    std::string line;
    source.next(line);
    if (startsWithByteOrderMark(line)) line.erase(0, kByteOrderMark.size());
    const std::string first = line;
    while (source.lineNumber() < kLinesLookedAt && source.next(line)) {
        if (worlddata::isAreaHeaderLine(line) || worlddata::isAreaTrailerLine(line)) return true;
    }
    // A lone area count is a world whose areas are missing (a level would
    // hold its count lines after its title).
    return source.lineNumber() == 1 && !first.empty() &&
           first == worlddata::numberText(worlddata::parseWholeLineNumber(first));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Problems in line order, as an author walks through the file; a note that
// the list was cut stays last.
void sortByLine(std::vector<Problem>& problems) {
    auto end = problems.end();
    // A list that reached the cap ends with the note, which carries a line number of its own and
    // would otherwise be sorted in among the problems.
    if (problems.size() >= kMaxProblems) --end;
    // A stable sort keeps problems on the same line in the order they were found.
    std::stable_sort(problems.begin(), end,
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

// Checks the content as what it was taken for.
void checkContent(LineSource& source, CheckResult& result) {
    Reporter out(result.problems);
    if (result.isWorld) {
        result.areas = checkWorld(source, out);
    } else {
        checkLevel(source, 0, 0, {}, out);
    }
}

}  // namespace

CheckResult checkFile(const std::string& path, Content content) {
    CheckResult result;
    auto open = [&]() {
        File file(safefile::openForReading(path, nullptr, &result.error));
        if (!file) result.readable = false;
        return file;
    };
    auto readFailed = [&](const LineSource& source) {
        if (!source.failed()) return false;
        result.readable = false;
        result.error = "read error";
        return true;
    };

    if (content == Content::Level) {
        result.isWorld = false;
    } else {
        File file = open();
        if (!file) return result;
        bool firstLineTooLong = true;
        for (int i = 0; i <= worlddata::kMaxLineLength; ++i) {
            const int c = std::getc(file.get());
            if (c == EOF || c == '\r') {
                firstLineTooLong = false;
                break;
            }
        }
        std::rewind(file.get());
        LineSource scan(file.get());
        result.isWorld = looksLikeWorld(scan, firstLineTooLong);
        if (readFailed(scan)) return result;
    }
    File file = open();
    if (!file) return result;
    LineSource source(file.get());
    checkContent(source, result);
    readFailed(source);
    sortByLine(result.problems);
    return result;
}

CheckResult checkBytes(std::string_view bytes) {
    CheckResult result;
    const std::size_t firstEnd = bytes.find('\r');
    const std::size_t firstLength = firstEnd == std::string_view::npos ? bytes.size() : firstEnd;
    LineSource scan(bytes);
    result.isWorld =
        looksLikeWorld(scan, firstLength > static_cast<std::size_t>(worlddata::kMaxLineLength));
    LineSource source(bytes);
    checkContent(source, result);
    sortByLine(result.problems);
    return result;
}

}  // namespace worldtool
