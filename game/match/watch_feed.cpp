/*
 * Carries a match to its viewers as byte packets: a start packet holding an encoded replay, then
 * parts with the commands and checksums that follow, the last of them marked as the end with the
 * scores. The sender closes with whatever more() yields and then an end part. The viewer's side
 * rebuilds a Replay from these, and every part must begin at exactly the number of commands
 * already held, so parts have to be taken in the order they were made.
 */
#include "game/match/watch_feed.h"

#include <string_view>

#include "game/battle/bytes.h"
#include "game/net/net_wire.h"
#include "relay/relay_wire.h"

namespace game {
namespace {

constexpr uint8_t kEndFlag = 1;
constexpr uint8_t kEndedEarlyFlag = 2;  // only with kEndFlag

}  // namespace

std::vector<uint8_t> encodeFeedStart(const Replay& header) {
    const std::string bytes = encodeReplay(header);
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 1);
    out.push_back(relay::kFeedStart);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> encodeFeedPart(const FeedPart& part) {
    ByteWriter w(relay::kFeedMore);
    // The early flag goes out only together with the end flag, so the byte is 0, 1 or 3; the
    // decoder refuses 2.
    w.u8(part.end ? static_cast<uint8_t>(kEndFlag | (part.endedEarly ? kEndedEarlyFlag : 0)) : 0);
    w.u32(part.first);
    // Equal neighbouring commands are folded into one pair of command and count: 300 equal
    // commands take 8 bytes instead of 1200.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const uint32_t c : part.commands) {
        if (!runs.empty() && runs.back().first == c)
            ++runs.back().second;
        else
            runs.emplace_back(c, 1);
    }
    w.u32(static_cast<uint32_t>(runs.size()));
    for (const auto& [c, n] : runs) {
        w.u32(c);
        w.u32(n);
    }
    w.u32(static_cast<uint32_t>(part.checksums.size()));
    for (const auto& [tick, sum] : part.checksums) {
        w.u32(tick);
        w.u32(sum);
    }
    if (part.end) {
        w.u32(part.ticks);
        w.i16(part.scores.p1Wins);
        w.i16(part.scores.p1ObjectKills);
        w.i16(part.scores.p2Wins);
        w.i16(part.scores.p2ObjectKills);
    }
    return w.bytes;
}

// Reads the fields in the order encodeFeedPart writes them. On false the part may be half filled
// and must not be used.
bool decodeFeedPart(const uint8_t* data, std::size_t size, FeedPart& part) {
    part = FeedPart{};
    if (size < 1 || data[0] != relay::kFeedMore || size > relay::kMaxFeedPacket) return false;
    ByteReader r(data, size, 1);
    uint8_t flags = 0;
    uint32_t runs = 0;
    if (!r.u8(flags) || flags > (kEndFlag | kEndedEarlyFlag) || flags == kEndedEarlyFlag || !r.u32(part.first) || !r.u32(runs) || runs > kMaxFeedRuns) return false;
    for (uint32_t i = 0; i < runs; ++i) {
        uint32_t c = 0, n = 0;
        if (!r.u32(c) || !r.u32(n) || n == 0) return false;
        // Checked before the insert, so a huge count in a short packet cannot make the vector grow
        // past kMaxReplayTicks.
        if (part.commands.size() + n > kMaxReplayTicks || part.first + part.commands.size() + n > kMaxReplayTicks)
            return false;
        part.commands.insert(part.commands.end(), n, c);
    }
    uint32_t sums = 0;
    if (!r.u32(sums) || sums > kMaxFeedSums) return false;
    for (uint32_t i = 0; i < sums; ++i) {
        uint32_t tick = 0, sum = 0;
        if (!r.u32(tick) || !r.u32(sum)) return false;
        part.checksums.emplace_back(tick, sum);
    }
    part.end = flags & kEndFlag;
    part.endedEarly = flags & kEndedEarlyFlag;
    if (part.end) {
        MatchScores& s = part.scores;
        if (!r.u32(part.ticks) || part.ticks > kMaxReplayTicks || !r.i16(s.p1Wins) || !r.i16(s.p1ObjectKills) ||
            !r.i16(s.p2Wins) || !r.i16(s.p2ObjectKills))
            return false;
    }
    // Bytes left over after the last field make the packet invalid too.
    return r.left() == 0;
}

std::vector<std::vector<uint8_t>> FeedSender::end(const Replay& whole) {
    const auto ticks = static_cast<uint32_t>(whole.commands.size());
    std::vector<std::vector<uint8_t>> out =
        more(ticks, [&](uint32_t t) { return whole.commands[t]; }, whole.checksums);
    FeedPart last;
    // Read after more() has run; the receiver refuses an end part whose first differs from its own
    // command count.
    last.first = sentTicks_;
    last.end = true;
    last.endedEarly = whole.endedEarly;
    last.ticks = ticks;
    last.scores = whole.finalScores;
    out.push_back(encodeFeedPart(last));
    return out;
}

bool FeedReplay::take(const uint8_t* data, std::size_t size, std::string& error) {
    if (size >= 1 && data[0] == relay::kFeedStart) {
        Replay header;
        if (!decodeReplay(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), header, error)) {
            error = "THE MATCH'S START CAME DAMAGED";
            return false;
        }
        // Replaced only once the header has decoded, so a damaged start leaves the replay in hand
        // as it was. Commands and checksums are emptied because the parts count from there.
        replay_ = std::move(header);
        replay_.commands.clear();
        replay_.checksums.clear();
        started_ = true;
        ended_ = false;
        ++starts_;
        return true;
    }
    FeedPart part;
    if (!decodeFeedPart(data, size, part)) {
        error = "THE MATCH'S COMMANDS CAME DAMAGED";
        return false;
    }
    if (!started_ || ended_) return true;  // the end of a match this viewer did not see start
    // A gap or a repeat is refused before anything is added.
    if (part.first != replay_.commands.size()) {
        error = "THE MATCH'S COMMANDS CAME OUT OF ORDER";
        return false;
    }
    replay_.commands.insert(replay_.commands.end(), part.commands.begin(), part.commands.end());
    // Keeps the ticks strictly rising: a checksum for a tick already held, or an earlier one, is
    // dropped.
    for (const auto& sum : part.checksums)
        if (replay_.checksums.empty() || sum.first > replay_.checksums.back().first) replay_.checksums.push_back(sum);
    if (part.end) {
        // The sender's tick count decides the length: surplus commands are cut and lacking ones
        // filled with empty commands. With 100 ticks the checksum of tick 99 stays and that of
        // tick 100 goes.
        replay_.commands.resize(part.ticks, emptyCommand());
        while (!replay_.checksums.empty() && replay_.checksums.back().first >= part.ticks) replay_.checksums.pop_back();
        replay_.finalScores = part.scores;
        replay_.endedEarly = part.endedEarly;
        ended_ = true;
    }
    return true;
}

}  // namespace game
