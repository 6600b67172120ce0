// The checks of `brova-world check`: everything in a level or world file
// that the game or the editor would read differently from what its author
// meant, each with the line it concerns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace worldtool {

struct Problem {
    int line = 0;
    std::string message;
};

struct CheckResult {
    bool readable = true;   // false: the file could not be opened or read
    bool isWorld = false;   // what the content was taken for
    std::string error;      // why it could not be read
    int areas = 0;          // the areas found in a world
    std::vector<Problem> problems;
};

// Reports stop after this many problems; the last one then says so.
constexpr std::size_t kMaxProblems = 100;
// An area longer than this cannot be a level; the check stops there.
constexpr int kMaxAreaLines = 10000;

// What the file is to be checked as: told apart by its content, or a level
// whatever it holds (a level named to be compiled into a world).
enum class Content { Either, Level };

CheckResult checkFile(const std::string& path, Content content = Content::Either);
CheckResult checkBytes(std::string_view bytes);

}  // namespace worldtool
