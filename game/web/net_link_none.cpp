// The network link where there is no UDP (the browser build): every host and
// join attempt is refused with the reason, and the game plays on locally.
#include "game/net/net_link.h"

namespace game {
namespace {
constexpr const char* kNoNetwork = "network play needs the desktop game";
}  // namespace

bool startNetworkLibrary(std::string& error) {
    error = kNoNetwork;
    return false;
}

EnetLink::~EnetLink() = default;

std::unique_ptr<EnetLink> EnetLink::listen(uint16_t, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

std::unique_ptr<EnetLink> EnetLink::connect(const std::string&, uint16_t, std::string& error) {
    error = kNoNetwork;
    return nullptr;
}

void EnetLink::service(int) {}
double EnetLink::silentSeconds() const { return 0; }
void EnetLink::send(LinkChannel, const std::vector<uint8_t>&) {}
bool EnetLink::receive(std::vector<uint8_t>&) { return false; }
void EnetLink::close(int) {}
void EnetLink::dropPeer(int) {}
std::vector<std::string> EnetLink::localAddresses() { return {}; }

}  // namespace game
