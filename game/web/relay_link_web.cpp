// The relay's link in the browser: a WebSocket to the relay's WebSocket
// port, each message one packet with its channel byte in front (as the
// relay reads them). The browser calls back with what arrived only while
// the program sleeps, so the link's service sleeps (through Asyncify) for
// the time it is given, and at least every few milliseconds of a loop that
// never waits otherwise (a headless match).
#include <emscripten.h>
#include <emscripten/websocket.h>

#include "game/net/relay_link.h"
#include "kit/platform/web/web_sleep.h"
#include "relay/relay_wire.h"

// clang-format off
EM_JS(int, brova_web_page_is_secure, (), { return location.protocol === "https:" ? 1 : 0; });
// clang-format on

namespace game {

namespace {
constexpr double kYieldEveryMs = 4;
// Bytes the browser may hold unsent before commands are let go (each packet
// repeats the ones before it, as a lost datagram would be made up for).
constexpr unsigned long long kMostBuffered = 64 * 1024;

// One packet as the relay reads it: its channel byte, then its bytes.
void sendOnChannel(int socket, uint8_t channel, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> message(bytes.size() + 1);
    message[0] = channel;
    std::copy(bytes.begin(), bytes.end(), message.begin() + 1);
    emscripten_websocket_send_binary(socket, message.data(), static_cast<uint32_t>(message.size()));
}
}  // namespace

struct RelaySocketEvents {
    static EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* data) {
        auto* link = static_cast<RelayLink*>(data);
        link->relayConnected_ = link->relayReached_ = true;
        link->sendControl(link->request_);
        return EM_TRUE;
    }
    static EM_BOOL message(int, const EmscriptenWebSocketMessageEvent* e, void* data) {
        auto* link = static_cast<RelayLink*>(data);
        if (e->isText || e->numBytes < 1) {
            link->refusal_ = "THE RELAY SENT SOMETHING UNEXPECTED";
            return EM_TRUE;
        }
        const uint8_t channel = e->data[0];
        if (channel == relay::kRelayChannel) {
            link->control(e->data + 1, e->numBytes - 1);
        } else if (link->peerThere_ && channel < relay::kGameChannels) {
            link->inbox_.emplace_back(e->data + 1, e->data + e->numBytes);
            link->lastHeard_ = std::chrono::steady_clock::now();
        }
        return EM_TRUE;
    }
    static EM_BOOL ended(RelayLink* link) {
        link->relayLost_ = true;
        link->relayConnected_ = false;
        return EM_TRUE;
    }
    static EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent*, void* data) {
        return ended(static_cast<RelayLink*>(data));
    }
    static EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent*, void* data) {
        return ended(static_cast<RelayLink*>(data));
    }
};

RelayLink::~RelayLink() {
    leaveRelay(200);
    if (socket_ > 0) emscripten_websocket_delete(socket_);
}

std::unique_ptr<RelayLink> RelayLink::open(const std::string& relayHost, uint16_t port, std::string& error) {
    if (!emscripten_websocket_is_supported()) {
        error = "THIS BROWSER HAS NO WEBSOCKET";
        return nullptr;
    }
    const std::string url =
        std::string(brova_web_page_is_secure() ? "wss://" : "ws://") + relayHost + ":" + std::to_string(port) + "/";
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    std::unique_ptr<RelayLink> link(new RelayLink);
    link->socket_ = emscripten_websocket_new(&attributes);
    if (link->socket_ <= 0) {
        error = "CANNOT CONNECT TO THE RELAY " + relayHost;
        return nullptr;
    }
    RelayLink* self = link.get();
    emscripten_websocket_set_onopen_callback(link->socket_, self, RelaySocketEvents::opened);
    emscripten_websocket_set_onmessage_callback(link->socket_, self, RelaySocketEvents::message);
    emscripten_websocket_set_onclose_callback(link->socket_, self, RelaySocketEvents::closed);
    emscripten_websocket_set_onerror_callback(link->socket_, self, RelaySocketEvents::failed);
    link->lastYieldMs_ = emscripten_get_now();
    return link;
}

void RelayLink::sendControl(const std::vector<uint8_t>& bytes) {
    if (socket_ <= 0 || !relayConnected_) return;
    sendOnChannel(socket_, relay::kRelayChannel, bytes);
}

// The relay paces each viewer's feed by what ENet still has on the way to
// it, so viewers are desktop games; the browser's link says so.
std::unique_ptr<RelayLink> RelayLink::watchRoom(const std::string&, uint16_t, const std::string&, std::string& error) {
    error = "WATCHING NEEDS THE DESKTOP GAME";
    return nullptr;
}

void RelayLink::sendFeed(const std::vector<uint8_t>& packet) {
    // A browser's room is watched as any other: the feed goes on its own
    // channel, every packet kept (viewers need all of it).
    if (!feedsViewers() || socket_ <= 0) return;
    sendOnChannel(socket_, relay::kFeedChannel, packet);
}

void RelayLink::service(int timeoutMs) {
    if (socket_ <= 0) return;
    const double now = emscripten_get_now();
    if (timeoutMs > 0 || now - lastYieldMs_ >= kYieldEveryMs) {
        kit::platform::sleepInPage(static_cast<unsigned>(timeoutMs > 0 ? timeoutMs : 0));
        lastYieldMs_ = emscripten_get_now();
    }
}

void RelayLink::send(LinkChannel channel, const std::vector<uint8_t>& bytes) {
    if (!connected() || socket_ <= 0) return;
    if (channel == LinkChannel::Commands) {
        unsigned long long buffered = 0;
        emscripten_websocket_get_buffered_amount(socket_, &buffered);
        if (buffered > kMostBuffered) return;
    }
    sendOnChannel(socket_, static_cast<uint8_t>(channel), bytes);
}

void RelayLink::waitDelivered(int waitMs) {
    // What was sent has left the browser: the relay reads a connection's
    // messages in order, so it passes them on before what comes next.
    const double end = emscripten_get_now() + waitMs;
    unsigned long long buffered = 1;
    while (socket_ > 0 && relayConnected_ && emscripten_get_now() < end) {
        emscripten_websocket_get_buffered_amount(socket_, &buffered);
        if (buffered == 0) break;
        kit::platform::sleepInPage(5);
    }
}

void RelayLink::leaveRelay(int waitMs) {
    if (socket_ <= 0 || !relayConnected_) return;
    // The browser sends what was queued before the close.
    emscripten_websocket_close(socket_, 1000, "");
    const double end = emscripten_get_now() + waitMs;
    while (relayConnected_ && emscripten_get_now() < end) kit::platform::sleepInPage(10);
    relayConnected_ = false;
}

bool RelayLink::haveRelay() const { return socket_ > 0 && relayConnected_; }

std::string RelayLink::peerAddress() const { return ""; }

// A page has no UDP socket to offer the other player, so it never says it
// can take a direct path and the relay never introduces it: the packets
// always pass through the relay.
void RelayLink::startRoute() { route_ = Route::Relayed; }
void RelayLink::welcomed() {}
void RelayLink::meet(const std::string&) {}
void RelayLink::closeDirect(int) {}
void RelayLink::resetRoute() { route_ = Route::None; }

}  // namespace game
