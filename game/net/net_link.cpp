#include "game/net/net_link.h"

#include <enet/enet.h>
#include <enet/time.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>

namespace game {
namespace {

constexpr std::size_t kChannels = 2;
// Places for connections on the listening side.
constexpr std::size_t kListenPeers = 8;
constexpr auto kPeerTimeoutMs = static_cast<enet_uint32>(kLinkPeerTimeoutSeconds * 1000);

// The other player's peer is given up only when the session says so.
void setPeerTimeout(ENetPeer* peer) { enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs); }

// Once the other player is connected, datagrams from any other address
// are dropped before ENet looks at them: a flood of connection attempts
// costs a comparison each and cannot crowd out the match.
// Datagrams the socket gave in the current pass of the service.
std::size_t datagramsSeen = 0;
// ENet reads at most this many datagrams a pass; a full pass means more wait.
constexpr std::size_t kDatagramsPerPass = 256;

constexpr enet_uint32 kTakeOverMs = static_cast<enet_uint32>(kTakeOverSeconds * 1000);

// The player has been silent long enough for another connection to take
// its place.
bool silentPeer(const ENetHost* host, const ENetPeer& peer) {
    return ENET_TIME_DIFFERENCE(host->serviceTime, peer.lastReceiveTime) >= kTakeOverMs;
}

int ENET_CALLBACK onlyThePeer(ENetHost* host, ENetEvent* /*event*/) {
    ++datagramsSeen;
    // The player is the peer whose connection is complete; until there is
    // one, everything goes to ENet, and again while it is silent (it may
    // come back by a new connection).
    const ENetAddress& from = host->receivedAddress;
    bool guarded = false;
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer& peer = host->peers[i];
        if (peer.state != ENET_PEER_STATE_CONNECTED) continue;
        if (from.host == peer.address.host && from.port == peer.address.port) return 0;
        if (!silentPeer(host, peer)) guarded = true;
    }
    return guarded ? 1 : 0;
}

}  // namespace

bool startNetworkLibrary(std::string& error) {
    static const bool started = [] {
        if (enet_initialize() != 0) return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    if (!started) error = "CANNOT START THE NETWORK LIBRARY";
    return started;
}

EnetLink::~EnetLink() {
    if (peer_) enet_peer_reset(peer_);
    if (host_) enet_host_destroy(host_);
}

std::unique_ptr<EnetLink> EnetLink::listen(uint16_t port, std::string& error) {
    if (!startNetworkLibrary(error)) return nullptr;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    std::unique_ptr<EnetLink> link(new EnetLink);
    // Room for a few half-open connections besides the player's: a
    // stranger's connection attempt (or a forged one) cannot take the only
    // place; the first to connect is the one the handshake is tried with.
    link->host_ = enet_host_create(&address, kListenPeers, kChannels, 0, 0);
    if (!link->host_) {
        error = "CANNOT LISTEN ON PORT " + std::to_string(port);
        return nullptr;
    }
    link->host_->intercept = onlyThePeer;
    link->listening_ = true;
    return link;
}

std::unique_ptr<EnetLink> EnetLink::connect(const std::string& host, uint16_t port, std::string& error) {
    if (!startNetworkLibrary(error)) return nullptr;
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        error = "UNKNOWN HOST " + host;
        return nullptr;
    }
    address.port = port;
    std::unique_ptr<EnetLink> link(new EnetLink);
    link->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!link->host_) {
        error = "CANNOT OPEN A NETWORK SOCKET";
        return nullptr;
    }
    link->host_->intercept = onlyThePeer;
    link->targetHost_ = address.host;
    link->targetPort_ = address.port;
    link->peer_ = enet_host_connect(link->host_, &address, kChannels, 0);
    if (!link->peer_) {
        error = "CANNOT CONNECT TO " + host;
        return nullptr;
    }
    setPeerTimeout(link->peer_);
    return link;
}

void EnetLink::service(int timeoutMs) {
    if (!host_) return;
    // Under a flood the socket holds more than one pass reads: it is
    // emptied here, so the other player's datagrams are not lost behind
    // strangers' (a bounded number of passes, so a flood cannot stall the
    // game either).
    std::size_t seen = serviceOnce(timeoutMs);
    for (int pass = 0; pass < 64 && seen >= kDatagramsPerPass; ++pass) seen = serviceOnce(0);
}

