// The match's settings as they go between machines and into replays: the
// start message and the replay file keep their bytes exactly, so that an
// older build on the other side agrees on the wire and every replay made
// before still reads, and each form carries the parts it always carried.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/net/net_wire.h"
#include "game/match/replay.h"

namespace {

namespace fs = std::filesystem;

game::MatchSettings knownSettings() {
    game::MatchSettings m;
    m.roundsToPlay = 7;
    m.skillLevel = 3;
    m.timeLimitOn = 1;
    m.detailMode = 2;
    m.slowdownLoops = 300;
    m.soundEffectsOn = true;
    m.musicOn = false;
    m.worldName = "BROVA";
    m.worldCrc = 0xcafef00d;
    m.areaCount = 10;
    m.seed = 0x80000001u;
    m.startClock = 43210.25;
    return m;
}

const game::SessionHello kHost{"BROVA 1.1 NET 1", 0x0123456789abcdefull};

// The start message of these settings, as the builds before this one sent it.
const std::vector<uint8_t> kStartBytes = {
    0x53,                                                                    // 'S'
    0x0f, 0x00, 0x00, 0x00, 'B', 'R', 'O', 'V', 'A', ' ', '1', '.', '1', ' ', 'N', 'E', 'T', ' ', '1',  // version
    0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01,                          // data hash
    0x05, 0x00, 0x00, 0x00, 'B', 'R', 'O', 'V', 'A',                         // world
    0x0d, 0xf0, 0xfe, 0xca,                                                  // its CRC-32
    0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,                          // rounds, skill
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                          // time limit, detail
    0x01, 0x00, 0x00, 0x80,                                                  // seed
    0x00, 0x00, 0x00, 0x00, 0x48, 0x19, 0xe5, 0x40,                          // 43210.25
};

TEST(StartMessage, KnownSettingsGiveTheBytesPeersHaveAlwaysSent) {
    EXPECT_EQ(game::encodeStart(kHost, knownSettings()), kStartBytes);

    game::SessionHello host;
    game::MatchSettings got;
    ASSERT_TRUE(game::decodeStart(kStartBytes, host, got));
    EXPECT_EQ(host.version, kHost.version);
    EXPECT_EQ(host.dataHash, kHost.dataHash);
    const game::MatchSettings want = knownSettings();
    EXPECT_EQ(got.worldName, want.worldName);
    EXPECT_EQ(got.worldCrc, want.worldCrc);
    EXPECT_EQ(got.roundsToPlay, want.roundsToPlay);
    EXPECT_EQ(got.skillLevel, want.skillLevel);
    EXPECT_EQ(got.timeLimitOn, want.timeLimitOn);
    EXPECT_EQ(got.detailMode, want.detailMode);
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.startClock, want.startClock);
    // What stays each machine's own is not sent: the joiner keeps its own.
    const game::MatchSettings defaults;
    EXPECT_EQ(got.slowdownLoops, defaults.slowdownLoops);
    EXPECT_EQ(got.soundEffectsOn, defaults.soundEffectsOn);
    EXPECT_EQ(got.areaCount, defaults.areaCount);

    // Cut anywhere, it is refused; a negative word comes back sign-extended.
    for (std::size_t n = 1; n < kStartBytes.size(); ++n)
        EXPECT_FALSE(game::decodeStart({kStartBytes.begin(), kStartBytes.begin() + static_cast<long>(n)}, host, got))
            << n;
    game::MatchSettings negative = knownSettings();
    negative.detailMode = -2;
    ASSERT_TRUE(game::decodeStart(game::encodeStart(kHost, negative), host, got));
    EXPECT_EQ(got.detailMode, -2);
}

TEST(StartMessage, WorldNamesEmptyOrLongerThanAStartCarriesAreRefused) {
    game::SessionHello host;
    game::MatchSettings got;
    for (const std::size_t length : {std::size_t{0}, game::kMaxWorldName + 1}) {
        game::MatchSettings m = knownSettings();
        m.worldName.assign(length, 'W');
        EXPECT_FALSE(game::decodeStart(game::encodeStart(kHost, m), host, got)) << length;
    }
    game::MatchSettings longest = knownSettings();
    longest.worldName.assign(game::kMaxWorldName, 'W');
    EXPECT_TRUE(game::decodeStart(game::encodeStart(kHost, longest), host, got));
}

game::Replay knownReplay() {
    game::Replay r;
    r.programVersion = "1.1";
    r.settings = knownSettings();
    r.settings.roundsToPlay = 3;
    r.settings.skillLevel = 2;
    r.settings.detailMode = 1;
    r.settings.worldCrc = 0x12345678;
    r.settings.startClock = 43210.5;
    r.start.tanks[1].statusText = "STALLED";
    r.start.timeLeft = -2;
    r.start.menuRandom.seed(1);
    r.start.battleRandom.seed(2);
    for (uint32_t t = 0; t < 100; ++t) r.commands.push_back(t / 10);
    r.checksums = {{0, 1}, {35, 2}, {70, 3}};
    r.finalScores = {3, 1, 2, 4};
    return r;
}

// The header of that replay, as the builds before this one wrote it.
const std::vector<uint8_t> kReplayHead = {
    'B', 'R', 'O', 'V', 'A', 'R', 'P', 'L', 0x01, 0x00,  // magic, version 1
    0x03, '1', '.', '1',                                // program version
    0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00,     // rounds, skill, time limit, detail
    0x2c, 0x01, 0x01, 0x00,                             // slow-down 300, effects, no music
    0x05, 'B', 'R', 'O', 'V', 'A', 0x78, 0x56, 0x34, 0x12,  // world, its CRC-32
    0x0a, 0x00,                                         // areas
    0x00, 0x00, 0x00, 0x00, 0x50, 0x19, 0xe5, 0x40,     // 43210.5
};

TEST(ReplayBytes, AKnownReplayIsWrittenAsBuildsBeforeWroteIt) {
    const std::string bytes = game::encodeReplay(knownReplay());
    ASSERT_GE(bytes.size(), kReplayHead.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(kReplayHead.size())), kReplayHead);
    // The whole file: the start state, the command runs, the checksums
    // and the scores after the header.
    EXPECT_EQ(bytes.size(), 9487u);
    EXPECT_EQ(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())), 0x2144df1cu);

    game::Replay back;
    std::string error;
    ASSERT_TRUE(game::decodeReplay(bytes, back, error)) << error;
    EXPECT_EQ(back.settings.slowdownLoops, 300);
    EXPECT_TRUE(back.settings.soundEffectsOn);
    EXPECT_EQ(back.settings.areaCount, 10);
    EXPECT_EQ(back.settings.startClock, 43210.5);
    // The seed is not in a replay: its generators are in the start state.
    EXPECT_EQ(back.settings.seed, 0u);
}

TEST(ReplayBytes, EveryKeptReplayWritesBackToTheSameBytes) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BROVA_SOURCE_DIR) / "tests" / "replays")) {
        if (entry.path().extension() != ".BRP") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        game::Replay r;
        std::string error;
        ASSERT_TRUE(game::decodeReplay(bytes, r, error)) << entry.path() << ": " << error;
        EXPECT_TRUE(game::encodeReplay(r) == bytes) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 6);
}

}  // namespace
