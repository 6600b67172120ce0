#include "game/net_match.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "game/battle_internal.h"
#include "game/computer_player.h"
#include "game/controls.h"
#include "game/match_state.h"
#include "game/music.h"
#include "game/net_link.h"
#include "game/replay.h"
#include "game/shell.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- bytes

class Writer {
public:
    // Every message starts with its type byte, which is why Reader starts at position 1 and the
    // type is looked up as message[0].
    explicit Writer(uint8_t type) { bytes.push_back(type); }
    void u8(uint8_t v) { bytes.push_back(v); }
    void u32(uint32_t v) {
        // Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Sign-extended to four bytes: -1 travels as FF FF FF FF, and Reader::i16 cuts it back to 16
    // bits.
    void i16(int16_t v) { u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
    void text(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

// Walks a message in the order it was written. Each read returns false when too few bytes are
// left, so calls can be chained with || and a damaged message stops at the first bad field. It
// keeps a reference, so the byte vector must outlive it and stay unchanged.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool u8(uint8_t& v) {
        if (pos_ + 1 > b_.size()) return false;
        v = b_[pos_++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (pos_ + 4 > b_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b_[pos_++]) << (8 * i);
        return true;
    }
    bool u64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = lo | (static_cast<uint64_t>(hi) << 32);
        return true;
    }
    bool i16(int16_t& v) {
        uint32_t w = 0;
        if (!u32(w)) return false;
        v = static_cast<int16_t>(static_cast<int32_t>(w));
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        // The length comes from the other side, so it is capped at 4096 and checked against the
        // bytes left before anything is copied. On failure the string keeps its old value.
        if (!u32(n) || n > 4096 || pos_ + n > b_.size()) return false;
        s.assign(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return true;
    }

private:
    const std::vector<uint8_t>& b_;
    std::size_t pos_ = 1;  // after the type
};

// A reason the other side gave, as it may be shown: upper-case printable
// characters, one line, short enough for the screen.
std::string shownReason(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (out.size() == 60) break;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) out += static_cast<char>(std::toupper(u));
    }
    return out;
}

// Message types.
constexpr uint8_t kMsgCommands = 'K';
constexpr uint8_t kMsgHello = 'H';
constexpr uint8_t kMsgStart = 'S';
constexpr uint8_t kMsgReady = 'R';
constexpr uint8_t kMsgRefuse = 'X';
constexpr uint8_t kMsgChecksum = 'C';
constexpr uint8_t kMsgBye = 'B';

// The packed form of a default command. Command streams are padded with it, and runs leave it out,
// so both programs must pack a default command to the same value.
const uint32_t kEmptyCommand = MatchCommand{}.pack();

uint64_t dataHash() {
    return dataHashOf([](const std::string& name) { return kit::resolvePath(name); });
}

// The match settings the host's machine decides.
struct StartMessage {
    // Filled by the joiner from the host's start message, in the order the host writes the fields.
    // The defaults never reach the game, because a message with any field unreadable is turned
    // down.
    std::string version;
    uint64_t dataHash = 0;
    std::string worldName;
    uint32_t worldCrc = 0;
    int16_t rounds = 10;
    int16_t skill = 1;
    int16_t timeLimitOn = 0;
    int16_t detailMode = 0;
    uint32_t seed = 0;
    uint64_t startClockBits = 0;
};

// The start clock travels as its exact bit pattern, so both sides hold the same double with no
// rounding through text.
double bitsToDouble(uint64_t bits) {
    double d;
    static_assert(sizeof d == sizeof bits);
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
uint64_t doubleToBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return bits;
}

// ---------------------------------------------------------------- the match

class NetworkMatch;
// Set only while playConnected runs the match; null makes serviceDuringWaits do nothing.
NetworkMatch* active = nullptr;
void serviceDuringWaits();

struct Slot {
    uint32_t tick = ~0u;
    bool roundStart = false;
    uint32_t usedRemote = 0;  // the other side's command this tick was played with
    uint32_t checksum = 0;
    MatchState state;
};

class NetworkMatch final : public RoundRunner {
public:
    NetworkMatch(std::unique_ptr<NetLink> link, int localSide, int inputDelay)
        : link_(std::move(link)), local_(localSide), delay_(static_cast<uint32_t>(inputDelay)) {}

    NetLink& link() { return *link_; }
    void setDriver(std::unique_ptr<TankDriver> driver) { driver_ = std::move(driver); }
    int localSide() const { return local_; }
    const RollbackStats& stats() const { return stats_; }

    // ------------------------------------------------ the stream of commands

    MatchCommand command(const Game& game, uint32_t tick) {
        if (!resimulating_) sampleLocal(game, tick);
        lastPlayed_ = std::max(lastPlayed_, tick);
        const uint32_t own = ownAt(tick);
        uint32_t remote;
        if (tick < theirs_.size()) {
            remote = theirs_[tick];
        } else if (inFrames_) {
            remote = predicted();
        } else {
            waitForTheirs(tick + 1);
            remote = theirs_[tick];
        }
        if (inFrames_) slotOf(tick).usedRemote = remote;
        const MatchCommand ownCommand = MatchCommand::unpack(own);
        const MatchCommand remoteCommand = MatchCommand::unpack(remote);
        return local_ == 0 ? mergeSides(ownCommand, remoteCommand) : mergeSides(remoteCommand, ownCommand);
    }

    // Receives, sends, and gives up on a lost or silent other side.
    void pump(int timeoutMs) {
        link_->service(timeoutMs);
        std::vector<uint8_t> message;
        while (link_->receive(message)) take(message);
        // take only notes a failure; it is thrown here once the waiting messages have been read.
        if (!failure_.empty()) throw NetworkFailure(failure_);
        // After a goodbye a closed or silent link is expected, so neither counts as a failure.
        if (!peerDone_) {
            if (link_->lost()) fail("THE CONNECTION TO THE OTHER PLAYER WAS LOST");
            if (link_->silentSeconds() > 5.0) fail("NO WORD FROM THE OTHER PLAYER FOR 5 SECONDS");
        }
        const auto now = Clock::now();
        // Sends at once when there are new commands, and otherwise every 50 ms. The repeat carries
        // the acknowledgement and resends whatever the other side has not yet confirmed, so a lost
        // run needs no special handling.
        if (mine_.size() > sentTo_ || now - lastSend_ > std::chrono::milliseconds(50)) sendCommands();
    }

