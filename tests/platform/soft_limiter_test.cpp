// The limiter where effects and music meet: untouched below its knee, never
// at or above full scale whatever comes in, and back to full gain after a
// burst.
#include "kit/platform/soft_limiter.h"

#include <cmath>
#include <limits>
#include <vector>

#include "kit/kit.h"
#include "support.h"

namespace {

using kit::platform::SoftLimiter;

constexpr int kRate = 48000;

// Stereo frames of a 440 Hz sine at `amplitude` in both channels, the right
// one inverted.
std::vector<float> sine(float amplitude, int frames) {
    std::vector<float> s(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / kRate);
        s[2 * i] = v;
        s[2 * i + 1] = -v;
    }
    return s;
}

float peakOf(const std::vector<float>& s, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(SoftLimiter, LeavesQuietSoundAsItIs) {
    SoftLimiter l;
    l.reset(kRate);
    const std::vector<float> in = sine(SoftLimiter::kKnee, kRate / 10);
    std::vector<float> out = in;
    l.run(out.data(), kRate / 10, 2);
    EXPECT_EQ(out, in);
}

TEST(SoftLimiter, NeverReachesFullScale) {
    // From a little over the knee to far beyond anything two sources can add
    // up to, steady and as a single spike.
    for (float amplitude : {0.75f, 0.9f, 1.0f, 1.2f, 2.0f, 3.5f, 40.0f}) {
        SoftLimiter l;
        l.reset(kRate);
        std::vector<float> s = sine(amplitude, kRate / 5);
        l.run(s.data(), kRate / 5, 2);
        EXPECT_LT(peakOf(s), SoftLimiter::kCeiling + 1e-6f) << amplitude;
        EXPECT_GT(peakOf(s, s.size() / 2), SoftLimiter::kKnee * 0.95f) << amplitude;  // not silenced

        std::vector<float> spike(200, 0.0f);
        spike[100] = amplitude;
        spike[101] = -amplitude;
        l.reset(kRate);
        l.run(spike.data(), 100, 2);
        EXPECT_LT(peakOf(spike), SoftLimiter::kCeiling + 1e-6f) << amplitude;
    }
}

TEST(SoftLimiter, ComesBackAfterABurstAndSilencesBrokenSamples) {
    SoftLimiter l;
    l.reset(kRate);
    std::vector<float> loud = sine(3.0f, kRate / 10);
    l.run(loud.data(), kRate / 10, 2);
    EXPECT_LT(l.gain(), 0.35f);
    // Half a second of quiet later the gain is whole again.
    std::vector<float> quiet = sine(0.3f, kRate / 2);
    l.run(quiet.data(), kRate / 2, 2);
    EXPECT_GT(l.gain(), 0.99f);

    // Neither a NaN nor an infinity comes out, nor does it take the gain
    // (and with it the frames after it) down.
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {std::nanf(""), inf, -inf}) {
        SCOPED_TRACE(bad);
        std::vector<float> broken = {bad, 0.5f, 0.25f, 0.25f};
        l.run(broken.data(), 2, 2);
        EXPECT_EQ(broken[0], 0.0f);
        EXPECT_EQ(broken[1], 0.0f);
        EXPECT_NEAR(broken[2], 0.25f, 0.001f);
    }
}

TEST(OutputLevels, SquareLawWithinZeroToAHundred) {
    struct Case {
        int level;
        float music, effects;
    };
    const Case cases[] = {{0, 0.0f, 0.0f}, {50, 0.625f, 0.25f}, {100, 2.5f, 1.0f}, {-5, 0.0f, 0.0f},
                          {250, 2.5f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(kit::musicGain(c.level), c.music) << c.level;
        EXPECT_FLOAT_EQ(kit::effectsGain(c.level), c.effects) << c.level;
    }
    // The defaults put the effects no more than 6 dB over the music, given
    // that at equal gain the shipped effects sit 14 dB over FluidSynth's music.
    const float db = 20.0f * std::log10(kit::effectsGain(kit::kDefaultEffectsVolume) /
                                        kit::musicGain(kit::kDefaultMusicVolume));
    EXPECT_LE(db + 14.0f, 6.0f);
    kit::setMusicVolume(140);
    EXPECT_EQ(kit::musicVolume(), 100);
    kit::setEffectsVolume(-1);
    EXPECT_EQ(kit::effectsVolume(), 0);
}

}  // namespace
