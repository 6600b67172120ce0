// The reading rule of numeric lines, shared by the game's area entry, the
// editor's load and the configuration reader.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "worlddata/worlddata.h"

namespace worlddata {

namespace {

constexpr std::size_t kLevelNumberWidth = 10;

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct ParsedNumber {
    bool found = false;
    int16_t value = 0;
};

// Reads the decimal number the text begins with: an optional sign, digits,
// an optional fraction (".5" and "7." count). Rounds the exact decimal
// value to the nearest integer, halves to even, and saturates to 16 bits.
// Works on the digits themselves, so "2.5000000000000000001" rounds up
// where a double would have lost the tail.
ParsedNumber parseLeadingNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // 40000 is already beyond the 16-bit range on either side; stop growing there.
    constexpr int64_t kBeyondRange = 40000;
    int64_t whole = 0;
    bool anyDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        anyDigit = true;
        if (whole < kBeyondRange) whole = whole * 10 + (text[i] - '0');
        ++i;
    }
    // The fraction decides the rounding: above, below or exactly one half.
    int fractionVsHalf = -1;  // -1 below a half (or none), 0 exactly a half, 1 above
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && isDigit(text[i])) {
            anyDigit = true;
            const int first = text[i] - '0';
            ++i;
            bool tailNonZero = false;
            while (i < text.size() && isDigit(text[i])) {
                if (text[i] != '0') tailNonZero = true;
                ++i;
            }
            if (first > 5 || (first == 5 && tailNonZero)) {
                fractionVsHalf = 1;
            } else if (first == 5) {
                fractionVsHalf = 0;
            }
        }
    }
    if (!anyDigit) return {};
    int64_t magnitude = whole;
    if (fractionVsHalf > 0 || (fractionVsHalf == 0 && (whole % 2) != 0)) ++magnitude;
    int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int16_t>::max()) value = std::numeric_limits<int16_t>::max();
    if (value < std::numeric_limits<int16_t>::min()) value = std::numeric_limits<int16_t>::min();
    return {true, static_cast<int16_t>(value)};
}

std::string_view levelNumberWindow(std::string_view line) {
    return trimBlanks(line.substr(0, kLevelNumberWidth));
}

}  // namespace

int16_t roundHalfEven16(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMax = std::numeric_limits<int16_t>::max();
    constexpr double kMin = std::numeric_limits<int16_t>::min();
    if (value >= kMax) return static_cast<int16_t>(kMax);
    if (value <= kMin) return static_cast<int16_t>(kMin);
    double lower = std::floor(value);
    const double diff = value - lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0.0)) lower += 1.0;
    if (lower > kMax) lower = kMax;
    return static_cast<int16_t>(lower);
}

int16_t parseLevelNumber(std::string_view line) {
    return parseLeadingNumber(levelNumberWindow(line)).value;
}

bool hasLevelNumber(std::string_view line) {
    return parseLeadingNumber(levelNumberWindow(line)).found;
}

int16_t parseWholeLineNumber(std::string_view line) {
    return parseLeadingNumber(trimBlanks(line)).value;
}

bool hasWholeLineNumber(std::string_view line) {
    return parseLeadingNumber(trimBlanks(line)).found;
}

std::string numberText(int value) { return std::to_string(value); }

std::string areaHeaderLine(int areaNumber) { return "AREA " + numberText(areaNumber); }

std::string areaTrailerLine(int areaNumber) { return "END AREA " + numberText(areaNumber); }

namespace {

// "PREFIX" followed by number text exactly as the writer spells it: no
// blanks, no plus sign, no leading zeros.
bool matchesPrefixedNumber(std::string_view line, std::string_view prefix, int* number) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    std::string_view digits = line.substr(prefix.size());
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 9) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    if (negative && digits == "0") return false;
    int value = 0;
    for (char c : digits) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (number) *number = negative ? -value : value;
    return true;
}

}  // namespace

bool isAreaHeaderLine(std::string_view line, int* areaNumber) {
    return matchesPrefixedNumber(line, "AREA ", areaNumber);
}

bool isAreaTrailerLine(std::string_view line, int* areaNumber) {
    return matchesPrefixedNumber(line, "END AREA ", areaNumber);
}

}  // namespace worlddata