    // The end of the match: the last commands reliably, then goodbye.
    void finish() {
        // No limit on entries here: this run is the last, so everything not yet acknowledged must
        // fit in it.
        CommandRun run = commandRunOf(mine_, theirAck_, static_cast<uint32_t>(theirs_.size()), SIZE_MAX);
        link_->send(LinkChannel::Session, encodeCommandRun(run));
        Writer bye(kMsgBye);
        // An empty reason marks an orderly end; the receiver treats only a non-empty one as a
        // failure.
        bye.text("");
        link_->send(LinkChannel::Session, bye.bytes);
        link_->close(1500);
    }

    // The match as a replay: the header as it started, the command both
    // sides played at every tick, the checksums of confirmed ticks.
    void startReplay(const Game& game) {
        recorder_.begin(game);
        replayStarted_ = true;
    }
    void writeReplay(const Game& game) {
        if (!replayStarted_) return;
        replayStarted_ = false;
        recorder_.finish(game, matchTick(game));
        Replay r = recorder_.replay();
        // The tune's choice is drawn in every round of a network match.
        r.musicOn = true;
        const uint32_t ticks = static_cast<uint32_t>(r.commands.size());
        for (uint32_t t = 0; t < ticks; ++t) {
            // Ticks after the last one the match looked at (the waits after
            // the final standings' key) hold nothing on either side: what
            // this side sampled ahead for them, or what arrived of the
            // other's, would differ between the two files.
            if (t > lastPlayed_) {
                r.commands[t] = kEmptyCommand;
                continue;
            }
            const MatchCommand own = MatchCommand::unpack(t < mine_.size() ? mine_[t] : kEmptyCommand);
            const MatchCommand other = MatchCommand::unpack(t < theirs_.size() ? theirs_[t] : kEmptyCommand);
            r.commands[t] = (local_ == 0 ? mergeSides(own, other) : mergeSides(other, own)).pack();
        }
        r.checksums.clear();
        for (const auto& sum : replaySums_)
            if (sum.first < ticks) r.checksums.push_back(sum);
        writePlayerFile(kLastReplayFile, encodeReplay(r));
    }

    void sayFailure(const std::string& reason) {
        Writer bye(kMsgBye);
        bye.text(reason);
        link_->send(LinkChannel::Session, bye.bytes);
        link_->close(500);
    }

    // ------------------------------------------------ the rounds

    RoundResult playRound(Game& game, RoundState& round) override {
        // Ticks before the round's first are final: nothing is restored from before base_. All
        // three marks start there, and from then on reported_ does not pass verified_.
        base_ = matchTick(game);
        verified_ = base_;
        reported_ = base_;
        for (;;) {
            // Set again on each pass because frame clears it before handing over to code that may
            // block.
            inFrames_ = true;
            std::optional<RoundResult> result = frame(game, round);
            if (result) {
                inFrames_ = false;
                return *result;
            }
        }
    }

private:
    // Checksums of the other side not yet matched with this side's own.
    static constexpr std::size_t kMaxPendingSums = 4096;

    Slot& slotOf(uint32_t tick) { return ring_[tick % ring_.size()]; }

    // The furthest tick the other side's messages may speak of.
    uint32_t aheadLimit() const {
        const uint64_t limit = static_cast<uint64_t>(mine_.size()) + kMaxRunAhead;
        return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
    }
    // A message no honest peer sends: the session with it ends, with the reason.
    void refusePeer(const std::string& reason) {
        if (failure_.empty()) failure_ = reason;
    }
    const Slot& slotOf(uint32_t tick) const { return ring_[tick % ring_.size()]; }

    // The first reason is kept, so a later lost link does not hide the error that came before it.
    void fail(const std::string& reason) {
        if (failure_.empty()) failure_ = reason;
        throw NetworkFailure(failure_);
    }

    void sampleLocal(const Game& game, uint32_t tick) {
        const uint32_t target = tick + delay_;
        if (!keys_) keys_ = makeControlsSource(game);
        if (target < mine_.size()) {
            static_cast<void>(keys_->command(game, tick));  // the presses are used up either way
            return;
        }
        MatchCommand keys = keys_->command(game, tick);
        // Both key sets drive this side's tank, or the computer does: its
        // command goes out like the keys'.
        TankCommand tank = mergeCommands(keys.tanks[0], keys.tanks[1]);
        if (driver_) tank = driver_->drive(game, local_, tick, tank);
        keys.tanks = {};
        keys.tanks[static_cast<std::size_t>(local_)] = tank;
        mine_.resize(target, kEmptyCommand);
        mine_.push_back(keys.pack());
    }

    uint32_t ownAt(uint32_t tick) {
        // Covers a tick that no sample has reached; from then on it is fixed as empty and will be
        // sent as such.
        if (tick >= mine_.size()) mine_.resize(tick + 1, kEmptyCommand);
        return mine_[tick];
    }

    // The other side's last known command, without the match's keys.
    uint32_t predicted() const {
        if (theirs_.empty()) return kEmptyCommand;
        // Steering and fire tend to last several ticks, so repeating the last command is often
        // right. The match's keys are dropped because a guessed pause or abandon would stop the
        // frames to wait for confirmation.
        MatchCommand guess = MatchCommand::unpack(theirs_.back());
        guess.abandon = guess.pause = guess.screenshot = guess.padMissing = false;
        return guess.pack();
    }

    void waitForTheirs(std::size_t count) {
        // For tick 200 the caller passes 201, so the loop ends once theirs_[200] exists. pump
        // keeps sending this side's commands meanwhile; without that, two waiting sides would
        // block each other.
        while (theirs_.size() < count) {
            if (peerDone_ || link_->lost()) fail("THE OTHER PLAYER LEFT THE MATCH");
            pump(2);
            kit::serviceEvents();
        }
    }

    void sendCommands() {
        // Starts at the first tick the other side has not acknowledged, not at the last one sent.
        // The length of theirs_ goes along as the acknowledgement for the opposite direction.
        const CommandRun run = commandRunOf(mine_, theirAck_, static_cast<uint32_t>(theirs_.size()), 150);
        link_->send(LinkChannel::Commands, encodeCommandRun(run));
        // May be less than mine_.size() when the entry limit cut the run short; pump then sends
        // again on its next call.
        sentTo_ = run.to;
        lastSend_ = Clock::now();
    }

