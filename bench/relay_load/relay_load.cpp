// Load on one relay: N rooms of two simulated players on the loopback
// address, each player sending 70 small messages a second to the other
// through a brova-relay process pinned to one core. For each count of rooms
// it prints the relay's processor time, the one-way time of a message from
// its sender to its receiver (p50, p99: what the relay and the loopback add
// to a message), and the messages that never came.
//
//   brova-relay-load [--rooms 100,500,1000,2000] [--seconds 10] [--core 2]
//                    [--threads 4] [--relay PATH] [--direct] [--flood]
//
// --flood: while the first count of rooms plays, one address asks for a
// thousand rooms, three hundred addresses guess codes, and datagrams that
// are not ENet's pour in; it prints the relay's memory before, at its
// highest and after, and what the rooms in play lost meanwhile.
//
// Every room's players come from an address of their own (127.1.x.y), as
// players of different homes do. --direct connects each pair to each other
// without the relay: what the load tool and the loopback cost on their own.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "relay/relay_wire.h"

namespace {

using Clock = std::chrono::steady_clock;

// Messages each player sends a second. Shard::run turns it into a period of 1e9 / 70 = 14,285,714
// ns, and main prints it in the heading.
constexpr double kRate = 70.0;
constexpr std::size_t kMessageBytes = 48;  // about a packet of the game's commands
// Marks a message as one of this tool's, so that drain does not read a send time out of a payload
// that merely has the same size.
constexpr uint32_t kMagic = 0x4c4f4144;    // 'LOAD'

// Steady clock, so a step of the system time cannot spoil a latency. A value can be turned back
// into a Clock::time_point, which is how main sleeps until `from` and `until`.
int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Options {
    std::vector<int> rooms = {100, 500, 1000, 2000};
    double seconds = 10;
    int core = 2;
    int threads = 4;
    std::string relay;
    bool direct = false;
    bool flood = false;
};

// One end of a room, with a socket of its own. Its host must be serviced often, for sending,
// receiving and ENet's acknowledgements alike; Shard does that from one thread at a time, so
// nothing here is locked.
struct Player {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;  // the relay, or the other player (--direct)
    bool connected = false;
    bool joined = false;      // the relay said the other is there
    // Set once the Host or Join request has gone out, so that meet, which passes here about every
    // millisecond, sends it one time.
    bool asked = false;
    // The room code from the relay's Room message. It is filled in for the player who hosts, and
    // meet hands it to the other one; empty means the relay has not answered yet.
    std::string code;
    int64_t nextSend = 0;
    uint32_t seq = 0;
    uint64_t sentInWindow = 0;
    uint64_t received = 0;
};

// Player 0 hosts the room and player 1 joins it; with --direct, player 0 connects and player 1
// accepts.
struct Room {
    Player players[2];
};

// ENet drops unreliable packets at the sender when its throttle falls. A deceleration of 0 keeps
// it from falling, so that what is counted as lost was not thinned out by the sender. The 30 s
// timeout keeps a busy relay from costing a player the connection.
void neverThrottle(ENetPeer* peer) {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    enet_peer_timeout(peer, 0, 30000, 30000);
}

// Control messages go reliably on the relay's channel, apart from the timed messages on channel 0.
// The flush puts the packet on the wire now, not at the next service call.
void sendControl(Player& p, relay::Message type, const std::string& text) {
    const std::vector<uint8_t> bytes = relay::encodeControl({type, relay::kProtocolVersion, text});
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(p.peer, relay::kRelayChannel, packet);
    enet_host_flush(p.host);
}

// The rooms of one thread.
class Shard {
public:
    // Opens both sockets of every room and starts the connections, but does not wait for them;
    // meet does that. `first` is the shard's first room number over all shards, which keeps the
    // addresses of different shards apart.
    Shard(int first, int count, uint16_t relayPort, bool direct) : direct_(direct) {
        epoll_ = epoll_create1(0);
        // Sized once and not grown afterwards: epoll and the queue in run hold pointers to the
        // players, and a reallocation would leave them dangling.
        rooms_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            ENetAddress self{};
            const std::string ip = "127.1." + std::to_string(r / 250) + "." + std::to_string(r % 250 + 1);
            enet_address_set_host_ip(&self, ip.c_str());
            Room& room = rooms_[static_cast<std::size_t>(i)];
            for (int s = 0; s < 2; ++s) {
                Player& p = room.players[s];
                // Both players of a room share one address, so with --direct they need two known
                // ports, 20000 and 20001. Through the relay, port 0 lets the system choose.
                self.port = direct ? static_cast<uint16_t>(20000 + s) : 0;
                p.host = enet_host_create(&self, 2, relay::kChannelCount, 0, 0);
                if (!p.host) {
                    std::fprintf(stderr, "cannot open a socket on %s\n", ip.c_str());
                    std::exit(1);
                }
                epoll_event ev{};
                ev.events = EPOLLIN;
                // The event brings back the player itself, so run can drain the right host without
                // a search.
                ev.data.ptr = &p;
                epoll_ctl(epoll_, EPOLL_CTL_ADD, p.host->socket, &ev);
            }
            if (direct) {
                ENetAddress other = self;
                other.port = 20001;
                room.players[0].peer = enet_host_connect(room.players[0].host, &other, relay::kChannelCount, 0);
                // No relay will send a Peer message here, so both count as joined from the start
                // and meet waits for the connections alone.
                room.players[0].joined = room.players[1].joined = true;
            } else {
                ENetAddress to{};
                enet_address_set_host_ip(&to, "127.0.0.1");
                to.port = relayPort;
                for (Player& p : room.players) p.peer = enet_host_connect(p.host, &to, relay::kChannelCount, 0);
            }
        }
    }
    ~Shard() {
        for (Room& room : rooms_)
            for (Player& p : room.players)
                if (p.host) enet_host_destroy(p.host);
        close(epoll_);
    }

