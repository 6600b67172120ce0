// The network link where there is no UDP (the browser build): every host and
// join attempt is refused with the reason, and the game plays on locally.
#include "game/net_link.h"

namespace game {
namespace {
constexpr const char* kNoNetwork = "network play needs the desktop game";
}  // namespace

NetLink::~NetLink() = default;

std::unique_ptr<NetLink> NetLink::listen(uint16_t, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

std::unique_ptr<NetLink> NetLink::connect(const std::string&, uint16_t, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

void NetLink::service(int) {}
double NetLink::silentSeconds() const { return 0; }
void NetLink::send(LinkChannel, const std::vector<uint8_t>&) {}
bool NetLink::receive(std::vector<uint8_t>&) { return false; }
void NetLink::close(int) {}
void NetLink::dropPeer(int) {}
std::vector<std::string> NetLink::localAddresses() { return {}; }

}  // namespace game