    void take(const std::vector<uint8_t>& message) {
        if (message.empty()) return;
        Reader r(message);
        switch (message[0]) {
            case kMsgCommands: {
                CommandRun run;
                if (!decodeCommandRun(message, run)) return;
                if (!commandRunWithin(run, aheadLimit())) {
                    refusePeer("THE OTHER PLAYER SENT COMMANDS FAR AHEAD OF THE MATCH");
                    return;
                }
                takeCommandRun(run, theirs_, aheadLimit());
                theirAck_ = std::max(theirAck_, std::min(run.ack, static_cast<uint32_t>(mine_.size())));
                break;
            }
            case kMsgChecksum: {
                uint32_t tick = 0, sum = 0;
                if (!r.u32(tick) || !r.u32(sum)) return;
                // Only ticks that carry a checksum and that this side will
                // reach: a peer cannot make the table grow without end.
                if (tick % kNetChecksumInterval != 0 || tick > aheadLimit() || theirSums_.size() >= kMaxPendingSums) {
                    refusePeer("THE OTHER PLAYER SENT A DAMAGED CHECKSUM");
                    return;
                }
                theirSums_[tick] = sum;
                compareSums();
                break;
            }
            case kMsgBye: {
                std::string reason;
                r.text(reason);
                peerDone_ = true;
                reason = shownReason(reason);
                if (!reason.empty() && failure_.empty()) failure_ = reason;
                break;
            }
            default:
                break;
        }
    }

    void compareSums() {
        // Only ticks present in both maps are compared, and each pair is then removed, so the maps
        // hold just the sums still waiting for their counterpart. A difference is noted here and
        // thrown by pump or reportChecksums.
        for (auto it = theirSums_.begin(); it != theirSums_.end();) {
            const auto own = ownSums_.find(it->first);
            if (own == ownSums_.end()) {
                ++it;
                continue;
            }
            if (own->second != it->second && failure_.empty())
                failure_ = "NETWORK MATCH OUT OF STEP AT TICK " + std::to_string(it->first);
            ownSums_.erase(own);
            it = theirSums_.erase(it);
        }
    }

    // ------------------------------------------------ frames

    void capture(Game& game, uint32_t tick) {
        Slot& s = slotOf(tick);
        s.tick = tick;
        // Stands until command() is asked for this tick and stores what it really used.
        s.usedRemote = kEmptyCommand;
        // The command is looked at again: it tells what this slot is played with.
        game.input.sampledAt = ~0ull;
        captureState(game, s.state);
        s.roundStart = tick == base_;
        // Hashing the whole state is limited to the ticks one of the two intervals needs. The 0
        // elsewhere is not a checksum; reportChecksums reads the field only at those same ticks.
        s.checksum = tick % kNetChecksumInterval == 0 || tick % kChecksumInterval == 0 ? stateChecksum(game) : 0;
    }

    void restore(Game& game, uint32_t tick) {
        // The slot must still hold this tick; callers restore only ticks captured in the current
        // run of frames.
        restoreState(game, slotOf(tick).state);
        setMatchTick(game, tick);
    }

    // A blocking check: nothing before `tick` left to correct, and the
    // command of `tick` (when it counts) the real one.
    bool confirmed(uint32_t tick, bool commandToo) const {
        return verified_ >= tick && (!commandToo || tick < theirs_.size());
    }

    // Compares what was played with what arrived, from the first tick not
    // yet known to be right; goes back and plays forward at a difference.
    void correct(Game& game) {
        // Say 105 is the next tick, 100 the first unverified, and the guess for 102 was wrong. The
        // loop stops at 102, three ticks count as rolled back, and 102 to 104 are played again
        // with the commands now known.
        const uint32_t now = matchTick(game);
        uint32_t t = verified_;
        while (t < now && playedRight(t)) ++t;
        verified_ = t;
        reportChecksums();
        // Either every played tick was right, or the first unsettled one has no real command yet,
        // so there is nothing to compare it with.
        if (t >= now || t >= theirs_.size()) return;
        // slot t was played with a wrong guess: from its start again.
        ++stats_.rollbacks;
        stats_.rolledBackTicks += now - t;
        stats_.deepest = std::max(stats_.deepest, now - t);
        // Keeps command() from reading the keys again for ticks that already have their local
        // commands.
        resimulating_ = true;
        kit::setSoundsHeld(true);
        restore(game, t);
        for (uint32_t u = t; u < now; ++u) {
            // The slots are captured anew, because the states, checksums and remote commands saved
            // after the wrong guess no longer hold. Ticks whose real command is still missing get
            // a fresh guess.
            capture(game, u);
            // Same checks in the same order as in frame(), which also skips them at the base tick;
            // a difference between the two would let the machines drift apart.
            if (u != base_) {
                if (frameEndsRound(game, FrameEvent::None) || matchKeysPressed(matchCommand(game))) {
                    // The corrected course ends the round or meets a match key here. The tick is
                    // left at its start, earlier than before, so that frame() comes upon the same
                    // event and deals with it once it is confirmed.
                    restore(game, u);
                    break;
                }
            }
            if (simulateFrame(game, false) != FrameEvent::None) {
                // The event came out of this frame, so its effects are undone and frame() will
                // play it live.
                restore(game, u);
                break;
            }
            kit::copyLayer(kPlayfieldLayer, kScreenLayer);
            // There is no retrace wait in this loop, so it runs at full speed and has to set the
            // tick by hand.
            setMatchTick(game, u + 1);
        }
        kit::setSoundsHeld(false);
        resimulating_ = false;
        // What was played again with known commands is right now.
        const uint32_t end = matchTick(game);
        while (verified_ < end && playedRight(verified_)) ++verified_;
        reportChecksums();
    }

