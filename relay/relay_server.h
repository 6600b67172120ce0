// A relay: players who cannot reach each other directly (each behind its
// own home router) both connect to it; one opens a room and gets a short
// code, the other joins by that code, and from then on the relay passes
// each one's packets to the other, on the channel and with the delivery
// they were sent with. It never reads the game's packets beyond their
// size: the two games check each other (they compare state checksums).
//
// One thread, one UDP socket (ENet). Everything it holds is bounded: the
// rooms by `maxRooms`, the connections by ENet's peer table, what one
// address may open or try by the limits below, the bytes a player may send
// by a budget that refills each second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "relay/relay_wire.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace relay {

struct RelayWebSide;

// An IPv4 address (ENet's, in network order) as people read it.
std::string addressText(uint32_t host);

struct RelayConfig {
    uint16_t port = kDefaultPort;
    std::string bindAddress;  // "" for every address of the machine
    std::size_t maxRooms = 1000;
    std::size_t roomsPerAddress = 4;
    // Room codes an address may try: a burst, then one each `trySeconds`.
    double tryBurst = 10;
    double trySeconds = 6;
    // A room nothing has passed through for this long is closed.
    double idleSeconds = 600;
    // A connection that has neither opened nor joined a room by then is let go.
    double helloSeconds = 10;
    // Bytes a second a player may send on the commands channel (more is
    // dropped, as a congested link would) and on the session channel (more
    // ends its connection: no honest game sends it).
    double commandBytesPerSecond = 48 * 1024;
    double sessionBytesPerSecond = 16 * 1024;
    // TCP port browsers connect to over WebSocket (-1: none, 0: one the
    // system chooses); the same rooms, so a browser and a desktop player
    // meet by code.
    int webSocketPort = -1;
    // The players of a room are given each other's addresses to try a
    // direct path (false: everything passes through the relay).
    bool introduce = true;
    // Viewers the whole relay takes (a room takes kMaxViewers; they come over
    // ENet, not from browsers), and what it
    // keeps of one match's feed and of all of them.
    std::size_t maxViewers = 256;
    std::size_t feedBytesPerRoom = 1024 * 1024;
    std::size_t feedBytesInAll = 256 * 1024 * 1024;
};

struct RelayStats {
    uint64_t forwarded = 0;  // packets passed on
    uint64_t dropped = 0;    // game packets not passed on (no other player, over budget, too big)
    uint64_t refused = 0;    // refusals sent
    uint64_t roomsOpened = 0;
    uint64_t feedPackets = 0;  // feed packets kept for viewers
};

class RelayServer {
public:
    using Log = std::function<void(const std::string&)>;

    RelayServer(const RelayConfig& config, Log log);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // False (and error() says why) when the socket could not be opened.
    bool ok() const { return host_ != nullptr; }
    const std::string& error() const { return error_; }
    // The port it listens on (the one given, or the system's choice for 0).
    uint16_t port() const;
    // The WebSocket port it listens on (0 when it takes none).
    uint16_t webSocketPort() const;

    // Waits up to `timeoutMs` for packets, handles everything that came,
    // sends what is due, and closes what has expired.
    void service(int timeoutMs);
    // Says goodbye to everyone (waiting up to `waitMs`).
    void shutdown(int waitMs);

    std::size_t rooms() const { return rooms_.size(); }
    std::size_t addressesTracked() const { return addresses_.size(); }
    std::size_t viewers() const { return watching_.size(); }
    // Bytes of feed the relay keeps now (every room's).
    std::size_t feedBytes() const { return feedBytes_; }
    const RelayStats& stats() const { return stats_; }

