// A WebSocket server (RFC 6455) of only what a browser's game needs: the
// opening handshake, binary messages both ways, ping and pong, and the
// closing handshake. A browser cannot speak ENet's UDP, so the relay takes
// browsers on a TCP port of its own with this.
//
// It never blocks and has no loop of its own: the relay polls its sockets
// beside ENet's in one wait (pollFds) and then lets it read and write what
// is ready (service). Everything is bounded: the connections, the request
// a browser sends to open one, the message it may send, and what waits to
// be written to a connection that does not read (a connection over that
// limit is closed rather than held).
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace relay {

class WebSocketServer {
public:
    struct Limits {
        std::size_t connections = 256;
        std::size_t perAddress = 32;             // connections one address may hold
        std::size_t message = 4096;              // largest message taken from a browser
        std::size_t queued = 256 * 1024;         // bytes waiting to go out to one connection
        double openSeconds = 5;                  // to send the opening request
    };
    // What happened on a connection: `id` names it until `closed`.
    struct Events {
        std::function<void(std::size_t id, uint32_t address, uint16_t port)> opened;  // address in network order
        std::function<void(std::size_t id, const uint8_t* data, std::size_t size)> message;
        std::function<void(std::size_t id)> closed;
    };

    explicit WebSocketServer(const Limits& limits);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Listens on TCP `port` of `bindAddress` ("" for every address); false
    // with the reason when it cannot.
    bool listen(const std::string& bindAddress, uint16_t port, std::string& error);
    uint16_t port() const { return port_; }

    // The sockets to wait on, and what for (appended to `fds`).
    void pollFds(std::vector<pollfd>& fds) const;
    // Accepts, reads and writes what is ready, without waiting; events are
    // told as they happen. `now` is seconds of a steady clock.
    void service(double now, const Events& events);

    // Sends one binary message; false (and nothing is queued) when the
    // connection is not open or `droppable` and its queue is past a quarter
    // of the limit. A message that would pass the limit closes the
    // connection (told as closed at the next service).
    bool send(std::size_t id, const uint8_t* data, std::size_t size, bool droppable = false);
    // Closes with `code` after what is queued; nothing more is read from it.
    void close(std::size_t id, uint16_t code = 1000);
    // Closes everything now (the close frame is tried, not waited for).
    void closeAll();

    std::size_t openConnections() const;
    std::size_t queuedBytes(std::size_t id) const;

    // The opening handshake's answer for a browser's Sec-WebSocket-Key.
    static std::string acceptKey(const std::string& key);

private:
    enum class State { Free, Opening, Open, Closing };
    struct Connection {
        State state = State::Free;
        int fd = -1;
        uint32_t address = 0;
        uint16_t port = 0;
        double since = 0;
        double closingSince = 0;
        bool toldOpen = false;
        bool dead = false;  // to be let go at the next service (a socket error, or too much waiting)
        bool shut = false;  // our side is written and shut
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        std::size_t outSent = 0;
        std::vector<uint8_t> message;  // a fragmented message so far
        bool inMessage = false;
    };

    void accept(double now);
    void readFrom(std::size_t id, const Events& events);
    void writeTo(std::size_t id);
    bool handshake(std::size_t id);
    void frames(std::size_t id, const Events& events);
    void queueFrame(Connection& c, uint8_t opcode, const uint8_t* data, std::size_t size);
    void fail(std::size_t id, uint16_t code);
    void drop(std::size_t id, const Events& events);

    Limits limits_;
    int listener_ = -1;
    uint16_t port_ = 0;
    double now_ = 0;
    std::vector<Connection> connections_;
};

}  // namespace relay