    void reportChecksums() {
        while (reported_ < verified_) {
            // The slot's tick is tested as well, so that a slot never captured or since reused for
            // another tick cannot supply a wrong sum.
            const Slot& s = slotOf(reported_);
            // The replay's checksums: taken where a replay played back takes
            // them, at the first look at the tick's command (at a round's
            // first tick that comes later in the frame).
            if (reported_ % kChecksumInterval == 0 && s.tick == reported_ && !s.roundStart)
                replaySums_.emplace_back(reported_, s.checksum);
            if (reported_ % kNetChecksumInterval == 0 && s.tick == reported_) {
                ownSums_[reported_] = s.checksum;
                Writer w(kMsgChecksum);
                w.u32(reported_);
                w.u32(s.checksum);
                link_->send(LinkChannel::Session, w.bytes);
            }
            ++reported_;
        }
        // The other side's sums may have come first, so new own sums are compared at once.
        compareSums();
        if (!failure_.empty()) throw NetworkFailure(failure_);
    }

    static bool matchKeysPressed(const MatchCommand& c) { return c.abandon || c.pause || c.screenshot || c.padMissing; }

    // What of the other side's command a frame looks at: its tank and the
    // match's keys (the key held for the waits between rounds is not).
    bool sameForFrames(uint32_t a, uint32_t b) const {
        const MatchCommand x = MatchCommand::unpack(a);
        const MatchCommand y = MatchCommand::unpack(b);
        // The other side's index: 1 on the host, 0 on the joiner. A difference in any part not
        // compared here causes no rollback.
        const auto remote = static_cast<std::size_t>(1 - local_);
        return x.tanks[remote] == y.tanks[remote] && x.abandon == y.abandon && x.pause == y.pause &&
               x.screenshot == y.screenshot && x.padMissing == y.padMissing;
    }
    bool playedRight(uint32_t tick) const {
        // Also false while the real command is missing, so unverified does not always mean wrong;
        // correct() tells the two apart.
        return tick < theirs_.size() && sameForFrames(slotOf(tick).usedRemote, theirs_[tick]);
    }

    // Waits until `check` holds, servicing the link and correcting.
    // After half a second a sign says so; it is drawn over the screen only
    // while nothing is played, and taken away before anything is.
    template <typename Check>
    void waitUntil(Game& game, Check check) {
        const auto started = Clock::now();
        std::vector<uint8_t> under;
        auto takeSignAway = [&] {
            // An empty buffer means no sign is shown. The saved pixels are put back and the buffer
            // emptied, so the next pass saves a clean screen rather than the sign itself.
            if (under.empty()) return;
            std::memcpy(kit::layerPixels(kScreenLayer), under.data(), under.size());
            under.clear();
        };
        while (!check()) {
            if (peerDone_ || link_->lost()) fail("THE OTHER PLAYER LEFT THE MATCH");
            pump(2);
            // Must come before correct(), which may copy new frames to the screen layer; restoring
            // the old pixels afterwards would cover them.
            takeSignAway();
            correct(game);
            if (Clock::now() - started > std::chrono::milliseconds(500) && kit::layerPixels(kScreenLayer)) {
                const uint8_t* screen = kit::layerPixels(kScreenLayer);
                under.assign(screen, screen + kit::kLayerBytes);
                kit::printText(kScreenLayer, "WAITING", kit::kCentreX, 2, kit::nearestColour(63, 63, 0));
            }
            kit::serviceEvents();
        }
        takeSignAway();
    }

    // One tick of a round; a value when the round ended.
    std::optional<RoundResult> frame(Game& game, RoundState& round) {
        // The ticks gone by without commands (the screens before the
        // round) hold none from this side: said at once, so the other side
        // never waits for them.
        if (mine_.size() < matchTick(game)) mine_.resize(matchTick(game), kEmptyCommand);
        pump(0);
        // May move the tick back when a replay stops early, so the tick is read only after it.
        correct(game);
        uint32_t tick = matchTick(game);
        // Caps how far play runs ahead of the other side's commands, and with it the depth of a
        // rollback. The wait corrects as commands come in and can change the tick, hence the
        // second read below.
        if (tick >= theirs_.size() + kMaxPrediction) {
            ++stats_.waitedFrames;
            waitUntil(game, [&] { return matchTick(game) < theirs_.size() + kMaxPrediction; });
            tick = matchTick(game);
        }
        ++stats_.frames;
        // Must come before anything in the frame changes the state, since both correct() and
        // holdUntilConfirmed() go back to this point.
        capture(game, tick);

        if (tick != base_) {
            if (frameEndsRound(game, FrameEvent::None)) {
                // This look at the end of the round comes before the tick's command is used, so
                // only the earlier ticks need to be confirmed.
                if (!confirmed(tick, false)) return holdUntilConfirmed(game, tick, false);
                inFrames_ = false;
                return tankDestroyed(game);
            }
            const MatchCommand command = matchCommand(game);
            if (matchKeysPressed(command)) {
                if (!confirmed(tick, true)) return holdUntilConfirmed(game, tick, true);
                // matchKeys may wait for keys, and those waits cannot be undone, so from here
                // command() gives real commands only and no guesses.
                inFrames_ = false;
                if (std::optional<RoundResult> r = matchKeys(game, round)) return r;
                // Pause and screenshots went in step; the frames go on from here.
                base_ = matchTick(game);
                // The game has moved on with real commands, so earlier ticks are settled and their
                // slots are no longer used. playRound turns the frames back on.
                verified_ = base_;
                reported_ = base_;
                return std::nullopt;
            }
        }
        const FrameEvent event = simulateFrame(game, true);
        if (event != FrameEvent::None) {
            // The event depends on this tick's command too, so a guess is not enough to end the
            // round.
            if (!confirmed(tick, true)) return holdUntilConfirmed(game, tick, true);
            inFrames_ = false;
            return endOfRound(game, event);
        }
        kit::waitRetrace(1);
        kit::copyLayer(kPlayfieldLayer, kScreenLayer);
        return std::nullopt;
    }

    // The frame would block: undone, and played again once it is certain.
    std::optional<RoundResult> holdUntilConfirmed(Game& game, uint32_t tick, bool commandToo) {
        // Put back to the tick's start so that correct() can still go further back from here. The
        // wait ends when the tick is confirmed or a correction has moved play to an earlier one;
        // returning no value makes playRound run frame() again from wherever that is.
        restore(game, tick);
        waitUntil(game, [&] { return matchTick(game) != tick || confirmed(tick, commandToo); });
        return std::nullopt;
    }