    // Connects every room (the host's code to the joiner); false after `seconds`.
    bool meet(double seconds) {
        // Each pass moves every room on by whatever has arrived: connected, Host sent, code
        // received, Join sent with that code, then a Peer message to each side. The rooms advance
        // side by side, so one slow room does not hold up the others. With --direct only the
        // connections matter.
        const int64_t end = nowNs() + static_cast<int64_t>(seconds * 1e9);
        while (nowNs() < end) {
            bool all = true;
            for (Room& room : rooms_) {
                for (int s = 0; s < 2; ++s) serviceAll(room.players[s], s, room);
                Player& h = room.players[0];
                Player& j = room.players[1];
                if (!direct_) {
                    if (h.connected && !h.asked) {
                        sendControl(h, relay::Message::Host, "");
                        h.asked = true;
                    }
                    if (j.connected && !j.asked && !h.code.empty()) {
                        sendControl(j, relay::Message::Join, h.code);
                        j.asked = true;
                    }
                }
                all = all && h.connected && j.connected && h.joined && j.joined;
            }
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Sends at the rate and takes in, until `end`; latencies of messages
    // sent from `from` on are kept.
    void run(int64_t from, int64_t until, int64_t end) {
        // Each player sends on a fixed timetable kept in a queue with the earliest time on top.
        // Between sends the thread waits on epoll for input. Sending stops at `until`, while
        // receiving goes on to `end`, so that messages still on the way are counted.
        const int64_t period = static_cast<int64_t>(1e9 / kRate);
        using Due = std::pair<int64_t, Player*>;
        std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
        uint32_t spread = 12345;
        for (Room& room : rooms_)
            for (Player& p : room.players) {
                // A pseudo-random first send within one period spreads the players out. Without it
                // they would all send in the same instant every 14.3 ms, and the latencies would
                // show the queue behind that burst.
                spread = spread * 1103515245u + 12345u;
                p.nextSend = nowNs() + static_cast<int64_t>(spread % static_cast<uint32_t>(period));
                due.emplace(p.nextSend, &p);
            }
        int64_t lastSweep = nowNs();
        epoll_event events[256];
        for (;;) {
            int64_t t = nowNs();
            if (t >= end) break;
            // Sends everything that is due. The messages of one pass carry the same `t`, read
            // before the first of them, so the time spent sending the earlier ones counts in the
            // latency of the later ones.
            while (!due.empty() && due.top().first <= t) {
                Player* p = due.top().second;
                due.pop();
                if (t < until) send(*p, t, from);
                // Counted from the planned time, not from `t`, so a late send does not lower the
                // rate: a player 30 ms behind sends the missed messages in the same pass.
                p->nextSend += period;
                due.emplace(p->nextSend, p);
            }
            const int64_t wait = due.empty() ? 1'000'000 : due.top().first - nowNs();
            // epoll_wait counts in whole milliseconds. It sleeps 1 ms only when the next send is
            // more than 1 ms away; closer than that it polls with 0, so the sleep does not run
            // past a due send.
            const int n = epoll_wait(epoll_, events, 256, wait > 1'000'000 ? 1 : 0);
            for (int i = 0; i < n; ++i) drain(*static_cast<Player*>(events[i].data.ptr), from);
            t = nowNs();
            // epoll reports only sockets with input, but a host without any still has to resend
            // and ping. Servicing every host each 50 ms does this without a system call per player
            // on every pass.
            if (t - lastSweep > 50'000'000) {
                // ENet's own traffic (acknowledgements, pings) for everyone.
                for (Room& room : rooms_)
                    for (Player& p : room.players) drain(p, from);
                lastSweep = t;
            }
        }
    }

    // One entry for each counted message, in no particular order. main reads this and the counters
    // below after joining the threads, so they need no lock.
    std::vector<uint32_t> latenciesNs;
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t sendFailures = 0;

private:
    // Takes in everything waiting for one player while the rooms form, and records it in the flags
    // and the code that meet acts on.
    void serviceAll(Player& p, int side, Room& room) {
        ENetEvent e;
        while (enet_host_service(p.host, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                p.connected = true;
                // Player 1 did not call connect in this mode, so its way back to player 0 becomes
                // known only with this event. send needs it.
                if (direct_ && side == 1) p.peer = e.peer;
                neverThrottle(e.peer);
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.channelID == relay::kRelayChannel) {
                    // Bytes that do not decode as a control message are passed over. Room brings
                    // the host its code, and Peer says that the other player is there.
                    if (auto m = relay::decodeControl(e.packet->data, e.packet->dataLength)) {
                        if (m->type == relay::Message::Room) p.code = m->text;
                        if (m->type == relay::Message::Peer) p.joined = true;
                        if (m->type == relay::Message::Refused)
                            std::fprintf(stderr, "the relay refused: %s\n", m->text.c_str());
                    }
                }
                enet_packet_destroy(e.packet);
            }
        }
        (void)room;
    }

    void send(Player& p, int64_t t, int64_t from) {
        // Layout: the mark in bytes 0 to 3, the send time in 4 to 11, the sequence number in 12 to
        // 15, zeros up to 48. Sender and receiver are the same process, so byte order does not
        // matter.
        uint8_t bytes[kMessageBytes] = {};
        std::memcpy(bytes, &kMagic, 4);
        std::memcpy(bytes + 4, &t, 8);
        std::memcpy(bytes + 12, &p.seq, 4);
        ++p.seq;
        ENetPacket* packet = enet_packet_create(bytes, sizeof bytes, 0);
        // ENet takes over the packet only when the send succeeds; after a refusal it is still ours
        // to free.
        if (enet_peer_send(p.peer, 0, packet) != 0) {
            enet_packet_destroy(packet);
            ++sendFailures;
        }
        enet_host_flush(p.host);
        // A refused message counts as sent too, and so ends up among the lost. The test on `t` is
        // the one drain makes on the stamp, so both counters cover the same messages.
        if (t >= from) ++sent;
    }

    // Reads one player's host until nothing is waiting. It also lets ENet send its
    // acknowledgements and pings, which is why run calls it for idle players as well.
    void drain(Player& p, int64_t from) {
        ENetEvent e;
        while (enet_host_service(p.host, &e, 0) > 0) {
            if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const int64_t t = nowNs();
            if (e.channelID == 0 && e.packet->dataLength == kMessageBytes) {
                uint32_t magic = 0;
                int64_t stamp = 0;
                std::memcpy(&magic, e.packet->data, 4);
                std::memcpy(&stamp, e.packet->data + 4, 8);
                // Messages stamped before `from` belong to the settling time and are left out,
                // even when they arrive after it.
                if (magic == kMagic && stamp >= from) {
                    ++received;
                    // Kept in 32 bits to save memory; anything above about 4.29 s is stored as
                    // that highest value.
                    latenciesNs.push_back(static_cast<uint32_t>(std::min<int64_t>(t - stamp, UINT32_MAX)));
                }
            }
            enet_packet_destroy(e.packet);
        }
    }

    bool direct_;
    int epoll_ = -1;
    std::vector<Room> rooms_;
};

// The relay's processor time so far, in seconds (user and system).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in brackets, which may itself hold spaces or
    // brackets. Counting therefore starts after the last ')', where field 3 stands.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        fields >> f;
        // Fields 14 and 15 are the user and system time in clock ticks. With 100 ticks a second,
        // 250 and 50 make 3.0 s.
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A number from /proc's status file, in kB. atol skips the blanks before it and stops at the unit.
// 0 when the process is gone or has no such line.
long statusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}
long rssKb(pid_t pid) { return statusKb(pid, "VmRSS:"); }

