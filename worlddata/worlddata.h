// Level and world files: the text formats shared by the game and the editor,
// and the reading rule both programs use. Knows nothing of the kit: the
// programs draw each object as the reader hands it over.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace worlddata {

constexpr int kMaxObjects = 50;     // per kind
constexpr int kMaxLineLength = 255; // longer lines are cut (the rest is skipped)
constexpr int kMaxAreas = 99;

// Fixed order of the kinds in the files.
enum class ObjectKind : int { Trees = 0, Walls = 1, Houses = 2, Water = 3 };
constexpr std::array<ObjectKind, 4> kAllKinds = {ObjectKind::Trees, ObjectKind::Walls,
                                                 ObjectKind::Houses, ObjectKind::Water};
const char* labelWord(ObjectKind kind);  // "TREES", "WALLS", "HOUSES", "WATER"

struct Position {
    int16_t x = 0;
    int16_t y = 0;
};

// Objects of one kind; positions[0 .. count-1] hold objects 1..count.
struct ObjectTable {
    int16_t count = 0;
    std::array<Position, kMaxObjects> positions{};
};

struct AreaObjects {
    std::array<ObjectTable, 4> tables{};
    ObjectTable& operator[](ObjectKind k) { return tables[static_cast<int>(k)]; }
    const ObjectTable& operator[](ObjectKind k) const { return tables[static_cast<int>(k)]; }
};

struct StartPosition {
    int16_t x = 0;
    int16_t y = 0;
    int16_t facing = 0;  // 0 up, 1 down, 2 left, 3 right
};

// Rounds to the nearest integer, halves to even, saturating to 16 bits.
int16_t roundHalfEven16(double value);

// The reading rule of numeric lines: the first 10 characters, trimmed of
// blanks at both ends, the decimal number the text begins with (0 when
// none), rounded halves to even.
int16_t parseLevelNumber(std::string_view line);

// The same without the 10-character cut (first line of a world, config lines).
int16_t parseWholeLineNumber(std::string_view line);

// A source of lines: everything up to the next CR is a line, an LF right
// after the CR is skipped. Lines are cut at kMaxLineLength characters.
// Bounded memory and time whatever the input (no CR at all, NUL bytes, huge files).
class LineSource {
public:
    explicit LineSource(std::FILE* file);           // does not take ownership
    explicit LineSource(std::string_view bytes);    // reads from memory
    // Reads the next line; false at the end of the input (line is then "").
    bool next(std::string& line);
    int lineNumber() const { return lineNumber_; }  // number of the line last read, 1-based
    bool atEnd();

private:
    int get();
    std::FILE* file_ = nullptr;
    std::string_view bytes_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
};

// What a reader found wrong; the values read are still usable.
struct ReadReport {
    bool endedEarly = false;     // the input ended before the last value; missing values are 0
    bool countTooLarge = false;  // a count above 50: the first 50 objects were kept
    int firstProblemLine = 0;    // line number (in the source) of the first problem, 0 when none
    bool ok() const { return !endedEarly && !countTooLarge; }
};

// Called for each object as soon as its position has been read (index 0-based).
using ObjectCallback = std::function<void(ObjectKind kind, int index, Position pos)>;

// Reads the lines after the title line: four count lines with their
// positions, then tank 1 and tank 2 (x, y, facing).
ReadReport readLevelBody(LineSource& source, AreaObjects& objects, StartPosition& tank1,
                         StartPosition& tank2, const ObjectCallback& onObject = {});

// Writes the level layout, lines ended with CR LF. The title's leading blanks
// are removed. Writes to a temporary file and renames it into place, so a
// failure never destroys the previous file. Returns false on failure.
bool writeLevelFile(const std::string& path, std::string_view title, const AreaObjects& objects,
                    const StartPosition& tank1, const StartPosition& tank2);
// The bytes writeLevelFile writes.
std::string levelFileBytes(std::string_view title, const AreaObjects& objects,
                           const StartPosition& tank1, const StartPosition& tank2);

// First line of a world file converted whole; 0 when missing or no number.
int16_t readAreaCount(const std::string& worldPath);

// Reads lines until one equals "AREA " + n exactly. False when the input ends first.
bool seekArea(LineSource& source, int areaNumber);

// The world compiler's output. Each area's lines are copied as read from its
// level file (every line ended with CR LF).
struct WorldArea {
    std::vector<std::string> levelLines;
};
std::string worldFileBytes(const std::vector<WorldArea>& areas);
bool writeWorldFile(const std::string& path, const std::vector<WorldArea>& areas);

// All lines of a file by the reading rule (bounded: at most maxLines lines).
bool readAllLines(const std::string& path, std::vector<std::string>& lines,
                  std::size_t maxLines = 100000);

}  // namespace worlddata
