// The game's outermost flow: the default world and the start-up, then for
// ever main menu, asset loading, the rounds of one match with their result
// screens, and the final standings.
#include <cmath>

#include "game/battle.h"
#include "game/music.h"
#include "game/net_match.h"
#include "game/shell.h"

namespace game {
namespace {

constexpr int kPlayfieldLayer = 3;

// Nearest integer, halves to even.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Plays the rounds of one match; the scores are left in game.scores.
void playMatch(Game& game) {
    game.scores = MatchScores{};
    int16_t currentArea = 0;
    const int16_t rounds = game.settings.roundsToPlay;
    const std::string world = game.settings.worldName + ".WLD";

    for (int16_t roundNumber = 1; roundNumber <= rounds; ++roundNumber) {
        currentArea = chooseArea(game, currentArea);
        // A world that cannot be played gives up the match; the standings
        // show what was won so far.
        if (!enterArea(game, world, kPlayfieldLayer, currentArea)) return;
        const RoundResult result = runRound(game);

        if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) {
            kit::printText(0, "MISSING A FONT FILE", 1, 1, kit::nearestColour(63, 63, 63));
            kit::waitRetrace(100);
        }
        if (result == RoundResult::Abandoned) return;
        showRoundResult(game, result, roundNumber);
        if (roundNumber == INT16_MAX) break;
    }
}

// From the asset loading to the end of the final standings.
void playWholeMatch(Game& game) {
    kit::hideMouse();
    loadBattleAssets(game);
    beginMatchInput(game);
    playMatch(game);
    showFinalStandings(game);
    endMatchInput(game);
    if (game.settings.musicOn) stopMidi(game.music);
}

}  // namespace

int16_t chooseArea(Game& game, int16_t currentArea) {
    const int areaCount = game.settings.areaCount;
    int area;
    if (areaCount == game.settings.roundsToPlay) {
        area = currentArea + 1;
    } else {
        area = roundHalfEven(rnd(game.menuRandom) * (areaCount + 1));
    }
    if (area > areaCount) area = areaCount;
    if (area < 1) area = 1;
    return static_cast<int16_t>(area);
}

void showRoundResult(Game& game, RoundResult result, int16_t roundNumber) {
    std::string header;
    switch (result) {
        case RoundResult::Player1Wins: header = "PLAYER 1 WINS ROUND"; break;
        case RoundResult::Player2Wins: header = "PLAYER 2 WINS ROUND"; break;
        case RoundResult::Nobody: header = "NOBODY WINS ROUND"; break;
        default: return;  // no screen for anything else
    }
    MatchScores& s = game.scores;
    kit::clearLayer(0);
    kit::printText(0, header + signedNumberText(roundNumber), kit::kCentreX, 95,
                   kit::nearestColour(45, 1, 54));
    // Counted before the lines are drawn, so they show the new total.
    if (result == RoundResult::Player1Wins && s.p1Wins < INT16_MAX) ++s.p1Wins;
    if (result == RoundResult::Player2Wins && s.p2Wins < INT16_MAX) ++s.p2Wins;

    const uint8_t scoreColour = kit::nearestColour(63, 10, 10);
    const uint8_t killColour = kit::nearestColour(63, 30, 30);
    kit::printText(0, "PLAYER 1 SCORE:" + signedNumberText(s.p1Wins), kit::kCentreX, 120, scoreColour);
    kit::printText(0, "SHOOTING SCORE: " + signedNumberText(s.p1ObjectKills), kit::kCentreX, 135,
                   killColour);
    kit::printText(0, "PLAYER 2 SCORE:" + signedNumberText(s.p2Wins), kit::kCentreX, 150, scoreColour);
    kit::printText(0, "SHOOTING SCORE: " + signedNumberText(s.p2ObjectKills), kit::kCentreX, 165,
                   killColour);
    kit::waitRetrace(300);
}

int runGame(Game& game) {
    if (auto status = checkDefaultWorld(game)) return *status;
    if (auto status = startUp(game)) return *status;

    if (game.options.network()) return playNetworkMatch(game, playWholeMatch);
    if (game.options.syncTest) return playSyncTest(game, playWholeMatch);
    for (;;) {
        if (runMainMenu(game) == MenuChoice::LogOff) return kExitNormal;
        if (networkMatchReady())
            playMenuNetworkMatch(game, playWholeMatch);
        else
            playWholeMatch(game);
    }
}

}  // namespace game
