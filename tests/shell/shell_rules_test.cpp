// The shell's rules that need no running program: the area choice, the
// configuration values and the music files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "game/screens/music.h"
#include "game/match/match.h"
#include "game/screens/screens.h"
#include "game_run.h"
#include "kit/backend.h"

namespace {

namespace fs = std::filesystem;
using game::Game;

// ---------------------------------------------------------------- area choice

TEST(AreaChoice, PlaysTheAreasInOrderWhenTheCountsMatch) {
    Game game;
    // With as many areas as rounds the choice simply counts up, so no seed is set here and the
    // result still has to be exact.
    game.settings.areaCount = 3;
    game.settings.roundsToPlay = 3;
    int16_t area = 0;
    std::vector<int16_t> played;
    // Each result goes back in as the previous area: 0 gives 1, 1 gives 2, 2 gives 3, and 3 is
    // held at areaCount.
    for (int round = 0; round < 4; ++round) played.push_back(area = game::chooseArea(game, area));
    // A fourth round (never asked by a match) stays on the last area.
    EXPECT_EQ(played, (std::vector<int16_t>{1, 2, 3, 3}));
}

TEST(AreaChoice, RandomChoiceFollowsTheRoundingRuleOfTheGenerator) {
    Game game;
    game.settings.areaCount = 5;
    game.settings.roundsToPlay = 3;
    // Both generators start from the same seed, so chooseArea must take exactly one draw per call.
    // One more or one less and the two sequences drift apart, failing the later comparisons.
    game.menuRandom.seed(1234);
    game::Mt19937 copy(1234);
    for (int i = 0; i < 200; ++i) {
        // The draw is scaled by areaCount + 1, rounded, then clamped. A draw of 0.05 gives 0.3,
        // rounds to 0 and becomes area 1; 0.4 gives 2.4 and area 2; 0.95 gives 5.7, rounds to 6
        // and becomes area 5.
        int expected = static_cast<int>(std::nearbyint(game::rnd(copy) * 6));
        expected = std::clamp(expected, 1, 5);
        EXPECT_EQ(game::chooseArea(game, 0), expected);
    }
}

TEST(AreaChoice, FirstAndLastAreasComeUpHalfAgainAsOften) {
    Game game;
    game.settings.areaCount = 5;
    game.settings.roundsToPlay = 3;
    game.menuRandom.seed(99);
    std::map<int, int> counts;
    // With 60000 draws the standard deviation of a share is below 0.002, so the 0.01 tolerance
    // below is wide enough for chance but far too narrow to hide equal shares of 1/5.
    constexpr int kDraws = 60000;
    for (int i = 0; i < kDraws; ++i) ++counts[game::chooseArea(game, 0)];
    // Checked before the lookups below, because operator[] on the map would add an absent area as
    // a zero entry and change the size.
    ASSERT_EQ(counts.size(), 5u);  // nothing outside 1..5
    // Area 1 covers [0, 1.5) and area 5 [4.5, 6) of the raw range 0..6.
    EXPECT_NEAR(counts[1] / double(kDraws), 1.5 / 6, 0.01);
    EXPECT_NEAR(counts[5] / double(kDraws), 1.5 / 6, 0.01);
    // The middle areas have one unit of the raw range each; area 2, for example, covers 1.5 to
    // 2.5.
    for (int a = 2; a <= 4; ++a) EXPECT_NEAR(counts[a] / double(kDraws), 1.0 / 6, 0.01) << a;
}

TEST(AreaChoice, TheBattleMusicDoesNotFollowFromTheArea) {
    // One seed for the run: the first round's area and the first round's
    // tune ("BULLET.MID" when twice the battle's draw rounds to 0) must come
    // from different draws, or area 5 of 10 would never get that tune.
    Game game;
    game.settings.areaCount = 10;
    game.settings.roundsToPlay = 3;
    int inArea5 = 0;
    int bulletInArea5 = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        // Each seed stands for a fresh run, so only the first draw of each generator is looked at.
        game::seedRandom(game, seed);
        // Area 5 of 10 needs a draw times 11 between 4.5 and 5.5, that is about 0.41 to 0.5. Were
        // the battle to reuse that draw, twice it would be 0.82 to 1.0, which rounds to 1 and
        // never to 0.
        if (game::chooseArea(game, 0) != 5) continue;
        ++inArea5;
        if (std::nearbyint(game::rnd(game.battleRandom) * 2) == 0) ++bulletInArea5;
    }
    // About 2000 / 11, or 182, seeds should land in area 5. The floor of 100 keeps the share below
    // meaningful and its divisor above zero.
    ASSERT_GT(inArea5, 100);
    // Twice an independent draw rounds to 0 when the draw is at most 0.25, hence a quarter of the
    // runs.
    EXPECT_NEAR(bulletInArea5 / double(inArea5), 0.25, 0.1);