    // The most peers a relay of `maxRooms` rooms keeps (ENet's table).
    static std::size_t peerLimit(std::size_t maxRooms, std::size_t maxViewers = 0);
    // Codes are drawn from the system's random source, as `draw` does.
    static std::string drawCode();

private:
    struct Player {
        bool active = false;
        bool leaving = false;  // refused: what it sends is no longer read
        std::string room;  // "" while in no room
        bool isHost = false;
        bool viewer = false;
        std::size_t fed = 0;  // a viewer: the room's feed packets sent to it
        double since = 0;
        double commandBudget = 0;
        double sessionBudget = 0;
        double budgetAt = 0;
        // It can take a direct path; its own address once it has said it
        // (relay_direct.cpp).
        bool direct = false;
        std::string local;
    };
    struct Room {
        _ENetPeer* host = nullptr;
        _ENetPeer* joiner = nullptr;
        uint32_t hostAddress = 0;
        double lastActive = 0;
        bool introduced = false;  // its players were given each other's addresses
        std::vector<_ENetPeer*> viewers;
        // The match's feed as it came: its packets' bytes one after the
        // other, where each starts, and what the two hold.
        std::vector<uint8_t> feed;
        std::vector<uint32_t> feedStarts;
        std::size_t feedBytes = 0;
        bool feedFull = false;
    };
    struct Address {
        double tries = 0;
        double triesAt = 0;
        std::size_t rooms = 0;
    };

    double now() const;
    Player& player(_ENetPeer* peer);
    Address& address(uint32_t host);
    void onConnect(_ENetPeer* peer);
    void onDisconnect(_ENetPeer* peer);
    void onReceive(_ENetPeer* peer, uint8_t channel, _ENetPacket* packet);
    void onControl(_ENetPeer* peer, const uint8_t* data, std::size_t size);
    void openRoom(_ENetPeer* peer);
    void joinRoom(_ENetPeer* peer, const std::string& typed);
    void letJoinerGo(_ENetPeer* peer);
    void closeRoom(const std::string& code, const std::string& reason);
    void refuse(_ENetPeer* peer, const std::string& reason);
    void sendControl(_ENetPeer* peer, Message type, const std::string& text);
    // The direct path (relay_direct.cpp): a game that can take one is
    // welcomed, says its own address, and the two players of a room are
    // given each other's addresses to try.
    void welcome(_ENetPeer* peer);
    void takeLocal(_ENetPeer* peer, const std::string& text);
    void introduce(const std::string& code);
    void housekeeping();
    void forgetQuietAddresses();
    // A player's packet (a relay message or the game's) sent on, over ENet
    // or its WebSocket; false when it could not be (the packet is still the
    // caller's then).
    bool passOn(_ENetPeer* peer, uint8_t channel, _ENetPacket* packet);
    // Ends a player's connection after what was sent to it.
    void letGo(_ENetPeer* peer);
    // Browsers' WebSocket connections (relay/relay_web.cpp).
    bool openWebSockets();
    void waitForPackets(int timeoutMs);
    void serviceWebSockets();
    // Room codes tried by an address: false (and refused) when it has none left.
    bool spendTry(_ENetPeer* peer);

    // Viewers and the feed (relay_feed.cpp).
    void watchRoom(_ENetPeer* peer, const std::string& typed);
    void takeFeed(_ENetPeer* peer, _ENetPacket* packet);
    void feedViewers();
    void feedViewer(_ENetPeer* viewer, Room& room, std::size_t window);
    void dropViewer(_ENetPeer* peer);
    void dropFeed(Room& room);
    // The room closes: each viewer gets the rest of the feed, then goodbye.
    void closeViewers(Room& room, const std::string& reason);

    RelayConfig config_;
    Log log_;
    std::string error_;
    _ENetHost* host_ = nullptr;
    std::unique_ptr<RelayWebSide> web_;
    // ENet's peers first, then the WebSocket connections'.
    std::vector<Player> players_;
    std::unordered_map<std::string, Room> rooms_;
    std::unordered_map<uint32_t, Address> addresses_;
    std::vector<_ENetPeer*> watching_;  // every viewer, of every room
    std::size_t feedBytes_ = 0;
    RelayStats stats_;
    uint64_t refusedSinceReport_ = 0;
    double lastHousekeeping_ = 0;
    double lastReport_ = 0;
};

}  // namespace relay
