// PX_BROVA: picks the kit's backend from the command line and runs the game.
#include <cstdio>
#include <cstdlib>
#include <new>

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
    kit::platform::start(argc, argv, "PX_BROVA");
    kit::setQuitHandler(&quitGame);

    // Running out of memory past the kit's start-up ends the program with a
    // message instead of an abort.
    try {
        game::Game game;
        game::seedRandom(game, kit::randomSeed());
        return game::runGame(game);
    } catch (const std::bad_alloc&) {
        kit::midiSynthStop();
        kit::kitClose();
        std::fputs("PX_BROVA: out of memory\n", stderr);
        return 1;
    }
}
