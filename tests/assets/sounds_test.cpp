// The sound effects: canonical 8-bit mono WAV files for 11000 Hz within the
// loader's limits, loud but never at the rails, leaving each other room in
// the mixer, and each its own sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/kit.h"
#include "tests/assets/asset_files.h"

namespace assets_test {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct Effect {
    const char* file;
    double minSeconds, maxSeconds;
    int minPeak, maxPeak;  // of 127: the frequent ones low, as they are mixed with each other
};
const Effect kEffects[] = {
    {"explode.wav", 0.2, 1.0, 40, 60},  {"explosio.wav", 1.0, 3.0, 55, 90}, {"gun1.wav", 0.1, 0.5, 40, 60},
    {"gun2.wav", 0.2, 1.0, 40, 60},     {"timesup.wav", 0.8, 3.0, 60, 100}, {"scream2.wav", 1.4, 1.5, 55, 90},
    {"HCLICK.WAV", 0.02, 0.15, 80, 115},
};

TEST(SoundEffects, AreCanonicalWavFilesTheLoaderTakes) {
    ASSERT_EQ(kit::kitInit(4, 7, 0), 0);
    int slot = 1;
    for (const Effect& e : kEffects) {
        const std::vector<uint8_t> w = readBytes(gameFile(e.file));
        ASSERT_GE(w.size(), 45u) << e.file;
        EXPECT_EQ(std::memcmp(&w[0], "RIFF", 4), 0) << e.file;
        EXPECT_EQ(le32(w, 4), w.size() - 8) << e.file;
        EXPECT_EQ(std::memcmp(&w[8], "WAVEfmt ", 8), 0) << e.file;
        EXPECT_EQ(le32(w, 16), 16u) << e.file;
        EXPECT_EQ(le16(w, 20), 1) << e.file << ": PCM";
        EXPECT_EQ(le16(w, 22), 1) << e.file << ": mono";
        EXPECT_EQ(le32(w, 24), 11000u) << e.file;
        EXPECT_EQ(le32(w, 28), 11000u) << e.file;
        EXPECT_EQ(le16(w, 32), 1) << e.file;
        EXPECT_EQ(le16(w, 34), 8) << e.file;
        EXPECT_EQ(std::memcmp(&w[36], "data", 4), 0) << e.file;
        const uint32_t size = le32(w, 40);
        EXPECT_EQ(size, w.size() - 44) << e.file;
        EXPECT_LE(size, 65535u) << e.file;
        const double seconds = size / 11000.0;
        EXPECT_GE(seconds, e.minSeconds) << e.file;
        EXPECT_LE(seconds, e.maxSeconds) << e.file;
        EXPECT_EQ(kit::loadSound(slot++, gameFile(e.file)), 0) << e.file << ": " << kit::kitLastErrorText();
    }
    // The house's scream is played as its first 16000 bytes, header and all.
    EXPECT_EQ(readBytes(gameFile("scream2.wav")).size(), 16000u);
    EXPECT_EQ(kit::loadRawSound(7, gameFile("scream2.wav"), 0, 16000), 0);
    kit::kitClose();
}

TEST(SoundEffects, AreLoudButNeverClippedAndStartAtOnce) {
    for (const Effect& e : kEffects) {
        const std::vector<uint8_t> w = readBytes(gameFile(e.file));
        ASSERT_GT(w.size(), 44u);
        int peak = 0;
        std::size_t peakAt = 0;
        double sum = 0;
        for (std::size_t i = 44; i < w.size(); ++i) {
            EXPECT_TRUE(w[i] != 0 && w[i] != 255) << e.file << " sample " << i - 44 << " is at the rail";
            const int d = std::abs(w[i] - 128);
            if (d > peak) {
                peak = d;
                peakAt = i - 44;
            }
            sum += d * d;
        }
        const double rms = std::sqrt(sum / static_cast<double>(w.size() - 44));
        EXPECT_GE(peak, e.minPeak) << e.file;
        EXPECT_LE(peak, e.maxPeak) << e.file;
        EXPECT_GE(rms, 8.0) << e.file << " is too quiet";
        // Punchy: the first 20 ms already carry a good part of the peak.
        int early = 0;
        for (std::size_t i = 44; i < std::min<std::size_t>(w.size(), 44 + 220); ++i)
            early = std::max(early, std::abs(w[i] - 128));
        if (std::string(e.file) != "scream2.wav") {
            EXPECT_GE(early, peak / 3) << e.file;
        }
        (void)peakAt;
    }
}

// A firefight: the mixer sums the voices and clamps, so the effects that
// meet there (both guns, hits, a destruction, a house) must fit together.
// Started 10 ms apart, their attacks almost meet; hardly a sample may clip.
TEST(SoundEffects, LeaveEachOtherRoomInTheMixer) {
    const std::vector<std::vector<const char*>> overlaps = {
        {"gun1.wav", "gun2.wav", "explode.wav"},
        {"gun1.wav", "gun2.wav", "explode.wav", "explosio.wav"},
        {"gun1.wav", "gun1.wav", "explode.wav", "explode.wav"},
        {"gun2.wav", "explode.wav", "scream2.wav"},
    };
    constexpr std::size_t kApart = 110;  // samples at 11000 Hz
    for (const auto& names : overlaps) {
        std::vector<int> mix;
        std::size_t start = 0;
        for (const char* name : names) {
            const std::vector<uint8_t> w = readBytes(gameFile(name));
            // The game plays scream2.wav from its first byte, header included.
            const std::size_t first = std::string(name) == "scream2.wav" ? 0 : 44;
            mix.resize(std::max(mix.size(), start + w.size() - first), 0);
            for (std::size_t i = first; i < w.size(); ++i) mix[start + i - first] += w[i] - 128;
            start += kApart;
        }
        const auto clipped = std::count_if(mix.begin(), mix.end(), [](int v) { return v > 127 || v < -128; });
        EXPECT_LE(static_cast<double>(clipped), 0.001 * static_cast<double>(mix.size()))
            << names.size() << " effects from " << names.front() << ": " << clipped << " of " << mix.size()
            << " samples clip";
    }
}

// Told apart by ear: no two are alike both in length and in brightness
// (how often the wave crosses its middle).
TEST(SoundEffects, SoundDistinct) {
    struct Traits {
        double seconds;
        double crossings;  // per second
    };
    std::vector<Traits> traits;
    for (const Effect& e : kEffects) {
        const std::vector<uint8_t> w = readBytes(gameFile(e.file));
        int crossings = 0;
        for (std::size_t i = 45; i < w.size(); ++i) crossings += (w[i] >= 128) != (w[i - 1] >= 128);
        const double seconds = (w.size() - 44) / 11000.0;
        traits.push_back({seconds, crossings / seconds});
    }
    auto apart = [](double a, double b) { return std::fabs(a - b) > 0.15 * std::max(a, b); };
    for (std::size_t i = 0; i < traits.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_TRUE(apart(traits[i].seconds, traits[j].seconds) || apart(traits[i].crossings, traits[j].crossings))
                << kEffects[i].file << " and " << kEffects[j].file;
}

}  // namespace
}  // namespace assets_test
