// The sound slots, WAV and raw loading with their error codes, the start-up
// checks of initSound and the mixer, sample for sample.
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "support.h"

namespace {

using platform_test::KitTest;
using platform_test::TempDir;
using platform_test::writeFile;

// Builds a canonical WAV image: a 44-byte header with "fmt " at offset 12 and "data" at offset 36,
// then the samples. The defaults describe a file that loads, so a case changes just the field it
// tests. A `sizeField` of zero or more replaces the length in the data chunk alone; the RIFF
// length and the bytes that follow still match `samples`. The header fields are not checked
// against the samples, so "stereo" or "16 bits" is a claim of the header only.
std::vector<uint8_t> wavFile(const std::vector<uint8_t>& samples, uint16_t format = 1, uint16_t channels = 1,
                             uint32_t rate = 11000, uint16_t bits = 8, int64_t sizeField = -1) {
    std::vector<uint8_t> f(44);
    // WAV numbers are little-endian, so the low byte goes first whatever the byte order of the
    // host.
    auto put32 = [&f](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&f](std::size_t at, uint16_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(&f[0], "RIFF", 4);
    put32(4, 36 + static_cast<uint32_t>(samples.size()));
    std::memcpy(&f[8], "WAVE", 4);
    std::memcpy(&f[12], "fmt ", 4);
    put32(16, 16);
    put16(20, format);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * channels * bits / 8);
    put16(32, static_cast<uint16_t>(channels * bits / 8));
    put16(34, bits);
    std::memcpy(&f[36], "data", 4);
    put32(40, sizeField >= 0 ? static_cast<uint32_t>(sizeField) : static_cast<uint32_t>(samples.size()));
    f.resize(44 + samples.size());
    std::copy(samples.begin(), samples.end(), f.begin() + 44);
    return f;
}

// The file with a chunk of `size` bytes (and its pad byte) put before "data".
std::vector<uint8_t> withChunkBeforeData(std::vector<uint8_t> f, const char* id, uint32_t size) {
    // Chunks start on even offsets. A `size` of 5 gives 8 + 5 + 1 = 14 bytes here, while the size
    // field written below stays 5, so a reader that forgets the pad byte looks for "data" one byte
    // too early.
    std::vector<uint8_t> chunk(8 + size + (size & 1), 0x7F);
    std::memcpy(chunk.data(), id, 4);
    for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    // Offset 36 is where wavFile() puts "data"; the image passed in must have that layout. The
    // RIFF length at offset 4 is left as it was.
    f.insert(f.begin() + 36, chunk.begin(), chunk.end());
    return f;
}

// The file with its "fmt " chunk renamed to one nobody knows.
std::vector<uint8_t> withoutFormat(std::vector<uint8_t> f) {
    std::memcpy(&f[12], "junk", 4);
    return f;
}

// Runs each test with 6 sound slots and 32 voices mixed at 23000 Hz. A voice played at 23000
// therefore moves exactly one sample per output sample, which is what makes the expected values
// below easy to count.
class Sound : public KitTest {
protected:
    TempDir dir;

    void SetUp() override {
        startKit(4, 6);
        ASSERT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 1), 0);
    }

    // Goes through a real file because the loader takes a path. The assertion inside leaves only
    // this helper, so a test whose slot failed to load still runs on and reports further failures.
    void loadSlot(int slot, const std::vector<uint8_t>& samples) {
        const std::string path = dir.file("slot" + std::to_string(slot) + ".raw");
        writeFile(path, samples);
        ASSERT_EQ(kit::loadRawSound(slot, path, 0, static_cast<uint32_t>(samples.size())), 0);
    }

    // Advances the voices by `n` output samples; the next call carries on from there, so the order
    // and the lengths of the calls in a test matter.
    std::vector<uint8_t> mix(std::size_t n) {
        std::vector<uint8_t> out(n);
        kit::hw::mixAudio(out.data(), n);
        return out;
    }

    // Counts samples away from 128, the silent level of unsigned 8-bit sound. Slots used with it
    // must not hold 128 themselves, or those samples would pass for silence.
    static std::size_t loud(const std::vector<uint8_t>& v) {
        return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](uint8_t s) { return s != 128; }));
    }
};

TEST_F(Sound, EachVoiceStepsBeforeItPlaysAndStopsAtItsLength) {
    loadSlot(1, {130, 140, 150, 160});
    kit::playSound(1, 1, 11500, 0);  // half a sample per output sample
    // The position moves by 0.5 before each read: 0.5, 1, 1.5, 2 and so on give indices 0, 1, 1,
    // 2, 2, 3, 3, and the eighth step reaches 4, the length, where the voice ends.
    EXPECT_EQ(mix(9), (std::vector<uint8_t>{130, 140, 140, 150, 150, 160, 160, 128, 128}));
    kit::playSound(1, 1, 23000, 0);  // one to one: the first sample is stepped over
    EXPECT_EQ(mix(5), (std::vector<uint8_t>{140, 150, 160, 128, 128}));
}