std::size_t EnetLink::serviceOnce(int timeoutMs) {
    datagramsSeen = 0;
    ENetEvent event;
    int waited = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs));
    while (waited > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (peer_ && peer_ != event.peer) {
                    // One other player only; a new connection takes the
                    // place of one that has gone silent.
                    if (!listening_ || !connected_ || !silentPeer(host_, *peer_)) {
                        enet_peer_disconnect_now(event.peer, 0);
                        break;
                    }
                    enet_peer_reset(peer_);
                }
                takePeer(event.peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.peer == peer_) {
                    inbox_.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                    heard();
                }
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer == peer_) {
                    // A connection made again that did not take is tried
                    // again later; the player is not lost by it.
                    if (!reconnecting_) lost_ = true;
                    connected_ = false;
                    peer_ = nullptr;
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        waited = enet_host_check_events(host_, &event);
    }
    return datagramsSeen;
}

double EnetLink::silentSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastHeard_).count();
}

void sendOverEnet(ENetHost* host, ENetPeer* peer, LinkChannel channel, const std::vector<uint8_t>& bytes) {
    const enet_uint32 flags = channel == LinkChannel::Session ? static_cast<enet_uint32>(ENET_PACKET_FLAG_RELIABLE) : 0u;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host);
}

void disconnectAndWait(ENetHost* host, ENetPeer* peer, int waitMs) {
    enet_peer_disconnect_later(peer, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    ENetEvent event;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < end) {
        if (enet_host_service(host, &event, 20) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer) gone = true;
    }
    if (!gone) enet_peer_reset(peer);
}

void keepPlayerPeer(ENetPeer* peer) {
    setPeerTimeout(peer);
    // Once connected, nothing is throttled: ENet drops unreliable packets
    // before they leave when it sees the round trip grow, and those are the
    // commands, which must all go out (the other side is told the same).
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void EnetLink::send(LinkChannel channel, const std::vector<uint8_t>& bytes) {
    if (connected()) sendOverEnet(host_, peer_, channel, bytes);
}

bool EnetLink::receive(std::vector<uint8_t>& message) { return takeMessage(inbox_, message); }

void EnetLink::close(int waitMs) {
    std::deque<std::vector<uint8_t>> fromNext;
    closePeer(waitMs, fromNext);
}

ENetPeer* EnetLink::closePeer(int waitMs, std::deque<std::vector<uint8_t>>& fromNext) {
    if (!host_ || !peer_) return nullptr;
    ENetPeer* next = nullptr;
    if (connected_) {
        enet_peer_disconnect_later(peer_, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        ENetEvent event;
        while (peer_ && std::chrono::steady_clock::now() < end) {
            if (enet_host_service(host_, &event, 20) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                if (next && event.peer == next)
                    fromNext.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) peer_ = nullptr;
            // The next machine may connect, and speak, while this one is
            // let go.
            if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer != peer_) {
                if (next) enet_peer_disconnect_now(next, 0);
                next = event.peer;
                fromNext.clear();
            }
        }
    }
    if (peer_) enet_peer_reset(peer_);
    peer_ = nullptr;
    connected_ = false;
    return next;
}

void EnetLink::dropPeer(int waitMs) {
    std::deque<std::vector<uint8_t>> fromNext;
    ENetPeer* next = closePeer(waitMs, fromNext);
    lost_ = false;
    inbox_ = std::move(fromNext);
    if (next) takePeer(next);
}

void EnetLink::takePeer(ENetPeer* peer) {
    const bool first = connections_ == 0;
    peer_ = peer;
    connected_ = true;
    reconnecting_ = false;
    ++connections_;
    keepPlayerPeer(peer_);
    // A connection is not word from the player: only what comes on it is
    // (a stranger's must not hold the wait open).
    if (first) heard();
}

void EnetLink::reconnect() {
    if (listening_ || !host_) return;
    if (peer_) enet_peer_reset(peer_);
    ENetAddress address{};
    address.host = targetHost_;
    address.port = targetPort_;
    peer_ = enet_host_connect(host_, &address, kChannels, 0);
    connected_ = false;
    reconnecting_ = true;
    if (peer_) setPeerTimeout(peer_);
}

std::string EnetLink::peerAddress() const {
    if (!peer_) return "";
    char text[64];
    if (enet_address_get_host_ip(&peer_->address, text, sizeof text) != 0) return "";
    return std::string(text) + ":" + std::to_string(peer_->address.port);
}

std::vector<std::string> EnetLink::localAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[NI_MAXHOST];
        if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace game
