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

// The playfield: the top-left corner of a picture or a tank stays within
// 0..kPlayfieldMaxX and 0..kPlayfieldMaxY, so that it ends above the status
// strip and inside the right edge; the wider trees stop at kPlayfieldMaxTreesX.
constexpr int kPlayfieldMaxX = 300;
constexpr int kPlayfieldMaxY = 160;
constexpr int kPlayfieldMaxTreesX = 277;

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

// True when parseLevelNumber finds a number in the line (a value of 0 read from
// a line without one is then told apart from a written "0").
bool hasLevelNumber(std::string_view line);
// True when parseWholeLineNumber finds a number in the line.
bool hasWholeLineNumber(std::string_view line);

// Number text as the files hold it: decimal, "-" for negatives, no blanks.
std::string numberText(int value);
// The line that starts area n in a world ("AREA 3") and the one that ends it ("END AREA 3").
std::string areaHeaderLine(int areaNumber);
std::string areaTrailerLine(int areaNumber);
// True when the line is exactly a header line; *areaNumber receives its number.
bool isAreaHeaderLine(std::string_view line, int* areaNumber = nullptr);
bool isAreaTrailerLine(std::string_view line, int* areaNumber = nullptr);

// A source of lines: everything up to the next CR or LF is a line; an LF
// right after a CR belongs to the same line end. Lines are cut at kMaxLineLength characters.
// Bounded memory and time whatever the input (no CR at all, NUL bytes, huge files).
class LineSource {
public:
    explicit LineSource(std::FILE* file);           // does not take ownership
    explicit LineSource(std::string_view bytes);    // reads from memory (not copied: keep it alive)
    explicit LineSource(const char* bytes) : LineSource(std::string_view(bytes)) {}
    LineSource(std::string&&) = delete;             // would read a destroyed temporary
    // Reads the next line; false at the end of the input (line is then "").
    bool next(std::string& line);
    int lineNumber() const { return lineNumber_; }  // number of the line last read, 1-based
    bool atEnd();
    // True when reading the file failed (the lines read so far are still valid).
    bool failed() const;

private:
    int get();
    void unget(int c);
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
    int endedEarlyLine = 0;      // the line where the first missing value belonged, 0 when none
    int countTooLargeLine = 0;   // the first count line above 50, 0 when none
    bool ok() const { return !endedEarly && !countTooLarge; }
};

// Called for each object as soon as its position has been read (index 0-based).
using ObjectCallback = std::function<void(ObjectKind kind, int index, Position pos)>;

// Reads the lines after the title line: four count lines with their
// positions, then tank 1 and tank 2 (x, y, facing). Every value goes through
// parseLevelNumber. A count above 50 keeps the first 50 objects and reads
// past the lines of the others, so the values after them come from their
// own lines; a negative count holds no objects. Past the end of the source
// every value is 0; onObject is still called for each object of a count, so
// what is drawn is always what the table holds.
ReadReport readLevelBody(LineSource& source, AreaObjects& objects, StartPosition& tank1,
                         StartPosition& tank2, const ObjectCallback& onObject = {});

// What each value line of a level body stands for; lets a checker look at
// every line the reader takes in, in file order.
enum class ValueRole {
    Count,         // kind
    X,             // kind, index (0-based)
    Y,             // kind, index
    SkippedX,      // kind, index >= 50: an object beyond the table, read past
    SkippedY,
    TankX,         // index 0 for tank 1, 1 for tank 2
    TankY,
    TankFacing,
};
struct ValueLine {
    ValueRole role = ValueRole::Count;
    ObjectKind kind = ObjectKind::Trees;  // for the object roles
    int index = 0;
    int line = 0;            // line number in the source
    bool missing = false;    // the source had ended; value is 0 and text empty
    std::string_view text;   // the line as read (valid during the call only)
    int16_t value = 0;       // parseLevelNumber(text), before any cut of a count
};
using ValueCallback = std::function<void(const ValueLine&)>;
ReadReport readLevelBody(LineSource& source, AreaObjects& objects, StartPosition& tank1,
                         StartPosition& tank2, const ObjectCallback& onObject,
                         const ValueCallback& onValue);

// Writes the level layout, lines ended with CR LF. The title's leading blanks
// are removed. Writes to a temporary file and renames it into place, so a
// failure never destroys the previous file. Returns false on failure.
bool writeLevelFile(const std::string& path, std::string_view title, const AreaObjects& objects,
                    const StartPosition& tank1, const StartPosition& tank2);
// The bytes writeLevelFile writes. Counts outside 0..50 are written as the
// nearest of 0 and 50, so a table never writes objects it does not hold.
std::string levelFileBytes(std::string_view title, const AreaObjects& objects,
                           const StartPosition& tank1, const StartPosition& tank2);

// First line of a world file converted whole; 0 when missing or no number.
// Reads at most the first kMaxLineLength characters of the file.
int16_t readAreaCount(const std::string& worldPath);
// The first line of a file, cut at kMaxLineLength; the rest of the file is not read.
bool readFirstLine(const std::string& path, std::string& line);

// Reads lines until one equals "AREA " + n exactly. False when the input ends first.
bool seekArea(LineSource& source, int areaNumber);

// The world compiler's output. Each area's lines are copied as read from its
// level file (every line ended with CR LF): N, then per area "AREA k", its
// lines, "END AREA k".
struct WorldArea {
    std::vector<std::string> levelLines;
};
std::string worldFileBytes(const std::vector<WorldArea>& areas);
bool writeWorldFile(const std::string& path, const std::vector<WorldArea>& areas);

// All lines of a file by the reading rule (bounded: at most maxLines lines).
// False when the file cannot be read or holds more than maxLines lines
// (lines then holds the first maxLines). A world compiler that copies level
// files with readAllLines and writes them with writeWorldFile produces the
// same bytes as every other one that does.
bool readAllLines(const std::string& path, std::vector<std::string>& lines,
                  std::size_t maxLines = 100000);

// Writes bytes to a temporary file beside path and renames it into place, so
// the previous file survives any failure. Keeps the permissions of a file it
// replaces. Only a missing or regular file is replaced. False on failure
// (nothing is left behind); `error`, when given, holds the reason.
bool writeFileReplacing(const std::string& path, std::string_view bytes,
                        std::string* error = nullptr);

}  // namespace worlddata
