/*
 * Serves WebSocket connections over non-blocking TCP from a fixed table, where a connection's
 * index is its id. The caller waits on the descriptors from pollFds and then calls service, which
 * reads, answers handshakes, takes frames apart, writes what is queued and lets ended connections
 * go. A connection goes from Free to Opening, to Open once its handshake is answered, and to
 * Closing while its last bytes leave. Errors and time limits only mark it dead; service then drops
 * it, which is where the closed event comes from.
 */
#include "relay/web_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace relay {
namespace {

constexpr const char* kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// How much of a request may gather without its closing blank line before it is refused.
constexpr std::size_t kMaxRequest = 4096;
// How long a closing connection may take to send its rest and be ended by the other side.
constexpr double kCloseSeconds = 2;

enum Opcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };
enum CloseCode : uint16_t { kProtocolError = 1002, kNotBinary = 1003, kTooBig = 1009, kGoingAway = 1001 };

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Whether a comma-separated header value lists `token` (any case).
bool lists(const std::string& value, const std::string& token) {
    // Only the value is lowered, so the token must be given in lower case.
    std::size_t at = 0;
    const std::string v = lower(value);
    while (at <= v.size()) {
        // The last item has no comma, so its end is the end of the text; at then becomes size + 1
        // and ends the loop. "keep-alive, Upgrade" gives "keep-alive", then "upgrade".
        const std::size_t comma = std::min(v.find(',', at), v.size());
        if (trim(v.substr(at, comma - at)) == token) return true;
        at = comma + 1;
    }
    return false;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// The table gets its full size here and is not resized later, so ids and references to its entries
// stay good.
WebSocketServer::WebSocketServer(const Limits& limits) : limits_(limits), connections_(limits.connections) {}

// Closes the sockets without a close frame or a closed event; closeAll is the way to say goodbye
// first.
WebSocketServer::~WebSocketServer() {
    for (Connection& c : connections_)
        if (c.fd >= 0) ::close(c.fd);
    if (listener_ >= 0) ::close(listener_);
}

// Proves to the browser that its handshake was understood: the SHA-1 of its key and the fixed
// text, in base64. The 20 bytes of the digest become 28 characters.
std::string WebSocketServer::acceptKey(const std::string& key) {
    const std::string text = key + kHandshakeGuid;
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof digest, digest);
    char encoded[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE) + 1];
    base64_encode_raw(encoded, sizeof digest, digest);
    // base64_encode_raw writes no terminating zero, so the length is given.
    return std::string(encoded, BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE));
}

// An empty address listens on every interface. On failure the listener is -1 again and error holds
// the reason.
bool WebSocketServer::listen(const std::string& bindAddress, uint16_t port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1) {
        error = "not an address: " + bindAddress;
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Lets a restarted relay take the port while connections of the earlier run still linger in
    // the system.
    if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0) {
        error = "cannot listen on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    // With port 0 the system picks one, so the real port is read back.
    socklen_t size = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    return true;
}

void WebSocketServer::pollFds(std::vector<pollfd>& fds) const {
    if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
    for (const Connection& c : connections_) {
        if (c.state == State::Free) continue;
        // POLLOUT is asked for only while bytes wait: a socket is nearly always writable, and poll
        // would otherwise return at once every time.
        const bool writing = c.outSent < c.out.size();
        fds.push_back({c.fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0});
    }
}

std::size_t WebSocketServer::openConnections() const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) { return c.state == State::Open; }));
}

// An id outside the table throws here, while send and close ignore one.
std::size_t WebSocketServer::queuedBytes(std::size_t id) const {
    const Connection& c = connections_.at(id);
    return c.out.size() - c.outSent;
}

// One round for every connection in use. The closed event comes at the end of a connection's turn,
// after its last messages have been delivered.
void WebSocketServer::service(double now, const Events& events) {
    // Kept for close, fail and frames, which have no time of their own to start the closing wait
    // from.
    now_ = now;
    for (std::size_t id = 0; id < connections_.size(); ++id) {
        Connection& c = connections_[id];
        if (c.state == State::Free) continue;
        // send may have marked it dead since the last round; then it goes straight to drop.
        if (!c.dead) readFrom(id, events);
        if (!c.dead) writeTo(id);
        // Counted from accept, so a client that never finishes its request does not keep its
        // place.
        if (c.state == State::Opening && now - c.since > limits_.openSeconds) c.dead = true;
        if (c.state == State::Closing && now - c.closingSince > kCloseSeconds) c.dead = true;
        if (c.dead) drop(id, events);
    }
    // After the ones that ended have been let go: a browser that comes
    // back at once finds its place free.
    accept(now);
}

