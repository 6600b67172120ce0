// Two PX_BROVA processes meet through a brova-relay on the loopback address
// by the room code the host shows, and play a match through it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "game_run.h"
#include "tests/common/relay_forwarder.h"

namespace {

using namespace shelltest;

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lineWith(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

// A relay of its own on a free port, ended with the test.
class RelayProcess {
public:
    RelayProcess() {
        for (int attempt = 0; attempt < 3 && !running(); ++attempt) start(freeUdpPort());
    }
    ~RelayProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    std::string log() const { return slurp(dir_.path() / "relay.log"); }

private:
    bool running() const { return pid_ > 0; }
    void start(int port) {
        port_ = port;
        const std::string logFile = (dir_.path() / "relay.log").string();
        const std::string program = std::string(BROVA_BIN_DIR) + "/brova-relay";
        const std::string portText = std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            if (!std::freopen(logFile.c_str(), "w", stderr)) _exit(126);
            execl(program.c_str(), program.c_str(), "--port", portText.c_str(), "--bind", "127.0.0.1", nullptr);
            _exit(127);
        }
        // Listening once it says so; gone when the port was taken meanwhile.
        for (int i = 0; i < 200; ++i) {
            if (log().find("listening on UDP port") != std::string::npos) return;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    GameDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The code on the host's text screen, as soon as it is shown ("" after
// `seconds` without).
std::string roomCodeShown(const GameDir& host, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string line = lineWith(slurp(host.file(".run-stdout")), "ROOM ");
        if (line.size() == 10) return line.substr(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

class RelayedMatch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const GameDir* d : {&host, &joiner}) d->write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    }
    // The host drives up and fires at nothing; the joiner's shots win each
    // round in a few seconds; its keys leave the final standings.
    static Script hostHoldsUp() {
        Script keys;
        keys.key(50, 72, true).key(3000, 72, false);
        return keys;
    }
    static Script joinerWins() {
        Script keys;
        for (long t = 300; t < 2600; t += 97) keys.tap(t, kA, 20).tap(t + 40, kS, 11);
        for (long t = 4000; t < 9000; t += 200) keys.tap(t, kSpace);
        return keys;
    }
    RelayProcess relay;
    GameDir host;
    GameDir joiner;
};

// The host asks for a room (its relay from BROVA.KEY), the joiner types the
// code shown (in small letters, with a dash) and gives the relay on the
// command line; three rounds, the same end and the same replay on both
// sides, and it verifies. On the loopback address the two reach each other
// directly; a joiner whose way to the relay lets nobody else's datagrams in
// cannot be reached, and the match is played through the relay.
class RelayedMatchWay : public RelayedMatch, public ::testing::WithParamInterface<bool> {};

TEST_P(RelayedMatchWay, MeetByCodeAndPlayThreeRounds) {
    const bool behindForwarder = GetParam();
    const std::string route = behindForwarder ? "RELAYED" : "DIRECT";
    host.write("BROVA.KEY", "RELAY=" + relay.address() + "\r\n");
    std::string joinerRelay = relay.address();
    std::unique_ptr<testnet::RelayForwarder> forwarder;
    if (behindForwarder) {
        forwarder = std::make_unique<testnet::RelayForwarder>("127.0.0.2", relay.port());
        ASSERT_TRUE(forwarder->ok());
        forwarder->runInThread();
        joinerRelay = "127.0.0.2:" + std::to_string(forwarder->port());
    }
    const Script hostKeys = hostHoldsUp();
    const Script joinerKeys = joinerWins();
    auto hostRun = std::async(std::launch::async,
                              [&] { return host.run(hostKeys, 100'000'000, {"--host-room", "--rounds", "3"}); });
    const std::string code = roomCodeShown(host, 20);
    ASSERT_EQ(code.size(), 5u) << relay.log();
    std::string typed = code.substr(0, 2) + "-" + code.substr(2);
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const RunResult j = joiner.run(joinerKeys, 100'000'000, {"--join-room", typed, "--relay", joinerRelay});
    const RunResult h = hostRun.get();
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_NE(h.out.find("WAITING FOR PLAYER 2 TO JOIN ROOM " + code), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("PLAYER 2 JOINED: " + route), std::string::npos) << h.out;
    EXPECT_NE(j.out.find("JOINING ROOM " + code), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("JOINED ROOM " + code + " ON THE RELAY " + joinerRelay + ": " + route), std::string::npos)
        << j.out;
    const std::string over = lineWith(h.err, "network match over:");
    EXPECT_NE(over.find("wins 0-3"), std::string::npos) << h.err;
    EXPECT_EQ(over, lineWith(j.err, "network match over:"));
    ASSERT_TRUE(host.exists("LAST.BRP") && joiner.exists("LAST.BRP"));
    EXPECT_EQ(host.read("LAST.BRP"), joiner.read("LAST.BRP"));
    const RunResult verified = joiner.run(Script{}, 100'000, {"--replay", "LAST.BRP", "--verify"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(relay.log().find("room opened by 127.0.0.1"), std::string::npos) << relay.log();
    EXPECT_NE(relay.log().find("introduced for a direct path"), std::string::npos) << relay.log();
}

INSTANTIATE_TEST_SUITE_P(Ways, RelayedMatchWay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RelayedWhenTheJoinerCannotBeReached" : "DirectOnLoopback";
                         });

// The process whose working folder is `dir` (-1 when none).
pid_t processIn(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "cwd", linkError) == dir && !linkError) return std::stoi(name);
    }
    return -1;
}

