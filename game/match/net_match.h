// Network play: the second tank's commands come from another machine. Each
// side applies its own commands at once (after the input delay) and guesses
// the other's (the same as its last); when the real ones arrive and differ,
// it goes back to the last tick both agree on and plays forward again
// without showing or sounding it. Everything that blocks for a while (a
// round's end, pause, screenshots, the screens between rounds) is entered
// only with the other side's commands in hand: there both sides go in step.
//
// The connection and what is said on it are the session's
// (game/net/net_session.h); here is the match around it. The match loop hands
// in what it plays and where files go, so this part never calls back into
// the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/battle/game_state.h"
#include "game/net/net_session.h"

namespace game {

// What network play is given by the match loop: the whole match (asset
// loading to final standings), and the writer of the player's files.
struct NetworkMatchCalls {
    std::function<void(Game&)> match;
    std::function<void(const std::string& name, std::string_view bytes)> writeFile;
};

// A connected match, owned by the Game from the handshake to its end.
class NetworkMatch;
// Takes the session whose handshake is done; the match is then ready. A
// joiner's own settings come back after a match from the menus. An input
// delay below 0 is chosen from the handshake's round trip.
void startConnectedMatch(Game& game, std::unique_ptr<NetworkSession> session, int inputDelay,
                         std::optional<GameSettings> settingsBeforeJoining);

// The command line's network match (--host, --join), in place of the start
// prompt: connects, agrees on the version, data and world, takes the host's
// settings. Nothing when the match can start; else the exit status (the
// reason is on standard error).
std::optional<int> connectNetworkMatch(Game& game);

// Plays the connected match and says goodbye; the exit status.
int playNetworkMatch(Game& game, const NetworkMatchCalls& calls);

// Who connects to whom, and how.
struct NetworkSetup {
    bool host = false;
    std::string joinHost;
    uint16_t port = 7070;
    int inputDelay = -1;  // -1: chosen from the handshake's round trip
    int rounds = 0;  // the host's rounds instead of its settings' (0: the settings')
    int waitSeconds = 0;  // the host gives up after this long with nobody (0: never)
    // Through a relay (HOST[:PORT]): the host opens a room, the joiner
    // joins `roomCode`.
    std::string relay;
    bool hostRoom = false;
    std::string roomCode;
    bool viaRelay() const { return hostRoom || !roomCode.empty(); }
    SessionTimeouts timeouts;
    // This side was started again: it asks the other side for the match of
    // this id instead of starting one.
    std::optional<uint32_t> rejoin;
};
// Connects and agrees on the match (the lines to show go to `say`; the
// host's wait ends when `cancelled` says so): "" when the match can start,
// else why not.
std::string openSession(Game& game, const NetworkSetup& setup,
                        const std::function<void(const std::string&)>& say,
                        const std::function<bool()>& cancelled);
// A session is open (or a match to watch has started) and its match not
// yet played.
bool networkMatchReady(const Game& game);
// The replay of a network match, LAST.BRP as for any other: begun when
// the match starts, written when it ends (or is lost). Nothing without one.
void startNetworkReplay(const Game& game);
void writeNetworkReplay(const Game& game);

// The program is being ended from outside (window closed, a signal): the
// other side is told, so it need not wait for the silence.
void leaveNetworkMatch(Game& game);
// The match of a session opened from the menus: a match lost on the way
// ends with the reason on the screen, and the menus go on.
void playMenuNetworkMatch(Game& game, const NetworkMatchCalls& calls);

// The NETWORK page of the options screen: host or join a match.
void runNetworkScreen(Game& game);

// --sync-test: `match` played with random commands for both tanks; every
// tick goes back a few ticks, plays forward again and compares the state
// checksums. The exit status (kExitDesync at the first difference).
int playSyncTest(Game& game, const std::function<void(Game&)>& match);

// The rounds played so, with the match's own commands (a replay checked
// with --sync-test): throws NetworkFailure at the first difference.
class SyncTestRunner : public RoundRunner {
public:
    virtual uint64_t ticksPlayedAgain() const = 0;
};
std::unique_ptr<SyncTestRunner> makeSyncTester();

// The hash of this game's data files (found where the game finds them).
uint64_t gameDataHash();

// Figures of a network match, for the closing line on standard error.
struct RollbackStats {
    uint64_t frames = 0;
    uint64_t rollbacks = 0;
    uint64_t rolledBackTicks = 0;
    uint32_t deepest = 0;
    uint64_t waitedFrames = 0;
    uint32_t inputDelay = 0;
    double roundTripMs = 0;
    uint64_t held = 0;     // retraces held without a tick (this side ahead)
    uint64_t doubled = 0;  // retraces with two ticks (this side behind)
    double battleSeconds = 0;  // the time the frames of the rounds took
    // Of that, the waits for the other side's commands before a round's
    // end, a pause or a screenshot (entered only once certain).
    double stopSeconds = 0;
};

}  // namespace game
