// PX_BROVA's own command-line options, beside the kit's (window, headless
// testing): they are taken out of argv before the kit reads the rest.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace game {

struct GameOptions {
    std::string replay;     // --replay FILE: play a recorded match
    // --replay given again with --verify: the files checked after the first, in turn.
    std::vector<std::string> moreReplays;
    std::string verifyLabel;  // put before what a verify run says of each file
    bool allowUnchecked = false;  // --allow-unchecked: verify a replay that has no checksums
    bool verify = false;    // --verify: check the replay's checksums, as fast as possible
    std::string testLevel;  // --test-level FILE: one round in the world FILE's first area
    // --computer N:LEVEL (repeatable): who drives tank N for this run.
    std::array<std::string, 2> computer;
    // Network play: --host [PORT] waits for the other player, --join
    // HOST[:PORT] connects to one; the match starts at once and the program
    // ends after it.
    bool host = false;
    std::string joinHost;
    uint16_t port = 7070;  // also --port N, for the NETWORK page
    // Through a relay: --host-room asks it for a room and shows the code,
    // --join-room CODE joins one; --relay HOST[:PORT] names the relay (else
    // BROVA.KEY's RELAY=).
    bool hostRoom = false;
    std::string joinRoom;
    std::string relay;
    // --watch CODE: follow the match of that room as a viewer, shown
    // --watch-delay seconds behind the players (default 2).
    std::string watchRoom;
    double watchDelay = 2.0;
    // --frame-log FILE: each battle picture shown, its match tick and the
    // CRC-32 of what the player sees (in a network match, only pictures of
    // confirmed commands): two runs that showed the same can be compared.
    std::string frameLog;
    int rounds = 0;      // --rounds N: rounds of a match started from the command line (0: 10)
    // --input-delay 0..3: ticks before a local command acts; kAutoInputDelay
    // (the default, --input-delay auto): chosen from the measured ping.
    int inputDelay = kAutoInputDelay;
    static constexpr int kAutoInputDelay = -1;
    // --reconnect-wait N: seconds a match waits for a silent other side.
    int reconnectWait = 20;
    int waitSeconds = 0;  // --wait-seconds N: the host gives up after N s with nobody (0: never)
    // --rejoin ID: with --host or --join, this side was started again and
    // takes its place in the match of that id (eight hex digits, shown at
    // its start), which the other side is still waiting in.
    std::string rejoin;
    bool syncTest = false;  // --sync-test: replays every tick again to catch nondeterminism
    bool network() const { return host || !joinHost.empty() || hostRoom || !joinRoom.empty(); }
    bool hostsMatch() const { return host || hostRoom; }
};

// Removes the game's options from argv (argc shrinks). False with `error`
// set for a bad one.
bool takeGameOptions(int& argc, char** argv, GameOptions& options, std::string& error);

// The options' part of --help.
std::string gameUsage();

// ---------------------------------------------------------------- exit statuses

constexpr int kExitNormal = 0;        // LOG OFF, Escape at the start prompt
constexpr int kExitStartupFailed = 1; // a start-up check ended the program
// Exit status of a replay whose checksums do not match.
constexpr int kExitDesync = 4;

}  // namespace game
