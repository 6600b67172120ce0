// The connection to the other player through a relay: both sides connect
// to the relay (neither needs an open port), the host opens a room and
// shows its code, the joiner joins by the code, and the relay passes the
// game's packets on as they were sent. To the session it is a Link like
// any other, so the handshake, the commands and the rollback are the same.
// The desktop game speaks ENet to the relay; the browser, which cannot,
// a WebSocket (every message delivered, in order: the session does not
// mind that commands it would let go are kept).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/net/net_link.h"

namespace game {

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
    // Why nothing more will come: the refusal, or the relay's loss.
    std::string failure() const {
        if (!refusal_.empty()) return refusal_;
        if (!relayLost_) return "";
        return relayReached_ ? "THE CONNECTION TO THE RELAY WAS LOST" : "THE RELAY DID NOT ANSWER";
    }
    // The relay answered (it may have gone since).
    bool reachedRelay() const { return relayReached_; }
    // The relay is gone or has refused: nothing more will come.
    bool failed() const { return relayLost_ || !refusal_.empty(); }

    void service(int timeoutMs) override;
    bool connected() const override { return peerThere_ && !failed(); }
    bool lost() const override { return lost_ || failed(); }
    double silentSeconds() const override;
    void send(LinkChannel channel, const std::vector<uint8_t>& bytes) override;
    bool receive(std::vector<uint8_t>& message) override;
    void close(int waitMs) override;
    void dropPeer(int waitMs) override;
    bool feedsViewers() const override { return isHost_ && relayConnected_ && !failed(); }
    void sendFeed(const std::vector<uint8_t>& packet) override;

private:
    RelayLink() = default;
    static std::unique_ptr<RelayLink> open(const std::string& relayHost, uint16_t port, std::string& error);
    void control(const uint8_t* data, std::size_t size);
    void sendControl(const std::vector<uint8_t>& bytes);
    void waitDelivered(int waitMs);
    void leaveRelay(int waitMs);
    // There is a connection to the relay to close.
    bool haveRelay() const;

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
};

}  // namespace game
