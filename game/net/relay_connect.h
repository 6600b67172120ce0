// Meeting through a relay, the game's side: the relay's address as the
// player gives it, the host's wait for its room's code, and what the relay
// said when it refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/net/net_link.h"

namespace game {

class RelayLink;

// "HOST" or "HOST:PORT" (the relay's own port by default).
bool parseRelayAddress(const std::string& text, std::string& host, uint16_t& port);

// The relay the player has set: `given` (--relay) or BROVA.KEY's RELAY=;
// "" when neither.
std::string chosenRelay(const std::string& given, const std::string& fromPrefs);
// BROVA.KEY's entry for the relay.
constexpr const char* kRelayKey = "RELAY";
// Said when a room is asked for with no relay set.
extern const char* const kNoRelaySet;

// Connects to the relay and waits (until `cancelled`, or a few seconds for
// the relay) for the room's code, which it says. Nothing, with `error`, when
// there is no room.
std::unique_ptr<Link> openRelayRoom(const std::string& relay, const std::function<void(const std::string&)>& say,
                                    const std::function<bool()>& cancelled, std::string& error);
// The link that joins the room `code`.
std::unique_ptr<Link> joinRelayRoom(const std::string& relay, const std::string& code, std::string& error);
// The link of a viewer of the room `code`.
std::unique_ptr<RelayLink> watchRelayRoom(const std::string& relay, const std::string& code, std::string& error);
// What the relay said when it ended a link through it ("" for a link of
// another kind, or one the relay has not refused).
std::string relayFailure(const Link& link);
// Only what the relay said when it refused (not its loss).
std::string relayRefusal(const Link& link);

}  // namespace game
