#include "tools/brova-world/world_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "safefile/safefile.h"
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

// Reports at most one problem per value. Misplaced count lines are looked for before numbers,
// because once lines have shifted, a range message would point at the wrong cause.
void checkValue(Reporter& out, const ValueLine& v) {
    if (v.missing) return;  // reported once as the early end
    const std::string what = roleName(v);
    ObjectKind labelled{};
    const bool looksLikeCount = countLabelOf(v.text, &labelled);
    if (v.role == ValueRole::Count) {
        // A count line with its own label is the normal case here; only another kind's label shows
        // that the lines have shifted.
        if (looksLikeCount && labelled != v.kind) {
            out.add(v.line, "the " + kindName(labelled) + " count line stands where the " + what +
                                " is expected: a count above does not match its positions");
            return;
        }
        if (!worlddata::hasLevelNumber(v.text)) {
            out.add(v.line, what + " holds no number in its first 10 characters: read as 0");
        } else if (v.value > worlddata::kMaxObjects) {
            out.add(v.line, what + " " + std::to_string(v.value) +
                                " is above 50: only the first 50 objects are used");
        } else if (v.value < 0) {
            out.add(v.line, what + " " + std::to_string(v.value) + " is below 0: read as 0");
        }
        return;
    }
    // Where a position or a facing belongs, any count label is out of place, even that of the same
    // kind. If a count says 3 objects and only 2 are listed, the next count line lands here.
    if (looksLikeCount) {
        out.add(v.line, "the " + kindName(labelled) + " count line stands where the " + what +
                            " is expected: a count above does not match its positions");
        return;
    }
    // Comes after the label test on purpose: skipped positions can still reveal a shift, but their
    // numbers are not checked.
    if (v.role == ValueRole::SkippedX || v.role == ValueRole::SkippedY) return;
    if (!worlddata::hasLevelNumber(v.text)) {
        out.add(v.line, what + " holds no number in its first 10 characters: read as 0");
        return;
    }
    switch (v.role) {
        case ValueRole::X:
            // Only the x limit depends on the kind: trees have one of their own.
            checkRange(out, v.line, what, v.value, 0,
                       v.kind == ObjectKind::Trees ? worlddata::kPlayfieldMaxTreesX : worlddata::kPlayfieldMaxX);
            break;
        case ValueRole::Y: checkRange(out, v.line, what, v.value, 0, worlddata::kPlayfieldMaxY); break;
        case ValueRole::TankX: checkRange(out, v.line, what, v.value, 0, worlddata::kPlayfieldMaxX); break;
        case ValueRole::TankY: checkRange(out, v.line, what, v.value, 0, worlddata::kPlayfieldMaxY); break;
        case ValueRole::TankFacing: checkRange(out, v.line, what, v.value, 0, kMaxFacing); break;
        default: break;
    }
}

// Whether the game, searching for the header of the given area from the
// start of the world, would stop at a title that reads like it.
using TitleMisleads = std::function<bool(int areaNumber)>;

// Checks one level: its title line, its values and what follows them.
// lineOffset turns the source's line numbers into the file's. Without
// titleMisleads the level is a file of its own, otherwise area areaNumber
// of a world.
void checkLevel(LineSource& source, int lineOffset, int areaNumber,
                const TitleMisleads& titleMisleads, Reporter& out) {
    // An empty std::function converts to false, so passing {} marks a level that is a file of its
    // own.
    const bool inWorld = static_cast<bool>(titleMisleads);
    const std::string where = inWorld ? "area " + std::to_string(areaNumber) : "file";
    std::string title;
    if (!source.next(title)) {
        out.add(lineOffset + 1, inWorld ? where + " is empty: title and values are missing"
                                        : "file is empty: it counts as missing");
        return;
    }
    int titleArea = 0;
    if (worlddata::isAreaHeaderLine(title, &titleArea)) {
        std::string message = "title \"" + title + "\" reads like the header line of area " +
                              std::to_string(titleArea);
        // The title is reported either way; the harsher ending is added only when the search would
        // really stop at it.
        if (titleMisleads && titleMisleads(titleArea)) {
            message += ": the game would take it for the start of area " + std::to_string(titleArea);
        }
        out.add(lineOffset + source.lineNumber(), message);
    }

    // These receive the parsed level, but the checks work on the ValueLine passed to the callback,
    // which still has the text and line number.
    worlddata::AreaObjects objects;
    worlddata::StartPosition tank1;
    worlddata::StartPosition tank2;
    bool endReported = false;
    worlddata::readLevelBody(source, objects, tank1, tank2, {}, [&](const ValueLine& value) {
        ValueLine v = value;
        v.line += lineOffset;
        if (v.missing) {
            // After the lines run out, further values can arrive as missing too. Only the first is
            // reported, which is why checkValue stays silent on them.
            if (!endReported) {
                endReported = true;
                out.add(v.line, where + " ends early: the " + roleName(v) + " is missing" +
                                    (inWorld ? "" : " (read as 0)"));
            }
            return;
        }
        checkValue(out, v);
    });

    // Counted up to a point only: what matters is where they start.
    constexpr int kExtraLinesCounted = 1000;
    std::string line;
    int extra = 0;
    int firstExtra = 0;
    // Reads at most 1001 lines, one more than the limit, which is enough to tell exactly 1000 from
    // more than 1000.
    while (extra <= kExtraLinesCounted && source.next(line)) {
        if (extra == 0) firstExtra = source.lineNumber();
        ++extra;
    }
    if (extra > 0) {
        const std::string howMany = extra == 1                   ? "1 line"
                                    : extra > kExtraLinesCounted ? "more than 1000 lines"
                                                                 : std::to_string(extra) + " lines";
        out.add(lineOffset + firstExtra, howMany + " after the tank 2 facing: never read");
    }
}

