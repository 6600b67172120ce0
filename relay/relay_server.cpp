#include "relay/relay_server.h"

#include "relay/relay_web.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace relay {
namespace {

constexpr enet_uint32 kPeerTimeoutMs = 5000;
// Connections one address may hold at once: the players of its rooms (two
// homes' players may share one address behind a router) and a few more.
constexpr std::size_t kPeersPerAddress = 32;
// Addresses remembered for their tries and rooms; beyond it, the ones with
// nothing to remember are forgotten.
constexpr std::size_t kMaxAddresses = 65536;
// Bytes of a fragmented packet ENet may hold for one peer while it waits
// for the rest.
constexpr std::size_t kMaxWaitingData = 2 * kMaxFeedPacket;
// Bytes the socket holds for the relay to read, and to send.
constexpr int kSocketBuffer = 4 * 1024 * 1024;
// The budgets hold at most this many seconds of their rate.
constexpr double kBudgetSeconds = 2.0;

bool startEnet() {
    static const bool started = [] {
        if (enet_initialize() != 0) return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return started;
}

}  // namespace

std::string addressText(uint32_t host) {
    char text[INET_ADDRSTRLEN] = "?";
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::size_t RelayServer::peerLimit(std::size_t maxRooms, std::size_t maxViewers) {
    return std::min<std::size_t>(maxRooms * 2 + 64 + maxViewers, ENET_PROTOCOL_MAXIMUM_PEER_ID);
}

std::string RelayServer::drawCode() {
    const std::string alphabet = kCodeAlphabet;
    std::string code;
    while (code.size() < kCodeLength) {
        uint8_t bytes[16];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) continue;
        for (const uint8_t b : bytes) {
            // Only the bytes below the alphabet's largest multiple, so every
            // letter is as likely.
            if (b >= 256 / alphabet.size() * alphabet.size()) continue;
            code += alphabet[b % alphabet.size()];
            if (code.size() == kCodeLength) break;
        }
    }
    return code;
}

RelayServer::RelayServer(const RelayConfig& config, Log log) : config_(config), log_(std::move(log)) {
    if (!startEnet()) {
        error_ = "cannot start the network library";
        return;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (!config_.bindAddress.empty() && enet_address_set_host_ip(&address, config_.bindAddress.c_str()) != 0) {
        error_ = "not an address: " + config_.bindAddress;
        return;
    }
    address.port = config_.port;
    const std::size_t peers = peerLimit(config_.maxRooms, config_.maxViewers);
    host_ = enet_host_create(&address, peers, kChannelCount, 0, 0);
    if (!host_) {
        error_ = "cannot listen on UDP port " + std::to_string(config_.port);
        return;
    }
    // Room for the bursts of a thousand rooms between two services (the
    // system caps it at net.core.rmem_max / wmem_max).
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    host_->duplicatePeers = kPeersPerAddress;
    // The feed's packets are the largest; the game's are held to their own
    // size as they come.
    host_->maximumPacketSize = kMaxFeedPacket;
    host_->maximumWaitingData = kMaxWaitingData;
    players_.resize(peers);
    if (config_.webSocketPort >= 0 && !openWebSockets()) {
        enet_host_destroy(host_);
        host_ = nullptr;
        return;
    }
    lastHousekeeping_ = lastReport_ = now();
}

RelayServer::~RelayServer() {
    for (auto& entry : rooms_) dropFeed(entry.second);
    if (host_) enet_host_destroy(host_);
}

uint16_t RelayServer::port() const { return host_ ? host_->address.port : 0; }
uint16_t RelayServer::webSocketPort() const { return web_ ? web_->server.port() : 0; }

double RelayServer::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RelayServer::Player& RelayServer::player(ENetPeer* peer) {
    if (web_ && web_->owns(peer)) return players_[host_->peerCount + web_->idOf(peer)];
    return players_[static_cast<std::size_t>(peer - host_->peers)];
}

RelayServer::Address& RelayServer::address(uint32_t host) {
    if (addresses_.size() >= kMaxAddresses && !addresses_.count(host)) forgetQuietAddresses();
    Address& a = addresses_[host];
    if (a.triesAt == 0) {
        a.tries = config_.tryBurst;
        a.triesAt = now();
    }
    return a;
}

void RelayServer::forgetQuietAddresses() {
    const double t = now();
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        const Address& a = it->second;
        const bool refilled = a.tries + (t - a.triesAt) / config_.trySeconds >= config_.tryBurst;
        it = a.rooms == 0 && refilled ? addresses_.erase(it) : std::next(it);
    }
    // Still full (a flood of guessers from many addresses): the tries of
    // addresses without rooms start again; the rooms' counts are kept.
    if (addresses_.size() >= kMaxAddresses)
        for (auto it = addresses_.begin(); it != addresses_.end();) it = it->second.rooms == 0 ? addresses_.erase(it) : std::next(it);
}

void RelayServer::service(int timeoutMs) {
    if (!host_) return;
    ENetEvent event;
    // With browsers too, the wait is one poll on both kinds of socket.
    if (web_) waitForPackets(timeoutMs);
    int got = enet_host_service(host_, &event, web_ ? 0 : static_cast<enet_uint32>(std::max(timeoutMs, 0)));
    while (got > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                onConnect(event.peer);
                if (config_.introduce && event.data == kDirectCapable) welcome(event.peer);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                onDisconnect(event.peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                onReceive(event.peer, event.channelID, event.packet);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        got = enet_host_check_events(host_, &event);
    }
    if (web_) serviceWebSockets();
    if (!watching_.empty()) feedViewers();
    // What was passed on goes out now, not at the next wait.
    enet_host_flush(host_);
    if (now() - lastHousekeeping_ >= 0.25) housekeeping();
}

void RelayServer::shutdown(int waitMs) {
    if (!host_) return;
    if (web_) web_->server.closeAll();
    for (std::size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(&host_->peers[i], 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    ENetEvent event;
    while (std::chrono::steady_clock::now() < end) {
        bool anyone = false;
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            anyone = anyone || host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        if (!anyone) break;
        if (enet_host_service(host_, &event, 20) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
}

void RelayServer::onConnect(ENetPeer* peer) {
    // A browser's peer record is the relay's own, not ENet's: ENet neither
    // times it out nor throttles it (and must not send to it).
    if (!web_ || !web_->owns(peer)) {
        enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
        // The commands passed on must all go out, as on a direct link: ENet
        // would drop unreliable packets, both ways, when it sees the round
        // trip grow (a relay under load). Said to the player's side as well.
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    }
    Player& p = player(peer);
    p = Player{};
    p.active = true;
    p.since = p.budgetAt = now();
    p.commandBudget = config_.commandBytesPerSecond;
    p.sessionBudget = config_.sessionBytesPerSecond;
}

void RelayServer::onDisconnect(ENetPeer* peer) {
    Player& p = player(peer);
    if (!p.active) return;
    if (p.viewer) {
        dropViewer(peer);
        p = Player{};
        return;
    }
    const std::string code = p.room;
    const bool wasHost = p.isHost;
    p = Player{};
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    Room& room = it->second;
    if (wasHost) {
        closeRoom(code, "");
        return;
    }
    if (room.joiner == peer) {
        room.joiner = nullptr;
        room.introduced = false;
        // The host's room stays open for the next player.
        if (room.host) sendControl(room.host, Message::Gone, "");
    }
}

void RelayServer::onReceive(ENetPeer* peer, uint8_t channel, ENetPacket* packet) {
    Player& p = player(peer);
    if (!p.active || p.leaving) {
        enet_packet_destroy(packet);
        return;
    }
    if (channel == kRelayChannel) {
        onControl(peer, packet->data, packet->dataLength);
        enet_packet_destroy(packet);
        return;
    }
    if (channel == kFeedChannel) return takeFeed(peer, packet);
    if (p.viewer) {
        // A viewer has nobody to send to.
        enet_packet_destroy(packet);
        ++stats_.dropped;
        return;
    }
    // The game's packets: their size is all the relay looks at.
    const double t = now();
    const double elapsed = t - p.budgetAt;
    p.budgetAt = t;
    p.commandBudget = std::min(p.commandBudget + elapsed * config_.commandBytesPerSecond,
                               kBudgetSeconds * config_.commandBytesPerSecond);
    p.sessionBudget = std::min(p.sessionBudget + elapsed * config_.sessionBytesPerSecond,
                               kBudgetSeconds * config_.sessionBytesPerSecond);
    const double size = static_cast<double>(packet->dataLength);
    auto it = p.room.empty() ? rooms_.end() : rooms_.find(p.room);
    ENetPeer* other = nullptr;
    if (it != rooms_.end()) other = p.isHost ? it->second.joiner : it->second.host;
    if (channel == 0) {
        if (!other || packet->dataLength > kMaxGamePacket || size > p.commandBudget) {
            ++stats_.dropped;
            enet_packet_destroy(packet);
            return;
        }
        p.commandBudget -= size;
    } else {
        if (packet->dataLength > kMaxGamePacket || size > p.sessionBudget) {
            enet_packet_destroy(packet);
            ++stats_.dropped;
            refuse(peer, "YOU SENT MORE THAN THE RELAY PASSES ON");
            return;
        }
        p.sessionBudget -= size;
        if (!other) {
            ++stats_.dropped;
            enet_packet_destroy(packet);
            return;
        }
    }
    it->second.lastActive = t;
    // The same packet, delivered as it was sent (ENet keeps its
    // reliability); ENet frees it once sent.
    if (!passOn(other, channel, packet)) {
        ++stats_.dropped;
        enet_packet_destroy(packet);
        return;
    }
    ++stats_.forwarded;
}

void RelayServer::onControl(ENetPeer* peer, const uint8_t* data, std::size_t size) {
    const std::optional<ControlMessage> m = decodeControl(data, size);
    if (!m) {
        refuse(peer, "THE RELAY COULD NOT READ YOUR MESSAGE");
        return;
    }
    if (m->version != kProtocolVersion) {
        refuse(peer, "THE RELAY SPEAKS ANOTHER VERSION: UPDATE THE GAME OR THE RELAY");
        return;
    }
    switch (m->type) {
        case Message::Host:
            openRoom(peer);
            return;
        case Message::Join:
            joinRoom(peer, m->text);
            return;
        case Message::LetGo:
            letJoinerGo(peer);
            return;
        case Message::Local:
            takeLocal(peer, m->text);
            return;
        case Message::Watch:
            watchRoom(peer, m->text);
            return;
        default:
            refuse(peer, "THE RELAY EXPECTED HOST, JOIN OR WATCH");
            return;
    }
}

void RelayServer::openRoom(ENetPeer* peer) {
    Player& p = player(peer);
    if (!p.room.empty()) return refuse(peer, "THIS CONNECTION IS IN A ROOM ALREADY");
    if (rooms_.size() >= config_.maxRooms) return refuse(peer, "THE RELAY IS FULL: TRY AGAIN LATER");
    Address& a = address(peer->address.host);
    if (a.rooms >= config_.roomsPerAddress) return refuse(peer, "TOO MANY ROOMS FROM YOUR ADDRESS");
    std::string code = drawCode();
    while (rooms_.count(code)) code = drawCode();
    Room& room = rooms_[code];
    room.host = peer;
    room.hostAddress = peer->address.host;
    room.lastActive = now();
    ++a.rooms;
    p.room = code;
    p.isHost = true;
    ++stats_.roomsOpened;
    sendControl(peer, Message::Room, code);
    if (log_) log_("room opened by " + addressText(peer->address.host) + " (" + std::to_string(rooms_.size()) + " rooms)");
}

void RelayServer::joinRoom(ENetPeer* peer, const std::string& typed) {
    Player& p = player(peer);
    if (!p.room.empty()) return refuse(peer, "THIS CONNECTION IS IN A ROOM ALREADY");
    if (!spendTry(peer)) return;
    Address& a = address(peer->address.host);
    const double t = now();
    const std::string code = normalizeCode(typed);
    if (code.empty()) return refuse(peer, "NOT A ROOM CODE");
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return refuse(peer, "NO ROOM " + code + " ON THIS RELAY");
    Room& room = it->second;
    if (room.joiner) return refuse(peer, "ROOM " + code + " IS FULL");
    // The right code costs no try.
    a.tries += 1;
    room.joiner = peer;
    room.lastActive = t;
    p.room = code;
    p.isHost = false;
    sendControl(room.host, Message::Peer, "");
    sendControl(peer, Message::Peer, "");
    if (log_) log_("room joined from " + addressText(peer->address.host));
    introduce(code);
}

bool RelayServer::spendTry(ENetPeer* peer) {
    Address& a = address(peer->address.host);
    const double t = now();
    a.tries = std::min(config_.tryBurst, a.tries + (t - a.triesAt) / config_.trySeconds);
    a.triesAt = t;
    if (a.tries < 1) {
        refuse(peer, "TOO MANY ROOM CODES TRIED: WAIT A MINUTE");
        return false;
    }
    a.tries -= 1;
    return true;
}

void RelayServer::letJoinerGo(ENetPeer* peer) {
    Player& p = player(peer);
    auto it = p.isHost ? rooms_.find(p.room) : rooms_.end();
    if (it == rooms_.end()) return refuse(peer, "ONLY A ROOM'S HOST LETS A PLAYER GO");
    Room& room = it->second;
    if (!room.joiner) return;
    ENetPeer* joiner = room.joiner;
    room.joiner = nullptr;
    room.introduced = false;
    player(joiner).room.clear();
    // What the host said before (its reason) goes out first.
    letGo(joiner);
}

void RelayServer::closeRoom(const std::string& code, const std::string& reason) {
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    closeViewers(it->second, reason);
    const Room room = it->second;
    rooms_.erase(it);
    auto a = addresses_.find(room.hostAddress);
    if (a != addresses_.end() && a->second.rooms > 0) --a->second.rooms;
    for (ENetPeer* peer : {room.host, room.joiner}) {
        if (!peer) continue;
        Player& p = player(peer);
        if (!p.active || p.room != code) continue;
        p.room.clear();
        if (reason.empty())
            sendControl(peer, Message::Gone, "");
        else
            sendControl(peer, Message::Refused, reason);
        letGo(peer);
    }
    if (log_) log_("room closed" + (reason.empty() ? std::string() : ": " + reason) + " (" + std::to_string(rooms_.size()) + " rooms)");
}

void RelayServer::refuse(ENetPeer* peer, const std::string& reason) {
    ++stats_.refused;
    ++refusedSinceReport_;
    sendControl(peer, Message::Refused, reason);
    // A refused connection is done: its room (if any) closes with it.
    Player& p = player(peer);
    p.leaving = true;
    if (p.viewer) {
        dropViewer(peer);
    } else if (!p.room.empty()) {
        const std::string code = p.room;
        if (p.isHost) {
            p.room.clear();
            closeRoom(code, "");
        } else {
            auto it = rooms_.find(code);
            if (it != rooms_.end() && it->second.joiner == peer) {
                it->second.joiner = nullptr;
                it->second.introduced = false;
                sendControl(it->second.host, Message::Gone, "");
            }
            p.room.clear();
        }
    }
    letGo(peer);
}

void RelayServer::sendControl(ENetPeer* peer, Message type, const std::string& text) {
    const std::vector<uint8_t> bytes = encodeControl({type, kProtocolVersion, text});
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!passOn(peer, kRelayChannel, packet)) enet_packet_destroy(packet);
}

bool RelayServer::passOn(ENetPeer* peer, uint8_t channel, ENetPacket* packet) {
    if (!web_ || !web_->owns(peer)) return enet_peer_send(peer, channel, packet) == 0;
    std::vector<uint8_t> message(packet->dataLength + 1);
    message[0] = channel;
    std::copy(packet->data, packet->data + packet->dataLength, message.begin() + 1);
    // Commands may be dropped for a browser behind (each repeats the ones
    // before); the rest is kept or the connection ends.
    if (!web_->server.send(web_->idOf(peer), message.data(), message.size(), channel == 0)) return false;
    enet_packet_destroy(packet);
    return true;
}

void RelayServer::letGo(ENetPeer* peer) {
    if (web_ && web_->owns(peer))
        web_->server.close(web_->idOf(peer));
    else
        enet_peer_disconnect_later(peer, 0);
}

void RelayServer::housekeeping() {
    const double t = now();
    lastHousekeeping_ = t;
    std::vector<std::string> idle;
    // A room with viewers is watched, not idle: once its players went the
    // direct way nothing of theirs passes here, and a viewer may still be
    // taking the match's feed after its host stopped sending. The host's
    // own connection bounds it: the room closes when the host goes.
    for (const auto& [code, room] : rooms_)
        if (t - room.lastActive > config_.idleSeconds && room.viewers.empty()) idle.push_back(code);
    for (const std::string& code : idle) closeRoom(code, "THE ROOM WAS IDLE TOO LONG");
    auto waitedTooLong = [&](ENetPeer* peer) {
        Player& p = player(peer);
        if (!p.active || p.leaving || !p.room.empty() || peer->state != ENET_PEER_STATE_CONNECTED) return;
        if (t - p.since > config_.helloSeconds) refuse(peer, "THE RELAY WAITED FOR HOST OR JOIN");
    };
    for (std::size_t i = 0; i < host_->peerCount; ++i) waitedTooLong(&host_->peers[i]);
    if (web_)
        for (ENetPeer& peer : web_->peers) waitedTooLong(&peer);
    // Refusals are counted in the log, not listed: a flood must not fill it.
    if (t - lastReport_ >= 60) {
        if (refusedSinceReport_ > 0 && log_)
            log_(std::to_string(refusedSinceReport_) + " requests refused in the last minute");
        refusedSinceReport_ = 0;
        lastReport_ = t;
    }
}

}  // namespace relay