    // And a seed still plays the same run again.
    Game again;
    // The first game has already drawn from its generators and the second has not, so equal
    // sequences show that seeding wipes out the earlier state of both.
    game::seedRandom(game, 77);
    game::seedRandom(again, 77);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(game.menuRandom(), again.menuRandom());
        EXPECT_EQ(game.battleRandom(), again.battleRandom());
    }
}

TEST(AreaChoice, ClampsSmallWorlds) {
    struct Case {
        int16_t areas, rounds;
    };
    // One area, an empty or unreadable count, and two areas against ten rounds.
    for (const Case c : {Case{1, 10}, Case{0, 10}, Case{0, 0}, Case{-4, 10}, Case{2, 10}}) {
        Game game;
        game.settings.areaCount = c.areas;
        game.settings.roundsToPlay = c.rounds;
        game.menuRandom.seed(5);
        // A count below 1 is treated as a single area, so for 0 and -4 the one legal answer is
        // area 1.
        const int top = c.areas >= 1 ? c.areas : 1;
        int16_t area = 0;
        for (int i = 0; i < 200; ++i) {
            // The result is fed back as the previous area, so a choice that counts up has 200
            // chances to run past the top.
            area = game::chooseArea(game, area);
            EXPECT_GE(area, 1) << c.areas;
            EXPECT_LE(area, top) << c.areas;
        }
    }
}

// ---------------------------------------------------------------- configuration

TEST(Config, EachLineIsReadWholeAndRoundedHalvesToEven) {
    struct Case {
        const char* line;
        int16_t value;
    };
    // A number at the start of the line counts and the text after it is ignored; a line with no
    // number gives 0. Halves go to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4, and
    // 99999 is held at the 16-bit maximum.
    const Case cases[] = {
        {"2", 2},   {"   2", 2},  {"2.5", 2},  {"3.5", 4},      {"-1.5", -2},
        {"7x", 7},  {"abc", 0},   {"", 0},     {"99999", 32767}, {"  12    WORDS", 12},
    };
    for (const Case& c : cases) {
        // The line under test comes first and is read back at index 1: the values are indexed by
        // line number, starting from 1. Six plain lines complete the usual seven.
        const std::string file = std::string(c.line) + "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
        EXPECT_EQ(game::readConfigValues(file)[1], c.value) << '"' << c.line << '"';
    }
}

TEST(Config, ValuesGoToTheirSettings) {
    game::GameSettings s;
    game::applyConfigValues(s, game::readConfigValues("3\r\n9\r\n7\r\n1\r\n2\r\n1\r\n2\r\n"));
    EXPECT_EQ(s.soundDevices, 3);
    EXPECT_EQ(s.sbIrq, 7);
    EXPECT_EQ(s.sbDma, 1);
    EXPECT_EQ(s.detailMode, 2);
    EXPECT_EQ(s.timeLimitOn, 1);
    EXPECT_EQ(s.slowdownLoops, 300);
    EXPECT_EQ(s.configValues[2], 9);  // read and kept, used by nothing
}

TEST(Config, SlowDownIsLineSevenTimes150HeldWithin16Bits) {
    // 218 * 150 = 32700 still fits, while 219 * 150 = 32850 is held at 32767. 30000 * 150 is
    // 4500000, so the product has to be formed in more than 16 bits before it is limited. -300 *
    // 150 = -45000 stops at the lower end, -32768.
    const std::array<std::pair<const char*, int16_t>, 6> cases = {{
        {"1", 150}, {"2", 300}, {"218", 32700}, {"219", 32767}, {"30000", 32767}, {"-300", -32768},
    }};
    for (const auto& [line, loops] : cases) {
        game::GameSettings s;
        game::applyConfigValues(
            s, game::readConfigValues(std::string("1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n") + line + "\r\n"));
        EXPECT_EQ(s.slowdownLoops, loops) << line;
    }
}

