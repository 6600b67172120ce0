// One side of a network match between two machines, as a value its caller
// owns: the handshake that agrees on the program, the data and the match's
// settings; then the two command streams, the checksums the sides compare,
// and the goodbye. It knows nothing of the battle: the match loop asks it
// for commands and tells it what it played, and a test can drive two of
// them over an in-memory link on a virtual clock.
//
// Nothing the peer sends is trusted: every message is checked against what
// the session allows before it is taken in, and one that no honest peer
// sends ends the session with the reason (never the program).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/net/net_link.h"
#include "game/net/net_wire.h"

namespace game {

// The match cannot go on; what() is the reason for the players.
class NetworkFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long each side waits for the other before it gives up.
struct SessionTimeouts {
    // Nothing heard in a match: the other side may come back (a cut, a
    // machine stopped for a while) until then, and the match goes on.
    double silence = 20.0;
    double connect = 10.0;  // a joiner's connection
    // In the handshake each side hears the other's timing a few times a
    // second while a reliable message is retried (under heavy loss its
    // retries back off for many seconds); these are the silences after
    // which the other side is taken for gone, longer by a few round trips
    // of the link.
    double hello = 5.0;    // the host for the joiner's hello
    double start = 10.0;   // the host for the joiner's answer, the joiner for the start
    // However much is heard, a step of the handshake ends after this long
    // (a joiner that talks and never says hello holds the host no longer).
    double handshakeLimit = 60.0;
};

enum class HandshakeStatus {
    Waiting,     // not done yet: step again
    Ready,       // the match can start
    TurnedAway,  // the host let a joiner go (reason()) and waits for the next
    Failed,      // no match: reason()
};

class NetworkSession {
public:
    enum class Role { Host, Joiner };

    // The host decides the match when a joiner's hello is right: fills the
    // settings, or says why it cannot ("" when it can).
    using DecideStart = std::function<std::string(MatchSettings&)>;
    // The joiner checks the host's settings: "" to play, else why not.
    using CheckStart = std::function<std::string(const MatchSettings&)>;

    NetworkSession(std::unique_ptr<Link> link, Role role, SessionHello mine, const SessionClock& clock,
                   SessionTimeouts timeouts = {});

    Role role() const { return role_; }
    // The tank this side drives: 0 for the host, 1 for the joiner.
    int localSide() const { return role_ == Role::Host ? 0 : 1; }
    Link& link() { return *link_; }
    const SessionTimeouts& timeouts() const { return timeouts_; }
    const SessionClock& clock() const { return clock_; }

    // ------------------------------------------------ the handshake

    void setDecideStart(DecideStart decide) { decide_ = std::move(decide); }
    void setCheckStart(CheckStart check) { check_ = std::move(check); }
    // `peerName` names the host in a joiner's reasons ("CANNOT CONNECT TO ...").
    void setPeerName(std::string name) { peerName_ = std::move(name); }
    // This side was started again to take its place in the match of this
    // id: the handshake asks the other side for the match (the settings
    // and both command streams) instead of starting one.
    void setRejoin(uint32_t matchId) {
        rejoinId_ = matchId;
        rejoining_ = true;
    }
    // The match came from the other side (setRejoin): the ticks it holds
    // are to be played again to catch up.
    bool rejoined() const { return rejoined_; }
    // The match's id (once Ready).
    uint32_t matchId() const { return matchId_; }
    // Services the link (waiting up to `serviceMs`) and goes on with the
    // handshake.
    HandshakeStatus step(int serviceMs);
    const std::string& reason() const { return reason_; }
    // The match both sides agreed on (once Ready).
    const MatchSettings& settings() const { return settings_; }

    // ------------------------------------------------ the match

    // Receives, sends, and gives up on a lost or silent other side (a
    // NetworkFailure with the reason).
    void pump(int serviceMs);
    // Throws the failure a message has caused, if any.
    void throwIfFailed() const;
    [[noreturn]] void fail(const std::string& reason);

    const std::vector<uint32_t>& mine() const { return mine_; }
    const std::vector<uint32_t>& theirs() const { return theirs_; }
    // This side's command for `tick` (the empty one where none was given).
    uint32_t ownAt(uint32_t tick);
    // This side's command, put at tick `target` (past the commands it has).
    void putOwn(uint32_t target, uint32_t packed);
    // Ticks gone by without commands hold the empty one.
    void padOwnTo(uint32_t ticks);
    // The tick this side plays now (said to the other side for the evening
    // out of the two clocks).
    void setTick(uint32_t tick) { tick_ = tick; }
    // The round trip in seconds: measured in the match once it has been,
    // else the handshake's (0 before either).
    double roundTrip() const { return rtt_ > 0 ? rtt_ : handshakeRtt_; }
    double handshakeRoundTrip() const { return handshakeRtt_; }
    // Ticks this side is ahead of the other now (negative: behind), from
    // the tick the other side last said, the time since and half the round
    // trip; 0 before it has said one.
    double frameAdvantage() const;
    // Seconds since anything came from the other side.
    double silentSeconds() const { return link_->silentSeconds(); }
    // The other side has been silent long enough to tell the players
    // (commands come many times a second).
    bool silent() const { return silentSeconds() > kQuietSeconds; }
    // Seconds left before the silence ends the match.
    double silenceLeft() const { return std::max(0.0, timeouts_.silence - silentSeconds()); }

    // The other side's last known command, without the match's keys.
    uint32_t predicted() const;
    // The other side said goodbye (or its link went away).
    bool peerGone() const { return peerDone_ || link_->lost(); }

