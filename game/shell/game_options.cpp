/*
 * Takes the game's own options out of the command line and keeps the rest, in order, for the kit.
 * One pass over the words fills a GameOptions and closes the gaps in argv; only then are
 * combinations checked, so the order in which options were typed does not matter there. A refusal
 * returns false with the reason in the error string. The small number parsers at the top do the
 * range checks, and the usage text at the end repeats names, ranges and defaults by hand, so a
 * change to an option has to be made in both places.
 */
#include "game/battle/game_options.h"

#include <charconv>
#include <string_view>

#include "game/computer/computer_player.h"
#include "game/net/net_wire.h"
#include "game/net/relay_connect.h"
#include "relay/relay_wire.h"

namespace game {
namespace {

// The number must fill the whole text: "12x" stops at the x and is refused, as are an empty text,
// a leading plus or space, and a value too big for int. `out` is written only on success, so a
// default already in it survives a refusal.
bool parseNumber(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

// The range 1 to 65535 is what makes the narrowing cast lossless. On failure `port` keeps its
// value, which --host relies on when the word after it is no port.
bool parsePort(std::string_view text, uint16_t& port) {
    int value = 0;
    if (!parseNumber(text, 1, 65535, value)) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// argv is rewritten in place and needs its usual null slot at argv[argc]. A refusal inside the
// loop leaves argc as it was, with argv perhaps partly closed up and `o` partly filled, so neither
// should be used after false.
bool takeGameOptions(int& argc, char** argv, GameOptions& o, std::string& error) {
    // Starts past the program's name. `kept` never overtakes `i`, so writing to argv[kept] cannot
    // overwrite a word still to be read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Captures `i` by reference and moves it on, so the loop does not see the value as an
        // option. The next word is taken whatever it looks like: "--replay --verify" names a file
        // called --verify.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // The "--" is copied along with what follows it, so the kit sees the mark too. Words
        // behind it are not compared with the game's options.
        if (arg == "--") {
            // The end of the options: the rest goes to the kit as it is.
            while (i < argc) argv[kept++] = argv[i++];
            break;
        } else if (arg == "--replay") {
            std::string file;
            if (!value(file)) return false;
            // With --replay given for A, B and C, A goes to `replay` and B and C to `moreReplays`,
            // in that order. Later checks can therefore test `replay` alone to learn whether there
            // is a recording.
            if (o.replay.empty())
                o.replay = file;
            else
                o.moreReplays.push_back(file);
        } else if (arg == "--verify") {
            o.verify = true;
        } else if (arg == "--allow-unchecked") {
            o.allowUnchecked = true;
        } else if (arg == "--test-level") {
            if (!value(o.testLevel)) return false;
        } else if (arg == "--computer") {
            std::string choice;
            if (!value(choice)) return false;
            // The same `o.computer` is handed over each time, so the option can be repeated for
            // the other tank; the network check at the end reads it too.
            if (!parseComputerOption(choice, o.computer)) {
                error = "--computer wants N:LEVEL, N 1 or 2, LEVEL easy, normal, hard or human, not " + choice;
                return false;
            }
        } else if (arg == "--host") {
            o.host = true;
            // The port is optional: a number right after it.
            if (i + 1 < argc && parsePort(argv[i + 1], o.port)) ++i;
        } else if (arg == "--join") {
            std::string where;
            if (!value(where)) return false;
            // The last colon divides: "box:7080" gives port 7080 and host "box". "box:" is refused
            // for its empty port, and ":7080" further down for its empty host.
            const std::size_t colon = where.rfind(':');
            if (colon != std::string::npos) {
                if (!parsePort(std::string_view(where).substr(colon + 1), o.port)) {
                    error = "--join: bad port in " + where;
                    return false;
                }
                where.resize(colon);
            }
            if (where.empty()) {
                error = "--join needs HOST[:PORT]";
                return false;
            }
            o.joinHost = where;
        } else if (arg == "--input-delay" && i + 1 < argc && std::string_view(argv[i + 1]) == "auto") {
            o.inputDelay = GameOptions::kAutoInputDelay;
            ++i;
        } else if (arg == "--reconnect-wait") {
            std::string text;
            if (!value(text)) return false;
            if (!parseNumber(text, 1, 600, o.reconnectWait)) {
                error = "--reconnect-wait takes 1 to 600";
                return false;
            }
        } else if (arg == "--rejoin") {
            // Stored first and then checked: the parsed id is dropped, and `rejoin` keeps the text
            // as typed.
            if (!value(o.rejoin)) return false;
            if (!parseMatchId(o.rejoin)) {
                error = "--rejoin takes the match's id: eight hex digits, not " + o.rejoin;
                return false;
            }
        } else if (arg == "--host-room") {
            o.hostRoom = true;
        } else if (arg == "--join-room" || arg == "--watch") {
            std::string typed;
            if (!value(typed)) return false;
            // An empty result means the code was refused, so `typed` is kept apart for the message
            // to show.
            std::string& code = arg == "--watch" ? o.watchRoom : o.joinRoom;
            code = relay::normalizeCode(typed);
            if (code.empty()) {
                error = std::string(arg) + ": not a room code: " + typed;
                return false;
            }
        } else if (arg == "--watch-delay") {
            std::string text;
            if (!value(text)) return false;
            int seconds = 0;
            if (!parseNumber(text, 0, 60, seconds)) {
                error = "--watch-delay takes 0 to 60";
                return false;
            }
            o.watchDelay = seconds;
        } else if (arg == "--frame-log") {
            if (!value(o.frameLog)) return false;
        } else if (arg == "--relay") {
            if (!value(o.relay)) return false;
            // `host` and `port` only receive the parts for this check; what is kept is the text in
            // `o.relay`.
            std::string host;
            uint16_t port = 0;
            if (!parseRelayAddress(o.relay, host, port)) {
                error = "--relay wants HOST[:PORT], not " + o.relay;
                return false;
            }
        } else if (arg == "--rounds" || arg == "--input-delay") {
            std::string text;
            if (!value(text)) return false;
            const bool rounds = arg == "--rounds";
            // One call serves both options: rounds 1 to 999, or a delay of 0 to 3. The last
            // argument picks the field to write, which works only while both fields are plain int,
            // since it binds to an int reference.
            if (!parseNumber(text, rounds ? 1 : 0, rounds ? 999 : 3, rounds ? o.rounds : o.inputDelay)) {
                error = std::string(arg) + (rounds ? " takes 1 to 999" : " takes 0 to 3 or auto");
                return false;
            }
        } else if (arg == "--wait-seconds") {
            std::string text;
            if (!value(text)) return false;
            // The upper limit is one day in seconds.
            if (!parseNumber(text, 1, 86400, o.waitSeconds)) {
                error = "--wait-seconds takes 1 to 86400";
                return false;
            }
        } else if (arg == "--port") {
            std::string text;
            if (!value(text)) return false;
            // The same field that --host PORT and --join HOST:PORT write, so the last one given
            // wins: "--port 7080 --host 7090" leaves 7090.
            if (!parsePort(text, o.port)) {
                error = "--port takes 1 to 65535";
                return false;
            }
        } else if (arg == "--sync-test") {
            o.syncTest = true;
        } else {
            // An unknown word is no error here, so a mistyped option reaches the kit as it is.
            argv[kept++] = argv[i];
        }
    }
    // Keeps the null that ends argv. From "prog --rounds 5 -x", argc 4, come argv[1] = "-x",
    // argv[2] = null and argc 2.
    argv[kept] = nullptr;
    argc = kept;
    if (o.allowUnchecked && !o.verify) {
        error = "--allow-unchecked goes with --verify";
        return false;
    }
    if (o.verify && o.replay.empty()) {
        error = "--verify goes with --replay FILE";
        return false;
    }
    if (!o.moreReplays.empty() && !o.verify) {
        error = "several --replay files go with --verify";
        return false;
    }
    // The sum below would catch this pair as well; testing it first gives it the shorter message.
    if (o.host && !o.joinHost.empty()) {
        error = "--host and --join cannot be given together";
        return false;
    }
    // Each way into a network match counts 1, so --host-room with --join-room makes 2 and is
    // refused.
    if (int(o.host) + int(!o.joinHost.empty()) + int(o.hostRoom) + int(!o.joinRoom.empty()) > 1) {
        error = "--host, --join, --host-room and --join-room: one at a time";
        return false;
    }
    // Watching is not part of the sum above, so its conflicts are tested on their own.
    if (!o.watchRoom.empty() && (o.network() || !o.replay.empty() || !o.testLevel.empty() || o.syncTest)) {
        error = "--watch follows a match of its own";
        return false;
    }
    if (o.network() && (!o.replay.empty() || !o.testLevel.empty() || o.syncTest)) {
        error = "--host and --join play a match of their own";
        return false;
    }
    // --sync-test is left out on purpose of this pair: with --replay it passes, as the usage text
    // describes.
    if (!o.replay.empty() && !o.testLevel.empty()) {
        error = "--replay and --test-level cannot be given together";
        return false;
    }
    // Only the direct ways count here; a match through a relay room does not satisfy --rejoin.
    if (!o.rejoin.empty() && !o.host && o.joinHost.empty()) {
        error = "--rejoin goes with --host or --join";
        return false;
    }
    if (o.network()) {
        // The returned text is both verdict and message, empty when nothing is refused. The second
        // argument is this side's tank counted from 0: 0 for the host, who plays as player 1, and
        // 1 for the one who joins.
        error = refuseRemoteComputer(o.computer, o.hostsMatch() ? 0 : 1);
        if (!error.empty()) return false;
    }
    return true;
}

// One literal, joined from adjacent strings, so each line needs its own \n.
std::string gameUsage() {
    return "\n"
           "Matches:\n"
           "  --replay FILE         play a recorded match (LAST.BRP is the last one played);\n"
           "                        space pauses, right arrow or F doubles the speed (up to\n"
           "                        16x), Esc ends\n"
           "  --verify              with --replay and --headless: play it as fast as possible,\n"
           "                        drawing no picture and writing no screenshots, and check\n"
           "                        every state checksum; exit status 4 and 'desync at tick N'\n"
           "                        on standard error when one differs; a replay without\n"
           "                        checksums is refused (status 4)\n"
           "                        (--replay given several times: each file in turn, in one\n"
           "                        run, 'FILE: replay verified' or 'FILE: desync at tick N')\n"
           "  --allow-unchecked     with --verify: play a replay without checksums anyway\n"
           "  --test-level FILE     play one round in the first area of the world FILE, with\n"
           "                        the settings of BROVA.CNF, then end (for the editor)\n"
           "  --computer N:LEVEL    tank N (1 or 2) driven by the computer at LEVEL (easy,\n"
           "                        normal or hard), or by a player (human), for this run\n"
           "                        instead of the choice kept in BROVA.KEY (repeatable); in\n"
           "                        a network match only this side's tank, and only this way\n"
           "  --host [PORT]         wait for the other player on PORT (default 7070), play\n"
           "                        the match as player 1 with this machine's settings, end\n"
           "  --join HOST[:PORT]    connect to a host and play the match as player 2, end\n"
           "  --port N              the port of network play from the options screen's\n"
           "                        NETWORK page (default 7070)\n"
           "  --host-room           ask the relay for a room, show its code (\"ROOM K7Q4X\"),\n"
           "                        wait there for the other player, then play as with --host\n"
           "  --join-room CODE      join the room of CODE on the relay and play as player 2\n"
           "  --relay HOST[:PORT]   the relay of --host-room, --join-room and the NETWORK\n"
           "                        page's rooms (default port 7071); without it, RELAY= in\n"
           "                        BROVA.KEY; there is no relay by default (brova-relay(6)\n"
           "                        runs one)\n"
           "  --watch CODE          follow the match in the room of CODE on the relay as a\n"
           "                        viewer, with a replay's keys; F2 on the final standings\n"
           "                        keeps it\n"
           "  --watch-delay N       seconds the viewer stays behind the players (0 to 60,\n"
           "                        default 2)\n"
           "  --frame-log FILE      write each battle picture's match tick and CRC-32 to FILE\n"
           "  --rounds N            rounds of a match started with --host (default 10)\n"
           "  --wait-seconds N      with --host: give up (exit status 1) when nobody has joined\n"
           "                        within N seconds (default: wait until ended)\n"
           "  --input-delay N       retraces (0 to 3, or auto: the default, chosen from the\n"
           "                        measured ping) before this side's keys act\n"
           "  --reconnect-wait N    seconds a network match waits for a silent other side\n"
           "                        before it ends (1 to 600, default 20)\n"
           "                        in a network match\n"
           "  --rejoin ID           with --host or --join: this side was started again;\n"
           "                        it takes its place in the match of ID (shown when the\n"
           "                        match started) while the other side waits for it\n"
           "  --sync-test           with --headless: a match of random commands in which every\n"
           "                        retrace is played again from seven retraces back and the\n"
           "                        checksums compared; exit status 4 on any difference;\n"
           "                        with --replay and --verify, the replays' own matches so\n"
           "\n"
           "PX_BROVA's exit status 1 also: a network match that could not start or was lost\n"
           "(the reason on standard error). Exit status 4: a replay that does not match its\n"
           "checksums, or a sync test that found a difference.\n";
}

}  // namespace game
