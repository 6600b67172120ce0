// SETUP for PX_BROVA. Asks in plain words for the seven values of the game's
// configuration file "BROVA.CNF" and writes it into the current directory
// (the game directory). With --defaults it writes the defaults without asking.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigName = "BROVA.CNF";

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
std::array<Question, 7> questions() {
    return {{
        {"Sound and music",
         "1 = sound effects and music, 2 = sound effects only, 3 = music only, 4 = no sound",
         1, {1, 2, 3, 4}, 0, 0, true},
        {"(not used)", "", 2, {}, 0, 0, false},
        {"Sound card interrupt line (IRQ)", "2 to 15; 5 on most cards", 5, {}, 2, 15, true},
        {"Sound card DMA channel", "0, 1 or 3; 1 on most cards", 1, {0, 1, 3}, 0, 0, true},
        {"Detail",
         "1 = plain, 2 = detailed (objects drawn over the tanks, rippling water)",
         2, {1, 2}, 0, 0, true},
        {"Time limit for rounds", "1 = on (500 seconds a round), 0 = off", 1, {0, 1}, 0, 0, true},
        {"Slow-down for very fast machines",
         "1 = none, 2 or more = slower and slower (up to 218)", 1, {}, 1, 218, true},
    }};
}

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
    if (digits.empty() || digits.size() > 6) return false;
    std::size_t start = digits[0] == '-' ? 1 : 0;
    if (start == digits.size()) return false;
    for (std::size_t i = start; i < digits.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return false;
    value = std::stoi(digits);
    return true;
}

// Asks until the answer is one of the allowed values; Enter alone, or the
// end of the input, takes the default.
int ask(const Question& q) {
    for (;;) {
        std::cout << "\n" << q.text << "\n  " << q.choices << "\n  [" << q.defaultValue << "]: "
                  << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) {
            std::cout << q.defaultValue << "\n";
            return q.defaultValue;
        }
        if (answer.find_first_not_of(" \t\r") == std::string::npos) return q.defaultValue;
        int value = 0;
        if (parseAnswer(answer, value) && acceptable(q, value)) return value;
        std::cout << "  Please answer with one of the numbers shown, or press Enter for "
                  << q.defaultValue << ".\n";
    }
}

// The name the game will find: an existing file of that name in any case of
// letters, else the name itself.
std::string configPath() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(".", ec)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == kConfigName) return name;
    }
    return kConfigName;
}

// Written beside the old file and put in its place once complete, so a
// failure never leaves a half-written configuration.
bool writeConfig(const std::array<int, 7>& values, std::string& error) {
    const std::string path = configPath();
    std::string text;
    for (int v : values) text += std::to_string(v) + "\r\n";
    return worlddata::writeFileReplacing(path, text, &error);
}

void usage() {
    std::cout << "Usage: brova-setup [--defaults]\n"
                 "Asks for the sound, detail, time limit and slow-down settings of PX_BROVA\n"
                 "and writes them to BROVA.CNF in the current directory (the game directory).\n"
                 "  --defaults  write the default settings without asking\n"
                 "  --help      show this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    // A stop signal while asking leaves no half-written file.
    safefile::installStopSignals(false);
    safefile::removeStaleTemporaries("");
    bool defaults = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--defaults") {
            defaults = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "brova-setup: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }

    const auto qs = questions();
    std::array<int, 7> values{};
    if (!defaults) {
        std::cout << "BROVA SETUP\n"
                     "Answer each question with a number, or press Enter to keep the value in "
                     "brackets.\n";
    }
    for (std::size_t i = 0; i < qs.size(); ++i)
        values[i] = (defaults || !qs[i].asked) ? qs[i].defaultValue : ask(qs[i]);

    std::string error;
    if (!writeConfig(values, error)) {
        std::cerr << "brova-setup: cannot write " << kConfigName << " here: " << error << "\n";
        return 1;
    }
    std::cout << (defaults ? "" : "\n") << kConfigName << " written.\n";
    return 0;
}
