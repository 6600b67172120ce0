// PX_BROVA: picks the kit's backend from the command line and runs the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/battle/game_options.h"
#include "game/match/net_match.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "kit/out_of_memory.h"
#include "kit/platform/command_line/command_line.h"
#include "kit/platform/launch.h"
#include "safefile/safefile.h"

namespace {

// The game being played, for the quit path (called from the kit, which
// knows nothing of it).
game::Game* runningGame = nullptr;

// The window closed or the program was told to stop: end the way LOG OFF
// does, with the music silenced and the display given back (main closes
// the kit once the game has unwound).
void quitGame() {
    if (runningGame) game::leaveNetworkMatch(*runningGame);
    kit::midiSynthStop();
    kit::endProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
    game::GameOptions options;
    std::string error;
    commandline::setProgram(argv[0]);
    if (!game::takeGameOptions(argc, argv, options, error)) return commandline::badUsage(error);
    // Checking a replay needs neither the sound card nor the music, unless
    // the sound is asked for.
    std::vector<char*> args(argv, argv + argc);
    static char noSoundCard[] = "--no-sound-card";
    static char noMidi[] = "--no-midi";
    if (options.verify) {
        bool audioOut = false;
        for (char* a : args)
            if (std::strcmp(a, "--audio-out") == 0 || std::strcmp(a, "--midi-log") == 0) audioOut = true;
        // Put first, so that they stay before a "--" that ends the options.
        if (!audioOut) args.insert(args.begin() + 1, {noSoundCard, noMidi});
    }
    args.push_back(nullptr);
    safefile::addTemporaryTargets({"BROVA.CNF", "BROVA.KEY", "LAST.BRP", "MATCH*.BRP", "SHOT*.BMP"});
    kit::platform::start(static_cast<int>(args.size()) - 1, args.data(), "PX_BROVA", game::gameUsage());
    kit::setQuitHandler(&quitGame);

    // Running out of memory ends the program with the kit's message; inside
    // kitInit the start-up shows it as its own error.
    try {
        game::Game game;
        runningGame = &game;
        game.options = options;
        game.driverOverrides = options.computer;
        game::seedRandom(game, kit::randomSeed());
        const int status = kit::runProgram([&game] { return game::runGame(game); });
        runningGame = nullptr;
        return status;
    } catch (const std::bad_alloc&) {
        runningGame = nullptr;
        kit::midiSynthStop();
        kit::kitClose();
        kit::endOutOfMemory();
    }
}