// Connections from `ip` that each say one message and wait for the answer,
// `wave` at a time; the answers the relay gave, by their text.
std::map<std::string, int> askMany(const std::string& ip, uint16_t port, int count, int wave, relay::Message type,
                                   const std::function<std::string(int)>& text) {
    std::map<std::string, int> answers;
    ENetAddress self{};
    enet_address_set_host_ip(&self, ip.c_str());
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    // Each wave is one socket with a peer per connection. 1000 requests in waves of 30 make 33
    // full waves and one of 10.
    for (int first = 0; first < count; first += wave) {
        const int n = std::min(wave, count - first);
        ENetHost* host = enet_host_create(&self, static_cast<std::size_t>(n), relay::kChannelCount, 0, 0);
        if (!host) break;
        std::vector<ENetPeer*> peers;
        for (int i = 0; i < n; ++i) peers.push_back(enet_host_connect(host, &to, relay::kChannelCount, 0));
        int answered = 0;
        // Each wave gets at most 5 s, so a relay that ignores some of the connections delays the
        // flood but does not stop it.
        const int64_t end = nowNs() + 5'000'000'000;
        ENetEvent e;
        while (answered < n && nowNs() < end) {
            if (enet_host_service(host, &e, 5) <= 0) continue;
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                // Connections may complete in any order. The place in `peers` gives back the
                // request's number, and `first` makes it count over all waves.
                const int i = static_cast<int>(std::find(peers.begin(), peers.end(), e.peer) - peers.begin());
                const std::vector<uint8_t> bytes =
                    relay::encodeControl({type, relay::kProtocolVersion, text(first + i)});
                enet_peer_send(e.peer, relay::kRelayChannel,
                               enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (auto m = relay::decodeControl(e.packet->data, e.packet->dataLength)) {
                    // A Room answer's text is a different code each time, so these are gathered
                    // under one name; other answers are counted by their own text.
                    ++answers[m->type == relay::Message::Room ? std::string("ROOM") : m->text];
                    ++answered;
                }
                enet_packet_destroy(e.packet);
            }
        }
        answers["(no answer)"] += n - answered;
        // Destroying the host does not tell the relay that the peers are gone; it has to find that
        // out by itself.
        enet_host_destroy(host);
    }
    return answers;
}