    std::unique_ptr<NetLink> link_;
    int local_;
    uint32_t delay_;
    // This machine's keys and pads, with the player's bindings; both sets
    // drive this side's tank.
    std::unique_ptr<CommandSource> keys_;
    std::unique_ptr<TankDriver> driver_;  // the computer in this side's seat
    std::vector<uint32_t> mine_;
    std::vector<uint32_t> theirs_;
    uint32_t theirAck_ = 0;
    uint32_t sentTo_ = 0;
    uint32_t lastPlayed_ = 0;  // the furthest tick whose command the match looked at
    Clock::time_point lastSend_{};
    bool peerDone_ = false;
    // Empty while all is well, otherwise the text for the player. Once set, the next pump throws
    // it.
    std::string failure_;

    bool inFrames_ = false;
    bool resimulating_ = false;
    uint32_t base_ = 0;      // the first tick of the frames in play: nothing before it is undone
    uint32_t verified_ = 0;  // every tick before it was played with the real commands
    uint32_t reported_ = 0;  // checksums sent up to here
    std::array<Slot, 40> ring_;
    ReplayRecorder recorder_;
    bool replayStarted_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> replaySums_;
    // Own sums not yet matched by the other side's; theirSums_ is the reverse.
    std::map<uint32_t, uint32_t> ownSums_;
    std::map<uint32_t, uint32_t> theirSums_;
    RollbackStats stats_;
};

// Passes the game's requests for commands to the match. It holds only a reference, so it must not
// be asked after theMatch is reset.
class NetworkSource final : public CommandSource {
public:
    explicit NetworkSource(NetworkMatch& match) : match_(match) {}
    MatchCommand command(const Game& game, uint32_t tick) override {
        return match_.command(game, tick);
    }

private:
    NetworkMatch& match_;
};

// Set at the end of a successful openSession and emptied by playConnected. The public functions
// below use it to tell whether a network match exists.
std::unique_ptr<NetworkMatch> theMatch;
// The joiner plays with the host's settings; from the menus its own come
// back after the match.
std::optional<GameSettings> settingsBeforeJoining;

// Called from the retrace hook, so the link stays served while the game shows screens or waits
// outside the frames. pump can throw through the waiting code up to playConnected.
void serviceDuringWaits() {
    if (active) active->pump(0);
}

std::string readReason(const std::vector<uint8_t>& message) {
    Reader r(message);
    std::string reason;
    r.text(reason);
    return reason.empty() ? "THE OTHER PLAYER REFUSED THE MATCH" : shownReason(reason);
}

// The next session message, waiting up to `seconds`.
bool nextSessionMessage(NetLink& link, std::vector<uint8_t>& message, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        // Command runs that come during the handshake are dropped; they stay unacknowledged, so
        // their sender repeats them. Receiving comes before the test for a lost link, so a refusal
        // followed by a close is still read.
        if (link.receive(message) && !message.empty() && message[0] != kMsgCommands) return true;
        if (link.lost()) return false;
        link.service(10);
        kit::serviceEvents();
    }
    return false;
}

const char* const kCancelled = "CANCELLED";

int failWith(const std::string& reason) {
    kit::kitClose();
    std::cerr << "px_brova: " << reason << "\n";
    return kExitStartupFailed;
}

// The reason is sent before closing, so the other player sees it through readReason rather than a
// bare lost connection.
void refuse(NetLink& link, const std::string& reason) {
    Writer w(kMsgRefuse);
    w.text(reason);
    link.send(LinkChannel::Session, w.bytes);
    link.close(500);
}

}  // namespace

// ---------------------------------------------------------------- wire format

