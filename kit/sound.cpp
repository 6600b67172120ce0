// Sound effects: the sound slots, WAV and raw loading, and the mixer that
// plays up to 32 voices into one 8-bit mono stream.
//
// The mixer runs on the audio thread (hw::mixAudio, called under the
// backend's audio lock); the program thread starts voices and fills slots
// only while holding that lock.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "safefile/safefile.h"
#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

using detail::kHighestMixRate;
using detail::kMaxVoices;
using detail::kSilence;
using detail::kSlotCapacity;
using detail::SoundState;
using detail::Voice;
using Slot = detail::SoundSlot;

// FluidSynth's own level leaves the music some 14 dB under the effects at
// full scale; the music's largest gain lifts it to where the defaults sit
// within a few dB of them.
constexpr float kMusicGainAtFull = 2.5f;
constexpr float kEffectsGainAtFull = 1.0f;

float levelGain(int level, float full) {
    const float f = static_cast<float>(std::clamp(level, 0, 100)) / 100.0f;
    return f * f * full;
}

SoundState& sound() { return detail::context().sound; }

class AudioLock {
public:
    AudioLock() { backend().lockAudio(); }
    ~AudioLock() { backend().unlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

int16_t fail(int16_t code, KitError error) {
    setKitError(error);
    return code;
}

bool validSlot(int slot) { return slot >= 1 && slot <= static_cast<int>(sound().slots.size()); }

struct File {
    std::FILE* f = nullptr;
    explicit File(const std::string& name) : f(safefile::openForReading(resolvePath(name))) {}
    ~File() {
        if (f != nullptr) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Fills the slot with silence, then with `data`, and sets its length.
void fillSlot(int slot, const std::vector<uint8_t>& data, uint32_t length) {
    AudioLock lock;
    Slot& s = *sound().slots[slot - 1];
    s.samples.fill(kSilence);
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), length), s.samples.begin());
    s.length = length;
}

// The BLASTER variable's setting for `letter` (A port in hex, I and D in
// decimal), or -1.
int blasterSetting(char letter) {
    const char* env = std::getenv("BLASTER");
    if (env == nullptr) return -1;
    const int base = letter == 'A' ? 16 : 10;
    for (const char* p = env; *p != 0; ++p) {
        const bool wordStart = p == env || *(p - 1) == ' ' || *(p - 1) == '\t';
        if (wordStart && (*p == letter || *p == letter + ('a' - 'A'))) {
            char* end = nullptr;
            const long v = std::strtol(p + 1, &end, base);
            if (end != p + 1 && v >= 0) return static_cast<int>(v);
        }
    }
    return -1;
}

void mixVoice(Voice& v, int32_t* sums, std::size_t n) {
    const uint64_t length = v.length;
    const uint64_t wrap = length << 16;
    const uint8_t* samples = v.samples;
    uint64_t position = v.position;
    const uint64_t step = v.step;
    for (std::size_t i = 0; i < n; ++i) {
        position += step;
        if ((position >> 16) >= length) {
            if (!v.loop || length == 0) {
                v.playing = false;
                break;
            }
            // A step longer than the sound goes round as often as it takes.
            position %= wrap;
        }
        sums[i] += static_cast<int32_t>(samples[position >> 16]) - kSilence;
    }
    v.position = position;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

namespace detail {

void resetSound(int soundSlotCount) {
    closeSound();
    auto& s = sound();
    s.slots.clear();
    for (int i = 0; i < std::max(0, soundSlotCount); ++i) s.slots.push_back(std::make_unique<Slot>());
    s.voiceCount = 0;
    s.mixRate = kHighestMixRate;
    s.voices.fill(Voice{});
}

void closeSound() {
    auto& s = sound();
    if (!s.running) return;
    {
        AudioLock lock;
        s.running = false;
        s.voices.fill(Voice{});
    }
    backend().closeAudio();
    if (soundOutputOwner() == &context()) setSoundOutputContext(nullptr);
}

}  // namespace detail

// ---------------------------------------------------------------- start-up

int16_t initSound(int volumeTable, int voiceCount, int mixRateHz, int basePort, int irq, int dma) {
    auto& s = sound();
    if (s.slots.empty()) return fail(1, KitError::NoSoundsInitialized);
    if (s.running) return 0;
    if (basePort == -1) basePort = blasterSetting('A');
    if (irq == -1) irq = blasterSetting('I');
    if (dma == -1) dma = blasterSetting('D');
    if (basePort == -1 || irq == -1 || dma == -1) return fail(5, KitError::BlasterNotSet);
    // A per-voice volume table (volumeTable != 0) needs no memory we could
    // run out of here, so that check always passes.
    (void)volumeTable;
    if (dma != 0 && dma != 1 && dma != 3) return fail(4, KitError::DmaNotSupported);

    s.voiceCount = std::clamp(voiceCount, 0, kMaxVoices);
    s.mixRate = mixRateHz;
    s.voices.fill(Voice{});
    // The sound card answers when an audio device opens. Its thread mixes
    // this context's voices from the first buffer on.
    detail::setSoundOutputContext(&detail::context());
    if (!backend().openAudio(mixRateHz)) {
        detail::setSoundOutputContext(nullptr);
        return fail(2, KitError::DspResetFailed);
    }
    if (mixRateHz > kHighestMixRate || mixRateHz < 1) {
        backend().closeAudio();
        detail::setSoundOutputContext(nullptr);
        s.mixRate = kHighestMixRate;
        return fail(6, KitError::HighMixingSpeed);
    }
    AudioLock lock;
    s.running = true;
    return 0;
}

bool soundRunning() { return sound().running; }

// ---------------------------------------------------------------- loading

int16_t loadSound(int slot, const std::string& fileName) {
    if (!validSlot(slot)) return fail(6, KitError::UnknownSoundSlot);
    File file(fileName);
    if (file.f == nullptr) return fail(1, KitError::CannotOpenFile);

    // The RIFF header, then the chunks in the order they come: the format
    // ("fmt ") must say 8-bit PCM mono before the samples ("data"), and any
    // other chunk (LIST, fact, ...) is passed over. What a short file lacks
    // reads as zero: no format chunk is an unsupported format, no data chunk
    // an empty sound.
    std::array<uint8_t, 12> riff{};
    // A short read leaves zeros: the header checks below refuse them.
    if (std::fread(riff.data(), 1, riff.size(), file.f) != riff.size() && std::ferror(file.f))
        return fail(2, KitError::FileRead);
    if (std::memcmp(&riff[0], "RIFF", 4) != 0 || std::memcmp(&riff[8], "WAVE", 4) != 0)
        return fail(3, KitError::BadFileFormat);
    bool formatSeen = false;
    uint32_t size = 0;
    for (;;) {
        std::array<uint8_t, 8> chunk{};
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.f);
        if (std::ferror(file.f)) return fail(2, KitError::FileRead);
        if (got < chunk.size()) break;
        const uint32_t chunkSize = read32(&chunk[4]);
        if (std::memcmp(&chunk[0], "fmt ", 4) == 0) {
            std::array<uint8_t, 16> f{};
            const std::size_t take = std::min<std::size_t>(chunkSize, f.size());
            if (std::fread(f.data(), 1, take, file.f) != take && std::ferror(file.f))
                return fail(2, KitError::FileRead);
            if (read16(&f[0]) != 1 || read16(&f[2]) != 1 || read32(&f[4]) > 23000 || read16(&f[14]) != 8)
                return fail(4, KitError::FormatNotSupported);
            formatSeen = true;
            if (std::fseek(file.f, static_cast<long>(chunkSize - take + (chunkSize & 1)), SEEK_CUR) != 0) break;
        } else if (std::memcmp(&chunk[0], "data", 4) == 0) {
            size = chunkSize;
            break;
        } else if (std::fseek(file.f, static_cast<long>(chunkSize) + (chunkSize & 1), SEEK_CUR) != 0) {
            break;
        }
    }
    if (!formatSeen) return fail(4, KitError::FormatNotSupported);
    if (size > 65535) return fail(5, KitError::SoundTooLarge);

    // The last sample is dropped; an empty data chunk gives an empty slot.
    const uint32_t length = size > 0 ? size - 1 : 0;
    std::vector<uint8_t> data(length);
    const std::size_t read = std::fread(data.data(), 1, length, file.f);
    data.resize(read);
    const bool readError = std::ferror(file.f) != 0;
    fillSlot(slot, data, length);
    if (readError) return fail(2, KitError::FileRead);
    return 0;
}

int16_t loadRawSound(int slot, const std::string& fileName, uint32_t offset, uint32_t length) {
    if (!validSlot(slot)) return fail(4, KitError::UnknownSoundSlot);
    File file(fileName);
    if (file.f == nullptr) return fail(1, KitError::CannotOpenFile);
    // A slot holds at most 65535 samples.
    length = std::min(length, kSlotCapacity);
    std::vector<uint8_t> data(length);
    std::size_t read = 0;
    bool readError = false;
    if (std::fseek(file.f, static_cast<long>(offset), SEEK_SET) == 0) {
        read = std::fread(data.data(), 1, length, file.f);
        readError = std::ferror(file.f) != 0;
    }
    data.resize(read);
    fillSlot(slot, data, length);
    if (readError) return fail(2, KitError::FileRead);
    if (read == 0) return fail(3, KitError::ReadPastEnd);
    return 0;
}

// ---------------------------------------------------------------- playing

void setSoundsHeld(bool held) { sound().held = held; }

void playSound(int slot, int voice, int rateHz, int loop) {
    auto& s = sound();
    if (s.held || !s.running || !validSlot(slot) || voice < 1 || voice > s.voiceCount) return;
    const uint32_t rate = static_cast<uint32_t>(std::max(rateHz, 0));
    const uint32_t mix = static_cast<uint32_t>(s.mixRate);
    const uint32_t step = ((rate / mix) << 16) +
                          static_cast<uint32_t>((static_cast<uint64_t>(rate % mix) * 65536) / mix);
    const Slot& source = *s.slots[slot - 1];
    AudioLock lock;
    Voice& v = s.voices[voice - 1];
    v.samples = source.samples.data();
    v.length = source.length;
    v.position = 0;
    v.step = step;
    v.loop = loop != 0;
    v.playing = true;
}

void setMasterVolume(int level) { sound().masterVolume = level & 15; }

int masterVolume() { return sound().masterVolume; }

void setMusicVolume(int level) { sound().musicVolume = std::clamp(level, 0, 100); }
void setEffectsVolume(int level) { sound().effectsVolume = std::clamp(level, 0, 100); }
int musicVolume() { return sound().musicVolume; }
int effectsVolume() { return sound().effectsVolume; }
bool musicVolumeFromCommandLine() { return sound().musicFromCommandLine; }
bool effectsVolumeFromCommandLine() { return sound().effectsFromCommandLine; }
float musicGain(int level) { return levelGain(level, kMusicGainAtFull); }
float effectsGain(int level) { return levelGain(level, kEffectsGainAtFull); }

// ---------------------------------------------------------------- backend side

namespace hw {

void mixAudio(uint8_t* out, std::size_t n) {
    auto& s = detail::audioContext().sound;
    if (!s.running) {
        std::fill(out, out + n, kSilence);
        return;
    }
    s.sums.assign(n, 0);
    for (int i = 0; i < s.voiceCount; ++i) {
        Voice& v = s.voices[i];
        if (v.playing) mixVoice(v, s.sums.data(), n);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::clamp(s.sums[i] + 128, 0, 255));
}

int mixRate() { return sound().mixRate; }

void setVolumesFromCommandLine(int music, int effects) {
    auto& s = sound();
    if (music >= 0) {
        setMusicVolume(music);
        s.musicFromCommandLine = true;
    }
    if (effects >= 0) {
        setEffectsVolume(effects);
        s.effectsFromCommandLine = true;
    }
}

bool voicesPlaying() {
    const auto& s = sound();
    if (!s.running) return false;
    for (int i = 0; i < s.voiceCount; ++i)
        if (s.voices[i].playing) return true;
    return false;
}

}  // namespace hw
}  // namespace kit
