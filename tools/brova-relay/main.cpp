// The relay server: players meet by a room code and it passes their packets
// on (relay/relay_server.h). Runs until it is told to stop (SIGTERM, SIGINT).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "kit/platform/command_line/command_line.h"
#include "relay/relay_server.h"

namespace {

// Turns the command line into a RelayConfig, starts a RelayServer with it and drives the server
// from one loop until a signal asks for the end. Options are read first, and a bad one ends the
// program before a server exists. The handler and the loop share just this flag: sig_atomic_t
// makes a read or write of it whole, and volatile makes the loop look at it afresh on each turn.
// After the loop the server is shut down, and then its counters are logged.
volatile std::sig_atomic_t stopAsked = 0;
// Sets the flag and no more, since little else may be done inside a signal handler; the shutdown
// itself happens in main() after its loop.
void askStop(int) { stopAsked = 1; }

void usage() {
    std::cout << "Usage: brova-relay [OPTION]...\n"
                 "Lets two PX_BROVA players meet by a room code and passes their packets on to\n"
                 "each other, so that neither has to open a port on a home router. One player\n"
                 "opens a room (px_brova --host-room), the other joins it by its code\n"
                 "(px_brova --join-room CODE); both give this machine's address with --relay.\n"
                 "Runs until ended (SIGTERM or SIGINT); says what it does on standard error.\n"
                 "\n"
                 "  --port N               UDP port to listen on (default 7071)\n"
                 "  --ws-port N            also take browsers' games over WebSocket on TCP\n"
                 "                         port N (default: none; 7071 is a good choice)\n"
                 "  --bind ADDRESS         listen on this IPv4 address only (default: all)\n"
                 "  --max-rooms N          rooms held at once, 1 to 2000 (default 1000)\n"
                 "  --rooms-per-address N  rooms one address may hold at once (default 4)\n"
                 "  --idle-seconds N       a room nothing passed through for N seconds is\n"
                 "                         closed, unless viewers watch it (default 600)\n"
                 "  --no-direct            do not give the players of a room each other's\n"
                 "                         addresses: every packet of theirs passes through\n"
                 "                         this relay\n"
                 "  --help                 show this text\n"
                 "  --version              show the version and the licence\n"
                 "\n"
                 "Codes are five letters and digits drawn at random; an address may try ten,\n"
                 "then one every six seconds. The relay reads nothing of the game's packets\n"
                 "but their size. It gives the two players of a room each other's address as\n"
                 "it sees them, and they try to reach each other directly for a few seconds;\n"
                 "when they cannot (their routers let nothing in unasked), it passes the\n"
                 "packets on.\n"
                 "\n"
                 "Up to 8 viewers a room may watch its match (px_brova --watch CODE): the\n"
                 "room's host sends the relay the match's confirmed commands, which it keeps\n"
                 "in memory for the room's viewers (1 MB a match at most, 256 MB in all) until\n"
                 "the room closes.\n";
}

// Takes digits only, so a sign, a blank or an empty text is refused before std::stol could throw.
// At most nine digits keep the value within even a 32-bit long. out is written before the range
// check: "70000" with 0 to 65535 returns false but leaves 70000 in out.
bool number(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(text);
    return out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    commandline::setProgram(argv[0]);
    relay::RelayConfig config;
    // Goes left to right, so a repeated option keeps its last value, and a --help after a bad
    // option is not reached.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first '=': "--port=7071" becomes "--port" and "7071". For "--port=" the
        // value is empty but hasValue is true, so the next word is not taken in its place and
        // number() refuses the empty text.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        // Moves i on to the word it takes, so that the loop does not read that word as an option
        // too.
        auto take = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // Gives 0 when out holds a value in range, otherwise the result of badUsage(), which
        // main() returns as its exit code.
        auto numeric = [&](long low, long high, long& out) -> int {
            if (!take()) return commandline::badUsage("option '" + arg + "' requires an argument");
            if (!number(value, low, high, out))
                return commandline::badUsage(arg + " takes " + std::to_string(low) + " to " + std::to_string(high) +
                                             ", not '" + value + "'");
            return 0;
        };
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--version") {
            commandline::printVersion();
            return 0;
        } else if (arg == "--port") {
            if (int bad = numeric(0, 65535, n)) return bad;
            config.port = static_cast<uint16_t>(n);
        } else if (arg == "--ws-port") {
            if (int bad = numeric(0, 65535, n)) return bad;
            // 0 asks the system for a free port (for tests, which read it from the log).
            config.webSocketPort = static_cast<int>(n);
        } else if (arg == "--max-rooms") {
            if (int bad = numeric(1, 2000, n)) return bad;
            config.maxRooms = static_cast<std::size_t>(n);
        } else if (arg == "--rooms-per-address") {
            if (int bad = numeric(1, 2000, n)) return bad;
            config.roomsPerAddress = static_cast<std::size_t>(n);
        } else if (arg == "--idle-seconds") {
            if (int bad = numeric(1, 86400, n)) return bad;
            config.idleSeconds = static_cast<double>(n);
        } else if (arg == "--no-direct") {
            config.introduce = false;
        } else if (arg == "--bind") {
            if (!take()) return commandline::badUsage("option '--bind' requires an argument");
            config.bindAddress = value;
        } else if (arg == "--") {
            // No operands are taken, so a word after "--" is refused; as the last word, "--" just
            // ends the options.
            if (i + 1 < argc) return commandline::badArgument(argv[i + 1], true);
            break;
        } else {
            // argv[i] is the whole word as typed, while arg may have lost its "=value" part.
            return commandline::badArgument(argv[i]);
        }
    }

    relay::RelayServer server(config, [](const std::string& line) { commandline::error(line); });
    if (!server.ok()) {
        commandline::error(server.error());
        return 1;
    }
    // Zeroed, so SA_RESTART is not set and a signal can make a waiting system call return early
    // with EINTR.
    struct sigaction stop {};
    stop.sa_handler = askStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // The ports are asked of the server because the options may have been 0; a WebSocket port of 0
    // is left out of the message.
    commandline::error("listening on UDP port " + std::to_string(server.port()) +
                       (server.webSocketPort() ? " and WebSocket port " + std::to_string(server.webSocketPort()) : "") +
                       ", up to " + std::to_string(config.maxRooms) + " rooms");
    while (!stopAsked) server.service(100);
    server.shutdown(1000);
    // Read after shutdown(), so that whatever the counters gain during it is in the totals.
    const relay::RelayStats& s = server.stats();
    commandline::error("stopped: " + std::to_string(s.roomsOpened) + " rooms opened, " +
                       std::to_string(s.forwarded) + " packets passed on, " + std::to_string(s.dropped) + " dropped, " + std::to_string(s.feedPackets) +
                       " kept for viewers, " + std::to_string(s.refused) + " requests refused");
    return 0;
}
