// The program's flow: the default world, the runs that need no menu, the
// start-up, then for ever the main menu and the match chosen there.
#include "game/match/match.h"
#include "game/match/net_match.h"
#include "game/match/watch_match.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"

namespace game {
namespace {

// The command line's network match meets the other player, and its watched
// match the relay, before graphics mode.
std::optional<int> connectFromCommandLine(Game& game) {
    return game.options.network() ? connectNetworkMatch(game) : connectWatch(game);
}

}  // namespace

int runGame(Game& game) {
    if (auto status = checkDefaultWorld(game)) return *status;
    if (auto status = runBeforeStartUp(game)) return *status;
    if (auto status = startUp(game, connectFromCommandLine)) return *status;
    if (auto status = runAfterStartUp(game)) return *status;
    for (;;) {
        const MenuChoice choice = runMainMenu(game);
        if (choice == MenuChoice::LogOff) return kExitNormal;
        playMenuMatch(game, choice == MenuChoice::Demo);
    }
}

}  // namespace game
