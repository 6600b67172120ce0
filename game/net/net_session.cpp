#include "game/net/net_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/battle/bytes.h"

namespace game {
namespace {

// "5", "2.5": a number of seconds as the players read it.
std::string secondsText(double seconds) {
    char text[32];
    if (seconds == std::floor(seconds))
        std::snprintf(text, sizeof text, "%.0f", seconds);
    else
        std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string refusalOf(const std::vector<uint8_t>& message) {
    const std::string reason = decodeReason(message);
    return reason.empty() ? "THE OTHER PLAYER REFUSED THE MATCH" : reason;
}

}  // namespace

NetworkSession::NetworkSession(std::unique_ptr<Link> link, Role role, SessionHello mine, const SessionClock& clock,
                               SessionTimeouts timeouts)
    : link_(std::move(link)), role_(role), mine_hello_(std::move(mine)), clock_(clock), timeouts_(timeouts) {}

// ---------------------------------------------------------------- handshake

HandshakeStatus NetworkSession::step(int serviceMs) {
    if (phase_ == Phase::Playing) return HandshakeStatus::Ready;
    if (phase_ == Phase::Over) return HandshakeStatus::Failed;
    link_->service(serviceMs);
    // Once connected each side says it is there a few times a second: a
    // reliable message retried under loss is not silence, and the echoes
    // measure the round trip the waits and the input delay go by.
    if (link_->connected() && phase_ != Phase::Connect && clock_.now() - lastTiming_ >= kHandshakeTimingSeconds)
        sendTiming();
    return role_ == Role::Host ? hostStep() : joinerStep();
}

void NetworkSession::beginPhase(Phase phase) {
    phase_ = phase;
    phaseStart_ = clock_.now();
}

bool NetworkSession::overdue(double silence) const {
    const double now = clock_.now();
    if (now - phaseStart_ >= timeouts_.handshakeLimit) return true;
    // What came before this step (another machine's, or nothing) does not
    // count: the silence of this step only.
    const double quiet = std::min(link_->silentSeconds(), now - phaseStart_);
    return quiet >= silence + kPatienceRoundTrips * rtt_;
}

bool NetworkSession::nextSessionMessage(std::vector<uint8_t>& message) {
    // Commands before the match are the other side's early frames, and a
    // side that rejoins hears the match going on (commands, checksums)
    // before its copy: nothing to the handshake. Timing is taken for the
    // round trip.
    while (link_->receive(message)) {
        if (message.empty() || message[0] == kMsgCommands) continue;
        if (message[0] == kMsgTiming) {
            TimingMessage timing;
            if (decodeTiming(message, timing)) takeTiming(timing, false);
            continue;
        }
        if (rejoining_ && message[0] == kMsgChecksum) continue;
        return true;
    }
    return false;
}

void NetworkSession::refuse(const std::string& reason) {
    link_->send(LinkChannel::Session, encodeReason(kMsgRefuse, reason));
    link_->close(500);
}

HandshakeStatus NetworkSession::turnAway(const std::string& why, const std::string& toJoiner) {
    if (!toJoiner.empty()) refuse(toJoiner);
    link_->dropPeer(500);
    beginPhase(Phase::Connect);
    reason_ = why;
    return HandshakeStatus::TurnedAway;
}

HandshakeStatus NetworkSession::failWith(const std::string& why) {
    phase_ = Phase::Over;
    reason_ = why;
    return HandshakeStatus::Failed;
}

HandshakeStatus NetworkSession::hostStep() {
    const double now = clock_.now();
    std::vector<uint8_t> message;
    switch (phase_) {
        case Phase::Connect:
            if (!link_->connected()) return HandshakeStatus::Waiting;
            beginPhase(Phase::Hello);
            // A new machine: nothing measured of the last one counts.
            rtt_ = 0;
            heardTiming_ = false;
            [[fallthrough]];
        case Phase::Hello: {
            if (!nextSessionMessage(message)) {
                if (link_->lost()) return turnAway("IT SAID NO HELLO", "");
                if (overdue(timeouts_.hello))
                    return turnAway("IT SAID NO HELLO", "THE HOST WAITED TOO LONG FOR YOUR HELLO");
                return HandshakeStatus::Waiting;
            }
            if (rejoining_) return rejoinHostStep(message);
            if (message[0] != kMsgHello) return turnAway("IT SENT SOMETHING UNEXPECTED", "THE HOST EXPECTED A HELLO");
            const std::optional<SessionHello> theirs = decodeHello(message);
            if (!theirs) return turnAway("IT SENT A DAMAGED HELLO", "THE HOST COULD NOT READ YOUR HELLO");
            if (const std::string why = helloMismatch(mine_hello_, *theirs); !why.empty()) return turnAway(why, why);
            settings_ = MatchSettings{};
            if (const std::string fault = decide_ ? decide_(settings_) : ""; !fault.empty()) {
                // The host's own trouble: it cannot go on with anyone.
                refuse("THE HOST " + fault);
                return failWith(fault);
            }
            link_->send(LinkChannel::Session, encodeStart(mine_hello_, settings_));
            handshakeSentAt_ = now;
            beginPhase(Phase::Answer);
            return HandshakeStatus::Waiting;
        }
        case Phase::Answer:
            if (!nextSessionMessage(message)) {
                // The joiner may have taken the start and be playing: it is
                // told, so that it does not play on alone.
                if (link_->lost()) return turnAway("IT DID NOT ANSWER", "");
                if (overdue(timeouts_.start))
                    return turnAway("IT DID NOT ANSWER", "THE HOST HEARD NO ANSWER TO ITS START");
                return HandshakeStatus::Waiting;
            }
            if (message[0] == kMsgRefuse) return turnAway(refusalOf(message), "");
            if (rejoining_) {
                if (message[0] != kMsgMatch) return turnAway("IT SENT SOMETHING UNEXPECTED", "");
                const HandshakeStatus got = takeMatchCopy(message);
                if (got == HandshakeStatus::Failed) return turnAway(reason_, reason_);
                return got;
            }
            if (message[0] != kMsgReady) return turnAway("IT SENT SOMETHING UNEXPECTED", "");
            handshakeRtt_ = handshakeRoundTripFrom(now - handshakeSentAt_);
            startPlaying();
            return HandshakeStatus::Ready;
        default:
            return HandshakeStatus::Failed;
    }
}

HandshakeStatus NetworkSession::joinerStep() {
    const double now = clock_.now();
    std::vector<uint8_t> message;
    switch (phase_) {
        case Phase::Connect:
            if (!connectStarted_) {
                connectStarted_ = true;
                phaseStart_ = now;
            }
            if (!link_->connected()) {
                if (link_->lost() || now - phaseStart_ >= timeouts_.connect)
                    return failWith("CANNOT CONNECT TO " + peerName_);
                return HandshakeStatus::Waiting;
            }
            link_->send(LinkChannel::Session,
                        rejoining_ ? encodeRejoin(rejoinId_, false) : encodeHello(mine_hello_));
            handshakeSentAt_ = now;
            beginPhase(Phase::Answer);
            sendTiming();
            return HandshakeStatus::Waiting;
        case Phase::Answer: {
            if (!nextSessionMessage(message)) {
                if (link_->lost() || overdue(timeouts_.start)) return failWith("THE HOST DID NOT ANSWER");
                return HandshakeStatus::Waiting;
            }
            if (message[0] == kMsgRefuse) return failWith(refusalOf(message));
            if (rejoining_) {
                if (message[0] != kMsgMatch) return failWith("THE HOST SENT SOMETHING UNEXPECTED");
                const HandshakeStatus got = takeMatchCopy(message);
                if (got == HandshakeStatus::Failed) {
                    refuse(reason_);
                    phase_ = Phase::Over;
                }
                return got;
            }
            if (message[0] != kMsgStart) return failWith("THE HOST SENT SOMETHING UNEXPECTED");
            SessionHello host;
            MatchSettings start;
            if (!decodeStart(message, host, start)) return failWith("THE HOST SENT A DAMAGED START");
            std::string why = helloMismatch(host, mine_hello_);
            if (why.empty() && check_) why = check_(start);
            if (!why.empty()) {
                refuse(why);
                return failWith(why);
            }
            settings_ = start;
            handshakeRtt_ = handshakeRoundTripFrom(now - handshakeSentAt_);
            link_->send(LinkChannel::Session, std::vector<uint8_t>{kMsgReady});
            startPlaying();
            return HandshakeStatus::Ready;
        }
        default:
            return HandshakeStatus::Failed;
    }
}

// ---------------------------------------------------------------- a side started again

HandshakeStatus NetworkSession::rejoinHostStep(const std::vector<uint8_t>& message) {
    uint32_t id = 0;
    bool holds = false;
    if (message[0] != kMsgRejoin || !decodeRejoin(message, id, holds))
        return turnAway("IT IS NOT IN THE MATCH BEING REJOINED", "THE HOST IS REJOINING ANOTHER MATCH");
    if (id != rejoinId_) return turnAway("IT IS IN ANOTHER MATCH", "THE HOST IS REJOINING ANOTHER MATCH");
    if (!holds) return turnAway("NEITHER SIDE HOLDS THE MATCH", "NEITHER SIDE HOLDS THE MATCH");
    link_->send(LinkChannel::Session, std::vector<uint8_t>{kMsgSendMatch});
    handshakeSentAt_ = clock_.now();
    beginPhase(Phase::Answer);
    return HandshakeStatus::Waiting;
}

HandshakeStatus NetworkSession::takeMatchCopy(const std::vector<uint8_t>& message) {
    MatchCopy copy;
    if (!decodeMatchCopy(message, copy, kMaxMatchTicks)) return failWith("THE OTHER SIDE SENT A DAMAGED MATCH");
    const SessionHello& host = role_ == Role::Host ? mine_hello_ : copy.hello;
    const SessionHello& joiner = role_ == Role::Host ? copy.hello : mine_hello_;
    std::string why = helloMismatch(host, joiner);
    if (why.empty() && matchIdOf(copy.settings) != rejoinId_) why = "THE OTHER SIDE IS IN ANOTHER MATCH";
    if (why.empty() && check_) why = check_(copy.settings);
    if (!why.empty()) return failWith(why);
    settings_ = copy.settings;
    mine_ = std::move(copy.yours);
    theirs_ = std::move(copy.mine);
    theirAck_ = static_cast<uint32_t>(mine_.size());
    sentTo_ = theirAck_;
    sumsFrom_ = copy.sumsFrom;
    handshakeRtt_ = handshakeRoundTripFrom(clock_.now() - handshakeSentAt_);
    rejoined_ = true;
    startPlaying();
    return HandshakeStatus::Ready;
}

void NetworkSession::noticeConnection() {
    if (link_->connections() == connectionsSeen_) return;
    connectionsSeen_ = link_->connections();
    newConnection();
}

void NetworkSession::newConnection() {
    // The same match or none: the other side says which on the new one.
    awaitingRejoin_ = true;
    if (role_ == Role::Joiner) link_->send(LinkChannel::Session, encodeRejoin(matchId_, true));
}

void NetworkSession::sendMatchCopy() {
    MatchCopy copy;
    copy.hello = mine_hello_;
    copy.settings = settings_;
    copy.yours = theirs_;
    copy.mine = mine_;
    // What was compared with the side that went is done with; from here
    // its new life's checksums are compared.
    sumsFrom_ = static_cast<uint32_t>(lastReported_ + 1);
    copy.sumsFrom = sumsFrom_;
    ownSums_.clear();
    theirSums_.clear();
    link_->send(LinkChannel::Session, encodeMatchCopy(copy));
    theirAck_ = static_cast<uint32_t>(mine_.size());
}

void NetworkSession::takeRejoin(const std::vector<uint8_t>& message) {
    // Only right after a new connection, once: nobody makes this side send
    // the match over and over. (Letting a stranger go may have taken the
    // next connection, whose first word this is.)
    noticeConnection();
    if (!awaitingRejoin_) return;
    switch (message[0]) {
        case kMsgRejoin: {
            uint32_t id = 0;
            bool holds = false;
            if (role_ != Role::Host || !decodeRejoin(message, id, holds)) return;
            awaitingRejoin_ = false;
            if (id != matchId_) {
                // A stranger in the player's place: let go; the player may still come.
                link_->send(LinkChannel::Session, encodeReason(kMsgRefuse, "THE HOST IS IN ANOTHER MATCH"));
                link_->dropPeer(200);
                return;
            }
            if (holds) link_->send(LinkChannel::Session, std::vector<uint8_t>{kMsgGoOn});
            else sendMatchCopy();
            return;
        }
        case kMsgGoOn:
            if (role_ == Role::Joiner) awaitingRejoin_ = false;
            return;
        case kMsgSendMatch:
            if (role_ != Role::Joiner) return;
            awaitingRejoin_ = false;
            sendMatchCopy();
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- the match

void NetworkSession::throwIfFailed() const {
    if (!failure_.empty()) throw NetworkFailure(failure_);
}

void NetworkSession::fail(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
    throw NetworkFailure(failure_);
}

void NetworkSession::pump(int serviceMs) {
    // Commands this side has put since the last send go out before the
    // wait: the other side may be waiting for them right now.
    if (serviceMs > 0 && mine_.size() > sentTo_) sendCommands();
    link_->service(serviceMs);
    noticeConnection();
    std::vector<uint8_t> message;
    while (link_->receive(message)) take(message);
    throwIfFailed();
    // The host may have been started again where it was: a joiner tries a
    // new connection now and then while it is silent.
    if (role_ == Role::Joiner && !peerDone_ && silentSeconds() > kReconnectSeconds &&
        clock_.now() - lastReconnect_ > kReconnectSeconds) {
        link_->reconnect();
        lastReconnect_ = clock_.now();
    }
    if (!peerDone_) {
        if (link_->lost()) fail("THE CONNECTION TO THE OTHER PLAYER WAS LOST");
        if (link_->silentSeconds() > timeouts_.silence)
            fail("NO WORD FROM THE OTHER PLAYER FOR " + secondsText(timeouts_.silence) + " SECONDS");
    }
    if (mine_.size() > sentTo_ || clock_.now() - lastSend_ > kResendSeconds) sendCommands();
    if (clock_.now() - lastTiming_ >= kTimingSeconds) sendTiming();
}

uint32_t NetworkSession::stampMs() const {
    // Milliseconds of this side's clock, wrapping: only differences count.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(clock_.now() * 1000.0)));
}

void NetworkSession::sendTiming() {
    TimingMessage t;
    t.stampMs = stampMs();
    if (heardTiming_) {
        t.echoMs = theirStamp_;
        t.heldMs = static_cast<uint32_t>(std::llround((clock_.now() - theirStampAt_) * 1000.0));
    }
    t.tick = tick_;
    link_->send(LinkChannel::Commands, encodeTiming(t));
    lastTiming_ = clock_.now();
}

void NetworkSession::takeTiming(const TimingMessage& t, bool withTick) {
    const double now = clock_.now();
    heardTiming_ = true;
    theirStamp_ = t.stampMs;
    theirStampAt_ = now;
    if (withTick) {
        heardTick_ = true;
        theirTick_ = t.tick;
        theirTickAt_ = now;
    }
    if (t.heldMs == TimingMessage::kNoEcho) return;
    // Wrapping arithmetic: a stamp of this side's from before the wrap
    // still gives the right difference. A sample beyond a minute is no
    // echo of anything this side sent.
    const uint32_t elapsed = stampMs() - t.echoMs;
    if (t.heldMs > elapsed || elapsed > 60000) return;
    const double sample = static_cast<double>(elapsed - t.heldMs) / 1000.0;
    rtt_ = rtt_ > 0 ? rtt_ + 0.125 * (sample - rtt_) : sample;
}

double NetworkSession::frameAdvantage() const {
    if (!heardTick_) return 0;
    const double theirsNow =
        static_cast<double>(theirTick_) + (roundTrip() / 2 + (clock_.now() - theirTickAt_)) * 70.0;
    return static_cast<double>(tick_) - theirsNow;
}

uint32_t NetworkSession::ownAt(uint32_t tick) {
    if (tick >= mine_.size()) mine_.resize(static_cast<std::size_t>(tick) + 1, emptyCommand());
    return mine_[tick];
}

void NetworkSession::putOwn(uint32_t target, uint32_t packed) {
    mine_.resize(target, emptyCommand());
    mine_.push_back(packed);
}

void NetworkSession::padOwnTo(uint32_t ticks) {
    if (mine_.size() < ticks) mine_.resize(ticks, emptyCommand());
}

uint32_t NetworkSession::predicted() const {
    if (theirs_.empty()) return emptyCommand();
    MatchCommand guess = MatchCommand::unpack(theirs_.back());
    guess.abandon = guess.pause = guess.screenshot = guess.padMissing = false;
    guess.sidePadMissing = {};
    return guess.pack();
}

uint32_t NetworkSession::aheadLimit() const {
    const uint64_t limit = static_cast<uint64_t>(mine_.size()) + kMaxRunAhead;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
}

void NetworkSession::sendCommands() {
    const CommandRun run = commandRunOf(mine_, theirAck_, static_cast<uint32_t>(theirs_.size()), kCommandsPerPacket);
    link_->send(LinkChannel::Commands, encodeCommandRun(run));
    sentTo_ = run.to;
    lastSend_ = clock_.now();
}

void NetworkSession::take(const std::vector<uint8_t>& message) {
    if (message.empty()) return;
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
            if (!decodeChecksum(message, tick, sum)) return;
            // Only ticks that carry a checksum and that this side will
            // reach: a peer cannot make the table grow without end.
            if (tick % kNetChecksumInterval != 0 || tick > aheadLimit() || theirSums_.size() >= kMaxPendingSums) {
                refusePeer("THE OTHER PLAYER SENT A DAMAGED CHECKSUM");
                return;
            }
            if (tick < sumsFrom_) return;
            theirSums_[tick] = sum;
            compareSums();
            break;
        }
        case kMsgTiming: {
            TimingMessage timing;
            if (!decodeTiming(message, timing)) return;
            if (timing.tick > aheadLimit()) {
                refusePeer("THE OTHER PLAYER SENT A TICK FAR AHEAD OF THE MATCH");
                return;
            }
            takeTiming(timing, true);
            break;
        }
        case kMsgRejoin:
        case kMsgGoOn:
        case kMsgSendMatch:
            takeRejoin(message);
            break;
        case kMsgRefuse:
            // The other side has turned this one away (its handshake gave
            // up on this side, or it is in another match): nobody plays
            // with this side, which must not play on alone.
            refusePeer(refusalOf(message));
            break;
        case kMsgBye: {
            peerDone_ = true;
            const std::string reason = decodeReason(message);
            if (!reason.empty() && failure_.empty()) failure_ = reason;
            break;
        }
        default:
            break;
    }
}

void NetworkSession::compareSums() {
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

void NetworkSession::reportChecksum(uint32_t tick, uint32_t sum) {
    lastReported_ = std::max<int64_t>(lastReported_, tick);
    if (tick < sumsFrom_) return;
    ownSums_[tick] = sum;
    link_->send(LinkChannel::Session, encodeChecksum(tick, sum));
}

void NetworkSession::finish() {
    const CommandRun run = commandRunOf(mine_, theirAck_, static_cast<uint32_t>(theirs_.size()), SIZE_MAX);
    link_->send(LinkChannel::Session, encodeCommandRun(run));
    link_->send(LinkChannel::Session, encodeReason(kMsgBye, ""));
    link_->close(1500);
}

void NetworkSession::sayFailure(const std::string& reason) {
    link_->send(LinkChannel::Session, encodeReason(kMsgBye, reason));
    link_->close(500);
}

}  // namespace game