uint64_t dataHashOf(const std::function<std::string(const std::string&)>& pathOf) {
    XXH64_state_t* h = XXH64_createState();
    XXH64_reset(h, 0);
    for (const char* name : {"BROVA.DAT", "HITECH.FNT", "F6x6.FNT", "F6x6A.FNT"}) {
        std::ifstream in(pathOf(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        XXH64_update(h, name, std::char_traits<char>::length(name));
        XXH64_update(h, bytes.data(), bytes.size());
    }
    const uint64_t digest = XXH64_digest(h);
    XXH64_freeState(h);
    return digest;
}

std::vector<uint8_t> encodeCommandRun(const CommandRun& run) {
    // Type, from, to, acknowledgement, count, then tick and command pairs: two entries make 1 + 16
    // + 16 = 33 bytes. Ticks of the range without an entry are empty commands, so long idle
    // stretches cost nothing.
    Writer w(kMsgCommands);
    w.u32(run.from);
    w.u32(run.to);
    w.u32(run.ack);
    w.u32(static_cast<uint32_t>(run.entries.size()));
    for (const auto& [tick, command] : run.entries) {
        w.u32(tick);
        w.u32(command);
    }
    return w.bytes;
}

bool decodeCommandRun(const std::vector<uint8_t>& bytes, CommandRun& run) {
    if (bytes.empty() || bytes[0] != kMsgCommands) return false;
    Reader r(bytes);
    uint32_t count = 0;
    if (!r.u32(run.from) || !r.u32(run.to) || !r.u32(run.ack) || !r.u32(count)) return false;
    // The order matters: once to is known not to be below from, the subtraction cannot wrap. The
    // limit on count also bounds the loop below.
    if (run.to < run.from || count > run.to - run.from || count > 100000) return false;
    run.entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tick = 0, command = 0;
        // Ticks outside the range are rejected here, which is what lets takeCommandRun index the
        // stream without a check. After a false return the run may be partly filled and must not
        // be used.
        if (!r.u32(tick) || !r.u32(command) || tick < run.from || tick >= run.to) return false;
        run.entries.emplace_back(tick, command);
    }
    return true;
}

bool takeCommandRun(const CommandRun& run, std::vector<uint32_t>& stream, uint32_t limit) {
    if (run.from > stream.size() || run.to <= stream.size() || !commandRunWithin(run, limit)) return false;
    const std::size_t known = stream.size();
    stream.resize(run.to, kEmptyCommand);
    for (const auto& [tick, command] : run.entries)
        if (tick >= known) stream[tick] = command;
    return true;
}

CommandRun commandRunOf(const std::vector<uint32_t>& stream, uint32_t from, uint32_t ack,
                        std::size_t maxEntries) {
    CommandRun run;
    // Held to the stream's length, so a start beyond the end gives an empty run.
    run.from = std::min(from, static_cast<uint32_t>(stream.size()));
    run.to = static_cast<uint32_t>(stream.size());
    run.ack = ack;
    for (uint32_t t = run.from; t < run.to; ++t) {
        if (stream[t] == kEmptyCommand) continue;
        if (run.entries.size() == maxEntries) {
            // The run must end before the first command it cannot carry, or the receiver would
            // take that tick as empty. With a limit of 2 and commands at 10, 11 and 15, it ends at
            // 15 and still covers the empty ticks 12 to 14.
            run.to = t;
            break;
        }
        run.entries.emplace_back(t, stream[t]);
    }
    return run;
}

std::string helloMismatch(const SessionHello& host, const SessionHello& joiner) {
    // The versions are shown to the players: only what the screen can show.
    if (host.version != joiner.version)
        return "PROGRAM VERSIONS DIFFER: HOST " + shownReason(host.version) + ", JOINER " + shownReason(joiner.version);
    if (host.dataHash != joiner.dataHash) return "THE DATA FILES (BROVA.DAT AND THE FONTS) DIFFER";
    return "";
}

MatchCommand mergeSides(const MatchCommand& host, const MatchCommand& joiner) {
    MatchCommand c;
    c.tanks[0] = host.tanks[0];
    c.tanks[1] = joiner.tanks[1];
    c.abandon = host.abandon || joiner.abandon;
    c.pause = host.pause || joiner.pause;
    c.screenshot = host.screenshot || joiner.screenshot;
    c.keepReplay = host.keepReplay || joiner.keepReplay;
    c.padMissing = host.padMissing || joiner.padMissing;
    // The key and its shift state come from the same side; the host's key wins if both hold one.
    const MatchCommand& key = host.anyKey != 0 ? host : joiner;
    c.anyKey = key.anyKey;
    c.shifted = key.shifted;
    return c;
}

// ---------------------------------------------------------------- session

namespace {

// A reason that is the host's own (it cannot go on with anyone).
const char* const kHostFault = "HOST:";
uint32_t pendingSeed = 0;
double pendingStartClock = 0;

// The handshake with the machine that connected: its hello, the match's
// settings, its answer. "" when it is ready to play; else why not (the
// joiner has been told where it helps).
std::string greetJoiner(NetLink& link, const SessionHello& mine, GameSettings& s,
                        const std::function<double()>& waited) {
    std::vector<uint8_t> message;
    auto next = [&](double seconds) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end) {
            if (link.receive(message) && !message.empty() && message[0] != kMsgCommands) return true;
            if (link.lost()) return false;
            link.service(10);
            kit::serviceEventsWaiting(waited());
        }
        return false;
    };
    if (!next(5.0)) return "IT SAID NO HELLO";
    if (message[0] != kMsgHello) {
        refuse(link, "THE HOST EXPECTED A HELLO");
        return "IT SENT SOMETHING UNEXPECTED";
    }
    Reader r(message);
    SessionHello theirs;
    if (!r.text(theirs.version) || !r.u64(theirs.dataHash)) {
        refuse(link, "THE HOST COULD NOT READ YOUR HELLO");
        return "IT SENT A DAMAGED HELLO";
    }
    if (const std::string why = helloMismatch(mine, theirs); !why.empty()) {
        refuse(link, why);
        return why;
    }
    const std::string world = s.worldName + ".WLD";
    uint32_t crc = 0;
    if (!fileCrc32(kit::resolvePath(world), crc)) {
        refuse(link, "THE HOST CANNOT READ " + world);
        return std::string(kHostFault) + "CANNOT READ " + world;
    }
    pendingSeed = kit::randomSeed();
    pendingStartClock = kit::timeOfDay();
    Writer w(kMsgStart);
    w.text(mine.version);
    w.u64(mine.dataHash);
    w.text(s.worldName);
    w.u32(crc);
    w.i16(s.roundsToPlay);
    w.i16(s.skillLevel);
    w.i16(s.timeLimitOn);
    w.i16(s.detailMode);
    w.u32(pendingSeed);
    w.u64(doubleToBits(pendingStartClock));
    link.send(LinkChannel::Session, w.bytes);
    if (!next(10.0)) return "IT DID NOT ANSWER";
    if (message[0] == kMsgRefuse) return readReason(message);
    if (message[0] != kMsgReady) return "IT SENT SOMETHING UNEXPECTED";
    return "";
}

}  // namespace