// Walks a world: the area count, then blocks from "AREA k" to "END AREA k".
// Each block is checked as a level on its own, so an area whose counts do
// not match its lines is reported there and the next area is still found.
void checkWorld(LineSource& source, Reporter& out) {
    std::string line;
    source.next(line);
    const bool hasCount = worlddata::hasWholeLineNumber(line);
    const int declared = worlddata::parseWholeLineNumber(line);
    if (!hasCount) {
        out.add(1, "first line holds no area count: the game reads 0");
    } else if (declared < 1 || declared > worlddata::kMaxAreas) {
        out.add(1, "area count " + std::to_string(declared) + " is outside 1..99");
    }

    std::vector<bool> seen;  // seen[k]: a header of area k has been read
    // A search for area k stops at the first line that fits, so a title misleads only while the
    // real header is still to come. With 3 areas declared, the title "AREA 2" inside area 1
    // misleads; inside area 3, after area 2 was read, it does not.
    auto titleMisleads = [&](int k) {
        if (k < 1 || k > declared) return false;  // never searched for
        return static_cast<std::size_t>(k) >= seen.size() || !seen[k];
    };
    int present = 0;
    int expected = 1;
    // Gives one message for a run of stray lines instead of one per line; the next area header
    // allows a new one.
    bool strayReported = false;

    bool haveLine = source.next(line);
    while (haveLine && !out.full()) {
        int area = 0;
        // A trailer inside an area is taken by the inner loop below, so one that arrives here has
        // no open area.
        if (worlddata::isAreaTrailerLine(line, &area)) {
            out.add(source.lineNumber(), "END AREA " + std::to_string(area) +
                                             " without its header line");
            haveLine = source.next(line);
            continue;
        }
        if (!worlddata::isAreaHeaderLine(line, &area)) {
            if (!strayReported) {
                out.add(source.lineNumber(), "line outside any area: never read");
                strayReported = true;
            }
            haveLine = source.next(line);
            continue;
        }
        strayReported = false;
        const int headerLine = source.lineNumber();
        ++present;
        // If AREA 5 follows AREA 2, areas 3..4 are reported missing and expected becomes 6. A
        // later AREA 3 is then out of order and leaves expected at 6. A repeated number is
        // reported as out of order as well.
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
        bool nextHeaderRead = false;
        haveLine = source.next(line);
        while (haveLine) {
            int other = 0;
            // The first line of a block is the title, which may read like a header. It must not
            // end the block, and checkLevel reports it instead.
            if (blockLines > 0 && worlddata::isAreaHeaderLine(line, &other)) {
                out.add(source.lineNumber(), "END AREA " + std::to_string(area) +
                                                 " is missing before AREA " +
                                                 std::to_string(other));
                // line already holds the next header, so the outer loop has to handle it before
                // reading on.
                nextHeaderRead = true;
                break;
            }
            if (worlddata::isAreaTrailerLine(line, &other)) {
                // A trailer with the wrong number still closes the block; otherwise the following
                // area would be swallowed.
                if (other != area) {
                    out.add(source.lineNumber(), "END AREA " + std::to_string(other) +
                                                     " closes AREA " + std::to_string(area));
                }
                closed = true;
                break;
            }
            // Bounds the memory a block can take when its trailer never comes. The return also
            // skips checking this block and comparing the area count.
            if (++blockLines > kMaxAreaLines) {
                out.add(source.lineNumber(),
                        "area " + std::to_string(area) + " runs on for more than " +
                            std::to_string(kMaxAreaLines) + " lines: stopping here");
                return;
            }
            block += line;
            // Puts back the line end that next() removed, so that blockSource splits the text into
            // the same lines.
            block += '\r';
            haveLine = source.next(line);
        }
        // Reported one line past the last one read, where the trailer should have stood.
        if (!haveLine && !closed) {
            out.add(source.lineNumber() + 1,
                    "file ends before END AREA " + std::to_string(area));
        }
        // Keeps a wild number in a header from growing seen or indexing it below 0. The area is
        // marked before checkLevel runs, because titleMisleads must already know its header.
        if (area >= 0 && area <= worlddata::kMaxAreas) {
            if (seen.size() <= static_cast<std::size_t>(area)) seen.resize(area + 1, false);
            seen[area] = true;
        }
        LineSource blockSource(block);
        checkLevel(blockSource, headerLine, area, titleMisleads, out);
        // Steps over the trailer line, unless the block ended at a header that is still to be
        // handled.
        if (!nextHeaderRead && haveLine) haveLine = source.next(line);
    }
    // With a full list the walk stopped early, so present would cover only part of the file.
    if (out.full()) return;
    // Without a count the first line has already been reported, and a comparison would only repeat
    // that.
    if (hasCount && declared != present) {
        out.add(1, "first line says " + std::to_string(declared) + (declared == 1 ? " area" : " areas") +
                       " but " + std::to_string(present) + (present == 1 ? " is" : " are") +
                       " present");
    }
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
    while (source.lineNumber() < kLinesLookedAt && source.next(line)) {
        if (worlddata::isAreaHeaderLine(line) || worlddata::isAreaTrailerLine(line)) return true;
    }
    return false;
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

}  // namespace