    // This side's checksum of a confirmed tick: sent, and compared with the
    // other side's when it has come (a difference ends the session).
    void reportChecksum(uint32_t tick, uint32_t sum);
    // Compares what both sides reported; throws at a difference.
    void checkSums() {
        compareSums();
        throwIfFailed();
    }

    // The end of the match: the last commands reliably, then goodbye.
    void finish();
    // The match ends early: the reason to the other side, then goodbye.
    void sayFailure(const std::string& reason);

    // Most ticks of each stream the match sent to a side started again may
    // hold (some fifteen hours of play).
    static constexpr uint32_t kMaxMatchTicks = 4'000'000;
    // Checksums of the other side not yet matched with this side's own.
    static constexpr std::size_t kMaxPendingSums = 4096;
    // Most commands a packet of commands lists.
    static constexpr std::size_t kCommandsPerPacket = 150;
    // The commands are sent again after this long even when nothing is new.
    static constexpr double kResendSeconds = 0.05;
    // Between this side's timing messages.
    static constexpr double kTimingSeconds = 0.1;
    // Silence shorter than this is a lost packet or two, not news.
    static constexpr double kQuietSeconds = 1.0;
    // Between the timing messages of the handshake: they tell that the
    // other side is there and measure the link's round trip.
    static constexpr double kHandshakeTimingSeconds = 0.25;
    // Round trips of the link added to a handshake's silence limit.
    static constexpr double kPatienceRoundTrips = 8;
    // A joiner whose host has been silent this long connects again, and
    // again after as long (the host may have been started again).
    static constexpr double kReconnectSeconds = 2.0;

private:
    enum class Phase { Connect, Hello, Answer, Playing, Over };
    HandshakeStatus hostStep();
    HandshakeStatus joinerStep();
    HandshakeStatus turnAway(const std::string& why, const std::string& toJoiner);
    HandshakeStatus failWith(const std::string& why);
    // A step of the handshake begins now (its waits count from here).
    void beginPhase(Phase phase);
    // The other side has been silent for `silence` (plus a few of the
    // link's round trips) in this step, or the step ran past its limit.
    bool overdue(double silence) const;
    // The next message that is not commands, if one came.
    bool nextSessionMessage(std::vector<uint8_t>& message);
    void refuse(const std::string& reason);

    void take(const std::vector<uint8_t>& message);
    void sendCommands();
    void sendTiming();
    // `withTick`: the tick said is the match's (not the handshake's).
    void takeTiming(const TimingMessage& timing, bool withTick);
    uint32_t stampMs() const;
    void compareSums();
    // The furthest tick the other side's messages may speak of.
    uint32_t aheadLimit() const;
    void refusePeer(const std::string& reason) {
        if (failure_.empty()) failure_ = reason;
    }
    // The other side came back by a new connection, or says who it is on it.
    void noticeConnection();
    void newConnection();
    void takeRejoin(const std::vector<uint8_t>& message);
    // The handshake's round trip: the link's as its timing measured it,
    // else that of the handshake's own messages (which, retried under
    // loss, may have taken several).
    double handshakeRoundTripFrom(double messages) const { return rtt_ > 0 ? rtt_ : messages; }
    void sendMatchCopy();
    // The handshake of a side started again.
    HandshakeStatus rejoinHostStep(const std::vector<uint8_t>& message);
    HandshakeStatus takeMatchCopy(const std::vector<uint8_t>& message);
    void startPlaying() {
        phase_ = Phase::Playing;
        matchId_ = matchIdOf(settings_);
        connectionsSeen_ = link_->connections();
    }

    std::unique_ptr<Link> link_;
    Role role_;
    SessionHello mine_hello_;
    const SessionClock& clock_;
    SessionTimeouts timeouts_;

    Phase phase_ = Phase::Connect;
    double phaseStart_ = 0;
    bool connectStarted_ = false;
    DecideStart decide_;
    CheckStart check_;
    std::string peerName_;
    std::string reason_;
    MatchSettings settings_;

    std::vector<uint32_t> mine_;
    std::vector<uint32_t> theirs_;
    uint32_t theirAck_ = 0;
    uint32_t sentTo_ = 0;
    double lastSend_ = -1e300;
    bool peerDone_ = false;
    std::string failure_;
    std::map<uint32_t, uint32_t> ownSums_;
    std::map<uint32_t, uint32_t> theirSums_;
    // Checksums of ticks before this are not compared: the other side was
    // started again after them (they were compared with its first life).
    uint32_t sumsFrom_ = 0;
    int64_t lastReported_ = -1;

    uint32_t matchId_ = 0;
    bool rejoining_ = false;
    uint32_t rejoinId_ = 0;
    bool rejoined_ = false;
    uint32_t connectionsSeen_ = 0;
    // On a new connection: the host waits to hear who it is, the joiner
    // for the host's answer.
    bool awaitingRejoin_ = false;
    double lastReconnect_ = -1e300;

    // Time sync: the round trip (smoothed), the other side's last said
    // tick and when it came, its last stamp to echo.
    double handshakeRtt_ = 0;
    double handshakeSentAt_ = 0;
    double rtt_ = 0;
    uint32_t tick_ = 0;
    double lastTiming_ = -1e300;
    bool heardTiming_ = false;
    bool heardTick_ = false;
    uint32_t theirTick_ = 0;
    double theirTickAt_ = 0;
    uint32_t theirStamp_ = 0;
    double theirStampAt_ = 0;
};

}  // namespace game
