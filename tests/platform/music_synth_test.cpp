// The music synthesizer with a real General MIDI soundfont: a MIDI file
// image made here plays, is replaced, loops and stops.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/platform/sdl/music_synth.h"
#include "kit/platform/soundfont.h"
#include "support.h"

namespace {

using kit::platform::MusicSynth;

constexpr int kRate = 22050;

void varLength(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
    }
}

// One track at 96 ticks a beat and 120 beats a minute (a beat is 0.5 s):
// middle C from `onTick` to `offTick`, the end of the track at `endTick`.
std::vector<uint8_t> tune(uint32_t onTick, uint32_t offTick, uint32_t endTick) {
    std::vector<uint8_t> track;
    varLength(track, 0);
    track.insert(track.end(), {0xC0, 0x00});  // piano
    varLength(track, onTick);
    track.insert(track.end(), {0x90, 60, 110});
    varLength(track, offTick - onTick);
    track.insert(track.end(), {0x80, 60, 64});
    varLength(track, endTick - offTick);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class Music : public ::testing::Test {
protected:
    std::unique_ptr<MusicSynth> synth;

    void SetUp() override {
        const std::string font = kit::platform::findSoundFont("");
        if (font.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
        std::string error;
        // Without reverb, silence is exact as soon as the notes stop.
        synth = MusicSynth::create(font, kRate, error, /*roomEffects=*/false);
        ASSERT_TRUE(synth) << error;
    }

    // The loudest sample of the next `seconds` of output.
    float peak(double seconds) {
        const int frames = static_cast<int>(seconds * kRate);
        std::vector<float> buf(static_cast<std::size_t>(frames) * 2);
        synth->render(buf.data(), frames);
        float p = 0;
        for (float s : buf) p = std::max(p, std::fabs(s));
        return p;
    }
};

TEST_F(Music, ATunePlaysIsReplacedAndStops) {
    EXPECT_EQ(peak(0.1), 0.0f);
    const auto first = tune(0, 384, 384);  // two seconds of one note
    synth->play(first.data(), first.size());
    EXPECT_GT(peak(0.5), 0.01f);

    // The next tune starts with one second of rest: the first one's note
    // must not hang on into it (beyond the few milliseconds the synthesizer
    // has already rendered).
    const auto second = tune(192, 288, 288);
    synth->play(second.data(), second.size());
    peak(0.01);
    EXPECT_LT(peak(0.89), 1e-6f);
    EXPECT_GT(peak(0.4), 0.01f);

    synth->stop();
    peak(0.01);
    EXPECT_LT(peak(0.2), 1e-6f);
    EXPECT_FALSE(synth->playing());
}

TEST_F(Music, ATuneLoopsWithoutEnd) {
    const auto shortTune = tune(0, 24, 96);  // a quarter-second note every half second
    synth->play(shortTune.data(), shortTune.size());
    peak(1.55);
    EXPECT_GT(peak(0.1), 0.01f);  // the fourth time round
}

// Each tune ends, and starts again, at its own length, not at the length of
// the tune played before it.
TEST_F(Music, AReplacedTuneKeepsItsOwnLength) {
    const auto shortTune = tune(0, 24, 96);  // half a second
    synth->play(shortTune.data(), shortTune.size());
    peak(1.2);
    const auto lateNote = tune(240, 288, 384);  // silent for 1.25 s, a note, the end at 2 s
    synth->play(lateNote.data(), lateNote.size());
    peak(0.05);
    // The old note fades; a note struck again would be far louder.
    EXPECT_LT(peak(1.15), 1e-3f) << "the tune started again at the old tune's length";
    EXPECT_GT(peak(0.3), 0.01f);
    const auto longTune = tune(0, 24, 384);  // a note, then silence to 2 s
    synth->play(longTune.data(), longTune.size());
    peak(0.7);
    EXPECT_LT(peak(1.2), 1e-3f) << "the tune started again before its end";
    EXPECT_GT(peak(0.2), 0.01f);
}

TEST_F(Music, BytesThatAreNoMidiFilePlayNothing) {
    const auto good = tune(0, 384, 384);
    synth->play(good.data(), good.size());
    peak(0.1);
    std::vector<uint8_t> garbage(200, 0x55);
    synth->play(garbage.data(), garbage.size());
    peak(0.01);
    EXPECT_LT(peak(0.5), 1e-6f);
    EXPECT_FALSE(synth->playing());
    synth->play(nullptr, 0);
    auto truncated = good;
    truncated.resize(10);
    synth->play(truncated.data(), truncated.size());
    EXPECT_LT(peak(0.2), 1e-6f);
}

// Damaged tunes the synthesizer, told to loop, would retry for ever inside
// one render call: they are refused before it sees them.
struct DamagedTune {
    const char* name;
    std::vector<uint8_t> (*make)();
};

void PrintTo(const DamagedTune& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> withTrack(std::vector<uint8_t> track, uint8_t divisionHigh = 0, uint8_t tracks = 1) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, tracks, divisionHigh, 96, 'M', 'T', 'r', 'k'};
    const auto n = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

const DamagedTune kDamagedTunes[] = {
    {"track_cut_short", [] {
         auto f = tune(0, 96, 96);
         return std::vector<uint8_t>(f.begin(), f.end() - 3);
     }},
    {"smpte_division", [] { return withTrack({0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}, 0xE7); }},
    {"no_tracks", [] { return withTrack({}, 0, 0); }},
    {"takes_no_time", [] { return withTrack({0, 0x90, 60, 100, 0, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}); }},
    {"no_end_of_track", [] { return withTrack({0, 0x90, 60, 100, 96, 0x80, 60, 0}); }},
    {"data_without_status", [] { return withTrack({0, 60, 100, 96, 0xFF, 0x2F, 0}); }},
    {"tempo_of_two_bytes", [] { return withTrack({0, 0xFF, 0x51, 2, 7, 0xA1, 96, 0xFF, 0x2F, 0}); }},
    {"delta_of_five_bytes", [] { return withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0}); }},
};

