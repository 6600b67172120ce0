/*
 * Joins two Link ends inside one process and plays an imperfect network between them on a virtual
 * clock. post() works out a message's arrival as soon as it is sent and leaves it in its
 * Direction; the other end's service() moves what is due into the inbox that receive() empties.
 * Commands can be lost, doubled or overtaken, and latecomers are dropped; reliable messages are
 * sent again and arrive in order. Connecting, arrival and loss are noticed in service(), so both
 * ends have to call it as the clock moves on.
 */
#include "game/net/memory_link.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace game {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

struct Datagram {
    double arrival = 0;
    uint64_t order = 0;  // ties in arrival keep the order of sending
    LinkChannel channel = LinkChannel::Commands;
    uint32_t sequence = 0;
    std::vector<uint8_t> bytes;
};

struct Direction {
    LinkConditions conditions;
    std::vector<Datagram> inFlight;
    uint32_t nextSequence = 1;
    double lastReliableArrival = 0;
    // When the receiving end learns that the sending end went away.
    double closedAt = kNever;
    // A reliable message was given up: nothing reliable after it arrives.
    bool broken = false;
};

// Shared by both ends: what is outgoing for one is incoming for the other. connectedAt stays
// kNever for a joiner that was turned away.
struct Connection {
    Direction toHost;
    Direction toJoiner;
    double connectedAt = kNever;
};

// A small generator of its own: the same draws on every standard library.
class Draws {
public:
    explicit Draws(uint64_t seed) : state_(seed) {}
    double unit() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    // A share of 0 takes no draw, so a condition that is off does not shift the draws of the
    // others.
    bool chance(double share) { return share > 0 && unit() < share; }

private:
    uint64_t state_;
};

}  // namespace

struct MemoryNetworkState {
    MemoryNetworkState(const VirtualClock& c, uint64_t seed) : clock(c), draws(seed) {}
    // Kept by reference: the clock has to outlive the network and both its ends.
    const VirtualClock& clock;
    Draws draws;
    LinkConditions toHost;
    LinkConditions toJoiner;
    double peerTimeout = 5.0;
    double cutUntil = 0;
    uint64_t order = 0;
    std::shared_ptr<Connection> hostConnection;

    double now() const { return clock.now(); }

    double oneWay(const LinkConditions& c) {
        // A delay of 0.05 with jitter of 0.02 gives 0.03 to 0.07. Jitter above the delay could
        // take this below zero, hence the max() at the end.
        double d = c.delay + (c.jitter > 0 ? (2 * draws.unit() - 1) * c.jitter : 0.0);
        if (draws.chance(c.reorder)) d += c.reorderHold;
        return std::max(0.0, d);
    }

    void post(Direction& out, Direction& back, LinkChannel channel, const std::vector<uint8_t>& bytes) {
        const LinkConditions& c = out.conditions;
        Datagram d;
        d.channel = channel;
        d.bytes = bytes;
        d.order = ++order;
        if (channel == LinkChannel::Commands) {
            // The number is used up even if the message is lost. Both copies carry the same one,
            // so the receiving end takes just the first that arrives.
            d.sequence = out.nextSequence++;
            const int copies = draws.chance(c.duplicate) ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                if (draws.chance(c.loss) || now() < cutUntil) continue;
                d.arrival = now() + oneWay(c);
                out.inFlight.push_back(d);
            }
            return;
        }
        if (out.broken) return;
        // Sent again until a copy gets through and its acknowledgement
        // comes back (either may be lost); each retry waits twice as long.
        // The first copy through is the one delivered.
        double sentAt = now();
        // The 0.1 keeps the step above zero when delay and jitter are 0, so the loop gets to the
        // timeout. At delay 0.05 and jitter 0.01 copies go at 0, 0.22, 0.66, 1.54 and 3.3 seconds;
        // the next, at 6.82, is past a timeout of 5.
        double retry = 2 * (c.delay + c.jitter) + 0.1;
        double deliveredAt = -1;
        for (;;) {
            const bool through = !draws.chance(c.loss) && sentAt >= cutUntil;
            if (through && deliveredAt < 0) deliveredAt = sentAt;
            if (through && !draws.chance(back.conditions.loss) && sentAt + c.delay >= cutUntil) break;
            sentAt += retry;
            retry *= 2;
            if (sentAt - now() > peerTimeout) {
                // Given up: both sides lose the connection then.
                const double at = now() + peerTimeout;
                out.closedAt = std::min(out.closedAt, at);
                back.closedAt = std::min(back.closedAt, at);
                out.broken = true;
                break;
            }
        }
        // A message that got through while its acknowledgements were lost is still delivered, even
        // as the connection is given up.
        if (deliveredAt < 0) return;
        // Keeps reliable messages in order: if one arrives at 1.4 after a retry, the next, due at
        // 1.1, waits until 1.4 too, and `order` settles the tie.
        d.arrival = std::max(deliveredAt + oneWay(c), out.lastReliableArrival);
        out.lastReliableArrival = d.arrival;
        out.inFlight.push_back(std::move(d));
    }
};

