// The relay's link where there is no UDP (the browser build): every room is
// refused with the reason, as the direct link's host and join are.
#include "game/relay_link.h"

namespace game {
namespace {
constexpr const char* kNoNetwork = "network play needs the desktop game";
}  // namespace

RelayLink::~RelayLink() = default;

std::unique_ptr<RelayLink> RelayLink::hostRoom(const std::string&, uint16_t, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

std::unique_ptr<RelayLink> RelayLink::joinRoom(const std::string&, uint16_t, const std::string&, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

std::unique_ptr<RelayLink> RelayLink::watchRoom(const std::string&, uint16_t, const std::string&, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

void RelayLink::sendFeed(const std::vector<uint8_t>&) {}
bool RelayLink::receiveFeed(std::vector<uint8_t>&) { return false; }
void RelayLink::service(int) {}
double RelayLink::silentSeconds() const { return 0; }
void RelayLink::send(LinkChannel, const std::vector<uint8_t>&) {}
bool RelayLink::receive(std::vector<uint8_t>&) { return false; }
void RelayLink::close(int) {}
void RelayLink::dropPeer(int) {}

}  // namespace game
