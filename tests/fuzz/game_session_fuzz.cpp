// A network session on random message streams from the other side, over
// the in-memory link: in the handshake (as the host and as the joiner) and
// in a match. Whatever comes, the session ends with a reason or goes on;
// it never reads outside a message, never takes the other side's stream
// further ahead than it allows, and never holds more than its bounds.
//
// Input: one byte of mode (host handshake, joiner handshake, match), then
// messages, each a byte of channel and length (high bit: reliable) and
// that many bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/net/memory_link.h"
#include "game/net/net_session.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const game::SessionHello kHello{game::kNetworkVersion, 42};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    game::VirtualClock vc;
    const game::SessionClock& clock = vc;
    game::MemoryNetwork net(vc);
    net.setConditions({0.01, 0, 0, 0, 0}, {0.01, 0, 0, 0, 0});
    std::unique_ptr<game::Link> hostEnd = net.listen();
    std::unique_ptr<game::Link> joinerEnd = net.connect();
    const bool sessionIsHost = mode != 1;
    std::unique_ptr<game::Link>& peer = sessionIsHost ? joinerEnd : hostEnd;
    game::NetworkSession session(std::move(sessionIsHost ? hostEnd : joinerEnd),
                                 sessionIsHost ? game::NetworkSession::Role::Host : game::NetworkSession::Role::Joiner,
                                 kHello, clock);
    session.setDecideStart([](game::MatchSettings& m) {
        m.worldName = "BROVA";
        return std::string();
    });
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            vc.advance(0.01);
            peer->service(0);
        }
    };
    settle();
    if (mode == 2) {
        // An honest handshake first; the stream comes in the match.
        peer->send(game::LinkChannel::Session, game::encodeHello(kHello));
        std::vector<uint8_t> m;
        for (int i = 0; i < 20 && session.step(0) != game::HandshakeStatus::Ready; ++i) {
            vc.advance(0.01);
            peer->service(0);
            while (peer->receive(m))
                if (!m.empty() && m[0] == game::kMsgStart) peer->send(game::LinkChannel::Session, {game::kMsgReady});
        }
        fuzz::require(session.step(0) == game::HandshakeStatus::Ready);
    }

    std::size_t at = 1;
    uint32_t ownTicks = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const std::size_t length = std::min<std::size_t>(head & 0x7f, size - at);
        const std::vector<uint8_t> message(data + at, data + at + length);
        at += length;
        peer->send((head & 0x80) ? game::LinkChannel::Session : game::LinkChannel::Commands, message);
        vc.advance(0.02);
        peer->service(0);
        if (mode != 2) {
            const game::HandshakeStatus s = session.step(0);
            if (s == game::HandshakeStatus::Failed) fuzz::require(!session.reason().empty());
            if (s == game::HandshakeStatus::TurnedAway) fuzz::require(!session.reason().empty());
            continue;
        }
        session.putOwn(ownTicks++, game::MatchCommand{}.pack());
        try {
            session.pump(0);
        } catch (const game::NetworkFailure& f) {
            fuzz::require(*f.what() != '\0');
            break;
        }
        fuzz::require(session.theirs().size() <= session.mine().size() + game::kMaxRunAhead);
    }
    return 0;
}