namespace {

class MemoryEnd final : public Link {
public:
    MemoryEnd(std::shared_ptr<MemoryNetworkState> net, bool host, std::shared_ptr<Connection> connection)
        : net_(std::move(net)), host_(host), connection_(std::move(connection)), lastHeard_(net_->now()) {}

    ~MemoryEnd() override {
        // Gone without a word: the other side's link times out.
        if (connection_) outgoing().closedAt = std::min(outgoing().closedAt, net_->now() + net_->peerTimeout);
        detach();
    }

    void service(int) override {
        if (host_ && !connection_ && net_->hostConnection) connection_ = net_->hostConnection;
        if (!connection_) return;
        const double now = net_->now();
        if (!connectedSeen_ && now >= connection_->connectedAt && incoming().closedAt > now) {
            connectedSeen_ = true;
            lastHeard_ = now;
        }
        Direction& in = incoming();
        const double until = std::min(now, in.closedAt);
        std::vector<Datagram> due;
        auto keep = std::partition(in.inFlight.begin(), in.inFlight.end(),
                                   [&](const Datagram& d) { return d.arrival > until; });
        due.assign(std::make_move_iterator(keep), std::make_move_iterator(in.inFlight.end()));
        in.inFlight.erase(keep, in.inFlight.end());
        std::sort(due.begin(), due.end(), [](const Datagram& a, const Datagram& b) {
            return a.arrival != b.arrival ? a.arrival < b.arrival : a.order < b.order;
        });
        for (Datagram& d : due) {
            if (!connectedSeen_) continue;
            if (d.channel == LinkChannel::Commands) {
                // If 5 came before 4, then 4 is dropped here, as is a second copy of 5.
                if (d.sequence <= lastSequence_) continue;
                lastSequence_ = d.sequence;
            }
            inbox_.push_back(std::move(d.bytes));
            lastHeard_ = d.arrival;
        }
        // Checked after the deliveries, so what arrived up to closedAt is in the inbox, and
        // receive() hands it out even when lost_ is set.
        if (now >= in.closedAt) {
            lost_ = true;
            detach();
        }
    }

    bool connected() const override { return connection_ && connectedSeen_; }
    bool lost() const override { return lost_; }
    double silentSeconds() const override { return net_->now() - lastHeard_; }

    void send(LinkChannel channel, const std::vector<uint8_t>& bytes) override {
        if (!connected()) return;
        net_->post(outgoing(), incoming(), channel, bytes);
    }

    bool receive(std::vector<uint8_t>& message) override {
        if (inbox_.empty()) return false;
        message = std::move(inbox_.front());
        inbox_.pop_front();
        return true;
    }

    void close(int) override {
        if (!connection_) return;
        if (connected()) {
            Direction& out = outgoing();
            // The other end sees the close only once the reliable messages already sent, even one
            // that waits for a retry, have arrived.
            const double at = std::max(net_->now() + out.conditions.delay, out.lastReliableArrival);
            out.closedAt = std::min(out.closedAt, at);
        }
        detach();
    }

