// Sound files on arbitrary bytes: the WAV loader and the raw loader return
// one of their codes with the matching error number, and whatever they put
// in a slot plays through the mixer, once and looping, at any rate, without
// reading outside the slot.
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

// The code the WAV rules give for these bytes, from the header alone.
int16_t expectedWavCode(const uint8_t* data, std::size_t size) {
    std::array<uint8_t, 44> h{};
    std::memcpy(h.data(), data, size < h.size() ? size : h.size());
    if (std::memcmp(&h[0], "RIFF", 4) != 0 || std::memcmp(&h[8], "WAVE", 4) != 0) return 3;
    const int format = h[20] | (h[21] << 8);
    const int channels = h[22] | (h[23] << 8);
    if (format != 1 || channels != 1 || read32(&h[24]) > 23000) return 4;
    if (read32(&h[40]) > 65535) return 5;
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