// Takes connections until none is waiting. A new one holds a place at once, but no event tells of
// it before its handshake is done.
void WebSocketServer::accept(double now) {
    if (listener_ < 0) return;
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto free = std::find_if(connections_.begin(), connections_.end(),
                                 [](const Connection& c) { return c.state == State::Free; });
        // Connections still opening or already closing count as well, since they hold places too.
        const auto fromThere = static_cast<std::size_t>(std::count_if(
            connections_.begin(), connections_.end(),
            [&](const Connection& c) { return c.state != State::Free && c.address == from.sin_addr.s_addr; }));
        if (free == connections_.end() || fromThere >= limits_.perAddress) {
            // Full, or full for that address: one address cannot take every place.
            static const char full[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t n = ::send(fd, full, sizeof full - 1, MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        // The game's messages are small and each is wanted at once.
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        setNonBlocking(fd);
        *free = Connection{};
        free->state = State::Opening;
        free->fd = fd;
        // The address stays in network order and the port is turned to host order; the opened
        // event passes both on like this.
        free->address = from.sin_addr.s_addr;
        free->port = ntohs(from.sin_port);
        free->since = now;
    }
}

// Reads until the socket has no more for now, handling each chunk as it comes. An end from the
// other side marks the connection dead even if output is still queued.
void WebSocketServer::readFrom(std::size_t id, const Events& events) {
    Connection& c = connections_[id];
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n == 0) {
            c.dead = true;
            return;
        }
        if (n < 0) {
            // These three only mean nothing can be read at this moment; the next round tries
            // again.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            return;
        }
        // Once closing, what still comes is read and let go: unread bytes
        // would make the system reset the connection before our close frame.
        if (c.state == State::Closing) continue;
        c.in.insert(c.in.end(), chunk, chunk + n);
        // False means the request is unfinished or was refused. Once answered, the state is Open
        // and frames runs in the same pass, which brings the opened event and handles frames that
        // came along with the request.
        if (c.state == State::Opening && !handshake(id)) return;
        if (c.state == State::Open) frames(id, events);
        if (c.dead || c.state == State::Closing) continue;
    }
}

// Looks at the gathered bytes from the start each time until the blank line is there, then answers
// or refuses. Returns true only when the connection has become Open.
bool WebSocketServer::handshake(std::size_t id) {
    Connection& c = connections_[id];
    const std::string text(c.in.begin(), c.in.end());
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (c.in.size() <= kMaxRequest) return false;
        fail(id, 0);
        return false;
    }
    std::string key;
    bool upgrade = false, connectionUpgrade = false, version = false;
    std::size_t at = text.find("\r\n");
    const bool get = text.compare(0, 4, "GET ") == 0 && text.rfind(" HTTP/1.1", at) != std::string::npos;
    // at stands on the line break before the next header, so it reaches end after the last one. A
    // header given twice counts with its later value.
    while (at < end) {
        const std::size_t next = text.find("\r\n", at + 2);
        const std::string line = text.substr(at + 2, next - at - 2);
        at = next;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "upgrade") upgrade = lists(value, "websocket");
        if (name == "connection") connectionUpgrade = lists(value, "upgrade");
        if (name == "sec-websocket-version") version = value == "13";
        if (name == "sec-websocket-key") key = value;
    }
    // Only the request goes; bytes after the blank line may already be frames.
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(end + 4));
    // The key is 16 bytes in base64, hence 24 characters; only its length is checked.
    if (!get || !upgrade || !connectionUpgrade || !version || key.size() != 24) {
        fail(id, 0);
        return false;
    }
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " + acceptKey(key) + "\r\n\r\n";
    // Queued before the opened event can send anything, so the answer goes out ahead of the first
    // frame.
    c.out.insert(c.out.end(), answer.begin(), answer.end());
    c.state = State::Open;
    return true;
}

