// The replay file: what is written reads back, and a damaged or foreign
// file is refused with a message, never read past its end or believed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <random>

#include "game/match/replay.h"
#include "game_run.h"

namespace {

using namespace shelltest;

// Builds the replay that the codec tests encode, read back, patch, cut or alter one field at a
// time. Its header values are ones the decoder accepts, so a refusal comes from what a test
// changed. The helpers after it repair the CRC and overwrite counts in the encoded bytes, so
// damage can reach the checks behind the CRC. The last two tests run the game program itself on
// replay files in a fresh folder and judge its exit status and messages; the one about missing
// checksums starts from a kept recording instead.
game::Replay sampleReplay() {
    game::Replay r;
    r.programVersion = "1.1";
    r.settings.roundsToPlay = 3;
    r.settings.skillLevel = 2;
    r.settings.worldName = "BROVA";
    r.settings.worldCrc = 0x12345678;
    r.settings.areaCount = 10;
    r.settings.startClock = 43210.5;
    r.start.tanks[1].statusText = "STALLED";
    r.start.tanks[0].shot.direction = 3;
    r.start.timeLeft = 321;
    r.start.objects[2].animTicks[7] = 5;
    r.start.menuRandom.seed(1);
    r.start.battleRandom.seed(2);
    // Moves this generator 1000 draws past its seeded state, so a file that kept only the seed
    // would fail the comparison after reading back.
    r.start.battleRandom.discard(1000);
    // The command changes every 40 ticks: 0, 1, 2, 0, 4, 5, 0 and so on up to block 12.
    // Neighbouring blocks differ, so 500 ticks make exactly 13 runs, the last one only 20 ticks
    // long (480 to 499) and holding 0. The size bounds in the tests rest on this.
    for (uint32_t t = 0; t < 500; ++t) r.commands.push_back(t / 40 % 3 == 0 ? 0 : (t / 40) & 0x3FF);
    // Pairs of tick and value. The unsigned product wraps modulo 2 to the 32nd, which gives
    // spread-out values that use all four bytes.
    for (uint32_t t = 0; t < 500; t += game::kChecksumInterval) r.checksums.emplace_back(t, t * 2654435761u);
    r.finalScores = {3, 1, 2, 4};
    return r;
}

// The bytes with their closing CRC-32 made right again, so that the checks
// behind it are reached.
std::string withCrc(std::string bytes) {
    // Drops the old last four bytes, whatever they hold, and appends the CRC of the rest with its
    // low byte first. The input must be at least four bytes long, or the subtraction wraps around.
    bytes.resize(bytes.size() - 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return bytes;
}

// Overwrites four bytes in place, low byte first, without changing the length. The caller must
// keep at + 4 within the string, and must mend the CRC afterwards for the new value to be looked
// at.
void putU32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(ReplayFile, WhatIsWrittenReadsBack) {
    const game::Replay r = sampleReplay();
    game::Replay back;
    std::string error;
    ASSERT_TRUE(game::decodeReplay(game::encodeReplay(r), back, error)) << error;
    EXPECT_EQ(back.commands, r.commands);
    EXPECT_EQ(back.checksums, r.checksums);
    EXPECT_EQ(back.start.menuRandom, r.start.menuRandom);
    EXPECT_EQ(back.start.battleRandom, r.start.battleRandom);
    EXPECT_EQ(back.settings.startClock, r.settings.startClock);
    EXPECT_EQ(back.start.tanks[1].statusText, "STALLED");
    EXPECT_EQ(back.start.tanks[0].shot.direction, 3);
    EXPECT_EQ(back.start.timeLeft, 321);
    EXPECT_EQ(back.start.objects[2].animTicks[7], 5);
    EXPECT_EQ(back.finalScores.p2ObjectKills, 4);
    // Long runs of one command take a few bytes, not one word a retrace.
    game::Replay bare = r;
    bare.commands.clear();
    bare.checksums.clear();
    // Allows 8 bytes for each of the 13 runs and for up to 15 checksums, 224 in all. The 500
    // commands stored one by one would not fit, even at a single byte each.
    EXPECT_LE(game::encodeReplay(r).size() - game::encodeReplay(bare).size(), 13 * 8 + 15 * 8u);
}

// A match that ended early says so in its last command's top bit, which no
// command uses: the commands read back as they were, and a file without
// the bit (every older one) is a whole match.
TEST(ReplayFile, AMatchThatEndedEarlySaysSo) {
    game::Replay r = sampleReplay();
    game::Replay back;
    std::string error;
    ASSERT_TRUE(game::decodeReplay(game::encodeReplay(r), back, error)) << error;
    EXPECT_FALSE(back.endedEarly);
    r.endedEarly = true;
    const std::string early = game::encodeReplay(r);
    // Decodes into the same object again, which still holds 500 commands and a false flag. The
    // comparison below therefore also shows that decoding replaces the old contents and does not
    // append to them.
    ASSERT_TRUE(game::decodeReplay(early, back, error)) << error;
    EXPECT_TRUE(back.endedEarly);
    EXPECT_EQ(back.commands, r.commands);
    // The flag costs one run at most: the same bytes but for it.
    r.endedEarly = false;
    // The last run is 20 ticks of 0. Marking only its final command splits it into 19 and 1, which
    // is one more run of 8 bytes. Were the early file the smaller one, the unsigned difference
    // would wrap to a huge number and fail here.
    EXPECT_LE(early.size() - game::encodeReplay(r).size(), 8u);
    EXPECT_EQ(game::MatchCommand::unpack(r.commands.back() | game::kEndedEarlyBit),
              game::MatchCommand::unpack(r.commands.back()));
}

TEST(ReplayFile, DamagedFilesAreRefused) {
    const std::string good = game::encodeReplay(sampleReplay());
    // The retrace count follows the header, whose length a replay without
    // commands shows: then come the run count, the checksum count, the
    // scores and the CRC.
    game::Replay bare = sampleReplay();
    bare.commands.clear();
    bare.checksums.clear();
    // Counts back from the end of the bare file: CRC 4, scores 8, checksum count 4, run count 4,
    // retrace count 4, so 24 bytes. The offset holds in the full file too, because both have the
    // same header and differ only behind the retrace count.
    const std::size_t countAt = game::encodeReplay(bare).size() - 4 - 8 - 4 - 4 - 4;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The changed byte keeps its old CRC, so the CRC has to catch it. The other edits of the good
    // file get a new CRC and must be caught by a later check or by the magic. The version bytes
    // are built with an explicit length of 2, since a plain literal would end at its zero byte.
    // The extra x goes in before the CRC, so it is covered by it.
    std::vector<Case> cases = {
        {"empty", ""},
        {"one byte", "B"},
        {"wrong magic", withCrc("XROVARPL" + good.substr(8))},
        {"another version", withCrc(good.substr(0, 8) + std::string("\x07\x00", 2) + good.substr(10))},
        {"a changed byte", [&] { std::string b = good; b[b.size() / 2] ^= 1; return b; }()},
        {"a byte more", withCrc(good.substr(0, good.size() - 4) + "x" + good.substr(good.size() - 4))},
    };
    {
        std::string b = good;
        putU32(b, countAt, 0xFFFFFFFFu);
        cases.push_back({"absurd retrace count", withCrc(b)});
        b = good;
        putU32(b, countAt, 100);  // the runs hold 500
        cases.push_back({"more commands than the count", withCrc(b)});
        b = good;
        // The runs still add up to 500, so 400 commands of the claimed 900 are never supplied.
        putU32(b, countAt, 900);
        cases.push_back({"fewer commands than the count", withCrc(b)});
        b = good;
        // The run count lies directly behind the four bytes of the retrace count.
        putU32(b, countAt + 4, 0x7FFFFFFFu);
        cases.push_back({"absurd run count", withCrc(b)});
    }
    for (std::size_t n = 0; n < good.size(); n += 7) cases.push_back({"cut short", good.substr(0, n)});
    // The text CRC! is only four bytes for withCrc to drop, so the result is the first n bytes
    // with a matching CRC. These cuts must be noticed by reading the fields, not by the CRC.
    for (std::size_t n = 12; n < good.size(); n += 61) cases.push_back({"cut short, CRC made right", withCrc(good.substr(0, n) + "CRC!")});
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        std::string b(std::uniform_int_distribution<int>(0, 3000)(rng), '\0');
        for (char& c : b) c = static_cast<char>(rng());
        // Of every four strings, two stay pure noise and two get the real magic. One of those two,
        // where i divides by 4, also gets a right CRC and so reaches the field checks. The length
        // test of more than 12 leaves the eight magic bytes whole after withCrc takes off four.
        if (i % 2 == 0 && b.size() > 8) b.replace(0, 8, "BROVARPL");
        cases.push_back({"random bytes", i % 4 == 0 && b.size() > 12 ? withCrc(b) : b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::Replay r;
        std::string error;
        EXPECT_FALSE(game::decodeReplay(c.bytes, r, error));
        EXPECT_FALSE(error.empty());
    }
}

// A replay says what settings it was played with; only those BROVA.CNF (as
// SETUP writes it) and the options screen can give are believed, and the
// world is only ever a name beside the others.
TEST(ReplayFile, HeaderFieldsOutsideWhatTheSettingsGiveAreRefused) {
    struct Case {
        const char* name;
        std::function<void(game::Replay&)> change;
        bool accepted;
    };
    // Each case changes one field, and limits are tried from both sides, as with 1000 and 1001
    // rounds. Accepted slow-downs are multiples of 150: 218 times 150 is 32700, while 4000 lies
    // between 3900 and 4050. The clock that is not a number needs its own case because every
    // ordered comparison with it is false, so a test for too small or too large would let it
    // through.
    const Case cases[] = {
        {"slow-down 150 (SETUP's 1)", [](game::Replay& r) { r.settings.slowdownLoops = 150; }, true},
        {"slow-down 32700 (SETUP's highest, 218)", [](game::Replay& r) { r.settings.slowdownLoops = 32700; }, true},
        {"slow-down 32767", [](game::Replay& r) { r.settings.slowdownLoops = 32767; }, false},
        {"slow-down 4000", [](game::Replay& r) { r.settings.slowdownLoops = 4000; }, false},
        {"slow-down -150", [](game::Replay& r) { r.settings.slowdownLoops = -150; }, false},
        {"1000 rounds", [](game::Replay& r) { r.settings.roundsToPlay = 1000; }, true},
        {"1001 rounds", [](game::Replay& r) { r.settings.roundsToPlay = 1001; }, false},
        {"0 rounds", [](game::Replay& r) { r.settings.roundsToPlay = 0; }, false},
        {"skill 4", [](game::Replay& r) { r.settings.skillLevel = 4; }, false},
        {"time limit 2", [](game::Replay& r) { r.settings.timeLimitOn = 2; }, false},
        {"detail 3", [](game::Replay& r) { r.settings.detailMode = 3; }, false},
        {"99 areas", [](game::Replay& r) { r.settings.areaCount = 99; }, true},
        {"100 areas", [](game::Replay& r) { r.settings.areaCount = 100; }, false},
        {"a clock past midnight", [](game::Replay& r) { r.settings.startClock = 86400.0; }, false},
        {"a clock that is not a number", [](game::Replay& r) { r.settings.startClock = std::nan(""); }, false},
        {"a palette entry of 64", [](game::Replay& r) { r.start.paletteBuffer[5] = 64; }, false},
        {"a font 9 rows high", [](game::Replay& r) { r.start.drawing.font.height = 9; }, false},
        {"weapon 3", [](game::Replay& r) { r.start.tanks[1].weapon = 3; }, false},
        {"world ../elsewhere/SECRET", [](game::Replay& r) { r.settings.worldName = "../elsewhere/SECRET"; }, false},
        {"world /etc/passwd", [](game::Replay& r) { r.settings.worldName = "/etc/passwd"; }, false},
        {"world ..", [](game::Replay& r) { r.settings.worldName = ".."; }, false},
        {"world with a backslash", [](game::Replay& r) { r.settings.worldName = "A\\B"; }, false},
        {"world empty", [](game::Replay& r) { r.settings.worldName.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::Replay r = sampleReplay();
        c.change(r);
        game::Replay back;
        std::string error;
        // Encoding comes after the change, so the CRC matches the odd value and the verdict is
        // about the field itself.
        EXPECT_EQ(game::decodeReplay(game::encodeReplay(r), back, error), c.accepted) << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("damaged replay"), std::string::npos) << error;
        }
    }
}

// A replay whose checksums were taken out proves nothing: --verify refuses
// it unless --allow-unchecked says to play it anyway.
TEST(ReplayFile, VerifyRefusesAReplayWithoutChecksums) {
    const std::filesystem::path kept = std::filesystem::path(BROVA_SOURCE_DIR) / "tests/replays";
    game::Replay r;
    std::string error;
    ASSERT_TRUE(game::readReplayFile((kept / "shipped-world.BRP").string(), r, error)) << error;
    ASSERT_FALSE(r.checksums.empty());
    r.checksums.clear();
    GameDir dir;
    dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    // The replay must find the world it was recorded in. GameDir already supplies a BROVA.WLD, and
    // copy_file fails on an existing target unless told to overwrite.
    std::filesystem::copy_file(kept / "shipped-world.WLD", dir.file("BROVA.WLD"),
                               std::filesystem::copy_options::overwrite_existing);
    dir.write("BARE.BRP", game::encodeReplay(r));
    const std::string game = std::string(BROVA_GAME_DIR) + "/px_brova";
    const RunResult refused = runProgram(dir.path(), game, {"--headless", "--replay", "BARE.BRP", "--verify"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("px_brova: BARE.BRP: the replay holds no checksums"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("replay verified"), std::string::npos);
    const RunResult allowed =
        runProgram(dir.path(), game, {"--headless", "--replay", "BARE.BRP", "--verify", "--allow-unchecked"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("replay verified: "), std::string::npos) << allowed.out;
    // The comma and space before the 0 keep a count such as 10 from matching.
    EXPECT_NE(allowed.out.find(", 0 checksums"), std::string::npos) << allowed.out;
}

TEST(ReplayFile, ThePlayerRefusesWhatItCannotPlay) {
    GameDir dir;
    dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    game::Replay r = sampleReplay();
    r.settings.worldCrc = 0;
    uint32_t crc = 0;
    // Shows that the world file is there and readable, so the refusal of WRONGCRC.BRP is about its
    // contents and not its absence.
    ASSERT_TRUE(game::fileCrc32(dir.file("BROVA.WLD").string(), crc));
    dir.write("WRONGCRC.BRP", game::encodeReplay(r));
    // The world CRC is still 0 here, yet the message expected is the missing file.
    r.settings.worldName = "NOSUCH";
    dir.write("NOWORLD.BRP", game::encodeReplay(r));
    const std::string good = game::encodeReplay(sampleReplay());
    // Half a file still begins with the magic, so it counts as damaged, while the empty one is not
    // taken for a replay at all.
    dir.write("CUT.BRP", good.substr(0, good.size() / 2));
    dir.write("EMPTY.BRP", "");
    std::filesystem::create_directory(dir.file("FOLDER.BRP"));
    // Opening a FIFO for reading normally waits until something opens it for writing. The player
    // has to see what kind of file it is without waiting, or this run would hang.
    ASSERT_EQ(mkfifo(dir.file("FIFO.BRP").c_str(), 0600), 0);
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"WRONGCRC.BRP", "not the world the replay was recorded in"},
        {"NOWORLD.BRP", "NOSUCH.WLD is missing"},
        {"CUT.BRP", "damaged replay"},
        {"EMPTY.BRP", "not a BROVA replay"},
        {"FOLDER.BRP", "not a regular file"},
        {"FIFO.BRP", "not a regular file"},
        {"MISSING.BRP", "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = runProgram(dir.path(), std::string(BROVA_GAME_DIR) + "/px_brova",
                                         {"--headless", "--replay", c.file, "--verify", "--max-ticks", "100"});
        // Status 1 stands for a replay that cannot be played, apart from the 4 given when only the
        // checksums are lacking.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