std::string openSession(Game& game, const NetworkSetup& o, const std::function<void(const std::string&)>& say,
                        const std::function<bool()>& cancelled) {
    std::string error;
    std::unique_ptr<NetLink> link;
    const SessionHello mine{kNetworkVersion, dataHash()};
    std::vector<uint8_t> message;
    GameSettings& s = game.settings;

    if (o.host) {
        link = NetLink::listen(o.port, error);
        if (!link) return error;
        if (o.rounds > 0) s.roundsToPlay = static_cast<int16_t>(o.rounds);
        say("WAITING FOR PLAYER 2 ON PORT " + std::to_string(o.port));
        std::string addresses;
        for (const std::string& a : NetLink::localAddresses()) addresses += (addresses.empty() ? "" : "  ") + a;
        say("THIS MACHINE: " + addresses);
        const auto waitStart = Clock::now();
        auto waited = [&] { return std::chrono::duration<double>(Clock::now() - waitStart).count(); };
        // A machine that fails the handshake is told why and let go; the
        // host goes on waiting for the next one.
        for (;;) {
            while (!link->connected()) {
                if (cancelled()) return kCancelled;
                if (o.waitSeconds > 0 && waited() >= o.waitSeconds)
                    return "NOBODY JOINED WITHIN " + std::to_string(o.waitSeconds) + " SECONDS";
                link->service(50);
                kit::serviceEventsWaiting(waited());
            }
            const std::string why = greetJoiner(*link, mine, s, [&] { return waited(); });
            if (why.empty()) break;
            if (why.rfind(kHostFault, 0) == 0) return why.substr(std::char_traits<char>::length(kHostFault));
            say("PLAYER 2 WAS TURNED AWAY: " + why);
            link->dropPeer(500);
        }
        seedRandom(game, pendingSeed);
        game.input.agreedStartClock = pendingStartClock;
    } else {
        link = NetLink::connect(o.joinHost, o.port, error);
        if (!link) return error;
        const std::string where = o.joinHost + ":" + std::to_string(o.port);
        say("CONNECTING TO " + where);
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!link->connected() && !link->lost() && Clock::now() < end) {
            link->service(50);
            kit::serviceEvents();
        }
        if (!link->connected()) return "CANNOT CONNECT TO " + where;
        Writer hello(kMsgHello);
        hello.text(mine.version);
        hello.u64(mine.dataHash);
        link->send(LinkChannel::Session, hello.bytes);
        if (!nextSessionMessage(*link, message, 10.0)) return "THE HOST DID NOT ANSWER";
        if (message[0] == kMsgRefuse) return readReason(message);
        if (message[0] != kMsgStart) return "THE HOST SENT SOMETHING UNEXPECTED";
        Reader r(message);
        StartMessage start;
        if (!r.text(start.version) || !r.u64(start.dataHash) || !r.text(start.worldName) || !r.u32(start.worldCrc) ||
            !r.i16(start.rounds) || !r.i16(start.skill) || !r.i16(start.timeLimitOn) || !r.i16(start.detailMode) ||
            !r.u32(start.seed) || !r.u64(start.startClockBits) || start.worldName.empty() ||
            start.worldName.size() > 64)
            return "THE HOST SENT A DAMAGED START";
        std::string why = helloMismatch({start.version, start.dataHash}, mine);
        const std::string world = start.worldName + ".WLD";
        uint32_t crc = 0;
        if (why.empty() && (!fileCrc32(kit::resolvePath(world), crc) || crc != start.worldCrc))
            why = "THE WORLD FILE " + world + " DIFFERS FROM THE HOST'S";
        if (!why.empty()) {
            refuse(*link, why);
            return why;
        }
        settingsBeforeJoining = s;
        s.worldName = start.worldName;
        s.areaCount = worlddata::readAreaCount(kit::resolvePath(world));
        s.roundsToPlay = start.rounds;
        s.skillLevel = start.skill;
        s.timeLimitOn = start.timeLimitOn;
        s.detailMode = start.detailMode;
        seedRandom(game, start.seed);
        game.input.agreedStartClock = bitsToDouble(start.startClockBits);
        link->send(LinkChannel::Session, Writer(kMsgReady).bytes);
    }
    theMatch = std::make_unique<NetworkMatch>(std::move(link), o.host ? 0 : 1, o.inputDelay);
    return "";
}

std::optional<int> connectNetworkMatch(Game& game) {
    const GameOptions& o = game.options;
    kit::textLocate(22, 1);
    const std::string error = openSession(
        game, {o.host, o.joinHost, o.port, o.inputDelay, o.rounds, o.waitSeconds}, [](const std::string& line) { kit::textPrint(line); },
        [] { return false; });
    if (!error.empty()) return failWith(error);
    return std::nullopt;
}

bool networkMatchReady() { return theMatch != nullptr; }

void startNetworkReplay(const Game& game) {
    if (theMatch) theMatch->startReplay(game);
}

void writeNetworkReplay(const Game& game) {
    if (theMatch) theMatch->writeReplay(game);
}

void leaveNetworkMatch() {
    if (!theMatch) return;
    // Removed first, so that no retrace wait pumps the match while it is saying goodbye.
    kit::setRetraceHook(nullptr);
    // The program ends right after: nothing here is left to tidy.
    theMatch->sayFailure("THE OTHER PLAYER QUIT THE MATCH");
}


namespace {

// Plays the connected match; "" or why it ended early. The figures of the
// match go to `report`.
std::string playConnected(Game& game, const std::function<void(Game&)>& match, std::string& report) {
    NetworkMatch& net = *theMatch;
    // --computer may put the computer in this side's seat, never in the
    // other side's (a menu match learns which side it is only now).
    const int local = net.localSide();
    if (const std::string refused = refuseRemoteComputer(game.driverOverrides, local); !refused.empty())
        std::cerr << "PX_BROVA: " << refused << "\n";
    if (const auto level = parseComputerLevel(game.driverOverrides[static_cast<std::size_t>(local)]))
        net.setDriver(makeComputerPlayer(*level, computerSeed(game, local)));
    game.input.source = std::make_unique<NetworkSource>(net);
    game.input.sourceIsFinal = true;
    game.input.rollback = &net;
    active = &net;
    kit::setRetraceHook(&serviceDuringWaits);
    std::string reason;
    try {
        match(game);
        const MatchScores& sc = game.scores;
        char line[160];
        std::snprintf(line, sizeof line, "network match over: wins %d-%d, object kills %d-%d, state %08x\n", sc.p1Wins,
                      sc.p2Wins, sc.p1ObjectKills, sc.p2ObjectKills, stateChecksum(game));
        report = line;
    } catch (const NetworkFailure& failure) {
        reason = failure.what();
    }
    kit::setRetraceHook(nullptr);
    kit::setSoundsHeld(false);
    active = nullptr;
    game.input.rollback = nullptr;
    game.input.sourceIsFinal = false;
    const RollbackStats& st = net.stats();
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "network match: %llu frames, %llu rollbacks, mean depth %.2f, deepest %u, %.2f%% of frames waited\n",
                  static_cast<unsigned long long>(st.frames), static_cast<unsigned long long>(st.rollbacks),
                  st.rollbacks ? static_cast<double>(st.rolledBackTicks) / static_cast<double>(st.rollbacks) : 0.0,
                  st.deepest,
                  st.frames ? 100.0 * static_cast<double>(st.waitedFrames) / static_cast<double>(st.frames) : 0.0);
    report += figures;
    if (reason.empty()) {
        net.finish();
    } else {
        // Kept for a look at what went wrong (both sides write theirs).
        net.writeReplay(game);
        endMatchInput(game);
        net.sayFailure(reason);
    }
    theMatch.reset();
    return reason;
}

}  // namespace

int playNetworkMatch(Game& game, const std::function<void(Game&)>& match) {
    std::string report;
    const std::string reason = playConnected(game, match, report);
    kit::midiSynthStop();
    kit::kitClose();
    std::cerr << report;
    if (reason.empty()) return kExitNormal;
    std::cerr << "px_brova: " << reason << "\n";
    return kExitStartupFailed;
}

