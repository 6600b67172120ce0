// A peer that lies: a program of our own speaks ENet to a real PX_BROVA
// host and sends what no honest joiner does. The host must turn away a
// joiner that fails the handshake and go on waiting for the next, must end
// the session of one that lies during the match with the reason (never run
// out of memory or hang on it), and must finish a match while datagrams
// from strangers pour in; through all of it the host holds no more than
// 10 MB beyond what a match with an honest joiner takes.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/match/net_match.h"
#include "game_run.h"

namespace {

using namespace shelltest;
using Clock = std::chrono::steady_clock;

// Bytes of the session's messages, as the game writes them.
struct Bytes {
    explicit Bytes(char type) { b.push_back(static_cast<uint8_t>(type)); }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    Bytes& text(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<uint8_t> b;
};

// One ENet connection to the host, driven by hand.
class Client {
public:
    Client() {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    }
    ~Client() {
        if (peer_) enet_peer_reset(peer_);
        if (host_) enet_host_destroy(host_);
    }
    // Tries until the host answers (it may not be listening yet).
    bool connect(int port, double seconds) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end) {
            ENetAddress a{};
            enet_address_set_host(&a, "127.0.0.1");
            a.port = static_cast<enet_uint16>(port);
            peer_ = enet_host_connect(host_, &a, 2, 0);
            if (!peer_) return false;
            const Clock::time_point tryEnd = std::min<Clock::time_point>(end, Clock::now() + std::chrono::milliseconds(500));
            ENetEvent e;
            while (Clock::now() < tryEnd) {
                if (enet_host_service(host_, &e, 20) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) return true;
            }
            enet_peer_reset(peer_);
            peer_ = nullptr;
        }
        return false;
    }
    void send(const std::vector<uint8_t>& bytes, int channel) {
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                           channel == 1 ? static_cast<enet_uint32>(ENET_PACKET_FLAG_RELIABLE) : 0u);
        enet_peer_send(peer_, static_cast<enet_uint8>(channel), p);
        enet_host_flush(host_);
    }
    // The next message within `seconds`; nothing when it did not come or
    // the host let go of this side (then gone() says so).
    std::optional<std::vector<uint8_t>> receive(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        ENetEvent e;
        while (Clock::now() < end && !gone_) {
            if (enet_host_service(host_, &e, 20) <= 0) continue;
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) gone_ = true;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                std::vector<uint8_t> m(e.packet->data, e.packet->data + e.packet->dataLength);
                enet_packet_destroy(e.packet);
                return m;
            }
        }
        return std::nullopt;
    }
    // Services the connection until the host lets go or time runs out.
    bool waitUntilGone(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!gone_ && Clock::now() < end) receive(0.05);
        return gone_;
    }
    // A Start from the host, answered with Ready: a joiner in the match.
    bool join(const GameDir& dir) {
        const uint64_t hash = game::dataHashOf([&](const std::string& n) { return dir.file(n).string(); });
        send(Bytes('H').text(game::kNetworkVersion).u64(hash).b, 1);
        const auto start = receive(10);
        if (!start || start->empty() || (*start)[0] != 'S') return false;
        send(Bytes('R').b, 1);
        return true;
    }

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool gone_ = false;
};

class HostilePeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(enet_initialize(), 0); }
    static void TearDownTestSuite() { enet_deinitialize(); }
    void SetUp() override {
        for (const GameDir* d : {&host, &joiner}) d->write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    }
    // A one-round host: player 1 drives into the top edge until his tank
    // is gone; the joiner's space leaves the standings.
    std::future<RunResult> startHost(int port, const std::vector<std::string>& extra = {}, int rounds = 1) {
        std::vector<std::string> options = {"--host", std::to_string(port), "--rounds", std::to_string(rounds)};
        options.insert(options.end(), extra.begin(), extra.end());
        return std::async(std::launch::async, [this, options] {
            Script keys;
            keys.key(50, 72, true).key(8000, 72, false);
            return host.run(keys, 100'000'000, options);
        });
    }
    RunResult runJoiner(int port) {
        Script keys;
        for (long t = 1500; t < 9000; t += 200) keys.tap(t, kSpace);
        return joiner.run(keys, 100'000'000, {"--join", "127.0.0.1:" + std::to_string(port)});
    }
    // The host's memory (VmHWM, kilobytes) in a match with an honest
    // joiner, measured once: a liar or a flood must not take the host
    // more than kMemoryMarginKb beyond it.
    long normalMatchKb() {
        static long kb = [this] {
            const int port = freeUdpPort();
            auto hostRun = startHost(port, {"--wait-seconds", "60"});
            const RunResult j = runJoiner(port);
            const RunResult h = hostRun.get();
            EXPECT_EQ(h.status, 0) << h.err;
            EXPECT_EQ(j.status, 0) << j.err;
            EXPECT_GT(h.peakKb, 0);
            return h.peakKb;
        }();
        return kb;
    }
    static constexpr long kMemoryMarginKb = 10 * 1024;
    GameDir host;
    GameDir joiner;
};

