/*
 * Takes the match options out of the command line and leaves the rest, in order, for the kit,
 * which main starts with what remains. Options that exclude or need one another are checked once
 * the whole line has been read, so their order does not matter. A false return comes with a
 * message in error, and main ends on it.
 */
#include "game/game_options.h"

#include <string_view>

#include "game/computer_player.h"

namespace game {

bool takeGameOptions(int& argc, char** argv, GameOptions& o, std::string& error) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the argument after the current one and moves i past it, so the loop does not look
        // at it again as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--replay") {
            if (!value(o.replay)) return false;
        } else if (arg == "--verify") {
            o.verify = true;
        } else if (arg == "--test-level") {
            if (!value(o.testLevel)) return false;
        } else if (arg == "--computer") {
            std::string choice;
            if (!value(choice)) return false;
            if (!parseComputerOption(choice, o.computer)) {
                error = "--computer wants N:LEVEL, N 1 or 2, LEVEL easy, normal, hard or human, not " + choice;
                return false;
            }
        } else {
            // Kept arguments close up over the taken ones: with PROG --replay A.BRP -x, -x moves
            // from slot 3 to slot 1 and argc becomes 2. kept does not pass i, so no unread
            // argument is overwritten.
            argv[kept++] = argv[i];
        }
    }
    // Keeps the list null-terminated at its new, shorter length.
    argv[kept] = nullptr;
    argc = kept;
    if (o.verify && o.replay.empty()) {
        error = "--verify goes with --replay FILE";
        return false;
    }
    if (!o.replay.empty() && !o.testLevel.empty()) {
        error = "--replay and --test-level cannot be given together";
        return false;
    }
    return true;
}

std::string gameUsage() {
    return "\n"
           "Matches:\n"
           "  --replay FILE         play a recorded match (LAST.BRP is the last one played);\n"
           "                        space pauses, right arrow or F doubles the speed (up to\n"
           "                        16x), Esc ends\n"
           "  --verify              with --replay and --headless: play it as fast as possible,\n"
           "                        drawing no picture and writing no screenshots, and check\n"
           "                        every state checksum; exit status 4 and 'desync at tick N'\n"
           "                        on standard error when one differs\n"
           "  --test-level FILE     play one round in the first area of the world FILE, with\n"
           "                        the settings of BROVA.CNF, then end (for the editor)\n"
           "  --computer N:LEVEL    tank N (1 or 2) driven by the computer at LEVEL (easy,\n"
           "                        normal or hard), or by a player (human), for this run\n"
           "                        instead of the choice kept in BROVA.KEY (repeatable)\n"
           "\n"
           "PX_BROVA's exit status 4: a replay that does not match its checksums.\n";
}

}  // namespace game
