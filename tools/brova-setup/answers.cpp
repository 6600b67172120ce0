// The questions SETUP asks and how it takes the answers.
#include "tools/brova-setup/answers.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <string>

#include "game/screens/config_defaults.h"

namespace setup {

// Line by line, in the order the game reads them.
std::array<Question, 7> questions() {
    // A row's position is its index in the values that are written, and its default comes from the
    // same index of kDefaultConfig, so rows cannot be reordered alone. A row gives either a list
    // of values or a range: the DMA channel needs the list, as a range from 0 to 3 would let 2 in.
    return {{
        {"Sound and music",
         "1 = sound effects and music, 2 = sound effects only, 3 = music only, 4 = no sound",
         game::kDefaultConfig[0], {1, 2, 3, 4}, 0, 0, true},
        {"(not used)", "", game::kDefaultConfig[1], {}, 0, 0, false},
        {"Sound card interrupt line (IRQ)", "2 to 15; 5 on most cards", game::kDefaultConfig[2],
         {}, 2, 15, true},
        {"Sound card DMA channel", "0, 1 or 3; 1 on most cards", game::kDefaultConfig[3],
         {0, 1, 3}, 0, 0, true},
        {"Detail",
         "1 = plain, 2 = detailed (objects drawn over the tanks, rippling water)",
         game::kDefaultConfig[4], {1, 2}, 0, 0, true},
        {"Time limit for rounds", "1 = on (500 seconds a round), 0 = off",
         game::kDefaultConfig[5], {0, 1}, 0, 0, true},
        {"Slow-down for very fast machines",
         "1 = none, 2 or more = slower and slower (up to 218)", game::kDefaultConfig[6], {}, 1,
         218, true},
    }};
}

// A list, when there is one, decides alone and low and high are ignored; otherwise both ends of
// the range count as allowed, so an IRQ of 15 passes and 16 does not.
bool acceptable(const Question& q, int value) {
    if (!q.allowed.empty())
        return std::find(q.allowed.begin(), q.allowed.end(), value) != q.allowed.end();
    return value >= q.low && value <= q.high;
}

// A whole number and nothing else (blanks around it allowed).
bool parseAnswer(const std::string& text, int& value) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return false;
    std::size_t end = text.find_last_not_of(" \t\r");
    std::string digits = text.substr(begin, end - begin + 1);
    // Six characters, a minus included, keep the number between -99999 and 999999, so std::stoi
    // cannot overflow.
    if (digits.empty() || digits.size() > 6) return false;
    std::size_t start = digits[0] == '-' ? 1 : 0;
    // A lone "-" has no digits, and std::stoi would throw on it.
    if (start == digits.size()) return false;
    for (std::size_t i = start; i < digits.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return false;
    value = std::stoi(digits);
    return true;
}

// Asks until the answer is one of the allowed values; Enter alone, or the
// end of the input, takes the default.
int ask(const Question& q, std::istream& in, std::ostream& out) {
    for (;;) {
        out << "\n" << q.text << "\n  " << q.choices << "\n  [" << q.defaultValue << "]: "
                  << std::flush;
        std::string answer;
        // At the end of the input asking again would loop for ever, so the default is taken and
        // printed where the answer would have stood.
        if (!std::getline(in, answer)) {
            out << q.defaultValue << "\n";
            return q.defaultValue;
        }
        // Tested before parseAnswer(), which refuses a blank line and would cause the question to
        // be repeated.
        if (answer.find_first_not_of(" \t\r") == std::string::npos) return q.defaultValue;
        int value = 0;
        if (parseAnswer(answer, value) && acceptable(q, value)) return value;
        out << "  Please answer with one of the numbers shown, or press Enter for "
                  << q.defaultValue << ".\n";
    }
}

}  // namespace setup
