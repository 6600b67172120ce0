// The questions SETUP asks, one for each line of BROVA.CNF, and how it takes
// the answers typed to them.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace setup {

struct Question {
    const char* text;     // shown before the choices
    const char* choices;  // what each value means
    int defaultValue;
    std::vector<int> allowed;  // empty: any value in [low, high]
    int low;
    int high;
    bool asked;           // false: written without asking
};

// Line by line, in the order the game reads them.
std::array<Question, 7> questions();

bool acceptable(const Question& q, int value);

// A whole number and nothing else (blanks around it allowed).
bool parseAnswer(const std::string& text, int& value);

// Asks until the answer is one of the allowed values; Enter alone, or the
// end of the input, takes the default.
int ask(const Question& q, std::istream& in, std::ostream& out);

}  // namespace setup
