// A player's way to the relay that lets nothing else through: the player
// sends to it, it passes that on to the relay from its own address and
// passes the relay's answers back. The relay takes its address for the
// player's public one, and whatever another player sends there to reach
// this one is dropped, as a router does that only lets the relay's answers
// in. Pumped by the test's own loop, or by a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testnet {

class RelayForwarder {
public:
    // Listens on `ownIp` (another loopback address than the relay's, so the
    // relay sees another public address) and passes on to the relay at
    // 127.0.0.1:`relayPort`.
    RelayForwarder(const char* ownIp, uint16_t relayPort) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, ownIp, &own.sin_addr);
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return;
        socklen_t size = sizeof own;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&own), &size);
        port_ = ntohs(own.sin_port);
        fcntl(socket_, F_SETFL, O_NONBLOCK);
        relay_.sin_family = AF_INET;
        relay_.sin_port = htons(relayPort);
        inet_pton(AF_INET, "127.0.0.1", &relay_.sin_addr);
    }
    ~RelayForwarder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (socket_ >= 0) ::close(socket_);
    }
    RelayForwarder(const RelayForwarder&) = delete;
    RelayForwarder& operator=(const RelayForwarder&) = delete;

    bool ok() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    uint64_t dropped() const { return dropped_; }

    // Passes on whatever has come.
    void pump() {
        uint8_t data[4096];
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = recvfrom(socket_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 0) return;
            if (same(from, relay_)) {
                if (hasInside_) send(data, n, inside_);
            } else if (!hasInside_ || same(from, inside_)) {
                inside_ = from;
                hasInside_ = true;
                send(data, n, relay_);
            } else {
                ++dropped_;
            }
        }
    }
    void runInThread() {
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{socket_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) pump();
            }
        });
    }

private:
    static bool same(const sockaddr_in& a, const sockaddr_in& b) {
        return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
    }
    void send(const uint8_t* data, ssize_t n, const sockaddr_in& to) {
        sendto(socket_, data, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int socket_ = -1;
    uint16_t port_ = 0;
    sockaddr_in relay_{};
    sockaddr_in inside_{};
    bool hasInside_ = false;
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testnet