// Datagrams of random bytes at the relay's port.
void junk(uint16_t port, int count) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed seed, so each run sends the same bytes.
    uint32_t r = 99;
    uint8_t bytes[1400];
    for (int i = 0; i < count; ++i) {
        // From 1 to 1400 bytes. The first is 1 byte, since 99 >> 8 is 0; later sizes follow from
        // the last byte drawn.
        const std::size_t size = 1 + (r >> 8) % sizeof bytes;
        for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>((r = r * 1103515245u + 12345u) >> 16);
        sendto(s, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // A pause after every thousand: 200000 datagrams take at least 200 ms.
        if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(s);
}

// The flood, while the rooms play; what it did to the relay.
void flood(pid_t relay, uint16_t port) {
    const long before = rssKb(relay);
    const auto rooms = askMany("127.2.0.1", port, 1000, 30, relay::Message::Host, [](int) { return ""; });
    std::map<std::string, int> guesses;
    for (int a = 0; a < 300; ++a) {
        const std::string ip = "127.3." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1);
        for (const auto& [text, n] : askMany(ip, port, 15, 15, relay::Message::Join, [](int i) {
                 std::string code = "AAAAA";
                 code[4] = relay::kCodeAlphabet[i % 21];
                 return code;
             }))
            guesses[text.rfind("NO ROOM", 0) == 0 ? "NO ROOM ... ON THIS RELAY" : text] += n;
    }
    junk(port, 200000);
    // Gives the relay time to work through what is still queued before its memory is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("  flood: a thousand rooms asked for by one address:");
    for (const auto& [text, n] : rooms) std::printf(" %d %s;", n, text.c_str());
    std::printf("\n  4500 codes guessed from 300 addresses:");
    for (const auto& [text, n] : guesses) std::printf(" %d %s;", n, text.c_str());
    std::printf("\n  200000 random datagrams\n");
    std::printf("  relay memory: %.1f MB before, %.1f MB at its highest, %.1f MB after\n", before / 1024.0,
                statusKb(relay, "VmHWM:") / 1024.0, rssKb(relay) / 1024.0);
}