TEST(Config, MissingLinesCountAsZero) {
    game::GameSettings s;
    // Preset to nonzero, so the zeros expected below prove that an absent line overwrites the
    // setting instead of leaving it as it was.
    s.sbDma = 9;
    s.slowdownLoops = 9;
    game::applyConfigValues(s, game::readConfigValues("1\r\n2\r\n5"));
    EXPECT_EQ(s.soundDevices, 1);
    EXPECT_EQ(s.sbIrq, 5);  // a last line without CR LF still counts
    EXPECT_EQ(s.sbDma, 0);
    EXPECT_EQ(s.detailMode, 0);
    EXPECT_EQ(s.timeLimitOn, 0);
    EXPECT_EQ(s.slowdownLoops, 0);
}

// A BROVA.CNF written by a Linux text editor (LF only) or with bare CRs reads
// like its CR LF twin, from memory and from the file the game opens.
TEST(Config, LfOnlyAndCrOnlyLineEndsReadLikeCrLf) {
    const std::string crlf = "3\r\n2\r\n7\r\n1\r\n2\r\n1\r\n1\r\n4\r\n";
    const game::ConfigValues expected = game::readConfigValues(crlf);
    // Without this, a reader that returned nothing but default values would pass all the
    // comparisons below.
    EXPECT_NE(expected, game::ConfigValues{});
    for (const char* end : {"\n", "\r"}) {
        std::string other = crlf;
        // The search resumes at the replaced spot. That ends because the text has no blank lines,
        // so a lone CR or LF put there cannot form a new CR LF pair with its neighbour.
        for (std::size_t at = other.find("\r\n"); at != std::string::npos; at = other.find("\r\n", at)) {
            other.replace(at, 2, end);
        }
        EXPECT_EQ(game::readConfigValues(other), expected) << (end[0] == '\n' ? "LF" : "CR");
        const std::string path = ::testing::TempDir() + "/LFCONFIG.CNF";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before fopen reads it. Binary mode keeps the line ends exactly as built.
        std::ofstream(path, std::ios::binary) << other;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        ASSERT_TRUE(file);
        worlddata::LineSource source(file.get());
        EXPECT_EQ(game::readConfigValues(source), expected);
        std::filesystem::remove(path);
    }
}

// ---------------------------------------------------------------- music files

// A synthesizer that records what it is asked, so the buffer rule can be
// checked: the bytes played stay alive until the next play or stop.
class RecordingSynth final : public kit::Backend {
public:
    // The data pointer is kept as an address only, without a copy of the bytes. Compare it while
    // the owner still holds the buffer; do not read through it later.
    struct Call {
        std::string what;
        const uint8_t* data;
        std::size_t size;
    };
    std::vector<Call> calls;
    const char* name() const override { return "recording"; }
    bool mousePresent() override { return false; }
    void setGraphicsMode(bool) override {}
    void waitTick() override {}
    void poll() override {}
    double timeOfDay() override { return 43200.0; }
    // Sampled sound is refused while MIDI is reported present, so these tests involve the music
    // path alone.
    bool openAudio(int) override { return false; }
    void closeAudio() override {}
    bool midiAvailable() override { return true; }
    void midiPlay(const uint8_t* data, std::size_t size) override {
        calls.push_back({"play", data, size});
    }
    void midiStop() override { calls.push_back({"stop", nullptr, 0}); }
};

class MusicFiles : public ::testing::Test {
protected:
    // The music functions are given bare file names, so each test works inside its own temporary
    // directory, made the current one.
    void SetUp() override {
        old_ = fs::current_path();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/brova-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        auto synth = std::make_unique<RecordingSynth>();
        // The raw pointer is taken before ownership moves to the kit. It serves the tests until
        // TearDown replaces the backend.
        synth_ = synth.get();
        kit::setBackend(std::move(synth));
        // Set by hand so the tests need no detection first; a Music left as constructed counts as
        // having no driver and ignores load, play and stop.
        music_.midiDriverVector = 0x80;
    }
    void TearDown() override {
        kit::setBackend(nullptr);
        // Step out of the temporary directory before deleting it, or the process would be left
        // with a current directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void write(const std::string& name, std::size_t size) {
        std::ofstream f(name, std::ios::binary);
        // The pattern runs 1, 8, 15 and so on, modulo 256. As 7 is odd, it takes 256 bytes to
        // repeat, so a misplaced byte is easy to tell.
        for (std::size_t i = 0; i < size; ++i) f.put(static_cast<char>(i * 7 + 1));
    }
    std::vector<std::string> files() {
        std::vector<std::string> names;
        // Directory order is unspecified, so comparing this list directly is reliable only while
        // at most one file is expected.
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }

