// The window backend's conversion of the mixer's 23000 Hz stream to the
// device rate: exact in rate, level for level, and without delay.
#include <cmath>

#include "kit/platform/sdl/audio_output.h"
#include "support.h"

namespace {

using kit::platform::RateConverter;

TEST(RateConverter, PullsExactlyTheMixingRate) {
    for (int deviceRate : {44100, 48000, 96000, 22050}) {
        RateConverter c;
        c.reset(23000, deviceRate);
        long pulled = 0;
        std::vector<float> out(static_cast<std::size_t>(deviceRate));
        for (int second = 0; second < 3; ++second)
            c.run(out.data(), deviceRate, [&pulled](uint8_t* s, int n) {
                std::fill(s, s + n, 128);
                pulled += n;
            });
        // Three seconds of output take three seconds of mixing, give or take
        // the few samples pulled ahead.
        EXPECT_NEAR(static_cast<double>(pulled), 69000.0, 20.0) << deviceRate;
    }
}

TEST(RateConverter, KeepsLevelsAndFollowsAStepAtOnce) {
    RateConverter c;
    c.reset(23000, 48000);
    long pulled = 0;
    std::vector<float> out(480);
    c.run(out.data(), 480, [&pulled](uint8_t* s, int n) {
        for (int i = 0; i < n; ++i) s[i] = (pulled + i) < 100 ? 128 : 192;
        pulled += n;
    });
    // Input sample 100 is at 100 / 23000 s = output frame 208.7.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 220; i < 480; ++i) ASSERT_NEAR(out[i], 0.5f, 1e-6f) << i;
}

}  // namespace
