// Browsers at the relay: a WebSocket connection is a player like an ENet
// one (a browser and a desktop game meet by code and their packets pass
// both ways), and the WebSocket side keeps to its protocol with whatever a
// client sends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "relay/web_socket.h"
#include "relay_test_client.h"

namespace {

using namespace relaytest;
using relay::ControlMessage;
using relay::Message;

// A browser's side of a WebSocket, by hand: the opening request, masked
// frames out, the server's frames in.
struct WebClient {
    int fd = -1;
    std::string answer;  // the server's HTTP answer
    bool open = false;
    bool closed = false;  // the connection ended
    int closeCode = -1;   // the code of the server's close frame
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::vector<uint8_t>> pongs;
    std::vector<uint8_t> in;
    std::mt19937 random{7};

    WebClient(uint16_t port, const std::string& request = "") {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        raw(request.empty() ? "GET /brova HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                              "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:8070\r\n\r\n"
                            : request);
    }
    ~WebClient() { ::close(fd); }
    void raw(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    void frame(uint8_t opcode, const std::vector<uint8_t>& payload, bool fin = true, bool masked = true) {
        std::string f;
        f += static_cast<char>((fin ? 0x80 : 0) | opcode);
        const uint8_t maskBit = masked ? 0x80 : 0;
        if (payload.size() < 126) {
            f += static_cast<char>(maskBit | payload.size());
        } else {
            f += static_cast<char>(maskBit | 126);
            f += static_cast<char>(payload.size() >> 8);
            f += static_cast<char>(payload.size() & 0xFF);
        }
        uint8_t mask[4] = {0, 0, 0, 0};
        if (masked) {
            for (uint8_t& m : mask) m = static_cast<uint8_t>(random());
            f.append(reinterpret_cast<char*>(mask), 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
        raw(f);
    }
    // One packet on a channel, as the browser's game sends it.
    void send(uint8_t channel, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> m{channel};
        m.insert(m.end(), bytes.begin(), bytes.end());
        frame(2, m);
    }
    void say(Message type, const std::string& text = "") { send(relay::kRelayChannel, relay::encodeControl({type, 1, text})); }
    void pump() {
        uint8_t chunk[4096];
        for (;;) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n == 0) closed = true;
            if (n <= 0) break;
            in.insert(in.end(), chunk, chunk + n);
        }
        if (!open) {
            const std::string text(in.begin(), in.end());
            const std::size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos) return;
            answer = text.substr(0, end + 4);
            in.erase(in.begin(), in.begin() + static_cast<long>(end + 4));
            open = answer.rfind("HTTP/1.1 101 ", 0) == 0;
            if (!open) return;
        }
        while (in.size() >= 2) {
            ASSERT_EQ(in[1] & 0x80, 0) << "a server's frames are not masked";
            std::size_t size = in[1] & 0x7F, header = 2;
            if (size == 126) {
                if (in.size() < 4) return;
                size = (std::size_t{in[2]} << 8) | in[3];
                header = 4;
            }
            if (in.size() < header + size) return;
            std::vector<uint8_t> payload(in.begin() + static_cast<long>(header), in.begin() + static_cast<long>(header + size));
            const uint8_t opcode = in[0] & 0x0F;
            in.erase(in.begin(), in.begin() + static_cast<long>(header + size));
            if (opcode == 2) messages.push_back(payload);
            if (opcode == 10) pongs.push_back(payload);
            if (opcode == 8) closeCode = payload.size() >= 2 ? payload[0] << 8 | payload[1] : 0;
        }
    }
    std::vector<ControlMessage> heard() const {
        std::vector<ControlMessage> out;
        for (const auto& m : messages)
            if (!m.empty() && m[0] == relay::kRelayChannel)
                if (auto c = relay::decodeControl(m.data() + 1, m.size() - 1)) out.push_back(*c);
        return out;
    }
    std::string said(Message type) const {
        for (const ControlMessage& m : heard())
            if (m.type == type) return m.text;
        return "";
    }
    bool has(Message type) const {
        for (const ControlMessage& m : heard())
            if (m.type == type) return true;
        return false;
    }
};

class WebRelay : public Relay {
protected:
    void startWeb(relay::RelayConfig config = {}) {
        config.webSocketPort = 0;
        start(config);
        ASSERT_NE(server->webSocketPort(), 0);
    }
    WebClient& browser(const std::string& request = "") {
        browsers.push_back(std::make_unique<WebClient>(server->webSocketPort(), request));
        return *browsers.back();
    }
    template <typename Done>
    bool until(Done done, double seconds = 3) {
        return runUntil([&] {
            for (auto& b : browsers) b->pump();
            return done();
        }, seconds);
    }
    // A browser with a room and a desktop game in it.
    std::pair<WebClient*, Client*> browserHostsDesktopJoins(uint32_t desktopData = 0) {
        WebClient& b = browser();
        EXPECT_TRUE(until([&] { return b.open; }));
        b.say(Message::Host);
        EXPECT_TRUE(until([&] { return !b.said(Message::Room).empty(); }));
        Client& d = client(desktopData);
        EXPECT_TRUE(until([&] { return d.connected; }));
        d.say(Message::Join, b.said(Message::Room));
        EXPECT_TRUE(until([&] { return d.has(Message::Peer) && b.has(Message::Peer); }));
        return {&b, &d};
    }
    std::vector<std::unique_ptr<WebClient>> browsers;
};

TEST(WebSocketHandshake, AcceptKeyIsTheProtocolsExample) {
    EXPECT_EQ(relay::WebSocketServer::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// A browser hosts, a desktop game joins by the code: each one's packets
// reach the other on the channel they were sent on, and when the browser
// leaves the room closes and the desktop player hears it.
TEST_F(WebRelay, BrowserAndDesktopMeetByCodeAndPassPacketsBothWays) {
    startWeb();
    auto [bp, dp] = browserHostsDesktopJoins();
    WebClient& b = *bp;
    Client& d = *dp;
    EXPECT_NE(b.answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << b.answer;
    EXPECT_TRUE(relay::isCode(b.said(Message::Room))) << b.said(Message::Room);

    // A big packet (more than a 126-byte frame) and small ones, each way.
    std::vector<uint8_t> commands(1200);
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i] = static_cast<uint8_t>(i * 7);
    b.send(0, commands);
    b.send(1, {'C', 1, 2});
    d.sendRaw(0, {'K', 5}, false);
    d.sendRaw(1, {'S', 6});
    ASSERT_TRUE(until([&] { return d.packets.size() == 2 && b.messages.size() >= 4; }));
    EXPECT_EQ(d.packets[0], commands);
    EXPECT_EQ(d.packets[1], (std::vector<uint8_t>{'C', 1, 2}));
    std::vector<std::vector<uint8_t>> game;
    for (const auto& m : b.messages)
        if (m[0] != relay::kRelayChannel) game.push_back(m);
    EXPECT_EQ(game, (std::vector<std::vector<uint8_t>>{{0, 'K', 5}, {1, 'S', 6}}));

    b.frame(8, {0x03, 0xE8});  // the browser closes (1000)
    ASSERT_TRUE(until([&] { return b.closed && d.has(Message::Gone) && server->rooms() == 0; }));
    EXPECT_EQ(b.closeCode, 1000);
}

// A browser has no datagrams to offer: the relay never welcomes it, and a
// desktop game that can go direct, in a room with one, is told at once that
// the other cannot (Meet with no address), whichever of the two hosts. The
// packets pass through the relay as before.
TEST_F(WebRelay, ABrowserIsNeverIntroducedAndTheDesktopIsToldItCannot) {
    for (const bool browserHosts : {true, false}) {
        SCOPED_TRACE(browserHosts ? "the browser hosts" : "the desktop game hosts");
        browsers.clear();
        clients.clear();
        startWeb();
        WebClient* b = nullptr;
        Client* d = nullptr;
        if (browserHosts) {
            std::tie(b, d) = browserHostsDesktopJoins(relay::kDirectCapable);
            ASSERT_TRUE(until([&] { return d->has(Message::Welcome); }));
            d->say(Message::Local, "192.168.1.10:4001");
        } else {
            d = &client(relay::kDirectCapable);
            ASSERT_TRUE(until([&] { return d->has(Message::Welcome); }));
            d->say(Message::Local, "192.168.1.10:4001");
            d->say(Message::Host);
            ASSERT_TRUE(until([&] { return !d->room().empty(); }));
            b = &browser();
            ASSERT_TRUE(until([&] { return b->open; }));
            b->say(Message::Join, d->room());
            ASSERT_TRUE(until([&] { return d->has(Message::Peer) && b->has(Message::Peer); }));
        }
        ASSERT_TRUE(until([&] { return d->has(Message::Meet); }));
        EXPECT_EQ(d->said(Message::Meet)->text, "");
        until([] { return false; }, 0.2);
        EXPECT_FALSE(b->has(Message::Welcome));
        EXPECT_FALSE(b->has(Message::Meet));
        b->send(1, {'S', 1});
        d->sendRaw(1, {'S', 2});
        const std::vector<uint8_t> toBrowser{1, 'S', 2};
        ASSERT_TRUE(until([&] { return !d->packets.empty() && !b->messages.empty() && b->messages.back() == toBrowser; }));
        EXPECT_EQ(d->packets, (std::vector<std::vector<uint8_t>>{{'S', 1}}));
        EXPECT_TRUE(d->refusal().empty());
        EXPECT_TRUE(b->said(Message::Refused).empty());
        // A browser that says an address anyway has said what no browser
        // game sends.
        b->say(Message::Local, "192.168.1.20:4000");
        ASSERT_TRUE(until([&] { return !b->said(Message::Refused).empty(); }));
        EXPECT_EQ(b->said(Message::Refused), "THE RELAY COULD NOT READ YOUR ADDRESS");
    }
}

// Viewers of a browser's room: the browser host's feed (packets far larger
// than the game's) reaches a desktop viewer whole and in order, and the
// viewer hears the room close; a browser asking to watch is refused with
// the reason, costing the room and its viewer nothing.
TEST_F(WebRelay, ABrowsersRoomFeedsDesktopViewersAndBrowsersAreNotViewers) {
    startWeb();
    auto [bp, dp] = browserHostsDesktopJoins();
    WebClient& b = *bp;
    Client& d = *dp;
    const std::string code = b.said(Message::Room);
    Client& v = viewer(code);
    ASSERT_TRUE(v.has(Message::Watching)) << v.refusal();

    std::vector<uint8_t> start(relay::kMaxFeedPacket, 0);
    start[0] = relay::kFeedStart;
    for (std::size_t i = 1; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i * 13);
    const std::vector<uint8_t> more{relay::kFeedMore, 1, 2, 3};
    b.send(relay::kFeedChannel, start);
    b.send(relay::kFeedChannel, more);
    ASSERT_TRUE(until([&] { return v.feed.size() == 2; }));
    EXPECT_EQ(v.feed[0], start);
    EXPECT_EQ(v.feed[1], more);
    EXPECT_TRUE(d.packets.empty()) << "the feed is the viewers' only";

    WebClient& w = browser();
    ASSERT_TRUE(until([&] { return w.open; }));
    w.say(Message::Watch, code);
    ASSERT_TRUE(until([&] { return w.closed; }));
    EXPECT_EQ(w.said(Message::Refused), "THE RELAY FEEDS NO VIEWER IN A BROWSER");
    for (const auto& m : w.messages) EXPECT_NE(m[0], relay::kFeedChannel);
    EXPECT_EQ(server->viewers(), 1u);

    b.frame(8, {0x03, 0xE8});
    ASSERT_TRUE(until([&] { return v.has(Message::Gone) && v.disconnected && d.has(Message::Gone); }));
    EXPECT_EQ(server->viewers(), 0u);
}

// A desktop host's viewers while a browser plays in its room: the browser
// is sent none of the feed.
TEST_F(WebRelay, ABrowserJoinerIsSentNoneOfTheFeed) {
    startWeb();
    Client& h = client();
    ASSERT_TRUE(until([&] { return h.connected; }));
    h.say(Message::Host);
    ASSERT_TRUE(until([&] { return !h.room().empty(); }));
    WebClient& b = browser();
    ASSERT_TRUE(until([&] { return b.open; }));
    b.say(Message::Join, h.room());
    ASSERT_TRUE(until([&] { return b.has(Message::Peer) && h.has(Message::Peer); }));
    Client& v = viewer(h.room());
    h.sendRaw(relay::kFeedChannel, {relay::kFeedStart, 9, 9});
    h.sendRaw(0, {'K', 1}, false);
    // The command was sent after the feed: once it is there, so would be
    // any feed sent to the browser.
    ASSERT_TRUE(until([&] {
        return v.feed.size() == 1 && !b.messages.empty() && b.messages.back() == std::vector<uint8_t>{0, 'K', 1};
    }));
    for (const auto& m : b.messages) EXPECT_NE(m[0], relay::kFeedChannel);
}

TEST_F(WebRelay, TwoBrowsersPlayThroughOneRoomAndPingIsAnswered) {
    startWeb();
    WebClient& h = browser();
    WebClient& j = browser();
    ASSERT_TRUE(until([&] { return h.open && j.open; }));
    h.say(Message::Host);
    ASSERT_TRUE(until([&] { return !h.said(Message::Room).empty(); }));
    // The code in small letters with a dash, as typed.
    std::string typed = h.said(Message::Room);
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    j.say(Message::Join, typed.substr(0, 2) + "-" + typed.substr(2));
    ASSERT_TRUE(until([&] { return h.has(Message::Peer) && j.has(Message::Peer); }));
    // A packet in three fragments, with a ping between them.
    j.frame(2, {0, 'K'}, false);
    j.frame(9, {'h', 'i'});
    j.frame(0, {1, 2}, false);
    j.frame(0, {3}, true);
    ASSERT_TRUE(until([&] { return !j.pongs.empty() && h.messages.size() >= 3; }));
    EXPECT_EQ(j.pongs[0], (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(h.messages.back(), (std::vector<uint8_t>{0, 'K', 1, 2, 3}));
    // The joiner's connection drops without a word: the host hears it and
    // keeps its room for the next.
    ::shutdown(j.fd, SHUT_RDWR);
    ASSERT_TRUE(until([&] { return h.has(Message::Gone); }));
    EXPECT_EQ(server->rooms(), 1u);
}

// What a client may send wrong, each from a client of its own while a
// browser and a desktop game play: a bad opening gets an HTTP refusal, a
// broken frame a close with the protocol's code, a bad packet the relay's
// reason; the room in play goes on.
TEST_F(WebRelay, BadClientsAreTurnedAwayAndPlayGoesOn) {
    relay::RelayConfig config;
    config.helloSeconds = 0.5;
    startWeb(config);
    auto [bp, dp] = browserHostsDesktopJoins();
    WebClient& b = *bp;
    Client& d = *dp;

    struct Opening {
        const char* what;
        std::string request;
        const char* status;
    };
    for (const Opening& o : {
             Opening{"a page, not a WebSocket", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 "},
             Opening{"another version", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n",
                     "HTTP/1.1 400 "},
             Opening{"endless request", "GET / HTTP/1.1\r\n" + std::string(5000, 'x'), "HTTP/1.1 400 "},
             Opening{"never finished", "GET / HTTP/1.1\r\n", ""},
         }) {
        SCOPED_TRACE(o.what);
        WebClient& bad = browser(o.request);
        ASSERT_TRUE(until([&] { return bad.closed; }));
        EXPECT_FALSE(bad.open);
        EXPECT_EQ(bad.answer.substr(0, std::strlen(o.status)), o.status) << bad.answer;
    }

    struct Frame {
        const char* what;
        uint8_t opcode;
        std::vector<uint8_t> payload;
        bool fin, masked;
        int code;  // the close code expected
        std::string reason;  // or the relay's refusal
    };
    for (const Frame& f : {
             Frame{"unmasked", 2, {2, 'h'}, true, false, 1002, ""},
             Frame{"text", 1, {'h', 'i'}, true, true, 1003, ""},
             Frame{"too big", 2, std::vector<uint8_t>(relay::kMaxFeedPacket + 2, 1), true, true, 1009, ""},
             Frame{"continuation of nothing", 0, {1}, true, true, 1002, ""},
             Frame{"fragmented ping", 9, {}, false, true, 1002, ""},
             Frame{"unknown opcode", 5, {}, true, true, 1002, ""},
             Frame{"no channel", 2, {}, true, true, -1, "THE RELAY COULD NOT READ YOUR MESSAGE"},
             Frame{"channel out of range", 2, {7, 1}, true, true, -1, "THE RELAY COULD NOT READ YOUR MESSAGE"},
             Frame{"damaged relay message", 2, {relay::kRelayChannel, 0xde, 0xad}, true, true, -1,
                   "THE RELAY COULD NOT READ YOUR MESSAGE"},
             Frame{"silence", 0xFF, {}, true, true, -1, "THE RELAY WAITED FOR HOST OR JOIN"},
         }) {
        SCOPED_TRACE(f.what);
        WebClient& bad = browser();
        ASSERT_TRUE(until([&] { return bad.open; }));
        if (f.opcode != 0xFF) bad.frame(f.opcode, f.payload, f.fin, f.masked);
        ASSERT_TRUE(until([&] { return bad.closed; }));
        if (f.code > 0) {
            EXPECT_EQ(bad.closeCode, f.code);
        }
        if (!f.reason.empty()) {
            EXPECT_EQ(bad.said(Message::Refused), f.reason);
            EXPECT_EQ(bad.closeCode, 1000);
        }
    }

    b.send(0, {'K', 9});
    d.sendRaw(1, {'C', 4});
    ASSERT_TRUE(until([&] { return !d.packets.empty() && b.messages.back() == std::vector<uint8_t>{1, 'C', 4}; }));
    EXPECT_EQ(d.packets.back(), (std::vector<uint8_t>{'K', 9}));
    EXPECT_EQ(server->rooms(), 1u);
}

// A browser that reads nothing while a desktop game sends: past a quarter
// of its connection's limit its commands are dropped (each packet repeats
// the ones before) and the room goes on.
TEST_F(WebRelay, CommandsToABrowserThatReadsNothingAreDropped) {
    relay::RelayConfig config;
    config.commandBytesPerSecond = 1e9;
    startWeb(config);
    Client& d = *browserHostsDesktopJoins().second;
    // The browser's socket is no longer read from here on.
    const std::vector<uint8_t> packet(1000, 'K');
    const auto start = std::chrono::steady_clock::now();
    while (server->stats().dropped == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        for (int i = 0; i < 50; ++i) d.sendRaw(0, packet, false);
        server->service(0);
        d.pump();
    }
    EXPECT_GT(server->stats().dropped, 0u);
    EXPECT_EQ(server->rooms(), 1u);
    EXPECT_FALSE(d.has(Message::Gone));
}

// What must not be dropped and cannot wait any longer ends the connection:
// the server's memory for one connection stays within its limit.
TEST(WebSocketServer, AConnectionThatReadsNothingIsClosedAtItsLimit) {
    relay::WebSocketServer::Limits limits;
    limits.queued = 8192;
    relay::WebSocketServer server(limits);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    std::vector<std::size_t> opened, closed;
    relay::WebSocketServer::Events events;
    events.opened = [&](std::size_t id, uint32_t, uint16_t) { opened.push_back(id); };
    events.closed = [&](std::size_t id) { closed.push_back(id); };
    WebClient client(server.port());
    for (int i = 0; i < 300 && opened.empty(); ++i) {
        server.service(i * 0.01, events);
        client.pump();
        usleep(1000);
    }
    ASSERT_EQ(opened.size(), 1u);
    const std::vector<uint8_t> message(1000, 'S');
    int sent = 0;
    while (sent < 100000 && server.send(opened[0], message.data(), message.size())) {
        ++sent;
        EXPECT_LE(server.queuedBytes(opened[0]), limits.queued);
    }
    EXPECT_LT(sent, 100000);
    server.service(4, events);
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(server.openConnections(), 0u);
}

// One address cannot take every place: past its share it is told the
// server is unavailable, and the places it holds come free when it goes.
TEST(WebSocketServer, OneAddressHoldsOnlyItsShare) {
    relay::WebSocketServer::Limits limits;
    limits.perAddress = 3;
    relay::WebSocketServer server(limits);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    std::vector<std::unique_ptr<WebClient>> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(std::make_unique<WebClient>(server.port()));
    auto settle = [&] {
        for (int i = 0; i < 100; ++i) {
            server.service(0, {});
            for (auto& c : clients) c->pump();
            usleep(1000);
        }
    };
    settle();
    int open = 0;
    for (auto& c : clients) {
        open += c->open;
        if (!c->open) {
            EXPECT_TRUE(c->closed);
            EXPECT_EQ(c->answer.substr(0, 13), "HTTP/1.1 503 ") << c->answer;
        }
    }
    EXPECT_EQ(open, 3);
    EXPECT_EQ(server.openConnections(), 3u);
    clients.clear();
    clients.push_back(std::make_unique<WebClient>(server.port()));
    settle();
    EXPECT_TRUE(clients[0]->open);
}

}  // namespace