// A frame log: match tick to the picture's CRC-32.
std::map<long, std::string> frames(const std::string& text) {
    std::map<long, std::string> out;
    std::istringstream in(text);
    long tick = 0;
    std::string crc;
    while (in >> tick >> crc) out[tick] = crc;
    return out;
}

// The first tick of round 2: the first gap in the battle's pictures (the
// screens between rounds show none).
long secondRoundStart(const std::map<long, std::string>& log) {
    long last = -1;
    for (const auto& entry : log) {
        if (last >= 0 && entry.first > last + 35) return entry.first;
        last = entry.first;
    }
    return -1;
}

// A viewer that comes in the second round: it catches up unseen, then shows
// exactly the pictures the players showed of the same ticks, and F2 on its
// final standings keeps the very replay the players wrote, which verifies.
// The players, on the loopback address, went the direct way: the host's feed
// still goes to the relay.
TEST_F(RelayedMatch, ViewerComingAtRoundTwoSeesTheSameFrames) {
    GameDir viewer;
    viewer.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    const Script hostKeys = hostHoldsUp();
    const Script joinerKeys = joinerWins();
    // F2 is pressed now and then all along: only the final standings act on it.
    Script viewerKeys;
    for (long t = 10; t < 400'000; t += 25) viewerKeys.tap(t, kF2, 6);
    const std::string hostLog = host.file("frames.log").string();
    auto hostRun = std::async(std::launch::async, [&] {
        return host.run(hostKeys, 100'000'000,
                        {"--host-room", "--rounds", "3", "--relay", relay.address(), "--frame-log", hostLog});
    });
    const std::string code = roomCodeShown(host, 20);
    ASSERT_EQ(code.size(), 5u) << relay.log();
    auto joinerRun = std::async(std::launch::async, [&] {
        return joiner.run(joinerKeys, 100'000'000,
                          {"--join-room", code, "--relay", relay.address(), "--frame-log",
                           joiner.file("frames.log").string()});
    });
    // In round 2 the joiner's machine stops for a moment (so that the match
    // cannot end before the viewer is in), and the viewer comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (secondRoundStart(frames(slurp(hostLog))) < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const long round2 = secondRoundStart(frames(slurp(hostLog)));
    const pid_t joinerPid = processIn(joiner.path());
    if (joinerPid > 0) kill(joinerPid, SIGSTOP);
    auto viewerRun = std::async(std::launch::async, [&] {
        return viewer.run(viewerKeys, 100'000'000,
                          {"--watch", code, "--relay", relay.address(), "--frame-log",
                           viewer.file("frames.log").string()});
    });
    const auto watching = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (slurp(viewer.file(".run-stdout")).find("WATCHING ROOM") == std::string::npos &&
           std::chrono::steady_clock::now() < watching)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (joinerPid > 0) kill(joinerPid, SIGCONT);
    const RunResult v = viewerRun.get();
    const RunResult h = hostRun.get();
    const RunResult j = joinerRun.get();
    ASSERT_GT(round2, 0);
    ASSERT_GT(joinerPid, 0);
    ASSERT_EQ(h.status, 0) << h.err;
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(v.status, 0) << v.err << relay.log();
    EXPECT_NE(v.out.find("WATCHING ROOM " + code), std::string::npos) << v.out;
    EXPECT_NE(h.out.find("PLAYER 2 JOINED: DIRECT"), std::string::npos) << h.out;

    const auto seen = frames(viewer.read("frames.log"));
    const auto hostSeen = frames(host.read("frames.log"));
    const auto joinerSeen = frames(joiner.read("frames.log"));
    ASSERT_FALSE(seen.empty());
    // It came in round 2 and was shown nothing of round 1 (which ends at
    // the host's last picture before round 2).
    const auto round1End = std::prev(hostSeen.lower_bound(round2));
    EXPECT_GT(seen.begin()->first, round1End->first);
    std::size_t compared = 0;
    for (const auto& [tick, crc] : seen) {
        for (const auto* player : {&hostSeen, &joinerSeen}) {
            const auto it = player->find(tick);
            if (it == player->end()) continue;
            ++compared;
            ASSERT_EQ(crc, it->second) << "tick " << tick;
        }
    }
    // What it showed of rounds 2 and 3: nearly every picture on both sides.
    EXPECT_GT(seen.size(), 100u);
    EXPECT_GT(compared, seen.size() * 3 / 2);

    ASSERT_TRUE(viewer.exists("MATCH1.BRP")) << v.err;
    EXPECT_EQ(viewer.read("MATCH1.BRP"), host.read("LAST.BRP"));
    const RunResult verified = viewer.run(Script{}, 100'000, {"--replay", "MATCH1.BRP", "--verify"});
    EXPECT_EQ(verified.status, 0) << verified.err;
}

// WATCH on the NETWORK page: the code typed (in small letters), the match
// watched from its start to its end, then the menu again and LOG OFF. The
// joiner cannot be reached directly: the match and its feed both pass
// through the relay.
TEST_F(RelayedMatch, WatchFromTheNetworkPage) {
    testnet::RelayForwarder forwarder("127.0.0.2", relay.port());
    ASSERT_TRUE(forwarder.ok());
    forwarder.runInThread();
    const std::string joinerRelay = "127.0.0.2:" + std::to_string(forwarder.port());
    GameDir viewer;
    viewer.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    viewer.write("BROVA.KEY", "RELAY=" + relay.address() + "\r\n");
    const Script hostKeys = hostHoldsUp();
    const Script joinerKeys = joinerWins();
    auto hostRun = std::async(std::launch::async, [&] {
        return host.run(hostKeys, 100'000'000, {"--host-room", "--rounds", "2", "--relay", relay.address()});
    });
    const std::string code = roomCodeShown(host, 20);
    ASSERT_EQ(code.size(), 5u) << relay.log();
    const std::map<char, int> scan = {{'A', 30}, {'C', 46}, {'D', 32}, {'E', 18}, {'F', 33}, {'H', 35}, {'J', 36},
                                      {'K', 37}, {'M', 50}, {'N', 49}, {'P', 25}, {'Q', 16}, {'R', 19}, {'T', 20},
                                      {'W', 17}, {'X', 45}, {'Y', 21}, {'3', 4},  {'4', 5},  {'7', 8},  {'9', 10}};
    Script viewerKeys;
    viewerKeys.tap(3, kEnter).tap(100, kO).tap(420, kN).tap(440, 17);
    long t = 460;
    for (const char c : code) viewerKeys.tap(t += 6, scan.at(c), 3);
    viewerKeys.tap(t + 10, kEnter);
    for (long u = 3000; u < 2'000'000; u += 300) viewerKeys.tap(u, kL).tap(u + 100, kY);
    auto viewerRun = std::async(std::launch::async, [&] {
        return viewer.run(viewerKeys, 100'000'000, {"--frame-log", viewer.file("frames.log").string()});
    });
    // The viewer waits in the room before the match starts.
    const auto in = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (relay.log().find("viewer in") == std::string::npos && std::chrono::steady_clock::now() < in)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const RunResult j = joiner.run(joinerKeys, 100'000'000,
                                   {"--join-room", code, "--relay", joinerRelay, "--frame-log",
                                    joiner.file("frames.log").string()});
    const RunResult h = hostRun.get();
    const RunResult v = viewerRun.get();
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(v.status, 0) << v.err << relay.log();
    EXPECT_NE(j.out.find(": RELAYED"), std::string::npos) << j.out;
    const auto seen = frames(viewer.read("frames.log"));
    const auto joinerSeen = frames(joiner.read("frames.log"));
    ASSERT_GT(seen.size(), 150u);
    // From the start of round 1 on (a player's first picture may have been
    // of a guess, and not in its log).
    EXPECT_LE(seen.begin()->first, joinerSeen.begin()->first);
    std::size_t compared = 0;
    for (const auto& [tick, crc] : seen) {
        const auto it = joinerSeen.find(tick);
        if (it == joinerSeen.end()) continue;
        ++compared;
        ASSERT_EQ(crc, it->second) << "tick " << tick;
    }
    EXPECT_GT(compared, seen.size() * 3 / 4);
}

// What a player is told when there is no room to be had: each ends with
// status 1 and the reason on standard error.
TEST_F(RelayedMatch, NoRoomIsSaidPlainly) {
    struct Case {
        std::vector<std::string> options;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--host-room"}, "NO RELAY SET: GIVE --relay HOST OR RELAY=HOST IN BROVA.KEY"},
        {{"--join-room", "AAAAA", "--relay", relay.address()}, "THE RELAY SAYS: NO ROOM AAAAA ON THIS RELAY"},
        {{"--host-room", "--relay", "127.0.0.1:" + std::to_string(freeUdpPort())},
         "THE RELAY 127.0.0.1:"},  // nobody there
        {{"--host-room", "--relay", relay.address(), "--wait-seconds", "1"}, "NOBODY JOINED WITHIN 1 SECONDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.reason);
        const RunResult r = joiner.run(Script{}, 100'000'000, c.options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    const RunResult bad = joiner.run(Script{}, 100, {"--join-room", "K7Q4O"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--join-room: not a room code: K7Q4O"), std::string::npos) << bad.err;
}

}  // namespace