// Handles the complete frames in c.in, joining the parts of a split message. An event handler may
// close the connection or mark it dead, so both are looked at before each frame.
void WebSocketServer::frames(std::size_t id, const Events& events) {
    Connection& c = connections_[id];
    std::size_t at = 0;
    if (!c.toldOpen) {
        // Set before the call, so that drop later gives the matching closed event whatever the
        // handler does.
        c.toldOpen = true;
        if (events.opened) events.opened(id, c.address, c.port);
    }
    while (c.state == State::Open && !c.dead) {
        const std::size_t have = c.in.size() - at;
        // Too few bytes yet: the frame stays in c.in and is read again from its start when more
        // has come.
        if (have < 2) break;
        const uint8_t* f = c.in.data() + at;
        const bool fin = (f[0] & 0x80) != 0;
        const uint8_t opcode = f[0] & 0x0F;
        if ((f[0] & 0x70) != 0 || (f[1] & 0x80) == 0) return fail(id, kProtocolError);  // no extensions; browsers mask
        uint64_t size = f[1] & 0x7F;
        std::size_t header = 2;
        // 126 and 127 mean the size follows in two or eight bytes, highest first: 126, 1, 44 is 1
        // * 256 + 44 = 300.
        if (size == 126) {
            if (have < 4) break;
            size = (uint64_t{f[2]} << 8) | f[3];
            header = 4;
        } else if (size == 127) {
            if (have < 10) break;
            size = 0;
            for (int i = 0; i < 8; ++i) size = (size << 8) | f[2 + i];
            header = 10;
        }
        const bool control = opcode >= 8;
        if (control && (!fin || size > 125)) return fail(id, kProtocolError);
        if (!control && size + (c.inMessage ? c.message.size() : 0) > limits_.message) return fail(id, kTooBig);
        if (have < header + 4 + size) break;
        const uint8_t* mask = f + header;
        std::vector<uint8_t> payload(f + header + 4, f + header + 4 + size);
        // The four mask bytes repeat: byte 5 of the payload uses mask[1].
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= mask[i % 4];
        at += header + 4 + static_cast<std::size_t>(size);
        switch (opcode) {
            case kBinary:
            case kContinuation:
                // True for a binary frame inside an unfinished message and for a continuation
                // without one; both break the order.
                if ((opcode == kBinary) == c.inMessage) return fail(id, kProtocolError);
                if (!fin) {
                    c.message.insert(c.message.end(), payload.begin(), payload.end());
                    c.inMessage = true;
                    break;
                }
                if (c.inMessage) {
                    c.message.insert(c.message.end(), payload.begin(), payload.end());
                    // The whole message moves into payload, so the call below serves split and
                    // unsplit ones alike, and the connection is ready for the next message before
                    // the handler runs.
                    payload.swap(c.message);
                    c.message.clear();
                    c.inMessage = false;
                }
                if (events.message) events.message(id, payload.data(), payload.size());
                break;
            case kText:
                return fail(id, kNotBinary);
            case kClose:
                // The same code back (or none), then the connection ends.
                queueFrame(c, kClose, payload.data(), std::min<std::size_t>(payload.size(), 2));
                // Set here and not through close(), which would queue a second close frame. This
                // round's writeTo sends the reply.
                c.state = State::Closing;
                c.closingSince = now_;
                break;
            case kPing:
                // A pong must carry the ping's own bytes, at most 125 as checked above.
                queueFrame(c, kPong, payload.data(), payload.size());
                break;
            case kPong:
                break;
            default:
                return fail(id, kProtocolError);
        }
    }
    // Removed once for all handled frames, which moves an unfinished one to the front. The returns
    // through fail skip this, as a closing connection's input is no longer parsed.
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(std::min(at, c.in.size())));
}

