// The connection to the other player's machine: ENet over UDP, one peer,
// two channels. Commands go unreliable and sequenced (every packet repeats
// the recent ones, so a lost packet costs nothing); the session's messages
// (hello, start, checksums, goodbye) go reliable.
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

enum class LinkChannel : uint8_t { Commands = 0, Session = 1 };

class NetLink {
public:
    ~NetLink();
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    // Waits for one machine to connect on `port` (any address of this one).
    static std::unique_ptr<NetLink> listen(uint16_t port, std::string& error);
    // Starts connecting to `host`; connected() tells when it is done.
    static std::unique_ptr<NetLink> connect(const std::string& host, uint16_t port, std::string& error);

    // Sends what is queued and takes in what arrived, waiting up to
    // `timeoutMs` for the first event.
    void service(int timeoutMs);
    bool connected() const { return peer_ != nullptr && connected_; }
    // The other side went away (disconnected, or ENet gave up on it).
    bool lost() const { return lost_; }
    // Seconds since anything arrived from the other side.
    double silentSeconds() const;

    void send(LinkChannel channel, const std::vector<uint8_t>& bytes);
    // The next message that arrived, if any.
    bool receive(std::vector<uint8_t>& message);

    // Sends everything queued, then disconnects, waiting up to `waitMs`.
    void close(int waitMs);
    // A listening side lets the machine that connected go (it failed the
    // handshake) and waits for the next one.
    void dropPeer(int waitMs);

    // This machine's addresses, for the host's waiting message.
    static std::vector<std::string> localAddresses();

private:
    NetLink() = default;
    void heard() { lastHeard_ = std::chrono::steady_clock::now(); }
    // One pass of ENet's service; the datagrams it read.
    std::size_t serviceOnce(int timeoutMs);

    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool lost_ = false;
    std::deque<std::vector<uint8_t>> inbox_;
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
};

}  // namespace game
