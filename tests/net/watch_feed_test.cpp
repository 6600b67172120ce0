// The feed of a match to viewers: the parts a host sends put back together
// into the very replay the players write, and what does not fit refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/match/replay.h"
#include "game/match/watch_feed.h"
#include "relay/relay_wire.h"

namespace {

using game::FeedReplay;
using game::FeedSender;
using game::Replay;

// A match of long runs and a stretch where the command changes every tick.
Replay aMatch() {
    Replay r;
    r.programVersion = "1.1";
    r.settings.roundsToPlay = 3;
    r.settings.worldName = "BROVA";
    r.settings.worldCrc = 0x1234abcd;
    r.settings.areaCount = 5;
    for (uint32_t t = 0; t < 5000; ++t) r.commands.push_back(t < 3000 ? t / 400 : t * 2654435761u);
    for (uint32_t t = 0; t < 5000; t += 35) r.checksums.emplace_back(t, t ^ 0x5a5a5a5a);
    r.finalScores = {2, 7, 1, 0};
    return r;
}

// Whole, and cut short (a side gone): the viewer's copy says so as the
// players' does.
TEST(WatchFeed, PartsMakeTheReplayAgain) {
    for (const bool endedEarly : {false, true}) {
        SCOPED_TRACE(endedEarly ? "ended early" : "played to its end");
        Replay whole = aMatch();
        whole.endedEarly = endedEarly;
        Replay header = whole;
        header.commands.clear();
        header.checksums.clear();
        header.finalScores = {};
        FeedSender sender;
        std::vector<std::vector<uint8_t>> packets{game::encodeFeedStart(header)};
        // Sent as the match goes: in steps of various sizes, checksums behind.
        std::vector<std::pair<uint32_t, uint32_t>> sumsSoFar;
        for (uint32_t confirmed = 0; confirmed < 4000; confirmed += 1 + confirmed % 97) {
            while (sumsSoFar.size() < whole.checksums.size() && whole.checksums[sumsSoFar.size()].first < confirmed)
                sumsSoFar.push_back(whole.checksums[sumsSoFar.size()]);
            for (auto& p : sender.more(confirmed, [&](uint32_t t) { return whole.commands[t]; }, sumsSoFar))
                packets.push_back(std::move(p));
        }
        for (auto& p : sender.end(whole)) packets.push_back(std::move(p));

        FeedReplay viewer;
        std::string error;
        for (const auto& p : packets) {
            ASSERT_LE(p.size(), relay::kMaxFeedPacket);
            ASSERT_TRUE(viewer.take(p.data(), p.size(), error)) << error;
        }
        ASSERT_TRUE(viewer.ended());
        EXPECT_EQ(viewer.replay().endedEarly, endedEarly);
        EXPECT_EQ(game::encodeReplay(viewer.replay()), game::encodeReplay(whole));
    }
}

TEST(WatchFeed, DamagedOrMisplacedPartsAreRefused) {
    Replay header = aMatch();
    header.commands.clear();
    header.checksums.clear();
    const std::vector<uint8_t> start = game::encodeFeedStart(header);
    game::FeedPart part;
    part.first = 0;
    part.commands = {1, 1, 2};
    const std::vector<uint8_t> good = game::encodeFeedPart(part);
    part.first = 7;
    const std::vector<uint8_t> gap = game::encodeFeedPart(part);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() - 1));
    std::vector<uint8_t> zeroRun = good;
    zeroRun[14] = 0;  // the first run's length
    // Cut short but not the end: no such part.
    std::vector<uint8_t> earlyNotEnd = good;
    earlyNotEnd[1] = 2;
    std::vector<uint8_t> badStart = start;
    badStart[10] ^= 0xff;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a gap in the ticks", gap, "THE MATCH'S COMMANDS CAME OUT OF ORDER"},
        {"cut short", cut, "THE MATCH'S COMMANDS CAME DAMAGED"},
        {"a run of nothing", zeroRun, "THE MATCH'S COMMANDS CAME DAMAGED"},
        {"unknown kind", {'Q', 0, 0}, "THE MATCH'S COMMANDS CAME DAMAGED"},
        {"ended early without the end", earlyNotEnd, "THE MATCH'S COMMANDS CAME DAMAGED"},
        {"damaged start", badStart, "THE MATCH'S START CAME DAMAGED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedReplay viewer;
        std::string error;
        ASSERT_TRUE(viewer.take(start.data(), start.size(), error));
        EXPECT_FALSE(viewer.take(c.bytes.data(), c.bytes.size(), error));
        EXPECT_EQ(error, c.error);
    }
    // Before any start, more of a match this viewer did not see is passed by.
    FeedReplay late;
    std::string error;
    EXPECT_TRUE(late.take(good.data(), good.size(), error));
    EXPECT_FALSE(late.started());
}

}  // namespace