// A joiner that fails the handshake is told why (where it said anything)
// and let go; the next joiner plays the match.
TEST_F(HostilePeer, AJoinerThatFailsTheHandshakeIsTurnedAwayAndTheHostWaitsOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> hello;  // nothing: a connection that stays silent
        bool toldWhy;
    };
    const std::vector<Case> cases = {
        {"silent connection", {}, false},
        {"hello with a text length of 0xFFFFFFFF", Bytes('H').u32(0xFFFFFFFFu).b, true},
        {"hello of another version", Bytes('H').text("BROVA 9.9 NET 9").u64(0).b, true},
        {"a start in place of a hello", Bytes('S').text("x").b, true},
        {"an empty message", std::vector<uint8_t>{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freeUdpPort();
        auto hostRun = startHost(port, {"--wait-seconds", "60"});
        {
            Client bad;
            ASSERT_TRUE(bad.connect(port, 10));
            if (!c.hello.empty()) bad.send(c.hello, 1);
            else if (std::string(c.what) == "an empty message") bad.send(std::vector<uint8_t>{0}, 1);
            std::optional<std::vector<uint8_t>> answer = bad.receive(8);
            if (c.toldWhy) {
                ASSERT_TRUE(answer.has_value());
                EXPECT_EQ((*answer)[0], 'X');
            }
            EXPECT_TRUE(bad.waitUntilGone(8));
        }
        const RunResult j = runJoiner(port);
        const RunResult h = hostRun.get();
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(j.status, 0) << j.err;
        EXPECT_NE(h.out.find("PLAYER 2 WAS TURNED AWAY"), std::string::npos) << h.out;
        EXPECT_NE(h.err.find("network match over:"), std::string::npos) << h.err;
    }
}

// A joiner that lies in the match: its session ends, at once, with the
// reason; nothing it says makes the host grow or print what it sent.
TEST_F(HostilePeer, AJoinerThatLiesInTheMatchEndsItsSessionWithTheReason) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> message;
        int channel;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"commands four billion ticks ahead",
         [] { return Bytes('K').u32(0).u32(4'000'000'000u).u32(0).u32(0).b; }, 0,
         "THE OTHER PLAYER SENT COMMANDS FAR AHEAD OF THE MATCH"},
        {"commands fifty million ticks ahead",
         [] { return Bytes('K').u32(0).u32(50'000'000u).u32(0).u32(1).u32(49'999'999u).u32(1).b; }, 0,
         "THE OTHER PLAYER SENT COMMANDS FAR AHEAD OF THE MATCH"},
        {"a checksum of a far tick", [] { return Bytes('C').u32(1u << 30).u32(7).b; }, 1,
         "THE OTHER PLAYER SENT A DAMAGED CHECKSUM"},
        {"a checksum of a tick that carries none", [] { return Bytes('C').u32(17).u32(7).b; }, 1,
         "THE OTHER PLAYER SENT A DAMAGED CHECKSUM"},
        {"a goodbye with a long binary reason",
         [] {
             std::string junk(3000, '\x01');
             junk.replace(0, 11, "you lose\n\x7f");
             return Bytes('B').text(junk).b;
         },
         1, "YOU LOSE"},
    };
    const long normalKb = normalMatchKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freeUdpPort();
        auto hostRun = startHost(port, {"--wait-seconds", "60"});
        Client bad;
        ASSERT_TRUE(bad.connect(port, 10));
        ASSERT_TRUE(bad.join(host));
        bad.send(c.message(), c.channel);
        bad.waitUntilGone(15);
        const RunResult h = hostRun.get();
        EXPECT_EQ(h.status, 1) << h.err;
        EXPECT_NE(h.err.find(c.reason), std::string::npos) << h.err;
        EXPECT_EQ(h.err.find("out of memory"), std::string::npos) << h.err;
        EXPECT_LE(h.peakKb, normalKb + kMemoryMarginKb) << "a normal match took " << normalKb << " kB";
        std::printf("host memory (VmHWM): %ld kB with %s, %ld kB in a normal match\n", h.peakKb, c.what, normalKb);
        // What is shown is one line of printable characters.
        const std::size_t at = h.err.find(c.reason);
        if (at != std::string::npos) {
            const std::string line = h.err.substr(at, h.err.find('\n', at) - at);
            EXPECT_LE(line.size(), 60u) << line;
            for (const char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << static_cast<int>(ch);
        }
    }
}

