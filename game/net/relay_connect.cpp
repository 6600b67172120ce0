/*
 * Checks the relay address the player gave and opens a RelayLink through it to host, join or watch
 * a room. The three openers share relayAddress, and return null with a text in `error` when it
 * fails. Hosting alone loops here until the room's code is known; the other two hand back what
 * RelayLink gives them. Later, relayFailure and relayRefusal fetch the relay's words from a link
 * whose kind the caller need not know.
 */
#include "game/net/relay_connect.h"

#include <chrono>

#include "game/net/relay_link.h"
#include "kit/kit.h"
#include "relay/relay_wire.h"

namespace game {

const char* const kNoRelaySet = "NO RELAY SET: GIVE --relay HOST OR RELAY=HOST IN BROVA.KEY";

namespace {
// How long the relay may take to give a room.
constexpr double kRoomWaitSeconds = 5.0;

// The relay's host and port, or false with the reason.
bool relayAddress(const std::string& text, std::string& host, uint16_t& port, std::string& error) {
    if (text.empty()) {
        error = kNoRelaySet;
        return false;
    }
    if (!parseRelayAddress(text, host, port)) {
        error = "NOT A RELAY ADDRESS: " + text;
        return false;
    }
    return true;
}
}  // namespace

// `host` and `port` are written even when the answer is false, so use them only on true.
// "box:7000" gives box and 7000, and "box" alone gets the default port; "box:", ":7000" and
// "box:70000" are refused.
bool parseRelayAddress(const std::string& text, std::string& host, uint16_t& port) {
    host = text;
    port = relay::kDefaultPort;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // At most five digits reach std::stoi, so it cannot overflow or throw; 99999 gets this far
        // and fails the range test.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::stoi(digits);
        if (value < 1 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
        host.resize(colon);
    }
    return !host.empty() && host.find_first_of(" \t") == std::string::npos;
}

// The address given for this run wins over the stored one.
std::string chosenRelay(const std::string& given, const std::string& fromPrefs) {
    return given.empty() ? fromPrefs : given;
}

std::unique_ptr<Link> openRelayRoom(const std::string& relayText, const std::function<void(const std::string&)>& say,
                                    const std::function<bool()>& cancelled, std::string& error) {
    std::string host;
    uint16_t port = 0;
    if (!relayAddress(relayText, host, port, error)) return nullptr;
    std::unique_ptr<RelayLink> link = RelayLink::hostRoom(host, port, error);
    if (!link) return nullptr;
    say("ASKING THE RELAY " + relayText + " FOR A ROOM");
    const auto start = std::chrono::steady_clock::now();
    while (link->roomCode().empty()) {
        // The code can arrive only while the link is serviced. The wait of up to 20 ms also sets
        // the loop's pace, and so how soon a cancel is noticed.
        link->service(20);
        if (link->failed()) {
            // The link's own words are used only if the relay was reached; otherwise the player is
            // told which relay stayed silent.
            error = link->reachedRelay() ? link->failure() : "THE RELAY " + relayText + " DID NOT ANSWER";
            return nullptr;
        }
        // Returning null destroys the link, and its destructor takes leave of a connected relay,
        // so giving up can take up to 200 ms more.
        if (cancelled()) {
            error = "CANCELLED";
            return nullptr;
        }
        // The limit covers connecting and getting the room together, on a clock that changes to
        // the system time do not move.
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kRoomWaitSeconds) {
            error = "THE RELAY " + relayText + " DID NOT ANSWER";
            return nullptr;
        }
        kit::serviceEvents();
    }
    say("ROOM " + link->roomCode());
    // Player 2 is not there yet when the link is returned.
    say("WAITING FOR PLAYER 2 TO JOIN ROOM " + link->roomCode());
    return link;
}

std::unique_ptr<Link> joinRelayRoom(const std::string& relayText, const std::string& code, std::string& error) {
    std::string host;
    uint16_t port = 0;
    if (!relayAddress(relayText, host, port, error)) return nullptr;
    return RelayLink::joinRoom(host, port, code, error);
}

// The link comes back before the relay has answered: the request is sent when service sees the
// connection, so having a link does not yet prove that the room exists.
std::unique_ptr<RelayLink> watchRelayRoom(const std::string& relayText, const std::string& code, std::string& error) {
    std::string host;
    uint16_t port = 0;
    if (!relayAddress(relayText, host, port, error)) return nullptr;
    return RelayLink::watchRoom(host, port, code, error);
}

std::string relayFailure(const Link& link) {
    // The cast gives null for a link that does not go through a relay, which then has nothing to
    // report.
    const auto* relayed = dynamic_cast<const RelayLink*>(&link);
    return relayed ? relayed->failure() : "";
}

std::string relayRefusal(const Link& link) {
    const auto* relayed = dynamic_cast<const RelayLink*>(&link);
    return relayed ? relayed->refusal() : "";
}

}  // namespace game
