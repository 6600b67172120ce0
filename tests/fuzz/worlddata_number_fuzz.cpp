// The reading rule of numbers against an independent reading: strtod on
// the part of the text that forms the number, rounded halves to even.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "worlddata/worlddata.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of text (after blanks), through strtod; false
// when there is none or when it has too many digits for a double to decide
// its rounding exactly.
bool referenceValue(std::string_view text, int16_t* value) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    std::string number;
    if (text[i] == '+' || text[i] == '-') number.push_back(text[i++]);
    int digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        number.push_back(text[i++]);
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        number.push_back(text[i++]);
        while (i < text.size() && isDigit(text[i])) {
            number.push_back(text[i++]);
            ++digits;
        }
    }
    if (digits == 0 || digits > 15) return false;
    *value = worlddata::roundHalfEven16(std::strtod(number.c_str(), nullptr));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const int16_t whole = worlddata::parseWholeLineNumber(text);
    int16_t expected = 0;
    const bool found = referenceValue(text, &expected);
    const std::size_t digitsSeen = text.find_first_of("0123456789");
    if (found) {
        fuzz::require(whole == expected);
        fuzz::require(worlddata::hasWholeLineNumber(text));
    } else if (digitsSeen == std::string_view::npos) {
        fuzz::require(whole == 0);
        fuzz::require(!worlddata::hasWholeLineNumber(text));
    }

    // The level rule looks at the first 10 characters only.
    const int16_t level = worlddata::parseLevelNumber(text);
    fuzz::require(level == worlddata::parseWholeLineNumber(text.substr(0, 10)));
    fuzz::require(worlddata::hasLevelNumber(text) == worlddata::hasWholeLineNumber(text.substr(0, 10)));

    // Number text reads back as the number it was written from.
    fuzz::require(worlddata::parseLevelNumber(worlddata::numberText(level)) == level);
    fuzz::require(worlddata::parseWholeLineNumber(worlddata::numberText(whole)) == whole);
    return 0;
}
