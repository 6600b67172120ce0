// SETUP's questions answered with arbitrary text: every value it takes is
// one the game accepts, and it never asks for ever once the input ends.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/brova-setup/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    for (const setup::Question& q : setup::questions()) {
        if (!q.asked) continue;
        const int value = setup::ask(q, in, out);
        fuzz::require(setup::acceptable(q, value));
    }
    int value = 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (setup::parseAnswer(text, value)) fuzz::require(value >= -99999 && value <= 999999);
    return 0;
}