TEST_F(Sound, ALoopingVoiceGoesBackByItsLength) {
    loadSlot(1, {130, 140, 150, 160});
    kit::playSound(1, 3, 23000, 1);
    // The fourth step reaches position 4, which goes back by 4 to index 0. So sample 130, stepped
    // over at the start, is heard from the second round on.
    EXPECT_EQ(mix(9), (std::vector<uint8_t>{140, 150, 160, 130, 140, 150, 160, 130, 140}));
    kit::playSound(1, 3, 46000, 1);  // two samples a step
    // Positions run 2, 4 - 4 = 0, 2, 0, so the odd indices are never heard. Voice 3 was still
    // looping, and the new start replaces it rather than adding to it.
    EXPECT_EQ(mix(4), (std::vector<uint8_t>{150, 130, 150, 130}));
}

// Samples are summed as signed distances from 128. Each pair of starts reuses voices 1 and 2, so
// the earlier pair is gone from the next sum.
TEST_F(Sound, VoicesAddUpAndTheSumIsClamped) {
    loadSlot(1, std::vector<uint8_t>(8, 255));
    loadSlot(2, std::vector<uint8_t>(8, 0));
    loadSlot(3, std::vector<uint8_t>(8, 138));
    kit::playSound(3, 1, 23000, 0);
    kit::playSound(3, 2, 23000, 0);
    EXPECT_EQ(mix(1)[0], 148);  // 10 + 10 + 128
    kit::playSound(1, 1, 23000, 0);
    kit::playSound(1, 2, 23000, 0);
    EXPECT_EQ(mix(1)[0], 255);  // 127 + 127 + 128 clamped
    kit::playSound(2, 1, 23000, 0);
    kit::playSound(2, 2, 23000, 0);
    EXPECT_EQ(mix(1)[0], 0);  // -128 - 128 + 128 clamped
}

TEST_F(Sound, TheStepIsTruncatedSixteenDotSixteen) {
    // 11000 / 23000 is 31343 / 65536 (31343.3 truncated): a full slot
    // sounds until output sample 137030, whose position 137030 * 31343 is the
    // first to reach 65535 * 65536 (rounding the step up would end it at
    // 137025).
    loadSlot(1, std::vector<uint8_t>(65535, 200));
    // Voice 32 is the last valid one, the counterpart of the refused 33 further down. Mixing
    // 140000 samples runs past the end, so a voice that stopped late would raise the count. Output
    // samples 1 to 137029 sound.
    kit::playSound(1, 32, 11000, 0);
    EXPECT_EQ(loud(mix(140000)), 137029u);
}

TEST_F(Sound, ARetriggeredVoiceStartsTheNewSlotFromItsBeginning) {
    loadSlot(4, std::vector<uint8_t>(100, 100));
    loadSlot(2, {10, 20, 30, 40, 50});
    kit::playSound(4, 7, 23000, 0);
    // Leaves voice 7 at position 10, beyond the 5 samples of the slot that follows. If the
    // position were kept on a new start, nothing of slot 2 would be heard.
    mix(10);
    kit::playSound(2, 7, 23000, 0);
    EXPECT_EQ(mix(5), (std::vector<uint8_t>{20, 30, 40, 50, 128}));
}

// Slots and voices are numbered from 1, so 0 is refused as well as one past the last. Slot 1 is
// loaded with a level other than silence so that a wrongly accepted voice would show.
TEST_F(Sound, PlayingIgnoresUnknownSlotsAndVoices) {
    loadSlot(1, {200, 200, 200});
    kit::playSound(7, 1, 23000, 0);   // only 6 slots
    kit::playSound(0, 1, 23000, 0);
    kit::playSound(1, 33, 23000, 0);  // only 32 voices
    kit::playSound(1, 0, 23000, 0);
    EXPECT_EQ(loud(mix(10)), 0u);
    // Voice starts are made under the audio lock.
    EXPECT_EQ(fake->lockDepth, 0);
}

// The level is masked, not clamped: 30 is 16 + 14 and leaves 14, while 16 leaves 0, quieter than
// 15.
TEST_F(Sound, MasterVolumeKeepsTheLowFourBits) {
    const std::pair<int, int> cases[] = {{30, 14}, {15, 15}, {16, 0}, {0, 0}, {7, 7}};
    for (const auto& [level, expected] : cases) {
        kit::setMasterVolume(level);
        EXPECT_EQ(kit::masterVolume(), expected) << level;
    }
}