    fs::path old_, dir_;
    RecordingSynth* synth_ = nullptr;
    game::Music music_;
};

TEST_F(MusicFiles, DriverIsFoundThroughTheSynthesizer) {
    // A fresh Music, since the fixture's own already has a vector and would pass without any
    // detection.
    game::Music music;
    game::detectMidiDriver(music);
    EXPECT_GE(music.midiDriverVector, 0x80);
    EXPECT_LE(music.midiDriverVector, 0x8A);
}

TEST_F(MusicFiles, ProbingMissingOrEmptyFilesLeavesNothingBehind) {
    EXPECT_EQ(game::midiFileSize("ZERO.MID"), 0u);
    write("EMPTY.MID", 0);
    EXPECT_EQ(game::midiFileSize("EMPTY.MID"), 0u);
    write("TUNE.MID", 300);
    EXPECT_EQ(game::midiFileSize("tune.mid"), 300u);  // found whatever the case
    // EMPTY.MID was written above and is gone now: probing an empty file deletes it, and probing
    // ZERO.MID did not create one.
    EXPECT_EQ(files(), std::vector<std::string>{"TUNE.MID"});

    // A recognisable filling, so a failed load that touched or resized the buffer would be
    // noticed.
    std::vector<uint8_t> buffer(4, 0xAB);
    game::loadMidiFile(music_, "ZERO.MID", buffer);
    EXPECT_EQ(music_.midiStatus, 1);
    EXPECT_EQ(game::midiStatusText(music_), "FILE CONTAINS NO DATA");
    EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0xAB));  // not filled
    EXPECT_EQ(files(), std::vector<std::string>{"TUNE.MID"});
}

TEST_F(MusicFiles, SizeLimits) {
    // One byte over the 65536 limit.
    write("BIG.MID", 65537);
    std::vector<uint8_t> buffer = game::midiBufferFor(game::midiFileSize("BIG.MID"));
    EXPECT_LE(buffer.size(), 65538u);  // never more than the largest file needs
    game::loadMidiFile(music_, "BIG.MID", buffer);
    EXPECT_EQ(music_.midiStatus, 2);
    EXPECT_EQ(game::midiStatusText(music_), "FILE IS TOO LARGE");

    // 65536 bytes pass, but the driver takes the first 65535 of them.
    write("FULL.MID", 65536);
    buffer = game::midiBufferFor(game::midiFileSize("FULL.MID"));
    EXPECT_EQ(buffer.size(), 65538u);
    game::loadMidiFile(music_, "FULL.MID", buffer);
    EXPECT_EQ(music_.midiStatus, 0);
    // The load shrinks the buffer from 65538 to the bytes really taken, so its size afterwards is
    // the tune's length. This must hold before index 65534 is read below.
    ASSERT_EQ(buffer.size(), 65535u);
    EXPECT_EQ(buffer[0], 1);
    // 65534 * 7 + 1 = 458739, which is 243 modulo 256.
    EXPECT_EQ(buffer[65534], static_cast<uint8_t>(65534 * 7 + 1));
}

TEST_F(MusicFiles, NameWithoutDotGetsTheExtension) {
    // The three sizes differ, so the buffer size tells which file was opened: "BULLET" must give
    // the 10 bytes of BULLET.MID and not the 20 of the file with that exact name. "TUNE.XYZ" has a
    // dot and is used as it stands.
    write("BULLET.MID", 10);
    write("BULLET", 20);
    write("TUNE.XYZ", 30);
    std::vector<uint8_t> buffer;
    game::loadMidiFile(music_, "BULLET", buffer);
    EXPECT_EQ(music_.midiStatus, 0);
    EXPECT_EQ(buffer.size(), 10u);
    game::loadMidiFile(music_, "TUNE.XYZ", buffer);
    EXPECT_EQ(buffer.size(), 30u);
    // A failed load followed by a good one: no error left to show.
    game::loadMidiFile(music_, "GONE", buffer);
    EXPECT_EQ(music_.midiStatus, 1);
    // The extension is added before the file is looked for, so GONE.MID is the name a careless
    // open would have created.
    EXPECT_FALSE(fs::exists("GONE.MID"));
    game::loadMidiFile(music_, "BULLET", buffer);
    EXPECT_EQ(music_.midiStatus, 0);
    EXPECT_EQ(game::midiStatusText(music_), "NO ERROR");
}

