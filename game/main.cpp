// PX_BROVA: picks the kit's backend from the command line and runs the game.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game_options.h"
#include "game/shell.h"
#include "kit/platform/launch.h"

namespace {

// The window closed or the program was told to stop: end the way LOG OFF
// does, with the music silenced and the display given back.
void quitGame() {
    kit::midiSynthStop();
    kit::kitClose();
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    game::GameOptions options;
    std::string error;
    if (!game::takeGameOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "PX_BROVA: %s\n", error.c_str());
        return 2;
    }
    kit::platform::start(argc, argv, "PX_BROVA", game::gameUsage());
    kit::setQuitHandler(&quitGame);

    game::Game game;
    game.driverOverrides = options.computer;
    game::seedRandom(game, kit::randomSeed());
    return game::runGame(game);
}