// `code` is what loadSound() returns and `error` what kitError() holds afterwards. They are
// separate numberings: an unknown slot is 6 here but 4 from loadRawSound(), with the same
// KitError.
struct WavCase {
    const char* name;
    int slot;
    std::vector<uint8_t> file;  // empty: no file
    int16_t code;
    kit::KitError error;
};

TEST_F(Sound, WavLoadingChecksAndCodes) {
    const std::vector<uint8_t> samples(1000, 200);
    std::vector<uint8_t> notRiff = wavFile(samples);
    std::memcpy(&notRiff[0], "RIFX", 4);
    std::vector<uint8_t> notWave = wavFile(samples);
    std::memcpy(&notWave[8], "AVI ", 4);
    const kit::KitError ok = kit::KitError::Success;
    // The oversized case carries just 1000 samples and declares 65536, so the refusal follows from
    // the size field. 65535 is the largest size accepted, tried with that many real samples.
    const WavCase cases[] = {
        {"slot 0", 0, wavFile(samples), 6, kit::KitError::UnknownSoundSlot},
        {"slot past the last", 7, wavFile(samples), 6, kit::KitError::UnknownSoundSlot},
        {"missing file", 1, {}, 1, kit::KitError::CannotOpenFile},
        {"not RIFF", 1, notRiff, 3, kit::KitError::BadFileFormat},
        {"not WAVE", 1, notWave, 3, kit::KitError::BadFileFormat},
        {"a short file", 1, {'R', 'I', 'F', 'F'}, 3, kit::KitError::BadFileFormat},
        {"not PCM", 1, wavFile(samples, 2), 4, kit::KitError::FormatNotSupported},
        {"stereo", 1, wavFile(samples, 1, 2), 4, kit::KitError::FormatNotSupported},
        {"rate 23001", 1, wavFile(samples, 1, 1, 23001), 4, kit::KitError::FormatNotSupported},
        {"rate 23000", 1, wavFile(samples, 1, 1, 23000), 0, ok},
        {"16 bits", 1, wavFile(samples, 1, 1, 11000, 16), 4, kit::KitError::FormatNotSupported},
        {"a LIST chunk of odd size before the data", 1, withChunkBeforeData(wavFile(samples), "LIST", 5), 0, ok},
        {"no format chunk", 1, withoutFormat(wavFile(samples)), 4, kit::KitError::FormatNotSupported},
        {"size 65536", 1, wavFile(samples, 1, 1, 11000, 8, 65536), 5, kit::KitError::SoundTooLarge},
        {"size 65535", 1, wavFile(std::vector<uint8_t>(65535, 1)), 0, ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("test.wav");
        // All cases share one path, so the file of the case before must go, or "missing file"
        // would find it.
        std::filesystem::remove(path);
        if (!c.file.empty()) writeFile(path, c.file);
        // Clears what the previous case left, so that an error seen below belongs to this load.
        kit::setKitError(kit::KitError::Success);
        EXPECT_EQ(kit::loadSound(c.slot, path), c.code);
        EXPECT_EQ(kit::kitError(), c.error);
    }
}

TEST_F(Sound, AWavLosesItsLastSample) {
    std::vector<uint8_t> samples(1000, 200);
    samples.back() = 60;
    // The samples are found by their chunk, wherever it lies.
    for (const auto& file : {wavFile(samples), withChunkBeforeData(wavFile(samples), "LIST", 5)}) {
        const std::string path = dir.file("Gun1.WAV");
        writeFile(path, file);
        ASSERT_EQ(kit::loadSound(1, dir.file("GUN1.wav")), 0);  // names match in any case
        // The step comes from the rate given here, not from the 11000 in the file's header;
        // otherwise more than 998 samples would sound.
        kit::playSound(1, 1, 23000, 0);
        // 1200 samples outlast the sound, so the voice has ended before the second file is loaded
        // into the same slot.
        const auto out = mix(1200);
        EXPECT_EQ(loud(out), 998u);  // 999 samples, the first stepped over
        EXPECT_EQ(std::count(out.begin(), out.end(), 60), 0);
    }
}

TEST_F(Sound, RawLoadingReadsFromTheOffsetAndPadsWithSilence) {
    std::vector<uint8_t> bytes(300);
    // The bytes wrap at 256, so byte 290 holds 34 and byte 299 holds 43.
    std::iota(bytes.begin(), bytes.end(), 0);
    const std::string path = dir.file("scream2.wav");
    writeFile(path, bytes);

    // Only 10 of the 20 bytes wanted exist. A read that runs over the end still succeeds and the
    // rest becomes silence, whereas one that starts at the end, as with offset 300 below, fails
    // with code 3.
    EXPECT_EQ(kit::loadRawSound(2, path, 290, 20), 0);
    kit::playSound(2, 1, 23000, 0);
    auto out = mix(21);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<uint8_t>{35, 36, 37, 38, 39, 40, 41, 42, 43}));  // 291..299 wrapped
    // Ten samples of padding and two after the voice has ended; both read as 128.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 9, out.end()), std::vector<uint8_t>(12, 128));

    EXPECT_EQ(kit::loadRawSound(0, path, 0, 10), 4);
    EXPECT_EQ(kit::kitError(), kit::KitError::UnknownSoundSlot);
    EXPECT_EQ(kit::loadRawSound(1, dir.file("none.raw"), 0, 10), 1);
    EXPECT_EQ(kit::kitError(), kit::KitError::CannotOpenFile);
    EXPECT_EQ(kit::loadRawSound(1, path, 300, 10), 3);
    EXPECT_EQ(kit::kitError(), kit::KitError::ReadPastEnd);
}

