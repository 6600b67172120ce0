// Time of day and the random seed.
#include <chrono>
#include <cmath>
#include <string_view>
#include <thread>
#include <utility>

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
std::function<void()> retraceHook;
int speed = 1;
int skipped = 0;

}  // namespace

float timeOfDay() { return static_cast<float>(backend().timeOfDay()); }

uint64_t retraceCount() { return retraces; }

void setRetraceSpeed(int s) {
    speed = s < 1 ? 1 : s;
    skipped = 0;
}

void idle() {
    backend().poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool headlessRun() { return std::string_view(backend().name()) == "headless"; }

void requestQuit() { hw::quitRequested(); }

void setRetraceHook(std::function<void()> hook) { retraceHook = std::move(hook); }

void serviceEvents() { backend().idle(); }

void serviceEventsWaiting(double seconds) {
    backend().idle();
    backend().waitedOutside(seconds);
}

uint32_t randomSeed() {
    const auto& s = seedState();
    if (s.given) return s.seed;
    // Hundredths of a second since midnight: a different seed on every start.
    return static_cast<uint32_t>(std::llround(backend().timeOfDay() * 100.0));
}

namespace hw {
void retraceDone() { ++retraces; }

void waitTick() {
    if (++skipped >= speed) {
        skipped = 0;
        backend().waitTick();
    } else {
        backend().poll();
    }
    ++retraces;
    if (retraceHook) retraceHook();
}

void setRandomSeed(uint32_t seed) {
    seedState().given = true;
    seedState().seed = seed;
}
}  // namespace hw

}  // namespace kit
