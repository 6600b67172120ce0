// Opening a network match: the host waits for a joiner and turns away the
// ones that fail the handshake; the joiner connects and takes the host's
// settings. The session does the talking; here are the game's side of it
// (the settings, the world file, the lines shown while it goes on).
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "game/match/net_match.h"
#include "game/net/relay_connect.h"
#include "game/net/relay_link.h"
#include "game/match/replay.h"

namespace game {
namespace {

const char* const kCancelled = "CANCELLED";
// The joiner's wait for the host to start too, at most.
constexpr double kMaxStartHoldSeconds = 0.5;

// The host's settings for the match: its world (which it must be able to
// read), the settings that reach the battle, a fresh seed and its clock.
std::string decideMatch(const GameSettings& s, MatchSettings& m) {
    const std::string world = s.worldName + ".WLD";
    uint32_t crc = 0;
    if (!fileCrc32(kit::resolvePath(world), crc)) return "CANNOT READ " + world;
    copySettings(m, s, kAgreedParts);
    m.worldCrc = crc;
    m.seed = kit::randomSeed();
    m.startClock = kit::timeOfDay();
    return "";
}

// The joiner plays the host's world only when it has the same file.
std::string checkWorld(const MatchSettings& m) {
    const std::string world = m.worldName + ".WLD";
    uint32_t crc = 0;
    if (!fileCrc32(kit::resolvePath(world), crc) || crc != m.worldCrc)
        return "THE WORLD FILE " + world + " DIFFERS FROM THE HOST'S";
    return "";
}

void takeMatchSettings(Game& game, const MatchSettings& m) {
    GameSettings& s = game.settings;
    copySettings(s, m, kAgreedParts);
    s.areaCount = worlddata::readAreaCount(kit::resolvePath(m.worldName + ".WLD"));
}

// The id a side started again names (on the screen and on standard error,
// where it is found after the window is gone).
void sayMatchId(const NetworkSession& session, const std::function<void(const std::string&)>& say) {
    const std::string id = matchIdText(session.matchId());
    const std::string line = session.rejoined() ? "REJOINED MATCH " + id : "MATCH " + id;
    say(line);
    std::cerr << "px_brova: " << (session.rejoined() ? "rejoined match " : "match ") << id
              << (session.rejoined() ? "" : " (a side started again rejoins it with --rejoin " + id + ")") << "\n";
}

}  // namespace

uint64_t gameDataHash() {
    return dataHashOf([](const std::string& name) { return kit::resolvePath(name); });
}

std::string openSession(Game& game, const NetworkSetup& o, const std::function<void(const std::string&)>& say,
                        const std::function<bool()>& cancelled) {
    static const SteadySessionClock clock;
    std::string error;
    const SessionHello mine{kNetworkVersion, gameDataHash()};
    GameSettings& s = game.settings;

    if (o.host || o.hostRoom) {
        std::unique_ptr<Link> link;
        if (o.hostRoom) {
            link = openRelayRoom(o.relay, say, cancelled, error);
            if (!link) return error;
        } else {
            link = EnetLink::listen(o.port, error);
            if (!link) return error;
        }
        if (o.rounds > 0) s.roundsToPlay = static_cast<int16_t>(o.rounds);
        if (o.host) {
            say("WAITING FOR PLAYER 2 ON PORT " + std::to_string(o.port));
            std::string addresses;
            for (const std::string& a : EnetLink::localAddresses()) addresses += (addresses.empty() ? "" : "  ") + a;
            say("THIS MACHINE: " + addresses);
        }
        auto session = std::make_unique<NetworkSession>(std::move(link), NetworkSession::Role::Host, mine, clock,
                                                        o.timeouts);
        session->setDecideStart([&s](MatchSettings& m) { return decideMatch(s, m); });
        if (o.rejoin) {
            session->setRejoin(*o.rejoin);
            session->setCheckStart(checkWorld);
        }
        const double waitStart = clock.now();
        // A machine that fails the handshake is told why and let go; the
        // host goes on waiting for the next one.
        for (;;) {
            const bool waitingForPeer = !session->link().connected();
            if (waitingForPeer) {
                if (cancelled()) return kCancelled;
                if (const std::string lost = relayFailure(session->link()); !lost.empty()) return lost;
                if (o.waitSeconds > 0 && clock.now() - waitStart >= o.waitSeconds)
                    return "NOBODY JOINED WITHIN " + std::to_string(o.waitSeconds) + " SECONDS";
            }
            const HandshakeStatus status = session->step(waitingForPeer ? 50 : 10);
            if (status == HandshakeStatus::Ready) break;
            if (status == HandshakeStatus::Failed) return session->reason();
            if (status == HandshakeStatus::TurnedAway) say("PLAYER 2 WAS TURNED AWAY: " + session->reason());
            kit::serviceEventsWaiting(clock.now() - waitStart);
        }
        if (const std::string route = session->link().route(); !route.empty()) say("PLAYER 2 JOINED: " + route);
        // A host started again plays the match it had, as the joiner kept it.
        if (session->rejoined()) takeMatchSettings(game, session->settings());
        sayMatchId(*session, say);
        seedRandom(game, session->settings().seed);
        game.input.agreedStartClock = session->settings().startClock;
        startConnectedMatch(game, std::move(session), o.inputDelay, std::nullopt);
        return "";
    }

    std::unique_ptr<Link> link;
    if (o.viaRelay())
        link = joinRelayRoom(o.relay, o.roomCode, error);
    else
        link = EnetLink::connect(o.joinHost, o.port, error);
    if (!link) return error;
    const std::string where =
        o.viaRelay() ? "ROOM " + o.roomCode + " ON THE RELAY " + o.relay : o.joinHost + ":" + std::to_string(o.port);
    say(o.viaRelay() ? "JOINING " + where : "CONNECTING TO " + where);
    // Through a relay the link is connected once the way is settled: the
    // direct path is tried for a few seconds first.
    SessionTimeouts timeouts = o.timeouts;
    if (o.viaRelay()) timeouts.connect += RelayLink::kDirectSeconds;
    auto session =
        std::make_unique<NetworkSession>(std::move(link), NetworkSession::Role::Joiner, mine, clock, timeouts);
    session->setPeerName(where);
    session->setCheckStart(checkWorld);
    if (o.rejoin) session->setRejoin(*o.rejoin);
    for (;;) {
        const HandshakeStatus status = session->step(session->link().connected() ? 10 : 50);
        if (status == HandshakeStatus::Ready) break;
        if (status == HandshakeStatus::Failed) {
            const std::string refused = relayRefusal(session->link());
            return refused.empty() ? session->reason() : refused;
        }
        kit::serviceEvents();
    }
    // The host starts when this side's answer reaches it, a one-way time
    // later: this side waits as long, so that both start together and
    // neither has to make up the difference in the battle.
    const double startTogether = clock.now() + std::min(session->roundTrip() / 2, kMaxStartHoldSeconds);
    while (clock.now() < startTogether) {
        session->link().service(2);
        kit::serviceEvents();
    }
    if (const std::string route = session->link().route(); !route.empty()) say("JOINED " + where + ": " + route);
    const std::optional<GameSettings> before = s;
    takeMatchSettings(game, session->settings());
    sayMatchId(*session, say);
    seedRandom(game, session->settings().seed);
    game.input.agreedStartClock = session->settings().startClock;
    startConnectedMatch(game, std::move(session), o.inputDelay, before);
    return "";
}

std::optional<int> connectNetworkMatch(Game& game) {
    const GameOptions& o = game.options;
    kit::textLocate(22, 1);
    NetworkSetup setup;
    setup.host = o.host;
    setup.joinHost = o.joinHost;
    setup.port = o.port;
    setup.inputDelay = o.inputDelay;
    setup.timeouts.silence = o.reconnectWait;
    setup.rounds = o.rounds;
    setup.waitSeconds = o.waitSeconds;
    setup.hostRoom = o.hostRoom;
    setup.roomCode = o.joinRoom;
    setup.relay = chosenRelay(o.relay, game.prefs.get(kRelayKey).value_or(""));
    if (!o.rejoin.empty()) setup.rejoin = parseMatchId(o.rejoin);
    const std::string error = openSession(
        game, setup, [](const std::string& line) { kit::textPrint(line); }, [] { return false; });
    if (error.empty()) return std::nullopt;
    kit::kitClose();
    std::cerr << "px_brova: " << error << "\n";
    return kExitStartupFailed;
}

}  // namespace game
