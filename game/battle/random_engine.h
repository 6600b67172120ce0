// The match's random generators: the 32-bit Mersenne Twister, giving the same
// numbers as std::mt19937, with its state held in one fixed form.
//
// The standard fixes std::mt19937's numbers but not its memory: libstdc++
// keeps 624 words refilled a block at a time and a position into them,
// libc++ a ring it refills a word at a time. The checksums, the replays and
// the network peers need the state itself to be the same on every compiler,
// so the match keeps its own engine, laid out the way the replays and
// checksums have always read it: 624 state words, refilled as a block, and
// the position of the next word (624 right after seeding).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace game {

class Mt19937 {
public:
    using result_type = uint32_t;
    static constexpr std::size_t kStateWords = 624;
    using StateWords = std::array<uint32_t, kStateWords>;

    Mt19937() { seed(5489u); }
    explicit Mt19937(uint32_t value) { seed(value); }

    void seed(uint32_t value) {
        words_[0] = value;
        for (uint32_t i = 1; i < kStateWords; ++i) words_[i] = 1812433253u * (words_[i - 1] ^ (words_[i - 1] >> 30)) + i;
        position_ = kStateWords;
    }
    void seed(std::seed_seq& sequence) {
        sequence.generate(words_.begin(), words_.end());
        // An all-zero state would give zeros for ever; the standard's fix.
        bool zero = (words_[0] & kUpperMask) == 0;
        for (std::size_t i = 1; zero && i < kStateWords; ++i) zero = words_[i] == 0;
        if (zero) words_[0] = kUpperMask;
        position_ = kStateWords;
    }

    result_type operator()() {
        if (position_ >= kStateWords) refill();
        uint32_t y = words_[position_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }
    void discard(unsigned long long count) {
        while (count > kStateWords - position_) {
            count -= kStateWords - position_;
            refill();
        }
        position_ += static_cast<std::size_t>(count);
    }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    const StateWords& words() const { return words_; }
    // 0..624: the index of the next word to be tempered and returned.
    uint32_t position() const { return static_cast<uint32_t>(position_); }
    // False (and nothing changed) for a position past the words.
    bool setState(const StateWords& words, uint32_t position) {
        if (position > kStateWords) return false;
        words_ = words;
        position_ = position;
        return true;
    }

    friend bool operator==(const Mt19937&, const Mt19937&) = default;

private:
    static constexpr uint32_t kUpperMask = 0x80000000u;
    static constexpr uint32_t kLowerMask = 0x7fffffffu;
    static constexpr std::size_t kShift = 397;

    static uint32_t twist(uint32_t upper, uint32_t lower, uint32_t far) {
        const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    }
    void refill() {
        for (std::size_t k = 0; k < kStateWords; ++k)
            words_[k] = twist(words_[k], words_[(k + 1) % kStateWords], words_[(k + kShift) % kStateWords]);
        position_ = 0;
    }

    StateWords words_{};
    std::size_t position_ = kStateWords;
};

}  // namespace game
