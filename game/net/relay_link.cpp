#include "game/net/relay_link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "relay/relay_wire.h"

namespace game {
namespace {

constexpr enet_uint32 kPeerTimeoutMs = 5000;
// Peers of a link's host: the relay, the direct connection, and room for a
// stranger's half-open one that must not take the direct one's place.
constexpr std::size_t kLinkPeers = 4;
// The datagram each side sends the other's addresses while it tries the
// direct path; from the socket that talks to the relay, so the home router
// takes the other's for answers. Not ENet's: it is taken before ENet looks.
constexpr uint8_t kPunch[8] = {'B', 'R', 'V', 'P', 'U', 'N', 'C', 'H'};
constexpr auto kPunchInterval = std::chrono::milliseconds(100);

// The link whose host is being serviced (the intercept has only the host).
struct Serviced {
    RelayLink* link = nullptr;
    ENetHost* host = nullptr;
};
thread_local Serviced servicing;

struct Servicing {
    Servicing(RelayLink* link, ENetHost* host) : before(servicing) { servicing = {link, host}; }
    ~Servicing() { servicing = before; }
    Serviced before;
};

// The direct path's datagrams are taken here; anything from an address
// that is neither the relay's nor the other player's is dropped before
// ENet reads it, so a stranger cannot take the direct connection's place.
int ENET_CALLBACK takeDatagram(ENetHost* host, ENetEvent* /*event*/) {
    if (!servicing.link || servicing.host != host) return 0;
    const ENetAddress& from = host->receivedAddress;
    if (host->receivedDataLength == sizeof kPunch && std::memcmp(host->receivedData, kPunch, sizeof kPunch) == 0) {
        servicing.link->punchHeard(from.host, from.port);
        return 1;
    }
    return servicing.link->expects(from.host, from.port) ? 0 : 1;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

RelayLink::~RelayLink() {
    // The relay closes the room when its host leaves; told so, it need not
    // wait for the silence.
    leaveRelay(200);
    if (relay_) enet_peer_reset(relay_);
    if (host_) enet_host_destroy(host_);
}

std::unique_ptr<RelayLink> RelayLink::open(const std::string& relayHost, uint16_t port, std::string& error) {
    if (!startNetworkLibrary(error)) return nullptr;
    ENetAddress address{};
    if (enet_address_set_host(&address, relayHost.c_str()) != 0) {
        error = "UNKNOWN RELAY " + relayHost;
        return nullptr;
    }
    address.port = port;
    std::unique_ptr<RelayLink> link(new RelayLink);
    // Bound now (any address, a port of the system's choice), so the link
    // knows the port it tells the relay for the direct path.
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    link->host_ = enet_host_create(&any, kLinkPeers, relay::kChannelCount, 0, 0);
    if (!link->host_) {
        error = "CANNOT OPEN A NETWORK SOCKET";
        return nullptr;
    }
    link->host_->intercept = takeDatagram;
    link->relayAddress_ = {address.host, address.port};
    link->relay_ = enet_host_connect(link->host_, &address, relay::kChannelCount, relay::kDirectCapable);
    if (!link->relay_) {
        error = "CANNOT CONNECT TO THE RELAY " + relayHost;
        return nullptr;
    }
    enet_peer_timeout(link->relay_, 0, kPeerTimeoutMs, kPeerTimeoutMs);
    return link;
}

std::unique_ptr<RelayLink> RelayLink::watchRoom(const std::string& relayHost, uint16_t port, const std::string& code,
                                                std::string& error) {
    std::unique_ptr<RelayLink> link = open(relayHost, port, error);
    if (!link) return nullptr;
    link->isViewer_ = true;
    link->request_ = relay::encodeControl({relay::Message::Watch, relay::kProtocolVersion, code});
    return link;
}

void RelayLink::sendFeed(const std::vector<uint8_t>& packet) {
    if (!feedsViewers() || !relay_) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(relay_, relay::kFeedChannel, p) != 0) enet_packet_destroy(p);
}

void RelayLink::sendControl(const std::vector<uint8_t>& bytes) {
    if (!relay_ || !relayConnected_) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(relay_, relay::kRelayChannel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

void RelayLink::service(int timeoutMs) {
    if (!host_) return;
    const Servicing guard(this, host_);
    ENetEvent event;
    int got = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs));
    while (got > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (event.peer == relay_) {
                    relayConnected_ = relayReached_ = true;
                    sendControl(request_);
                } else if (!directConnected(event.peer)) {
                    enet_peer_disconnect_now(event.peer, 0);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.peer == relay_ && event.channelID == relay::kRelayChannel) {
                    control(event.packet->data, event.packet->dataLength);
                } else if (event.peer == relay_ && event.channelID == relay::kFeedChannel) {
                    if (watching_) feed_.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                } else if (peerThere_ && event.channelID < relay::kGameChannels &&
                           (event.peer == relay_ || (event.peer == direct_ && direct_))) {
                    inbox_.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
                    lastHeard_ = std::chrono::steady_clock::now();
                    // The joiner's first word came through the relay: it
                    // settled for the relay, and so does the host.
                    if (event.peer == relay_ && route_ == Route::Trying) settle(Route::Relayed);
                }
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer == relay_) {
                    // A viewer's room that closed says goodbye: nothing is lost.
                    if (!roomClosed_) relayLost_ = true;
                    relayConnected_ = false;
                    relay_ = nullptr;
                } else {
                    directGone(event.peer);
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        got = enet_host_check_events(host_, &event);
    }
    stepRoute();
}

void RelayLink::send(LinkChannel channel, const std::vector<uint8_t>& bytes) {
    if (!connected()) return;
    if (route_ == Route::Direct)
        sendOverEnet(host_, direct_, channel, bytes);
    else if (relay_)
        sendOverEnet(host_, relay_, channel, bytes);
}

void RelayLink::waitDelivered(int waitMs) {
    // Everything sent so far has reached the relay (it has answered for it),
    // so the relay has passed it on before it hears what comes next.
    const Servicing guard(this, host_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    ENetEvent event;
    while (relay_ && relayConnected_ && std::chrono::steady_clock::now() < end &&
           (!enet_list_empty(&relay_->sentReliableCommands) || !enet_list_empty(&relay_->outgoingCommands))) {
        if (enet_host_service(host_, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == relay_) {
            relay_ = nullptr;
            relayConnected_ = false;
            relayLost_ = true;
        }
    }
}

void RelayLink::leaveRelay(int waitMs) {
    if (!host_ || !relay_) return;
    const Servicing guard(this, host_);
    if (relayConnected_)
        disconnectAndWait(host_, relay_, waitMs);
    else
        enet_peer_reset(relay_);
    relay_ = nullptr;
    relayConnected_ = false;
}

bool RelayLink::haveRelay() const { return host_ && relay_; }

std::string RelayLink::peerAddress() const {
    return route_ == Route::Direct && direct_ ? relay::addressText(direct_->address.host, direct_->address.port) : "";
}

// ---------------------------------------------------------------- the direct path

void RelayLink::startRoute() {
    resetRoute();
    routeStart_ = std::chrono::steady_clock::now();
    // A relay that does not introduce players passes everything on.
    route_ = relayIntroduces_ ? Route::Trying : Route::Relayed;
}

void RelayLink::welcomed() {
    relayIntroduces_ = true;
    sendControl(relay::encodeControl({relay::Message::Local, relay::kProtocolVersion, localAddress()}));
}

void RelayLink::meet(const std::string& addresses) {
    if (route_ != Route::Trying || met_) return;
    met_ = true;
    std::size_t at = 0;
    while (at < addresses.size() && candidates_.size() < 2) {
        std::size_t end = addresses.find(' ', at);
        if (end == std::string::npos) end = addresses.size();
        UdpAddress a;
        if (relay::parseAddress(addresses.substr(at, end - at), a.host, a.port) && !isCandidate(a.host, a.port))
            candidates_.push_back(a);
        at = end + 1;
    }
    // The other game cannot take a direct path.
    if (candidates_.empty()) settle(Route::Relayed);
}

bool RelayLink::isCandidate(uint32_t host, uint16_t port) const {
    for (const UdpAddress& a : candidates_)
        if (a.host == host && a.port == port) return true;
    return false;
}

bool RelayLink::expects(uint32_t host, uint16_t port) const {
    const UdpAddress from{host, port};
    return from == relayAddress_ || isCandidate(host, port) ||
           (direct_ && direct_->address.host == host && direct_->address.port == port);
}

void RelayLink::punchHeard(uint32_t host, uint16_t port) {
    if (route_ != Route::Trying || punchFrom_ || !isCandidate(host, port)) return;
    punchFrom_ = true;
    punchAddress_ = {host, port};
}

void RelayLink::stepRoute() {
    if (route_ != Route::Trying) return;
    if (secondsSince(routeStart_) > (isHost_ ? kHostDirectSeconds : kDirectSeconds)) {
        settle(Route::Relayed);
        return;
    }
    if (!met_) return;
    if (std::chrono::steady_clock::now() - lastPunch_ >= kPunchInterval) {
        lastPunch_ = std::chrono::steady_clock::now();
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(kPunch);
        buffer.dataLength = sizeof kPunch;
        for (const UdpAddress& a : candidates_) {
            ENetAddress to{};
            to.host = a.host;
            to.port = a.port;
            enet_socket_send(host_->socket, &to, &buffer, 1);
        }
    }
    // The other's datagram came, so its router lets this side's in: the
    // joiner connects there (the host waits for it).
    if (!isHost_ && punchFrom_ && !attempt_) {
        ENetAddress to{};
        to.host = punchAddress_.host;
        to.port = punchAddress_.port;
        attempt_ = enet_host_connect(host_, &to, relay::kGameChannels, 0);
        if (attempt_) enet_host_flush(host_);
    }
}

void RelayLink::settle(Route route) {
    route_ = route;
    if (route == Route::Relayed && attempt_) {
        enet_peer_reset(attempt_);
        attempt_ = nullptr;
    }
}

bool RelayLink::directConnected(ENetPeer* peer) {
    const bool mine = !isHost_ && peer == attempt_;
    if (mine) attempt_ = nullptr;
    // The host takes the joiner's connection from the addresses the relay
    // gave, even once it has settled for the relay: the joiner may have
    // settled first, and the host listens both ways.
    const bool theirs = isHost_ && peerThere_ && !direct_ && isCandidate(peer->address.host, peer->address.port) &&
                        (route_ == Route::Trying || route_ == Route::Relayed);
    if (!(mine && route_ == Route::Trying) && !theirs) return false;
    direct_ = peer;
    keepPlayerPeer(peer);
    if (route_ == Route::Trying) settle(Route::Direct);
    return true;
}

void RelayLink::directGone(ENetPeer* peer) {
    if (peer == attempt_) {
        // Tried again at the next datagram from the other side.
        attempt_ = nullptr;
        punchFrom_ = false;
    }
    if (peer != direct_) return;
    direct_ = nullptr;
    if (route_ == Route::Direct) lost_ = true;
}

void RelayLink::closeDirect(int waitMs) {
    if (!direct_) return;
    const Servicing guard(this, host_);
    disconnectAndWait(host_, direct_, waitMs);
    direct_ = nullptr;
}

void RelayLink::resetRoute() {
    if (attempt_) enet_peer_reset(attempt_);
    if (direct_) enet_peer_reset(direct_);
    attempt_ = direct_ = nullptr;
    route_ = Route::None;
    met_ = false;
    punchFrom_ = false;
    candidates_.clear();
}

std::string RelayLink::localAddress() const {
    // The address this machine reaches the relay from: what the system
    // picks for a datagram socket aimed there (nothing is sent).
    uint32_t own = 0;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = relayAddress_.host;
        to.sin_port = htons(relayAddress_.port);
        sockaddr_in me{};
        socklen_t size = sizeof me;
        if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&me), &size) == 0)
            own = me.sin_addr.s_addr;
        ::close(s);
    }
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    return relay::addressText(own, bound.port);
}

}  // namespace game
