// Sound files on arbitrary bytes: the WAV loader and the raw loader return
// one of their codes with the matching error number, and whatever they put
// in a slot plays through the mixer, once and looping, at any rate, without
// reading outside the slot.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kit::KitError;

uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The code the WAV rules give for these bytes: the RIFF header, then the
// chunks in order until the samples; a format chunk saying 8-bit PCM mono at
// no more than 23000 Hz must come first; what the file lacks reads as zero.
int16_t expectedWavCode(const uint8_t* data, std::size_t size) {
    auto bytesAt = [&](std::size_t pos, uint8_t* out, std::size_t n) {
        std::memset(out, 0, n);
        if (pos < size) std::memcpy(out, data + pos, std::min(n, size - pos));
    };
    std::array<uint8_t, 12> riff{};
    bytesAt(0, riff.data(), riff.size());
    if (std::memcmp(&riff[0], "RIFF", 4) != 0 || std::memcmp(&riff[8], "WAVE", 4) != 0) return 3;
    bool formatSeen = false;
    uint32_t samples = 0;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t chunkSize = read32(chunk + 4);
        pos += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::array<uint8_t, 16> f{};
            const std::size_t take = std::min<std::size_t>(chunkSize, f.size());
            bytesAt(pos, f.data(), take);
            if (read16(&f[0]) != 1 || read16(&f[2]) != 1 || read32(&f[4]) > 23000 || read16(&f[14]) != 8) return 4;
            formatSeen = true;
            pos = std::min(pos + take, size) + (chunkSize - take + (chunkSize & 1));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunkSize;
            break;
        } else {
            pos += static_cast<std::size_t>(chunkSize) + (chunkSize & 1);
        }
    }
    if (!formatSeen) return 4;
    if (samples > 65535) return 5;
    return 0;
}

void mixSome() {
    static std::array<uint8_t, 1024> out;
    kit::hw::mixAudio(out.data(), out.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kit::kitInit(4, 6, 0) != 0) std::abort();
    if (kit::initSound(0, 32, 23000, 0x220, 7, 1) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::scratch().file("fuzz.wav");
    fuzz::writeFile(path, bytes);

    const int16_t wav = kit::loadSound(1, path);
    fuzz::require(wav == expectedWavCode(data, size));
    static constexpr std::array<KitError, 6> kWavErrors = {
        KitError::Success, KitError::CannotOpenFile, KitError::FileRead,
        KitError::BadFileFormat, KitError::FormatNotSupported, KitError::SoundTooLarge};
    if (wav != 0) fuzz::require(kit::kitError() == kWavErrors[wav]);
    fuzz::require(kit::loadSound(7, path) == 6 && kit::kitError() == KitError::UnknownSoundSlot);

    // The raw loads the game makes ("scream2.wav" as its first 16000 bytes),
    // and offsets and lengths past the end and past a slot's size.
    struct Raw {
        int slot;
        uint32_t offset, length;
    };
    const uint32_t half = static_cast<uint32_t>(size / 2);
    for (const Raw& raw : {Raw{2, 0, 16000}, Raw{3, half, 70000}, Raw{4, 44, 1},
                           Raw{5, std::numeric_limits<uint32_t>::max() - 8, 10}}) {
        const int16_t code = kit::loadRawSound(raw.slot, path, raw.offset, raw.length);
        const bool nothingThere = raw.offset >= size || raw.length == 0;
        fuzz::require(code == (nothingThere ? 3 : 0));
        if (code == 3) fuzz::require(kit::kitError() == KitError::ReadPastEnd);
    }
    fuzz::require(kit::loadRawSound(0, path, 0, 10) == 4 &&
                  kit::kitError() == KitError::UnknownSoundSlot);

    // Every slot on a voice of its own, at rates from none to absurd.
    const int rate = size > 0 ? data[0] * 700 : 11000;
    for (int slot = 1; slot <= 5; ++slot) {
        kit::playSound(slot, slot, rate, slot % 2);
        kit::playSound(slot, slot + 5, 23000 * 40, 1);
        kit::playSound(slot, slot + 10, 65537, 0);
    }
    kit::playSound(6, 32, 11000, 1);
    kit::playSound(1, 33, 11000, 1);
    mixSome();
    mixSome();
    // Reloading a slot that plays keeps the mixer inside the new sound.
    kit::loadRawSound(1, path, half, 3);
    mixSome();
    for (int voice = 1; voice <= 32; ++voice) kit::playSound(6, voice, 0, 0);
    mixSome();
    return 0;
}
