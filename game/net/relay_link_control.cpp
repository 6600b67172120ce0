// What the relay's link does the same over ENet (relay_link.cpp) and, in
// the browser, over a WebSocket (game/web/relay_link_web.cpp): the request it
// opens with, what it makes of the relay's messages, and how it ends. Which
// way the packets go is each one's own: the desktop's link may find a
// direct path, the browser's always passes them through the relay.
#include "game/net/relay_link.h"

#include <cstdlib>

#include "relay/relay_wire.h"

namespace game {

std::unique_ptr<RelayLink> RelayLink::hostRoom(const std::string& relayHost, uint16_t port, std::string& error) {
    std::unique_ptr<RelayLink> link = open(relayHost, port, error);
    if (!link) return nullptr;
    link->isHost_ = true;
    link->request_ = relay::encodeControl({relay::Message::Host, relay::kProtocolVersion, ""});
    return link;
}

std::unique_ptr<RelayLink> RelayLink::joinRoom(const std::string& relayHost, uint16_t port, const std::string& code,
                                               std::string& error) {
    std::unique_ptr<RelayLink> link = open(relayHost, port, error);
    if (!link) return nullptr;
    link->request_ = relay::encodeControl({relay::Message::Join, relay::kProtocolVersion, code});
    return link;
}

bool RelayLink::receiveFeed(std::vector<uint8_t>& packet) { return takeMessage(feed_, packet); }

void RelayLink::control(const uint8_t* data, std::size_t size) {
    const std::optional<relay::ControlMessage> m = relay::decodeControl(data, size);
    if (!m) {
        refusal_ = "THE RELAY SENT SOMETHING UNEXPECTED";
        return;
    }
    switch (m->type) {
        case relay::Message::Room:
            if (isHost_ && code_.empty() && relay::isCode(m->text)) code_ = m->text;
            break;
        case relay::Message::Peer:
            peerThere_ = true;
            lost_ = false;
            lastHeard_ = std::chrono::steady_clock::now();
            startRoute();
            break;
        case relay::Message::Watching:
            if (isViewer_) {
                watching_ = true;
                const std::size_t space = m->text.find(' ');
                if (space != std::string::npos) backlog_ = std::strtoul(m->text.c_str() + space + 1, nullptr, 10);
            } else {
                refusal_ = "THE RELAY SENT SOMETHING UNEXPECTED";
            }
            break;
        case relay::Message::Gone:
            if (isViewer_) roomClosed_ = true;
            // Gone from the relay, not from the direct path.
            if (route_ == Route::Direct) break;
            if (peerThere_) lost_ = true;
            peerThere_ = false;
            resetRoute();
            break;
        case relay::Message::Refused:
            refusal_ = m->text.empty() ? "THE RELAY REFUSED" : "THE RELAY SAYS: " + m->text;
            break;
        case relay::Message::Welcome:
            welcomed();
            break;
        case relay::Message::Meet:
            meet(m->text);
            break;
        default:
            refusal_ = "THE RELAY SENT SOMETHING UNEXPECTED";
            break;
    }
}

double RelayLink::silentSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastHeard_).count();
}

bool RelayLink::receive(std::vector<uint8_t>& message) { return takeMessage(inbox_, message); }

void RelayLink::close(int waitMs) {
    // What went the direct way is delivered before that connection goes.
    closeDirect(waitMs);
    if (!haveRelay()) {
        peerThere_ = false;
        return;
    }
    if (isHost_) {
        // The host's room outlives a joiner it lets go (it may wait for the
        // next); it is left when the link goes.
        waitDelivered(waitMs);
        if (peerThere_) sendControl(relay::encodeControl({relay::Message::LetGo, relay::kProtocolVersion, ""}));
        peerThere_ = false;
        resetRoute();
        return;
    }
    leaveRelay(waitMs);
    peerThere_ = false;
}

void RelayLink::dropPeer(int waitMs) {
    // The host keeps its room: the relay lets the joiner go (after what the
    // host said to it), and the next one may join by the same code.
    if (isHost_ && peerThere_) close(waitMs);
    peerThere_ = false;
    lost_ = false;
    inbox_.clear();
    resetRoute();
}

std::string RelayLink::route() const {
    switch (route_) {
        case Route::Direct:
            return "DIRECT";
        case Route::Relayed:
            return "RELAYED";
        default:
            return "";
    }
}

}  // namespace game