// Strangers' datagrams (random bytes and real connection attempts) pour in
// at the host's port during the match: the match is played to its end.
TEST_F(HostilePeer, AFloodOfStrangersDoesNotEndTheMatch) {
    const long normalKb = normalMatchKb();
    const int port = freeUdpPort();
    auto hostRun = startHost(port, {"--wait-seconds", "30"}, 3);
    std::atomic<bool> stop{false};
    std::atomic<long> during{0};  // sent while the match was being played
    std::atomic<long> sent{0};
    std::thread flood([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        std::mt19937 rng(5);
        std::vector<uint8_t> datagram(48);
        Client stranger;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!stop && Clock::now() < end) {
            for (int i = 0; i < 200; ++i) {
                for (auto& b : datagram) b = static_cast<uint8_t>(rng());
                ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ++sent;
            }
            // Now and then a real attempt to connect, which must be refused.
            if (sent % 20000 == 0) stranger.connect(port, 0.05);
            std::this_thread::yield();
        }
        ::close(fd);
    });
    // The joiner comes once the flood runs (and it goes on through the match).
    const auto floodStart = Clock::now();
    while (sent.load() < 20'000 && Clock::now() - floodStart < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long before = sent.load();
    const RunResult j = runJoiner(port);
    during = sent.load() - before;
    stop = true;
    flood.join();
    const RunResult h = hostRun.get();
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_NE(h.err.find("network match over:"), std::string::npos) << h.err;
    EXPECT_GE(sent.load() - during.load(), 20'000);
    EXPECT_GT(during.load(), 0);
    EXPECT_NE(h.err.find("wins 0-3"), std::string::npos) << h.err;
    EXPECT_LE(h.peakKb, normalKb + kMemoryMarginKb) << "a normal match took " << normalKb << " kB";
    std::printf("host memory (VmHWM): %ld kB through the flood, %ld kB in a normal match\n", h.peakKb, normalKb);
}

// Nobody comes: --wait-seconds and --max-ticks end the waiting host with
// their statuses, a signal with the normal one.
TEST_F(HostilePeer, AHostThatWaitsInVainEndsAsItWasTold) {
    {
        const RunResult h = host.run(Script{}, 100'000'000, {"--host", std::to_string(freeUdpPort()), "--wait-seconds", "1"});
        EXPECT_EQ(h.status, 1) << h.err;
        EXPECT_NE(h.err.find("NOBODY JOINED WITHIN 1 SECONDS"), std::string::npos) << h.err;
    }
    {
        const RunResult h = host.run(Script{}, 70, {"--host", std::to_string(freeUdpPort())});
        EXPECT_EQ(h.status, 3) << h.err;
        EXPECT_NE(h.err.find("(--max-ticks)"), std::string::npos) << h.err;
    }
    {
        const RunResult h = host.run(Script{}, 100'000'000, {"--host", std::to_string(freeUdpPort())}, 500);
        EXPECT_EQ(h.status, 0) << h.err;
    }
}

}  // namespace
