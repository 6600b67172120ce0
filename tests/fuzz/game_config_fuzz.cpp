// "BROVA.CNF" on arbitrary bytes: the game's reading from the file agrees
// with the reading of the same bytes in memory and with the number rule
// applied line by line, and the settings taken from the values stay within
// their 16-bit limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/screens/screens.h"
#include "tests/fuzz/fuzz_support.h"
#include "worlddata/worlddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const game::ConfigValues fromMemory = game::readConfigValues(bytes);
    fuzz::File file = fuzz::openBytes(bytes);
    worlddata::LineSource source(file.get());
    const game::ConfigValues fromFile = game::readConfigValues(source);
    fuzz::require(fromFile == fromMemory);
    fuzz::require(fromMemory[0] == 0);

    // Line i holds value i; missing lines are 0.
    worlddata::LineSource lines(bytes);
    std::string line;
    for (int i = 1; i <= 7; ++i) {
        const int16_t expected = lines.next(line) ? worlddata::parseWholeLineNumber(line) : 0;
        fuzz::require(fromMemory[i] == expected);
    }

    game::GameSettings settings;
    game::applyConfigValues(settings, fromMemory);
    fuzz::require(settings.configValues == fromMemory);
    fuzz::require(settings.soundDevices == fromMemory[1]);
    fuzz::require(settings.sbIrq == fromMemory[3] && settings.sbDma == fromMemory[4]);
    fuzz::require(settings.detailMode == fromMemory[5] && settings.timeLimitOn == fromMemory[6]);
    long slowdown = static_cast<long>(fromMemory[7]) * 150;
    if (slowdown > INT16_MAX) slowdown = INT16_MAX;
    if (slowdown < INT16_MIN) slowdown = INT16_MIN;
    fuzz::require(settings.slowdownLoops == slowdown);
    return 0;
}