// Adds one whole, unmasked frame to the output, with the shortest size form: 125 takes a header of
// 2 bytes, 300 one of 4 and 70000 one of 10. Nothing is sent until writeTo runs.
void WebSocketServer::queueFrame(Connection& c, uint8_t opcode, const uint8_t* data, std::size_t size) {
    uint8_t header[10];
    std::size_t n = 2;
    header[0] = static_cast<uint8_t>(0x80 | opcode);
    if (size < 126) {
        header[1] = static_cast<uint8_t>(size);
    } else if (size <= 0xFFFF) {
        header[1] = 126;
        header[2] = static_cast<uint8_t>(size >> 8);
        header[3] = static_cast<uint8_t>(size);
        n = 4;
    } else {
        header[1] = 127;
        for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<uint8_t>(uint64_t{size} >> (56 - 8 * i));
        n = 10;
    }
    c.out.insert(c.out.end(), header, header + n);
    c.out.insert(c.out.end(), data, data + size);
}

// False means the message was not queued. A droppable one is given up as soon as more than a
// quarter of the limit waits, which leaves the rest of the room to those that must arrive.
bool WebSocketServer::send(std::size_t id, const uint8_t* data, std::size_t size, bool droppable) {
    if (id >= connections_.size()) return false;
    Connection& c = connections_[id];
    if (c.state != State::Open || c.dead) return false;
    const std::size_t waiting = c.out.size() - c.outSent;
    if (droppable && waiting > limits_.queued / 4) return false;
    // 10 is the largest frame header.
    if (waiting + size + 10 > limits_.queued) {
        // A browser that does not read: held no longer.
        c.dead = true;
        return false;
    }
    queueFrame(c, kBinary, data, size);
    // Tried at once rather than in the next round; what the socket does not take stays queued.
    writeTo(id);
    return true;
}

// Starts the closing and returns; the closed event follows from a later service. A second call
// does nothing, as the state is no longer Open.
void WebSocketServer::close(std::size_t id, uint16_t code) {
    if (id >= connections_.size()) return;
    Connection& c = connections_[id];
    if (c.state != State::Open) return;
    // The code goes highest byte first: 1001 is 3, 233.
    const uint8_t body[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    queueFrame(c, kClose, body, sizeof body);
    c.state = State::Closing;
    c.closingSince = now_;
    writeTo(id);
}

// Ends everything without waiting and without closed events. Open connections get one try at
// sending their close frame; the listener stays.
void WebSocketServer::closeAll() {
    for (std::size_t id = 0; id < connections_.size(); ++id) {
        close(id, kGoingAway);
        Connection& c = connections_[id];
        if (c.fd >= 0) ::close(c.fd);
        c = Connection{};
    }
}

// Refuses in the language the other end still speaks: plain HTTP before the handshake, where the
// code is unused, and a close frame after it.
void WebSocketServer::fail(std::size_t id, uint16_t code) {
    Connection& c = connections_[id];
    if (c.state == State::Opening) {
        static const std::string refusal =
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: 47\r\n\r\n"
            "This port takes the game's WebSocket only.\r\n\r\n";
        c.out.assign(refusal.begin(), refusal.end());
        c.outSent = 0;
        c.state = State::Closing;
        c.closingSince = now_;
        return;
    }
    close(id, code);
}

// Sends as much as the socket takes. outSent marks how far into c.out that is, so a partial send
// goes on from there later.
void WebSocketServer::writeTo(std::size_t id) {
    Connection& c = connections_[id];
    while (c.outSent < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a connection that is gone into an error; otherwise SIGPIPE
        // could end the process.
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            break;
        }
        c.outSent += static_cast<std::size_t>(n);
    }
    if (c.outSent == c.out.size()) {
        c.out.clear();
        c.outSent = 0;
        // All said: the other end closes, and what it still sends is let go.
        if (c.state == State::Closing && !c.shut) {
            // Ends only our direction, so the other end gets all the bytes before it sees the end,
            // and reading goes on meanwhile.
            shutdown(c.fd, SHUT_WR);
            c.shut = true;
        }
    } else if (c.outSent > 65536) {
        // Sent bytes are cut off only past 64 KiB, so a slow reader does not cost a move of the
        // whole queue at every send.
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outSent));
        c.outSent = 0;
    }
}

// The place is freed before the event, so a handler that sends to this id is refused. Connections
// that never got an opened event end silently.
void WebSocketServer::drop(std::size_t id, const Events& events) {
    Connection& c = connections_[id];
    const bool told = c.toldOpen;
    if (c.fd >= 0) ::close(c.fd);
    c = Connection{};
    if (told && events.closed) events.closed(id);
}

}  // namespace relay