// Leaves initSound() to the tests, since its result is what they examine.
class SoundStartUp : public KitTest {
protected:
    void TearDown() override {
        // The environment belongs to the whole process, so a BLASTER left set would reach the
        // tests that run later.
        unsetenv("BLASTER");
        KitTest::TearDown();
    }
};

TEST_F(SoundStartUp, NoSlotsComesFirst) {
    startKit(4, 0, true, /*audio=*/false);
    // DMA 7 and the absent device would each fail too; code 1 shows that the slot count is looked
    // at before them.
    EXPECT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 7), 1);
    EXPECT_EQ(kit::kitLastErrorText(), "No sounds initialized");
}

TEST_F(SoundStartUp, ChecksInOrder) {
    struct Case {
        const char* name;
        bool device;
        const char* blaster;
        int irq, dma, rate;
        int16_t code;
        const char* text;
    };
    // Failing cases often carry later faults as well, which fixes the order: BLASTER, then DMA,
    // then the device, then the rate. "16-bit DMA" also lacks a device and asks for 30000, yet
    // answers 4. An IRQ or DMA of -1 asks for the value from BLASTER. The codes do not rise with
    // the order of the checks.
    const Case cases[] = {
        {"unknown IRQ without BLASTER", false, nullptr, -1, 9, 30000, 5, "BLASTER variable not set"},
        {"BLASTER without D", true, "A220 I5 T6", 5, -1, 23000, 5, "BLASTER variable not set"},
        {"16-bit DMA", false, nullptr, 5, 5, 30000, 4, "DMA channel not supported"},
        {"DMA 2", true, nullptr, 5, 2, 23000, 4, "DMA channel not supported"},
        {"no device", false, nullptr, 5, 1, 30000, 2, "Failed to reset sound card DSP"},
        {"mixing too fast", true, nullptr, 5, 1, 23001, 6, "High mixing speed not supported"},
        {"BLASTER fills in", true, "A220 I7 D3 H5 T6", -1, -1, 23000, 0, "Operation successful"},
        {"DMA 0", true, nullptr, 5, 0, 11000, 0, "Operation successful"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for every case, because sound that is already running would answer 0
        // without checking anything.
        startKit(4, 6, true, c.device);
        if (c.blaster != nullptr)
            setenv("BLASTER", c.blaster, 1);
        else
            unsetenv("BLASTER");
        kit::setKitError(kit::KitError::Success);
        EXPECT_EQ(kit::initSound(0, 32, c.rate, 0x220, c.irq, c.dma), c.code);
        EXPECT_EQ(kit::kitLastErrorText(), c.text);
        EXPECT_EQ(kit::soundRunning(), c.code == 0);
        EXPECT_EQ(fake->audioOpen, c.code == 0);  // a failed start leaves no device open
        kit::kitClose();
        EXPECT_FALSE(fake->audioOpen);
    }
}

TEST_F(SoundStartUp, RunningSoundAnswersZero) {
    startKit(4, 6);
    ASSERT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 1), 0);
    // Rate 99999 and DMA 9 would be refused on a first start. The 0 and the single device opening
    // show that the call returns before those checks and leaves the running sound alone.
    EXPECT_EQ(kit::initSound(0, 32, 99999, 0x220, 5, 9), 0);
    EXPECT_EQ(fake->audioOpens, 1);
}

}  // namespace
