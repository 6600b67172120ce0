// Time of day and the random seed.
#include <chrono>
#include <cmath>
#include <string_view>
#include <thread>
#include <utility>

#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

// Keeps the retrace count, pacing and random seed in the current context's clock state, and passes
// time, event and waiting calls to its backend. hw::waitTick drives it: it waits or polls, counts
// the retrace, then runs the hook. A seed set through hw::setRandomSeed replaces the one taken
// from the time of day.
detail::ClockState& clock() { return detail::context().clock; }

}  // namespace

float timeOfDay() { return static_cast<float>(backend().timeOfDay()); }

uint64_t retraceCount() { return clock().retraces; }

void setRetraceSpeed(int s) {
    clock().speed = s < 1 ? 1 : s;
    clock().skipped = 0;
}

void idle() {
    backend().poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool headlessRun() { return std::string_view(backend().name()) == "headless"; }

void requestQuit() { hw::quitRequested(); }

void setRetraceHook(std::function<void()> hook) { clock().retraceHook = std::move(hook); }

void serviceEvents() { backend().idle(); }

void serviceEventsWaiting(double seconds) {
    backend().idle();
    backend().waitedOutside(seconds);
}

uint32_t randomSeed() {
    const auto& s = clock();
    if (s.seedGiven) return s.seed;
    // Hundredths of a second since midnight: a different seed on every start.
    return static_cast<uint32_t>(std::llround(backend().timeOfDay() * 100.0));
}

namespace hw {
// Counts a retrace without waiting, polling or running the hook.
void retraceDone() { ++clock().retraces; }

void waitTick() {
    auto& c = clock();
    // At speed 3, two calls only poll and the third waits; at 1 every call waits.
    if (++c.skipped >= c.speed) {
        c.skipped = 0;
        backend().waitTick();
    } else {
        backend().poll();
    }
    ++c.retraces;
    // Runs after the count, so the hook sees the new retraceCount().
    if (c.retraceHook) c.retraceHook();
}

void setRandomSeed(uint32_t seed) {
    // A separate flag lets 0 be a given seed.
    clock().seedGiven = true;
    clock().seed = seed;
}
}  // namespace hw

}  // namespace kit