// The relay as it is run: its default 1000 rooms, more when more are asked.
pid_t startRelay(const Options& o, uint16_t port, const std::string& log, int rooms) {
    // main calls this when no worker thread is running, so the fork copies a process with a single
    // thread.
    const pid_t pid = fork();
    if (pid == 0) {
        // The relay's stderr becomes the log that the parent watches. The child leaves by _exit,
        // because exit would write out the parent's buffered output a second time.
        if (!std::freopen(log.c_str(), "w", stderr)) _exit(126);
        const std::string core = std::to_string(o.core);
        const std::string portText = std::to_string(port);
        const std::string maxRooms = std::to_string(std::max(rooms, 1000));
        // taskset sets the core and then becomes the relay by exec, so `pid` is the relay's own:
        // its processor time, memory and signals all go by it.
        execlp("taskset", "taskset", "-c", core.c_str(), o.relay.c_str(), "--port", portText.c_str(), "--bind",
               "127.0.0.1", "--max-rooms", maxRooms.c_str(), nullptr);
        _exit(127);
    }
    // Waits up to 300 times 10 ms, 3 s, for the word in the log; connecting earlier would put the
    // relay's start into the time the rooms take to meet.
    for (int i = 0; i < 300; ++i) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("listening") != std::string::npos) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the relay did not start (see %s)\n", log.c_str());
    std::exit(1);
}

