// The connection to the other player through a relay: both sides connect
// to the relay (neither needs an open port), the host opens a room and
// shows its code, the joiner joins by the code, and the relay passes the
// game's packets on as they were sent. To the session it is a Link like
// any other, so the handshake, the commands and the rollback are the same.
// The desktop game speaks ENet to the relay; the browser, which cannot,
// a WebSocket (every message delivered, in order: the session does not
// mind that commands it would let go are kept).
//
// A relay that introduces players gives each the other's addresses, and
// both try a direct path from the socket that talks to the relay (the one
// their routers already let answers in for): each sends small datagrams to
// the other's addresses; the joiner connects to the first address one came
// from. The link counts as connected once the way is settled, DIRECT when
// that connection answers within a few seconds, RELAYED when not (or when
// the relay or the other game cannot): the session's messages all go one
// way from its first, so nothing is reordered between the two. The browser
// has no UDP socket to offer: its way is always RELAYED.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/net/net_link.h"

namespace game {

// An IPv4 address and port, host in network order (as ENet keeps them).
struct UdpAddress {
    uint32_t host = 0;
    uint16_t port = 0;
    bool operator==(const UdpAddress& o) const { return host == o.host && port == o.port; }
};

class RelayLink final : public Link {
public:
    ~RelayLink() override;
    RelayLink(const RelayLink&) = delete;
    RelayLink& operator=(const RelayLink&) = delete;

    // Connects to the relay at `relayHost`:`port` and asks for a room (the
    // code comes with roomCode()) or joins the room `code`.
    static std::unique_ptr<RelayLink> hostRoom(const std::string& relayHost, uint16_t port, std::string& error);
    static std::unique_ptr<RelayLink> joinRoom(const std::string& relayHost, uint16_t port, const std::string& code,
                                               std::string& error);

    // A viewer of the room `code`: the relay sends the match's feed.
    static std::unique_ptr<RelayLink> watchRoom(const std::string& relayHost, uint16_t port, const std::string& code,
                                                std::string& error);
    // A viewer the relay has let in.
    bool watching() const { return watching_ && !failed(); }
    // The room closed (its host left): the feed has all there was.
    bool roomClosed() const { return roomClosed_; }
    // The feed packets the relay held when it let the viewer in.
    std::size_t backlog() const { return backlog_; }
    // The next packet of the feed, if one came.
    bool receiveFeed(std::vector<uint8_t>& packet);

    // The host's room, once the relay has given it ("" until then).
    const std::string& roomCode() const { return code_; }
    // What the relay said when it refused ("" if it did not).
    const std::string& refusal() const { return refusal_; }
    // Why nothing more will come: the refusal, or the relay's loss (once
    // the packets go the direct way, the relay is no longer needed).
    std::string failure() const {
        if (route_ == Route::Direct) return "";
        if (!refusal_.empty()) return refusal_;
        if (!relayLost_) return "";
        return relayReached_ ? "THE CONNECTION TO THE RELAY WAS LOST" : "THE RELAY DID NOT ANSWER";
    }
    // The relay answered (it may have gone since).
    bool reachedRelay() const { return relayReached_; }
    // The relay is gone or has refused: nothing more will come.
    bool failed() const { return route_ != Route::Direct && (relayLost_ || !refusal_.empty()); }

    void service(int timeoutMs) override;
    // Once the way is settled.
    bool connected() const override {
        return peerThere_ && (route_ == Route::Direct ? directUp() : route_ == Route::Relayed && !failed());
    }
    bool lost() const override { return lost_ || failed(); }
    double silentSeconds() const override;
    void send(LinkChannel channel, const std::vector<uint8_t>& bytes) override;
    bool receive(std::vector<uint8_t>& message) override;
    void close(int waitMs) override;
    void dropPeer(int waitMs) override;
    std::string peerAddress() const override;
    std::string route() const override;

    // Seconds the joiner tries the direct path; the host waits a little
    // longer for the joiner's connection before it settles for the relay.
    static constexpr double kDirectSeconds = 3.0;
    static constexpr double kHostDirectSeconds = kDirectSeconds + 2.0;
#ifndef __EMSCRIPTEN__
    // A datagram of the direct path's, heard on the link's socket from `host`:`port`.
    void punchHeard(uint32_t host, uint16_t port);
    // Datagrams from there are read: the relay's, the other player's.
    bool expects(uint32_t host, uint16_t port) const;
#endif
    // The feed goes to the relay whichever way the players' packets go:
    // the connection to the relay stays up beside a direct path for it.
    bool feedsViewers() const override { return isHost_ && relayConnected_ && !relayLost_ && refusal_.empty(); }
    void sendFeed(const std::vector<uint8_t>& packet) override;

private:
    enum class Route { None, Trying, Direct, Relayed };

    RelayLink() = default;
    static std::unique_ptr<RelayLink> open(const std::string& relayHost, uint16_t port, std::string& error);
    void control(const uint8_t* data, std::size_t size);
    void sendControl(const std::vector<uint8_t>& bytes);
    void waitDelivered(int waitMs);
    void leaveRelay(int waitMs);
    // There is a connection to the relay to close.
    bool haveRelay() const;
    // The way the packets go (the direct path's part is the desktop's,
    // relay_link.cpp; the browser's link is always relayed).
    void startRoute();
    void welcomed();
    void meet(const std::string& addresses);
    void closeDirect(int waitMs);
    void resetRoute();
#ifdef __EMSCRIPTEN__
    bool directUp() const { return false; }
#else
    bool directUp() const { return direct_ != nullptr; }
    void stepRoute();
    void settle(Route route);
    bool isCandidate(uint32_t host, uint16_t port) const;
    bool directConnected(_ENetPeer* peer);
    void directGone(_ENetPeer* peer);
    std::string localAddress() const;
#endif

#ifdef __EMSCRIPTEN__
    friend struct RelaySocketEvents;
    int socket_ = 0;  // the browser's WebSocket to the relay
    double lastYieldMs_ = 0;
#else
    _ENetHost* host_ = nullptr;
    _ENetPeer* relay_ = nullptr;
#endif
    bool relayConnected_ = false;
    bool relayReached_ = false;  // it was connected once
    bool relayLost_ = false;
    std::vector<uint8_t> request_;  // the first message, sent once connected
    bool isHost_ = false;
    bool isViewer_ = false;
    bool watching_ = false;
    bool roomClosed_ = false;
    std::size_t backlog_ = 0;
    std::deque<std::vector<uint8_t>> feed_;
    bool peerThere_ = false;
    bool lost_ = false;
    std::string code_;
    std::string refusal_;
    std::deque<std::vector<uint8_t>> inbox_;
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();

    Route route_ = Route::None;
#ifndef __EMSCRIPTEN__
    UdpAddress relayAddress_{};
    bool relayIntroduces_ = false;  // the relay said it can (Welcome)
    std::chrono::steady_clock::time_point routeStart_{};
    std::chrono::steady_clock::time_point lastPunch_{};
    std::vector<UdpAddress> candidates_;  // the other player's addresses
    bool met_ = false;                    // the relay's Meet came
    bool punchFrom_ = false;              // a datagram of the other's came from...
    UdpAddress punchAddress_{};           // ...here
    _ENetPeer* attempt_ = nullptr;        // the joiner's connection being tried
    _ENetPeer* direct_ = nullptr;         // the direct connection
#endif
};

}  // namespace game
