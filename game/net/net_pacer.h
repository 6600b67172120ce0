// Evens out the two sides' clocks in a network match. A side that runs
// ahead of the other only waits for it at the edge of the prediction
// window, and then every frame it shows is late; instead each side looks at
// how far ahead it is (NetworkSession::frameAdvantage) and now and then
// holds a retrace without a tick (ahead) or plays two ticks in one retrace
// (behind): at most one retrace in kEvery, under 3 % of the speed, too
// little to see or hear, and both sides do it, so they meet in the middle.
#pragma once

#include <cstdint>

namespace game {

class TickPacer {
public:
    enum class Step { Play, Hold, Twice };

    // Retraces between two changes at most.
    static constexpr uint32_t kEvery = 35;
    // Ticks of advantage left alone: the estimate's own jitter.
    static constexpr double kDeadZone = 1.5;

    // What this retrace does, with this side `advantage` ticks ahead.
    Step next(double advantage) {
        if (++since_ < kEvery) return Step::Play;
        if (advantage > kDeadZone) {
            since_ = 0;
            ++held_;
            return Step::Hold;
        }
        if (advantage < -kDeadZone) {
            since_ = 0;
            ++doubled_;
            return Step::Twice;
        }
        return Step::Play;
    }
    uint64_t held() const { return held_; }
    uint64_t doubled() const { return doubled_; }

private:
    uint32_t since_ = 0;
    uint64_t held_ = 0;
    uint64_t doubled_ = 0;
};

}  // namespace game
