// Level files: the title line, the four object kinds with their positions,
// and the two tank starts, one value per line.
#include <algorithm>
#include <string>
#include <string_view>

#include "worlddata/worlddata.h"

namespace worlddata {

namespace {

// The kind word starts at a multiple of this column. The reader parses only the first 10
// characters of a line as the number, so the word stays outside that window.
constexpr std::size_t kCountFieldWidth = 14;
constexpr std::string_view kLineEnd = "\r\n";

// Pulls values off the source one line at a time; past the end of the
// source every value is 0 and the first missing line is remembered.
class ValueReader {
public:
    // Keeps references only, so the source, the report and the callback must outlive the reader.
    ValueReader(LineSource& source, ReadReport& report, const ValueCallback& onValue)
        : source_(source), report_(report), onValue_(onValue) {}

    // Once a line is missing, the source is not asked again, yet each later call still reports its
    // value to the callback, marked missing. Callers can therefore run their loops to the end
    // without checking for it.
    int16_t read(ValueRole role, ObjectKind kind, int index) {
        ValueLine value;
        value.role = role;
        value.kind = kind;
        value.index = index;
        if (!ended_ && source_.next(line_)) {
            value.line = source_.lineNumber();
            value.text = line_;
            value.value = parseLevelNumber(line_);
        } else {
            if (!ended_) {
                ended_ = true;
                missingLine_ = source_.lineNumber() + 1;
                report_.endedEarly = true;
                report_.endedEarlyLine = missingLine_;
                noteProblem(missingLine_);
            }
            value.line = missingLine_;
            value.missing = true;
        }
        if (onValue_) onValue_(value);
        return value.value;
    }

    // Keeps the first line noted, with 0 meaning none so far, so problems must be noted in reading
    // order.
    void noteProblem(int line) {
        if (report_.firstProblemLine == 0) report_.firstProblemLine = line;
    }
    int lastLine() const { return source_.lineNumber(); }

private:
    LineSource& source_;
    ReadReport& report_;
    const ValueCallback& onValue_;
    std::string line_;
    bool ended_ = false;
    int missingLine_ = 0;
};

void appendLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append(kLineEnd);
}

// Rounds up to the next full field, leaving at least one blank before the word. A count of 12 has
// 2 characters, (2 / 14 + 1) * 14 = 14, so twelve blanks follow it.
std::string countLine(int count, ObjectKind kind) {
    std::string line = numberText(count);
    const std::size_t width = (line.size() / kCountFieldWidth + 1) * kCountFieldWidth;
    line.resize(width, ' ');
    line += labelWord(kind);
    return line;
}

}  // namespace

const char* labelWord(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Trees: return "TREES";
        case ObjectKind::Walls: return "WALLS";
        case ObjectKind::Houses: return "HOUSES";
        case ObjectKind::Water: return "WATER";
    }
    return "";
}

ReadReport readLevelBody(LineSource& source, AreaObjects& objects, StartPosition& tank1,
                         StartPosition& tank2, const ObjectCallback& onObject) {
    return readLevelBody(source, objects, tank1, tank2, onObject, ValueCallback{});
}

// The source must stand just past the title line, as the first value read is the count of the
// first kind. A trailer line after the last tank value is left unread.
ReadReport readLevelBody(LineSource& source, AreaObjects& objects, StartPosition& tank1,
                         StartPosition& tank2, const ObjectCallback& onObject,
                         const ValueCallback& onValue) {
    ReadReport report;
    ValueReader reader(source, report, onValue);
    for (ObjectKind kind : kAllKinds) {
        ObjectTable& table = objects[kind];
        const int16_t count = reader.read(ValueRole::Count, kind, 0);
        // Only the first oversized count is recorded. Its line number must be taken now, before
        // the positions move the source on.
        if (count > kMaxObjects && !report.countTooLarge) {
            report.countTooLarge = true;
            report.countTooLargeLine = reader.lastLine();
            reader.noteProblem(report.countTooLargeLine);
        }
        // A negative count holds no objects; above 50 the table keeps the
        // first 50 and the lines of the others are read past, so the values
        // after them still come from their own lines.
        const int kept = std::clamp<int>(count, 0, kMaxObjects);
        table.count = static_cast<int16_t>(kept);
        // Entries from kept onward are not touched, so only the first table.count positions hold
        // values from this source.
        for (int i = 0; i < kept; ++i) {
            Position& pos = table.positions[static_cast<std::size_t>(i)];
            pos.x = reader.read(ValueRole::X, kind, i);
            pos.y = reader.read(ValueRole::Y, kind, i);
            if (onObject) onObject(kind, i, pos);
        }
        // With a count of 53, i runs from 50 to 52 and six lines are passed over. A negative count
        // skips both loops.
        for (int i = kept; i < count; ++i) {
            reader.read(ValueRole::SkippedX, kind, i);
            reader.read(ValueRole::SkippedY, kind, i);
        }
    }
    StartPosition* tanks[2] = {&tank1, &tank2};
    for (int t = 0; t < 2; ++t) {
        // Trees is only a filler here; the role and the index t identify a tank value.
        tanks[t]->x = reader.read(ValueRole::TankX, ObjectKind::Trees, t);
        tanks[t]->y = reader.read(ValueRole::TankY, ObjectKind::Trees, t);
        tanks[t]->facing = reader.read(ValueRole::TankFacing, ObjectKind::Trees, t);
    }
    return report;
}

std::string levelFileBytes(std::string_view title, const AreaObjects& objects,
                           const StartPosition& tank1, const StartPosition& tank2) {
    std::string out;
    // The title must come back as one line: a CR inside it would end the
    // line early and shift every value after it.
    std::string titleLine;
    const std::size_t firstNonBlank = title.find_first_not_of(' ');
    if (firstNonBlank != std::string_view::npos) {
        for (char c : title.substr(firstNonBlank)) {
            if (c != '\r') titleLine.push_back(c);
        }
    }
    // Cut after blanks and CRs are dropped, so they use up none of the length LineSource keeps.
    if (titleLine.size() > static_cast<std::size_t>(kMaxLineLength)) {
        titleLine.resize(static_cast<std::size_t>(kMaxLineLength));
    }
    appendLine(out, titleLine);
    for (ObjectKind kind : kAllKinds) {
        const ObjectTable& table = objects[kind];
        // The same clamped count goes into the count line and bounds the loop, so the number
        // written matches the pairs that follow.
        const int count = std::clamp<int>(table.count, 0, kMaxObjects);
        appendLine(out, countLine(count, kind));
        for (int i = 0; i < count; ++i) {
            const Position& pos = table.positions[static_cast<std::size_t>(i)];
            appendLine(out, numberText(pos.x));
            appendLine(out, numberText(pos.y));
        }
    }
    // The order x, y, facing must match readLevelBody, since the lines carry no labels.
    for (const StartPosition* tank : {&tank1, &tank2}) {
        appendLine(out, numberText(tank->x));
        appendLine(out, numberText(tank->y));
        appendLine(out, numberText(tank->facing));
    }
    return out;
}

// The whole content is built in memory before the file is replaced.
bool writeLevelFile(const std::string& path, std::string_view title, const AreaObjects& objects,
                    const StartPosition& tank1, const StartPosition& tank2) {
    return writeFileReplacing(path, levelFileBytes(title, objects, tank1, tank2));
}

}  // namespace worlddata
