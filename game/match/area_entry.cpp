// Area entry: finds the round's area in the world file, shows its title,
// reads its objects and tank starts, draws the objects onto the playfield and
// resets the objects' battle state.
#include <cstdio>
#include <memory>

#include "game/match/match.h"
#include "game/screens/screens.h"
#include "safefile/safefile.h"

namespace game {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int spriteFor(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Trees: return SprTrees;
        case ObjectKind::Walls: return SprWall;
        case ObjectKind::Houses: return SprHouse;
        case ObjectKind::Water: return SprWater1;
    }
    return SprWall;
}

// A world the round cannot be played in: said plainly on the screen, long
// enough to read, before the match is given up.
void showWorldProblem(const std::string& text) {
    kit::clearLayer(0);
    kit::printText(0, text, kit::kCentreX, 90, kit::nearestColour(63, 0, 0));
    kit::printText(0, "BACK TO THE MAIN MENU", kit::kCentreX, 105, kit::nearestColour(63, 63, 63));
    kit::waitRetrace(200);
}

}  // namespace

bool enterArea(Game& game, const std::string& worldFile, int layer, int area) {
    kit::clearLayer(layer);

    std::unique_ptr<std::FILE, FileCloser> file(
        safefile::openForReading(kit::resolvePath(worldFile)));
    if (!file) {
        showWorldProblem("CANNOT OPEN " + worldFile);
        return false;
    }
    worlddata::LineSource source(file.get());

    kit::floodFill(layer, 1, 1, kit::nearestPaletteColour(game.paletteBuffer, 63, 63, 63));

    if (!worlddata::seekArea(source, area)) {
        showWorldProblem("AREA " + std::to_string(area) + " IS NOT IN " + worldFile);
        return false;
    }

    kit::clearLayer(0);
    std::string title;
    source.next(title);
    kit::printText(0, "Now Entering " + title, kit::kCentreX, 95, kit::nearestColour(63, 63, 63));
    waitBetweenFrames(game, 200);

    // Each object is drawn as soon as it has been read, so later ones lie on
    // top where they overlap. Beyond 50 of a kind nothing is kept or drawn.
    const worlddata::ObjectCallback draw = [&](ObjectKind kind, int index, worlddata::Position pos) {
        if (index < 0 || index >= worlddata::kMaxObjects) return;
        kit::putSprite(layer, pos.x, pos.y, game.sprites[spriteFor(kind)]);
    };
    StartPosition start1;
    StartPosition start2;
    const worlddata::ReadReport report =
        worlddata::readLevelBody(source, game.area, start1, start2, draw);
    file.reset();

    const std::array<StartPosition, 2> starts = {start1, start2};
    for (int player = 0; player < 2; ++player) {
        game.tanks[player].x = starts[player].x;
        game.tanks[player].y = starts[player].y;
        game.tanks[player].facing = starts[player].facing;
    }

    for (int i = 0; i < worlddata::kMaxObjects; ++i) {
        game.state(ObjectKind::Trees).hits[i] = 0;
        game.state(ObjectKind::Trees).animFrame[i] = 1;
        game.state(ObjectKind::Walls).hits[i] = 0;
        game.state(ObjectKind::Houses).hits[i] = 0;
        game.state(ObjectKind::Houses).animFrame[i] = 1;
        game.state(ObjectKind::Water).animFrame[i] = 1;
    }

    if (report.endedEarly) {
        showWorldProblem("AREA " + std::to_string(area) + " OF " + worldFile + " ENDS EARLY");
        return false;
    }
    return true;
}

}  // namespace game