    // Makes the end ready for another peer: detach() alone leaves lost_ set and the old messages
    // in the inbox.
    void dropPeer(int waitMs) override {
        close(waitMs);
        lost_ = false;
        inbox_.clear();
    }

private:
    Direction& incoming() { return host_ ? connection_->toHost : connection_->toJoiner; }
    Direction& outgoing() { return host_ ? connection_->toJoiner : connection_->toHost; }

    void detach() {
        // Frees the host's place for the next joiner. A joiner that detaches leaves it taken until
        // the host lets go of the connection itself.
        if (host_ && net_->hostConnection == connection_) net_->hostConnection.reset();
        connection_.reset();
        connectedSeen_ = false;
        lastSequence_ = 0;
    }

    std::shared_ptr<MemoryNetworkState> net_;
    bool host_;
    std::shared_ptr<Connection> connection_;
    bool connectedSeen_ = false;
    bool lost_ = false;
    uint32_t lastSequence_ = 0;
    double lastHeard_;
    std::deque<std::vector<uint8_t>> inbox_;
};

}  // namespace

MemoryNetwork::MemoryNetwork(const VirtualClock& clock, uint64_t seed)
    : state_(std::make_shared<MemoryNetworkState>(clock, seed)) {}

MemoryNetwork::~MemoryNetwork() = default;

void MemoryNetwork::setConditions(const LinkConditions& toHost, const LinkConditions& toJoiner) {
    // connect() copies these, so a connection that exists already keeps its old conditions.
    state_->toHost = toHost;
    state_->toJoiner = toJoiner;
}

void MemoryNetwork::setPeerTimeout(double seconds) { state_->peerTimeout = seconds; }

namespace {

// A reliable message's copies are drawn when it is sent: one that was to
// be sent again before `until` gets through only after it, as the retries
// of a real connection would (none are sent meanwhile).
void holdRetries(Direction& d, double now, double until) {
    const double firstAfter = until + d.conditions.delay;
    // With now at 10, until at 12, delay 0.05 and jitter 0.01, an arrival at 10.3 moves to 12.05,
    // while one at 10.04 counts as already on its way and stays.
    for (Datagram& g : d.inFlight)
        if (g.channel == LinkChannel::Session && g.arrival > now + d.conditions.delay + d.conditions.jitter)
            g.arrival = std::max(g.arrival, firstAfter);
    // Raised too, so that a reliable message sent later does not overtake one held back.
    if (d.lastReliableArrival > now) d.lastReliableArrival = std::max(d.lastReliableArrival, firstAfter);
}

}  // namespace

void MemoryNetwork::cut(double seconds) {
    MemoryNetworkState& s = *state_;
    s.cutUntil = std::max(s.cutUntil, s.now() + seconds);
    if (!s.hostConnection) return;
    holdRetries(s.hostConnection->toHost, s.now(), s.cutUntil);
    holdRetries(s.hostConnection->toJoiner, s.now(), s.cutUntil);
}

void MemoryNetwork::stopped(bool host, double seconds) {
    MemoryNetworkState& s = *state_;
    if (!s.hostConnection) return;
    // Holds what the stopped side sends: a stopped host delays the direction to the joiner.
    holdRetries(host ? s.hostConnection->toJoiner : s.hostConnection->toHost, s.now(), s.now() + seconds);
}

std::unique_ptr<Link> MemoryNetwork::listen() { return std::make_unique<MemoryEnd>(state_, true, nullptr); }

std::unique_ptr<Link> MemoryNetwork::connect() {
    auto connection = std::make_shared<Connection>();
    connection->toHost.conditions = state_->toHost;
    connection->toJoiner.conditions = state_->toJoiner;
    const double roundTrip = state_->toHost.delay + state_->toJoiner.delay;
    // A joiner turned away gets no connectedAt, so after a round trip its service() sets lost_
    // without its ever having been connected.
    if (state_->hostConnection) {
        // One other player only: this one is let go at once.
        connection->toJoiner.closedAt = state_->now() + roundTrip;
    } else {
        connection->connectedAt = state_->now() + roundTrip;
        state_->hostConnection = connection;
    }
    return std::make_unique<MemoryEnd>(state_, false, connection);
}

}  // namespace game