// The value at rank q, in microseconds; of 1000 values, q = 0.50 takes index 500. nth_element puts
// just that one in its place, which is cheaper than a sort for millions of values, but it reorders
// `v`.
double percentileUs(std::vector<uint32_t>& v, double q) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k] / 1000.0;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves `i` past it; at the end of the line it gives an
        // empty string, which atoi and atof read as 0.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--rooms") {
            o.rooms.clear();
            std::stringstream list(next());
            for (std::string n; std::getline(list, n, ',');) o.rooms.push_back(std::atoi(n.c_str()));
        } else if (a == "--seconds") {
            o.seconds = std::atof(next().c_str());
        } else if (a == "--core") {
            o.core = std::atoi(next().c_str());
        } else if (a == "--threads") {
            o.threads = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--relay") {
            o.relay = next();
        } else if (a == "--direct") {
            o.direct = true;
        } else if (a == "--flood") {
            o.flood = true;
        } else {
            std::fprintf(stderr, "usage: brova-relay-load [--rooms 100,500,1000,2000] [--seconds 10] [--core 2] "
                                 "[--threads 4] [--relay PATH] [--direct]\n");
            return false;
        }
    }
    if (o.relay.empty()) {
        // Beside this program in the build.
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        // readlink does not end the text with a zero, so its length comes from `n`.
        std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "";
        dir = dir.substr(0, dir.rfind('/') + 1);
        o.relay = dir + "brova-relay";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = std::getenv("BROVA_LOAD_VERBOSE") != nullptr;
    Options o;
    if (!parse(argc, argv, o)) return 2;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Every player has a socket: 2000 rooms need 4000, more than the usual soft limit of 1024.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (enet_initialize() != 0) return 1;
    std::printf("%s: %d messages of %zu bytes a second a player, %.0f s a row, relay on core %d\n",
                o.direct ? "direct pairs (no relay)" : "rooms through one brova-relay", static_cast<int>(kRate),
                kMessageBytes, o.seconds, o.core);
    std::printf("%7s %10s %10s %10s %12s %10s %10s\n", "rooms", "relay CPU", "p50 ms", "p99 ms", "messages", "lost",
                "relay RSS");
    uint16_t port = 27100;
    for (const int rooms : o.rooms) {
        // A new port for each row, so that datagrams still meant for the last row's relay do not
        // reach this one.
        ++port;
        const std::string log = "/tmp/brova-relay-load-" + std::to_string(getpid()) + ".log";
        const pid_t relay = o.direct ? 0 : startRelay(o, port, log, rooms);
        std::vector<std::unique_ptr<Shard>> shards;
        // Not more threads than rooms, so that no shard is empty. 10 rooms on 4 threads become 3,
        // 3, 2 and 2, starting at rooms 0, 3, 6 and 8.
        const int threads = std::min(o.threads, rooms);
        int first = 0;
        for (int t = 0; t < threads; ++t) {
            const int count = rooms / threads + (t < rooms % threads ? 1 : 0);
            shards.push_back(std::make_unique<Shard>(first, count, port, o.direct));
            first += count;
        }
        // Counts the shards whose rooms all met, not the rooms; the workers add to it at the same
        // time, hence the atomic.
        std::atomic<int> met{0};
        const int64_t meetStart = nowNs();
        {
            std::vector<std::thread> workers;
            for (auto& s : shards) workers.emplace_back([&] { met += s->meet(30) ? 1 : 0; });
            for (auto& w : workers) w.join();
        }
        if (verbose) std::printf("        met in %.2f s\n", static_cast<double>(nowNs() - meetStart) / 1e9);
        if (met != threads) {
            std::fprintf(stderr, "not every room met within 30 s\n");
            if (relay) kill(relay, SIGTERM);
            return 1;
        }
        // One timetable for all shards. With --seconds 10, messages count from 2 s to 12 s after
        // `start`, and receiving ends at 12.5 s.
        const int64_t start = nowNs();
        const int64_t from = start + 2'000'000'000;  // two seconds to settle
        const int64_t until = from + static_cast<int64_t>(o.seconds * 1e9);
        const int64_t end = until + 500'000'000;  // what is on the way comes
        double cpuFrom = 0, cpuUntil = 0;
        {
            std::vector<std::thread> workers;
            for (auto& s : shards) workers.emplace_back([&] { s->run(from, until, end); });
            if (relay && o.flood) {
                std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(from)));
                cpuFrom = cpuSeconds(relay);
                const int64_t floodStart = nowNs();
                flood(relay, port);
                cpuUntil = cpuSeconds(relay);
                std::printf("  the flood took %.1f s, the relay's processor %.1f s of it\n",
                            static_cast<double>(nowNs() - floodStart) / 1e9, cpuUntil - cpuFrom);
                if (nowNs() > until) std::printf("  (longer than --seconds: the rooms stopped before it ended)\n");
                // The row's percentage divides by --seconds, but the flood lasts as long as it
                // lasts, so its processor time is scaled to fit. A flood of 20 s that used 5 s
                // becomes 2.5 s for --seconds 10, which prints as 25%.
                cpuUntil = cpuFrom + (cpuUntil - cpuFrom) * o.seconds * 1e9 / static_cast<double>(nowNs() - floodStart);
            } else if (relay) {
                // Processor time is read at the two ends of the window in which messages count, so
                // connecting and settling are left out.
                std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(from)));
                cpuFrom = cpuSeconds(relay);
                std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(until)));
                cpuUntil = cpuSeconds(relay);
            }
            for (auto& w : workers) w.join();
        }
        std::vector<uint32_t> all;
        uint64_t sent = 0, received = 0, failures = 0;
        for (auto& s : shards) {
            all.insert(all.end(), s->latenciesNs.begin(), s->latenciesNs.end());
            sent += s->sent;
            received += s->received;
            failures += s->sendFailures;
        }
        const long rss = relay ? rssKb(relay) : 0;
        const double p50 = percentileUs(all, 0.50) / 1000.0;
        const double p99 = percentileUs(all, 0.99) / 1000.0;
        char cpu[32] = "-";
        // Share of one core: the relay is pinned to one, so 100% means that it has no time left.
        if (relay) std::snprintf(cpu, sizeof cpu, "%.1f%%", 100.0 * (cpuUntil - cpuFrom) / o.seconds);
        char rssText[32] = "-";
        if (relay) std::snprintf(rssText, sizeof rssText, "%.1f MB", rss / 1024.0);
        std::printf("%7d %10s %10.3f %10.3f %12llu %10llu %10s\n", rooms, cpu, p50, p99,
                    static_cast<unsigned long long>(sent),
                    static_cast<unsigned long long>(sent > received ? sent - received : 0), rssText);
        if (verbose) std::printf("        %llu sends refused by ENet\n", static_cast<unsigned long long>(failures));
        std::fflush(stdout);
        // Closes the players' sockets before the relay is stopped and before the next row opens
        // its own; with --direct the next row uses the same addresses and ports again.
        shards.clear();
        if (relay) {
            kill(relay, SIGTERM);
            // Waits for the relay to end, so that the log is complete when its last lines are read
            // and no dead process is left behind.
            waitpid(relay, nullptr, 0);
            if (verbose) {
                std::ifstream in(log);
                for (std::string line; std::getline(in, line);)
                    if (line.find("stopped") != std::string::npos) std::printf("        %s\n", line.c_str());
            }
            std::remove(log.c_str());
        }
    }
    enet_deinitialize();
    return 0;
}
