// Two ends of a connection in one process, for tests of network play: the
// time is a virtual clock the test advances, and each direction has its
// own one-way delay (with jitter), loss, duplication and reordering,
// drawn from a seeded generator so a run can be played again exactly.
//
// The channels behave as ENet's do for the game:
// - Commands (unreliable, sequenced): a datagram may be lost or come
//   twice; one older than the newest delivered is dropped, so what
//   arrives is never out of order.
// - Session (reliable): every message arrives once and in order. A lost
//   one is sent again after a retry time that doubles each try; when the
//   tries run past the peer time-out, the connection is lost instead.
// Closing sends what is queued first: the other side sees everything
// sent before it, then the loss.
#pragma once

#include <cstdint>
#include <memory>

#include "game/net/net_link.h"

namespace game {

class VirtualClock final : public SessionClock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 0;
};

// What happens to the datagrams of one direction.
struct LinkConditions {
    double delay = 0;        // one way, seconds
    double jitter = 0;       // +- seconds on each datagram's delay
    double loss = 0;         // share of datagrams lost
    double duplicate = 0;    // share of datagrams that arrive twice
    double reorder = 0;      // share of datagrams held back by `reorderHold`
    double reorderHold = 0.03;
};

struct MemoryNetworkState;

// One listening end (the host's) and any number of joiners; the host's
// end is connected to one joiner at a time, as the ENet link is.
class MemoryNetwork {
public:
    explicit MemoryNetwork(const VirtualClock& clock, uint64_t seed = 1);
    ~MemoryNetwork();
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    // For joiners connecting from now on: to the host, and back.
    void setConditions(const LinkConditions& toHost, const LinkConditions& toJoiner);
    // Seconds of unanswered retries after which a reliable message loses
    // the connection (ENet's peer time-out).
    void setPeerTimeout(double seconds);

    // Nothing gets through either way for `seconds` from now (a cable
    // pulled, a machine stopped): datagrams are lost, reliable messages are
    // retried as ENet does until one gets through after it.
    void cut(double seconds);
    // The host's side (or the joiner's) is stopped for `seconds` from now:
    // it sends nothing again meanwhile.
    void stopped(bool host, double seconds);

    // The host's end (one per network).
    std::unique_ptr<Link> listen();
    // A joiner's end: connected a round trip later, when the host has no
    // other player; turned away (lost) otherwise.
    std::unique_ptr<Link> connect();

private:
    std::shared_ptr<MemoryNetworkState> state_;
};

}  // namespace game