void playMenuNetworkMatch(Game& game, const std::function<void(Game&)>& match) {
    std::string report;
    const std::string reason = playConnected(game, match, report);
    // Restored after a good end as well as a failure, and before musicOn is read below. Emptying
    // it keeps a later hosted match from bringing back old settings.
    if (settingsBeforeJoining) game.settings = *settingsBeforeJoining;
    settingsBeforeJoining.reset();
    std::cerr << report;
    if (reason.empty()) return;
    if (game.settings.musicOn) stopMidi(game.music);
    // Said on the screen, long enough to read, then back to the menu.
    kit::setPalette(game.paletteBuffer);
    kit::clearLayer(0);
    kit::printText(0, reason, kit::kCentreX, 90, kit::nearestColour(63, 0, 0));
    kit::printText(0, "BACK TO THE MAIN MENU", kit::kCentreX, 105, kit::nearestColour(63, 63, 63));
    kit::waitRetrace(200);
}

// ---------------------------------------------------------------- sync test

namespace {

// Commands that follow from the tick alone, so a tick played again gets
// the same: both tanks steer and fire at random, and a key is held now and
// then for the waits between rounds.
class RandomSource final : public CommandSource {
public:
    explicit RandomSource(uint64_t seed) : seed_(seed) {}
    MatchCommand command(const Game&, uint32_t tick) override {
        // The division gives ticks 0 to 5 one value and 6 to 11 the next. The steps that follow
        // are the splitmix64 mix, which turns neighbouring numbers into unrelated bits without
        // keeping any state.
        uint64_t z = seed_ + 0x9e3779b97f4a7c15ull * (tick / 6 + 1);  // a command lasts six ticks
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        MatchCommand c;
        for (auto& t : c.tanks) {
            t.steer = static_cast<Steer>(z % 5);
            t.fireNuke = (z >> 3) % 3 == 0;
            t.fireMegaNuke = (z >> 5) % 7 == 0;
            // Moves on to other bits, so the second tank does not copy the first.
            z >>= 8;
        }
        // Held during ticks 0 to 34, released from 35 to 69, and so on, so waits for a press and
        // for a release both come to an end.
        if ((tick / 35) % 2 == 0) c.anyKey = 57;
        return c;
    }

private:
    uint64_t seed_;
};

// Every tick of a round is played, then the last few again from their
// saved start; each start and the end must give the checksum they gave
// the first time.
class SyncTester final : public RoundRunner {
public:
    static constexpr uint32_t kDepth = 7;

    RoundResult playRound(Game& game, RoundState& round) override {
        const uint32_t base = matchTick(game);
        for (;;) {
            const uint32_t tick = matchTick(game);
            Slot& s = slot(tick);
            s.tick = tick;
            captureState(game, s.state);
            s.checksum = stateChecksum(game);
            if (tick != base) {
                // Unlike the network match, nothing here is guessed, so the end of a round and the
                // match's keys are acted on at once.
                if (std::optional<RoundResult> r = tankDestroyed(game)) return *r;
                if (std::optional<RoundResult> r = matchKeys(game, round)) return *r;
            }
            const FrameEvent event = simulateFrame(game, true);
            if (event != FrameEvent::None) return *endOfRound(game, event);
            kit::waitRetrace(1);
            kit::copyLayer(kPlayfieldLayer, kScreenLayer);
            playAgain(game, base, tick);
        }
    }

    uint64_t ticksPlayedAgain = 0;

private:
    Slot& slot(uint32_t tick) { return ring_[tick % ring_.size()]; }

    void playAgain(Game& game, uint32_t base, uint32_t last) {
        const uint32_t end = matchTick(game);
        const uint32_t after = stateChecksum(game);
        // At most kDepth ticks, but none before the round's base. With base 100 and last 102 it
        // goes back three ticks to 100; with last 120, seven ticks to 114.
        const uint32_t from = last + 1 - std::min(kDepth, last + 1 - base);
        kit::setSoundsHeld(true);
        restoreState(game, slot(from).state);
        setMatchTick(game, from);
        for (uint32_t u = from; u <= last; ++u) {
            // On the first pass this tests the restore itself; on later passes it tests the frame
            // just played again.
            if (stateChecksum(game) != slot(u).checksum) differs(u);
            // The live pass got past the round's end and the match's keys at these ticks, so here
            // the command is only looked at. As in the live pass, the base tick skips this.
            if (u != base) matchCommand(game);
            simulateFrame(game, false);
            kit::copyLayer(kPlayfieldLayer, kScreenLayer);
            setMatchTick(game, u + 1);
            ++ticksPlayedAgain;
        }
        kit::setSoundsHeld(false);
        // The replay must leave the game exactly where it was, because live play goes on from this
        // state.
        if (matchTick(game) != end || stateChecksum(game) != after) differs(end);
    }

    [[noreturn]] static void differs(uint32_t tick) {
        throw NetworkFailure("sync test: the state differs when tick " + std::to_string(tick) +
                             " is played again");
    }

    // Two slots more than the depth, so the states being replayed are not yet overwritten by newer
    // ticks.
    std::array<Slot, kDepth + 2> ring_;
};

}  // namespace

int playSyncTest(Game& game, const std::function<void(Game&)>& match) {
    SyncTester tester;
    // A new seed on each run, so repeated tests try different play; within a run the commands
    // depend on the tick alone.
    game.input.source = std::make_unique<RandomSource>(kit::randomSeed());
    game.input.rollback = &tester;
    if (game.options.rounds > 0) game.settings.roundsToPlay = static_cast<int16_t>(game.options.rounds);
    int status = kExitNormal;
    std::string message;
    try {
        match(game);
        message = "sync test: " + std::to_string(tester.ticksPlayedAgain) + " ticks played again, no difference";
    } catch (const NetworkFailure& failure) {
        message = failure.what();
        // A difference gets an exit status of its own, so a script can tell it from a normal end.
        status = kExitDesync;
        endMatchInput(game);
    }
    game.input.rollback = nullptr;
    kit::setSoundsHeld(false);
    kit::midiSynthStop();
    kit::kitClose();
    std::cerr << message << "\n";
    return status;
}

}  // namespace game
