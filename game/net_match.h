// Network play: the second tank's commands come from another machine. Each
// side applies its own commands at once (after the input delay) and guesses
// the other's (the same as its last); when the real ones arrive and differ,
// it goes back to the last tick both agree on and plays forward again
// without showing or sounding it. Everything that blocks for a while (a
// round's end, pause, screenshots, the screens between rounds) is entered
// only with the other side's commands in hand: there both sides go in step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/game_state.h"

namespace game {

// The match cannot go on; what() is the reason for the players.
class NetworkFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line's network match (--host, --join), in place of the start
// prompt: connects, agrees on the version, data and world, takes the host's
// settings. Nothing when the match can start; else the exit status (the
// reason is on standard error).
std::optional<int> connectNetworkMatch(Game& game);

// Plays the connected match (`match` runs the rounds and the final
// standings) and says goodbye; the exit status.
int playNetworkMatch(Game& game, const std::function<void(Game&)>& match);

// Who connects to whom, and how.
struct NetworkSetup {
    bool host = false;
    std::string joinHost;
    uint16_t port = 7070;
    int inputDelay = 1;
    int rounds = 0;  // the host's rounds instead of its settings' (0: the settings')
    int waitSeconds = 0;  // the host gives up after this long with nobody (0: never)
};
// Connects and agrees on the match (the lines to show go to `say`; the
// host's wait ends when `cancelled` says so): "" when the match can start,
// else why not.
std::string openSession(Game& game, const NetworkSetup& setup,
                        const std::function<void(const std::string&)>& say,
                        const std::function<bool()>& cancelled);
// A session is open and its match not yet played.
bool networkMatchReady();
// The replay of a network match, LAST.BRP as for any other: begun when
// the match starts, written when it ends (or is lost). Nothing without one.
void startNetworkReplay(const Game& game);
void writeNetworkReplay(const Game& game);

// The program is being ended from outside (window closed, a signal): the
// other side is told, so it need not wait for the silence.
void leaveNetworkMatch();
// The match of a session opened from the menus: a match lost on the way
// ends with the reason on the screen, and the menus go on.
void playMenuNetworkMatch(Game& game, const std::function<void(Game&)>& match);

// The NETWORK page of the options screen: host or join a match.
void runNetworkScreen(Game& game);

// --sync-test: `match` played with random commands for both tanks; every
// tick goes back a few ticks, plays forward again and compares the state
// checksums. The exit status (kExitDesync at the first difference).
int playSyncTest(Game& game, const std::function<void(Game&)>& match);

// ---------------------------------------------------------------- wire format

constexpr const char* kNetworkVersion = "BROVA 1.1 NET 1";
// Ticks a side may run ahead of the other's last known command.
constexpr uint32_t kMaxPrediction = 12;
// Ticks between the state checksums the two sides compare.
constexpr uint32_t kNetChecksumInterval = 16;

// One side's commands: ticks [from, to) of its stream, with the ticks
// not listed holding the empty command; `ack` is how many of the other
// side's commands this side holds.
struct CommandRun {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t ack = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // tick, packed command
};
std::vector<uint8_t> encodeCommandRun(const CommandRun& run);
bool decodeCommandRun(const std::vector<uint8_t>& bytes, CommandRun& run);
// Ticks a peer's commands may reach beyond this side's own stream. An
// honest peer is never more than the prediction window and its input delay
// ahead; anything further is a damaged or hostile message, refused before
// the stream is grown for it.
constexpr uint32_t kMaxRunAhead = 1024;
// Takes a run into a side's stream (packed commands from tick 0): true
// when the stream grew. A run ending past `limit` is refused (false, the
// stream untouched).
bool takeCommandRun(const CommandRun& run, std::vector<uint32_t>& stream, uint32_t limit = UINT32_MAX);
// Whether a run keeps within `limit` ticks.
inline bool commandRunWithin(const CommandRun& run, uint32_t limit) { return run.to <= limit; }
// The run of `stream` from `from`, at most `maxEntries` listed commands.
CommandRun commandRunOf(const std::vector<uint32_t>& stream, uint32_t from, uint32_t ack,
                        std::size_t maxEntries);

// The hash of the data files whose bytes reach the state (the pictures and
// sprites, the fonts), each found by `pathOf`; both sides must agree on it.
uint64_t dataHashOf(const std::function<std::string(const std::string&)>& pathOf);

// What the two sides compare before a match; the reason for refusing, or "".
struct SessionHello {
    std::string version;
    uint64_t dataHash = 0;
};
std::string helloMismatch(const SessionHello& host, const SessionHello& joiner);

// The command of both tanks from the host's and the joiner's: each side's
// own tank, the match's keys from either side.
MatchCommand mergeSides(const MatchCommand& host, const MatchCommand& joiner);

// Figures of a network match, for the closing line on standard error.
struct RollbackStats {
    uint64_t frames = 0;
    uint64_t rollbacks = 0;
    uint64_t rolledBackTicks = 0;
    uint32_t deepest = 0;
    uint64_t waitedFrames = 0;
};

}  // namespace game
