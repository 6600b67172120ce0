// The connection to the other player's machine: one peer, two channels.
// Commands go unreliable and sequenced (every packet repeats the recent
// ones, so a lost packet costs nothing, and an older packet arriving after
// a newer one is dropped); the session's messages (hello, start,
// checksums, goodbye) go reliable: each delivered once, in order.
//
// `Link` is what network play needs of a connection; `EnetLink` is the
// one over UDP, and tests put two sessions on an in-memory pair
// (game/net/memory_link.h) with the delays and losses they choose.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace game {

// Seconds a reliable message may go unanswered before the link gives the
// other side up. Far past any silence limit: under heavy loss a reliable
// message's retries back off (the wait doubles each time) while the
// commands keep coming, and it is the session's silence limit, on anything
// heard at all, that tells a gone peer.
constexpr double kLinkPeerTimeoutSeconds = 3600;

enum class LinkChannel : uint8_t { Commands = 0, Session = 1 };

// Seconds, for network play's waits: the steady clock in a game, a virtual
// one in tests (game/net/memory_link.h).
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual double now() const = 0;
};

class SteadySessionClock final : public SessionClock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// Starts the network library once for the program; false (with the
// players' reason in `error`) when it cannot.
bool startNetworkLibrary(std::string& error);

class Link {
public:
    virtual ~Link() = default;
    // Sends what is queued and takes in what arrived, waiting up to
    // `timeoutMs` for the first event (a link that does not wait on a
    // socket returns at once).
    virtual void service(int timeoutMs) = 0;
    virtual bool connected() const = 0;
    // The other side went away (disconnected, or the link gave up on it).
    virtual bool lost() const = 0;
    // Seconds since anything arrived from the other side.
    virtual double silentSeconds() const = 0;
    virtual void send(LinkChannel channel, const std::vector<uint8_t>& bytes) = 0;
    // The next message that arrived, if any.
    virtual bool receive(std::vector<uint8_t>& message) = 0;
    // Sends everything queued, then disconnects, waiting up to `waitMs`.
    virtual void close(int waitMs) = 0;
    // The other side's address as the players read it ("" when none).
    virtual std::string peerAddress() const { return ""; }
    // How the packets go, for a link that has more than one way: "DIRECT"
    // or "RELAYED" ("" for a link with one way only).
    virtual std::string route() const { return ""; }
    // A listening side lets the machine that connected go (it failed the
    // handshake) and waits for the next one.
    virtual void dropPeer(int waitMs) = 0;
    // A connecting side whose other side has gone silent connects to the
    // same place again (it may be a process started again there); a link
    // that cannot does nothing.
    virtual void reconnect() {}
    // Connections made so far. A listening side takes a new connection
    // once its player has been silent a while (kTakeOverSeconds): a new
    // count tells the session the other side came back another way.
    virtual uint32_t connections() const { return connected() ? 1 : 0; }
    // A link through a relay from a room's host: the match's feed for its
    // viewers goes out on it (game/match/watch_feed.h). Others take no feed.
    virtual bool feedsViewers() const { return false; }
    virtual void sendFeed(const std::vector<uint8_t>&) {}
};

// Silence after which a listening side takes a new connection in place of
// its player's.
constexpr double kTakeOverSeconds = 1.0;

// What the ENet links (direct and through a relay) do alike: a message sent
// to `peer` on its channel (the session's reliable, the commands' not), and
// the next message taken from an inbox.
void sendOverEnet(_ENetHost* host, _ENetPeer* peer, LinkChannel channel, const std::vector<uint8_t>& bytes);
inline bool takeMessage(std::deque<std::vector<uint8_t>>& inbox, std::vector<uint8_t>& message) {
    if (inbox.empty()) return false;
    message = std::move(inbox.front());
    inbox.pop_front();
    return true;
}
// Disconnects `peer` once what was sent to it is delivered, waiting up to
// `waitMs` for it to answer (what else arrives meanwhile is dropped); then
// the peer is free in any case.
void disconnectAndWait(_ENetHost* host, _ENetPeer* peer, int waitMs);
// The other player's peer, once connected: given up only when the session
// says so, and never throttled.
void keepPlayerPeer(_ENetPeer* peer);

class EnetLink final : public Link {
public:
    ~EnetLink() override;
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    // Waits for one machine to connect on `port` (any address of this one).
    static std::unique_ptr<EnetLink> listen(uint16_t port, std::string& error);
    // Starts connecting to `host`; connected() tells when it is done.
    static std::unique_ptr<EnetLink> connect(const std::string& host, uint16_t port, std::string& error);

    void service(int timeoutMs) override;
    bool connected() const override { return peer_ != nullptr && connected_; }
    bool lost() const override { return lost_; }
    double silentSeconds() const override;
    void send(LinkChannel channel, const std::vector<uint8_t>& bytes) override;
    bool receive(std::vector<uint8_t>& message) override;
    void close(int waitMs) override;
    void dropPeer(int waitMs) override;
    void reconnect() override;
    uint32_t connections() const override { return connections_; }
    std::string peerAddress() const override;

    // This machine's addresses, for the host's waiting message.
    static std::vector<std::string> localAddresses();

private:
    EnetLink() = default;
    void heard() { lastHeard_ = std::chrono::steady_clock::now(); }
    // One pass of ENet's service; the datagrams it read.
    std::size_t serviceOnce(int timeoutMs);
    void takePeer(_ENetPeer* peer);
    // Lets the player go (waiting up to `waitMs`); a machine that connected
    // meanwhile (nullptr: none), what it said in `fromNext`.
    _ENetPeer* closePeer(int waitMs, std::deque<std::vector<uint8_t>>& fromNext);

    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool lost_ = false;
    bool listening_ = false;
    bool reconnecting_ = false;  // a connection made again is on its way
    uint32_t connections_ = 0;
    uint32_t targetHost_ = 0;  // where a connecting side connects (ENet's address)
    uint16_t targetPort_ = 0;
    std::deque<std::vector<uint8_t>> inbox_;
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
};

}  // namespace game
