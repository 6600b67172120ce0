// What a side of a network match knows of the ticks it has played ahead
// of the other side: which of the other side's commands each tick was
// played with, and so from which tick it must go back when the real ones
// differ; which ticks are confirmed, and the checksums of those. The
// states themselves stay with the match (a parallel ring of the same size).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "game/net/net_session.h"

namespace game {

class RollbackWindow {
public:
    // Ticks remembered: the prediction window, the input delay and room.
    static constexpr std::size_t kSlots = 40;

    explicit RollbackWindow(int localSide) : local_(localSide) {}

    // The frames in play start at `base`: nothing before it is undone.
    void startFrames(uint32_t base) { base_ = verified_ = reported_ = base; }
    uint32_t base() const { return base_; }
    uint32_t verified() const { return verified_; }
    static std::size_t slotIndex(uint32_t tick) { return tick % kSlots; }

    // Tick `tick` is about to be played (again) from the state saved in
    // its slot; `checksum` is that state's (0 where none is taken).
    void captured(uint32_t tick, uint32_t checksum) {
        Slot& s = slot(tick);
        s.tick = tick;
        s.usedRemote = emptyCommand();
        s.roundStart = tick == base_;
        s.checksum = checksum;
    }
    // The other side's command `tick` is played with.
    void used(uint32_t tick, uint32_t remote) { slot(tick).usedRemote = remote; }

    // Nothing before `tick` left to correct, and (when it counts) the
    // command of `tick` the real one.
    bool confirmed(uint32_t tick, bool commandToo, const std::vector<uint32_t>& theirs) const {
        return verified_ >= tick && (!commandToo || tick < theirs.size());
    }

    // Moves the confirmed mark over every tick before `now` played with
    // the real commands; the first tick played with a wrong guess, if one
    // is known.
    std::optional<uint32_t> firstWrong(uint32_t now, const std::vector<uint32_t>& theirs) {
        while (verified_ < now && playedRight(verified_, theirs)) ++verified_;
        if (verified_ >= now || verified_ >= theirs.size()) return std::nullopt;
        return verified_;
    }

    // The checksums of ticks newly confirmed: to the other side every
    // `netInterval` ticks, to the replay every `replayInterval` (where a
    // replay played back takes them: at the first look at the tick's
    // command, which at a round's first tick comes later in the frame).
    void report(NetworkSession& session, std::vector<std::pair<uint32_t, uint32_t>>& replaySums,
                uint32_t replayInterval) {
        while (reported_ < verified_) {
            const Slot& s = slot(reported_);
            if (reported_ % replayInterval == 0 && s.tick == reported_ && !s.roundStart)
                replaySums.emplace_back(reported_, s.checksum);
            if (reported_ % kNetChecksumInterval == 0 && s.tick == reported_)
                session.reportChecksum(reported_, s.checksum);
            ++reported_;
        }
        session.checkSums();
    }

    // What of the other side's command a frame looks at: its tank and the
    // match's keys (the key held for the waits between rounds is not).
    bool sameForFrames(uint32_t a, uint32_t b) const {
        const MatchCommand x = MatchCommand::unpack(a);
        const MatchCommand y = MatchCommand::unpack(b);
        const auto remote = static_cast<std::size_t>(1 - local_);
        return x.tanks[remote] == y.tanks[remote] && x.abandon == y.abandon && x.pause == y.pause &&
               x.screenshot == y.screenshot && x.padMissing == y.padMissing;
    }

private:
    struct Slot {
        uint32_t tick = ~0u;
        bool roundStart = false;
        uint32_t usedRemote = 0;  // the other side's command this tick was played with
        uint32_t checksum = 0;
    };
    Slot& slot(uint32_t tick) { return ring_[slotIndex(tick)]; }
    const Slot& slot(uint32_t tick) const { return ring_[slotIndex(tick)]; }
    bool playedRight(uint32_t tick, const std::vector<uint32_t>& theirs) const {
        return tick < theirs.size() && sameForFrames(slot(tick).usedRemote, theirs[tick]);
    }

    int local_;
    uint32_t base_ = 0;
    uint32_t verified_ = 0;
    uint32_t reported_ = 0;
    std::array<Slot, kSlots> ring_;
};

}  // namespace game
