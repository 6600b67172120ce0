// The feed of a match to its viewers: the host sends, through the relay,
// the match's header as its replay starts and then, a few times a second,
// the commands both sides have confirmed and the state checksums of
// confirmed ticks. A viewer puts them together into the same replay the
// players write, growing as the match is played.
//
// The packets: the first byte says a new match (the replay's header) or
// more of it; more is the first tick, the commands as runs (command,
// length), the checksums, and at the end the count of ticks and the final
// scores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/match/replay.h"

namespace game {

// Viewers are shown the match this far behind the commands that came.
constexpr double kDefaultWatchDelaySeconds = 2.0;

struct FeedPart {
    uint32_t first = 0;  // the tick of commands[0]
    std::vector<uint32_t> commands;
    std::vector<std::pair<uint32_t, uint32_t>> checksums;
    bool end = false;  // the match is over: its ticks and scores follow
    bool endedEarly = false;  // with the end: the match was cut short (a side gone)
    uint32_t ticks = 0;
    MatchScores scores;
};

// The header of a match (a replay with no commands yet).
std::vector<uint8_t> encodeFeedStart(const Replay& header);
// One part; parts longer than a feed packet holds are split by the sender.
std::vector<uint8_t> encodeFeedPart(const FeedPart& part);
bool decodeFeedPart(const uint8_t* data, std::size_t size, FeedPart& part);
// Runs of commands a part holds at most (it stays under a feed packet).
constexpr std::size_t kMaxFeedRuns = 1500;
// Checksums a part holds at most.
constexpr std::size_t kMaxFeedSums = 200;

// The host's side: what of the match has gone out, and the next parts.
class FeedSender {
public:
    // The packets that say what is new: commands [sentTicks, confirmed) of
    // `commandAt`, the checksums after those already sent.
    template <typename CommandAt>
    std::vector<std::vector<uint8_t>> more(uint32_t confirmed, CommandAt commandAt,
                                           const std::vector<std::pair<uint32_t, uint32_t>>& sums) {
        std::vector<std::vector<uint8_t>> out;
        while (sentTicks_ < confirmed || sentSums_ < sums.size()) {
            FeedPart part;
            part.first = sentTicks_;
            std::size_t runs = 0;
            uint32_t last = 0;
            for (; sentTicks_ < confirmed; ++sentTicks_) {
                const uint32_t c = commandAt(sentTicks_);
                if (part.commands.empty() || c != last) {
                    if (runs == kMaxFeedRuns) break;
                    ++runs;
                }
                last = c;
                part.commands.push_back(c);
            }
            for (; sentSums_ < sums.size() && part.checksums.size() < kMaxFeedSums; ++sentSums_)
                part.checksums.push_back(sums[sentSums_]);
            out.push_back(encodeFeedPart(part));
        }
        return out;
    }
    // The end: the rest of the replay's commands and checksums, its ticks
    // and scores.
    std::vector<std::vector<uint8_t>> end(const Replay& whole);
    uint32_t sentTicks() const { return sentTicks_; }

private:
    uint32_t sentTicks_ = 0;
    std::size_t sentSums_ = 0;
};

// The viewer's side: the replay as far as it has come.
class FeedReplay {
public:
    // Takes one packet; false (with the reason) for one that does not fit
    // the match so far.
    bool take(const uint8_t* data, std::size_t size, std::string& error);
    bool started() const { return started_; }
    bool ended() const { return ended_; }
    // Starts counted since the viewer came (a second one is a new match).
    int starts() const { return starts_; }
    const Replay& replay() const { return replay_; }

private:
    Replay replay_;
    bool started_ = false;
    bool ended_ = false;
    int starts_ = 0;
};

}  // namespace game