TEST_F(MusicFiles, PlayKeepsTheBytesUntilTheNextPlayOrStop) {
    write("A.MID", 40);
    std::vector<uint8_t> buffer = game::midiBufferFor(game::midiFileSize("A.MID"));
    game::loadMidiFile(music_, "A.MID", buffer);
    // The buffer is handed over for good: the music now owns the bytes the synthesizer reads, and
    // the local vector is not used again.
    game::playMidi(music_, std::move(buffer));
    ASSERT_EQ(synth_->calls.size(), 2u);
    // The stop is sent even though nothing was playing yet.
    EXPECT_EQ(synth_->calls[0].what, "stop");  // the old tune stops first
    EXPECT_EQ(synth_->calls[1].what, "play");
    EXPECT_EQ(synth_->calls[1].size, 40u);
    // What the synthesizer reads is what the music keeps.
    EXPECT_EQ(synth_->calls[1].data, music_.playingBuffer.data());
    EXPECT_EQ(music_.playingBuffer.size(), 40u);

    // Stopping also releases the kept bytes, so the synthesizer has to be told first.
    game::stopMidi(music_);
    EXPECT_EQ(synth_->calls.back().what, "stop");
    EXPECT_TRUE(music_.playingBuffer.empty());
}

TEST_F(MusicFiles, WithoutADriverTheMusicDoesNothing) {
    game::Music none;  // no driver found at start-up
    write("A.MID", 40);
    std::vector<uint8_t> buffer(4, 0);
    game::loadMidiFile(none, "A.MID", buffer);
    game::playMidi(none, std::move(buffer));
    game::stopMidi(none);
    // The recording backend is still installed, so an empty list means that neither play nor stop
    // got as far as the synthesizer.
    EXPECT_TRUE(synth_->calls.empty());
    // The skipped load reports no error either; status 0 reads as "NO ERROR".
    EXPECT_EQ(none.midiStatus, 0);
}

TEST(MusicStatus, Texts) {
    game::Music m;
    // Codes on both sides of the known range 0 to 3 fall back to the same text.
    const std::array<std::pair<int16_t, const char*>, 6> texts = {{
        {0, "NO ERROR"}, {1, "FILE CONTAINS NO DATA"}, {2, "FILE IS TOO LARGE"},
        {3, "NO MIDI FILE PLAYING"}, {4, "UNKNOWN ERROR"}, {-1, "UNKNOWN ERROR"},
    }};
    for (const auto& [status, text] : texts) {
        m.midiStatus = status;
        EXPECT_EQ(game::midiStatusText(m), text);
    }
}

// ---------------------------------------------------------------- area entry

class AreaEntry : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brova-area-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Closes whatever an earlier test may have left open, so that the kit starts afresh below.
        kit::kitClose();
        ASSERT_EQ(kit::kitInit(4, 0, 0), 0);
        // The playfield white, and a tree picture in a colour of its own.
        game_.paletteBuffer[3 * 15] = game_.paletteBuffer[3 * 15 + 1] = game_.paletteBuffer[3 * 15 + 2] = 63;
        // A plain box in colour 9 is captured as the tree sprite. A pixel of 9 in the area then
        // means a tree and 15 means bare playfield.
        kit::fillBox(4, 0, 0, 42, 19, 9);
        kit::getSprite(4, 0, 0, 42, 19, game_.sprites[game::SprTrees]);
        kit::setSolidPut();
    }
    void TearDown() override {
        kit::kitClose();
        fs::remove_all(dir_);
    }
    std::string world(const std::string& bytes) {
        const fs::path p = dir_ / "TEST.WLD";
        // The stream closes at the end of this statement, so the file is complete before enterArea
        // opens it. Each call overwrites the same TEST.WLD.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Reads layer 3, the one the tests pass to enterArea. Rows are 320 bytes long, so (60, 20) is
    // at 20 * 320 + 60 = 6460.
    uint8_t at(int x, int y) { return kit::layerPixels(3)[y * 320 + x]; }

    fs::path dir_;
    Game game_;
};

