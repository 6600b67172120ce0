// Time of day and the random seed.
#include <cmath>

#include "kit/backend.h"

namespace kit {
namespace {

struct SeedState {
    bool given = false;
    uint32_t seed = 0;
};

SeedState& seedState() {
    static SeedState s;
    return s;
}

uint64_t retraces = 0;
void (*retraceHook)() = nullptr;

}  // namespace

float timeOfDay() { return static_cast<float>(backend().timeOfDay()); }

uint64_t retraceCount() { return retraces; }

void setRetraceHook(void (*hook)()) { retraceHook = hook; }

void serviceEvents() { backend().idle(); }

uint32_t randomSeed() {
    const auto& s = seedState();
    if (s.given) return s.seed;
    // Hundredths of a second since midnight: a different seed on every start.
    return static_cast<uint32_t>(std::llround(backend().timeOfDay() * 100.0));
}

namespace hw {
void retraceDone() { ++retraces; }

void waitTick() {
    backend().waitTick();
    ++retraces;
    if (retraceHook) retraceHook();
}

void setRandomSeed(uint32_t seed) {
    seedState().given = true;
    seedState().seed = seed;
}
}  // namespace hw

}  // namespace kit