// Opens the file twice, once to judge its kind and once to check it. Callers must test readable
// before using problems, as a failure in the second pass can leave both set.
CheckResult checkFile(const std::string& path) {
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

    {
        File file = open();
        if (!file) return result;
        bool firstLineTooLong = true;
        // Looks at one byte more than the longest line, so a first line of exactly kMaxLineLength
        // bytes still fits when its '\r' follows. Reading byte by byte stops there, however long
        // the line is.
        for (int i = 0; i <= worlddata::kMaxLineLength; ++i) {
            const int c = std::getc(file.get());
            if (c == EOF || c == '\r') {
                firstLineTooLong = false;
                break;
            }
        }
        // The length test used up bytes of the first line, and the scan has to begin with that
        // line.
        std::rewind(file.get());
        LineSource scan(file.get());
        result.isWorld = looksLikeWorld(scan, firstLineTooLong);
        // A scan cut short by a read error could take a world for a level, so isWorld is not acted
        // on then.
        if (readFailed(scan)) return result;
    }
    File file = open();
    if (!file) return result;
    LineSource source(file.get());
    Reporter out(result.problems);
    if (result.isWorld) {
        checkWorld(source, out);
    } else {
        checkLevel(source, 0, 0, {}, out);
    }
    // A read error looks like the end of the data to the checks, so "ends early" messages may be
    // false; the result is marked unreadable for that reason.
    readFailed(source);
    sortByLine(result.problems);
    return result;
}

// Does the same for data in memory, where no file can fail to open or read, so readable and error
// keep their initial values.
CheckResult checkBytes(std::string_view bytes) {
    CheckResult result;
    const std::size_t firstEnd = bytes.find('\r');
    // Without any '\r' the whole input is the first line. Comparing with > gives the same limit as
    // the byte loop in checkFile.
    const std::size_t firstLength = firstEnd == std::string_view::npos ? bytes.size() : firstEnd;
    LineSource scan(bytes);
    result.isWorld =
        looksLikeWorld(scan, firstLength > static_cast<std::size_t>(worlddata::kMaxLineLength));
    LineSource source(bytes);
    Reporter out(result.problems);
    if (result.isWorld) {
        checkWorld(source, out);
    } else {
        checkLevel(source, 0, 0, {}, out);
    }
    sortByLine(result.problems);
    return result;
}

}  // namespace worldtool