class DamagedTunes : public ::testing::TestWithParam<DamagedTune> {};

TEST_P(DamagedTunes, AreRefusedAndPlayNothing) {
    const auto bytes = GetParam().make();
    EXPECT_FALSE(kit::platform::looksLikeMidiFile(bytes.data(), bytes.size()));
    const auto good = tune(0, 96, 96);
    EXPECT_TRUE(kit::platform::looksLikeMidiFile(good.data(), good.size()));

    const std::string font = kit::platform::findSoundFont("");
    if (font.empty()) return;
    std::string error;
    auto synth = MusicSynth::create(font, kRate, error, /*roomEffects=*/false);
    ASSERT_TRUE(synth) << error;
    synth->play(bytes.data(), bytes.size());
    ASSERT_FALSE(synth->playing());
    std::vector<float> buf(2 * 512);
    synth->render(buf.data(), 512);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTunes, ::testing::ValuesIn(kDamagedTunes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The tune's looping form for the browser (brova-tune-render --loop): the
// first pass from silence, then the pass that loops, which begins with the
// first pass's last note still sounding, as the game's synthesizer plays it.
TEST(TuneRender, IntroFromSilenceThenTheLoopThatCarriesTheLastNote) {
    const std::string font = kit::platform::findSoundFont("");
    if (font.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    testsupport::TempFolder dir;
    // One second of rest, then a note held to the end of the tune at 1.5 s.
    const auto bytes = tune(192, 288, 288);
    std::ofstream(dir.file("T.MID"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    const std::string command = std::string(BROVA_BIN_DIR) + "/brova-tune-render --loop '" + font + "' '" +
                                dir.file("T.MID") + "' '" + dir.file("T.wav") + "' 22050 > '" +
                                dir.file("out.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream printed(dir.file("out.txt"));
    const std::string line((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    const std::size_t at = line.find("loop start frame ");
    ASSERT_NE(at, std::string::npos) << line;
    const long loopStart = std::stol(line.substr(at + 17));
    EXPECT_NEAR(loopStart, 1.5 * 22050, 256);

    std::ifstream wav(dir.file("T.wav"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 44u);
    std::vector<int16_t> frames((file.size() - 44) / 2);
    std::memcpy(frames.data(), file.data() + 44, frames.size() * 2);
    EXPECT_NEAR(static_cast<double>(frames.size() / 2), 2 * 1.5 * 22050, 512);  // both passes
    auto loudest = [&](double from, double to) {
        int p = 0;
        for (long f = static_cast<long>(from * 22050); f < static_cast<long>(to * 22050); ++f)
            p = std::max({p, std::abs(int{frames[2 * f]}), std::abs(int{frames[2 * f + 1]})});
        return p;
    };
    const double loop = static_cast<double>(loopStart) / 22050;
    EXPECT_LE(loudest(0, 0.9), 1);                 // the first play starts in silence
    EXPECT_GT(loudest(1.05, 1.4), 300);            // its note
    EXPECT_GT(loudest(loop, loop + 0.05), 30);     // still sounding as the loop begins
    EXPECT_LE(loudest(loop + 0.9, loop + 1.0), 1); // and gone before the loop's own note
}

}  // namespace
