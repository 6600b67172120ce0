// PX_BROVA: picks the kit's backend from the command line and runs the game.
#include <cstdlib>
#include <iostream>

#include "game/net_match.h"
#include "game/shell.h"
#include "kit/platform/launch.h"

namespace {

// The window closed or the program was told to stop: end the way LOG OFF
// does, with the music silenced and the display given back.
void quitGame() {
    game::leaveNetworkMatch();
    kit::midiSynthStop();
    kit::kitClose();
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    game::Game game;
    std::string error;
    if (!game::takeGameOptions(argc, argv, game.options, error)) {
        std::cerr << "px_brova: " << error << "\n";
        return 2;
    }
    kit::platform::start(argc, argv, "PX_BROVA", game::gameUsage());
    kit::setQuitHandler(&quitGame);

    game::seedRandom(game, kit::randomSeed());
    return game::runGame(game);
}
