// The final standings after every match: the totals of both players and who
// won, faded in, left by any key, faded out through red.
#include "game/screens/screens.h"

namespace game {

const char* const kKeepReplayHint = "F2 KEEPS THE REPLAY";

std::string standingsOutcome(const MatchScores& scores) {
    // Only the wins decide; the object kills are shown, not weighed.
    if (scores.p1Wins > scores.p2Wins) return "Player 1 Wins";
    if (scores.p2Wins > scores.p1Wins) return "Player 2 Wins";
    return "A Tie";
}

void showFinalStandings(Game& game) {
    const MatchScores& s = game.scores;
    kit::getPalette(game.paletteBuffer);
    kit::clearLayer(1);
    if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) {
        showKitError(0);
        kit::waitRetrace(500);
    }

    const uint8_t title = kit::nearestColour(0, 63, 0);
    const uint8_t names = kit::nearestColour(54, 54, 54);
    const uint8_t counts = kit::nearestColour(10, 14, 54);
    const uint8_t outcome = kit::nearestColour(63, 30, 30);
    kit::printText(1, "Final Standings", kit::kCentreX, 10, title);
    kit::printText(1, "Player 1", 40, 25, names);
    kit::printText(1, "Player 2", 220, 25, names);
    kit::printText(1, "Wins:" + signedNumberText(s.p1Wins), 40, 45, counts);
    kit::printText(1, "Wins:" + signedNumberText(s.p2Wins), 220, 45, counts);
    kit::printText(1, "Object Kill:" + signedNumberText(s.p1ObjectKills), 40, 55, counts);
    kit::printText(1, "Object Kill:" + signedNumberText(s.p2ObjectKills), 220, 55, counts);
    kit::printText(1, standingsOutcome(s), kit::kCentreX, 100, outcome);
    kit::printText(1, "PRESS ANY KEY", kit::kCentreX, 185, names);
    // Only a match that is being recorded can be kept.
    if (game.keepReplay) kit::printText(1, kKeepReplayHint, kit::kCentreX, kKeepReplayHintY, counts);

    kit::blackOutPalette();
    kit::copyLayer(1, 0);
    kit::fadeToPalette(game.paletteBuffer);

    // A key already held when the page appears counts once it is released.
    // F2 keeps the replay on the retrace it goes down, however long it is
    // then held: it is looked for while a key is waited on as well.
    auto keepOnF2 = [&game](const MatchCommand& c) {
        if (c.keepReplay && game.keepReplay) game.keepReplay();
    };
    for (;;) {
        const MatchCommand first = matchCommand(game);
        keepOnF2(first);
        if (first.anyKey != 0) {
            while (matchCommand(game).anyKey == first.anyKey) {
                kit::waitRetrace(1);
                keepOnF2(matchCommand(game));
            }
            if (kit::keyCharacter(first.anyKey, first.shifted) != 0) break;
        }
        kit::waitRetrace(1);
    }

    kit::fadeToColour(0, 0, 0);
    kit::fadeToColour(63, 0, 0);
    kit::fadeToColour(0, 0, 0);
}

}  // namespace game