TEST_F(AreaEntry, ReadsDrawsAndResetsTheArea) {
    // Marks all slots as used beforehand. Entering the area must turn hits from 7 to 0 and frames
    // from 2 to 1, even in slots without an object, but leave the ticks at 1.
    for (auto& kind : game_.objects) {
        kind.hits.fill(7);
        kind.animFrame.fill(2);
        kind.animTicks.fill(1);
    }
    ASSERT_TRUE(game::enterArea(game_, world(shelltest::worldText(2, 3)), 3, 2));
    const auto& trees = game_.area[game::ObjectKind::Trees];
    ASSERT_EQ(trees.count, 3);
    EXPECT_EQ(trees.positions[1].x, 105);
    EXPECT_EQ(trees.positions[1].y, 20);
    EXPECT_EQ(game_.tanks[0].x, 20);
    EXPECT_EQ(game_.tanks[0].y, 140);
    EXPECT_EQ(game_.tanks[0].facing, 3);
    EXPECT_EQ(game_.tanks[1].x, 280);
    EXPECT_EQ(game_.tanks[1].facing, 2);
    // Objects drawn over the white playfield.
    EXPECT_EQ(at(60, 20), 9);
    // Column 59 is still playfield and column 60 is already tree, which pins the sprite's left
    // edge to the exact pixel.
    EXPECT_EQ(at(59, 20), 15);
    EXPECT_EQ(at(300, 5), 15);
    // All 50 slots reset; the animation timers run on.
    for (int i = 0; i < worlddata::kMaxObjects; ++i) {
        EXPECT_EQ(game_.state(game::ObjectKind::Trees).hits[i], 0);
        EXPECT_EQ(game_.state(game::ObjectKind::Walls).hits[i], 0);
        EXPECT_EQ(game_.state(game::ObjectKind::Houses).hits[i], 0);
        EXPECT_EQ(game_.state(game::ObjectKind::Trees).animFrame[i], 1);
        EXPECT_EQ(game_.state(game::ObjectKind::Houses).animFrame[i], 1);
        EXPECT_EQ(game_.state(game::ObjectKind::Water).animFrame[i], 1);
        EXPECT_EQ(game_.state(game::ObjectKind::Trees).animTicks[i], 1);
    }
}

TEST_F(AreaEntry, MoreThanFiftyObjectsKeepsTheFirstFifty) {
    ASSERT_TRUE(game::enterArea(game_, world(shelltest::worldText(1, 55)), 3, 1));
    EXPECT_EQ(game_.area[game::ObjectKind::Trees].count, 50);
    EXPECT_EQ(at(10, 10), 15);  // where the extra ones stand, nothing is drawn
    EXPECT_EQ(game_.tanks[1].x, 280);  // and the rest of the area is read in step
}

TEST_F(AreaEntry, WorldsThatCannotBePlayed) {
    std::string cut = shelltest::worldText(1);
    // Ends the text just before the first "WATER", so the area breaks off partway through its
    // data.
    cut.resize(cut.find("WATER"));
    EXPECT_FALSE(game::enterArea(game_, (dir_ / "NONE.WLD").string(), 3, 1));
    EXPECT_FALSE(fs::exists(dir_ / "NONE.WLD"));
    // The world holds two areas, so asking for the third must fail.
    EXPECT_FALSE(game::enterArea(game_, world(shelltest::worldText(2)), 3, 3));
    EXPECT_FALSE(game::enterArea(game_, world(cut), 3, 1));
}

// ---------------------------------------------------------------- small rules

TEST(Standings, OnlyWinsDecide) {
    // The first and third numbers are the two players' wins and settle the result. The second and
    // fourth do not count: with {2, 9, 3, 0} player 2 wins by 3 to 2 despite the 9.
    EXPECT_EQ(game::standingsOutcome({0, 0, 0, 0}), "A Tie");
    EXPECT_EQ(game::standingsOutcome({2, 9, 3, 0}), "Player 2 Wins");
    EXPECT_EQ(game::standingsOutcome({4, 0, 3, 20}), "Player 1 Wins");
}

TEST(Clock, ElapsedTimeAcrossMidnight) {
    EXPECT_FLOAT_EQ(game::elapsedSince(100.0f, 160.0f), 60.0f);
    // A day has 86400 seconds: 10 remain before midnight and 5 follow it, giving 15.
    EXPECT_FLOAT_EQ(game::elapsedSince(86390.0f, 5.0f), 15.0f);
    // Equal times give zero and not a whole day, so the day is added only when the later reading
    // is the smaller one.
    EXPECT_FLOAT_EQ(game::elapsedSince(500.0f, 500.0f), 0.0f);
}

}  // namespace
