// The limiter where the sound effects and the music meet: whatever the two
// add up to, the output stays below full scale. Below the knee it does
// nothing; above it the gain follows a soft curve that approaches, and never
// reaches, the ceiling. A peak pulls the gain down at once (so no sample ever
// gets through too loud) and the gain comes back slowly, so that a burst of
// explosions is turned down as a whole rather than flattened sample by sample.
#pragma once

#include <algorithm>
#include <cmath>

namespace kit::platform {

class SoftLimiter {
public:
    static constexpr float kKnee = 0.7f;
    static constexpr float kCeiling = 0.9f;  // about -0.9 dBFS
    static constexpr float kReleaseSeconds = 0.08f;

    void reset(int sampleRate) {
        release_ = 1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))));
        gain_ = 1.0f;
    }

    // The gain that takes a peak of `peak` to the soft curve.
    static float curveGain(float peak) {
        if (!(peak > kKnee)) return 1.0f;
        const float span = kCeiling - kKnee;
        return (kKnee + span * std::tanh((peak - kKnee) / span)) / peak;
    }

    // Interleaved frames of `channels` samples, limited in place.
    void run(float* samples, int frames, int channels) {
        for (int i = 0; i < frames; ++i) {
            float* frame = samples + static_cast<long>(i) * channels;
            float peak = 0.0f;
            bool broken = false;
            for (int c = 0; c < channels; ++c) {
                broken = broken || !std::isfinite(frame[c]);
                peak = std::max(peak, std::fabs(frame[c]));
            }
            // Not a number or an infinity (a broken synthesizer voice) is
            // silence, not noise: an infinite peak would make the gain 0 x inf.
            if (broken) {
                for (int c = 0; c < channels; ++c) frame[c] = 0.0f;
                continue;
            }
            const float wanted = curveGain(peak);
            gain_ = wanted < gain_ ? wanted : gain_ + (wanted - gain_) * release_;
            for (int c = 0; c < channels; ++c) frame[c] *= gain_;
        }
    }

    float gain() const { return gain_; }

private:
    float release_ = 0.0f;
    float gain_ = 1.0f;
};

}  // namespace kit::platform
