// What the area's objects do to a tank that drives over them (damage, the
// water stall), and the drawing that keeps the objects visible and alive:
// the optional per-frame redraw, the flames on burning objects, the ripples.
#include <algorithm>
#include <array>
#include <utility>

#include "game/battle/battle_internal.h"

namespace game {
namespace {

constexpr int kFlamePeriod = 3;   // frames per flame picture
constexpr int kRipplePeriod = 2;  // frames per water picture
constexpr int kEngineRestartSeconds = 5;
constexpr int kStallEndSeconds = 10;

const char* const kStalledText = "STALLED";
const char* const kStartedText = "STARTED";

// One table's contact test: every object the tank overlaps is put back over
// the tank and counted once.
template <typename Effect>
void touchObjects(Game& game, const TankRecord& tank, const kit::SpriteBuffer& tankPicture,
                  ObjectKind kind, int pictureId, Effect effect) {
    const worlddata::ObjectTable& table = game.area[kind];
    const kit::SpriteBuffer& picture = game.sprites[pictureId];
    // Every object of the table against the one tank: the sizes are read once.
    const int tankWidth = tankPicture.width(), tankHeight = tankPicture.height();
    const int width = picture.width(), height = picture.height();
    const int count = std::min<int>(table.count, worlddata::kMaxObjects);
    for (int i = 0; i < count; ++i) {
        const worlddata::Position& pos = table.positions[i];
        if (!kit::boxesOverlap(tank.x, tank.y, tankWidth, tankHeight, pos.x, pos.y, width, height)) continue;
        kit::putSprite(kPlayfieldLayer, pos.x, pos.y, picture);
        effect();
    }
}

// Advances a two-picture animation by one frame; `put` draws the current picture.
template <typename Put>
void animate(int16_t& frame, int16_t& ticks, int period, Put put) {
    if (frame != 1 && frame != 2) return;
    kit::setTransparentPut();
    put(frame);
    kit::setSolidPut();
    ++ticks;
    if (ticks >= period) {
        frame = frame == 1 ? 2 : 1;
        ticks = 0;
    }
}

}  // namespace

void checkTerrainContact(Game& game, int player) {
    TankRecord& tank = game.tanks[player];
    const kit::SpriteBuffer& tankPicture = tankCollisionSprite(game, player);

    touchObjects(game, tank, tankPicture, ObjectKind::Trees, SprTrees,
                 [&] { tank.damage = addSaturated(tank.damage, 1); });
    touchObjects(game, tank, tankPicture, ObjectKind::Water, SprWater1, [&] {
        if (tank.stalled) return;
        tank.engineRunning = false;
        tank.stallStart = matchTime(game);
        tank.stalled = true;
        tank.statusText = kStalledText;
    });
    touchObjects(game, tank, tankPicture, ObjectKind::Walls, SprWall,
                 [&] { tank.damage = addSaturated(tank.damage, 5); });
    touchObjects(game, tank, tankPicture, ObjectKind::Houses, SprHouse,
                 [&] { tank.damage = addSaturated(tank.damage, 1); });

    if (tank.stalled) {
        // The match clock, so a pause and the screens between rounds count too.
        int16_t seconds = roundToInt16(elapsedSince(tank.stallStart, matchTime(game)));
        if (seconds >= kEngineRestartSeconds) {
            tank.engineRunning = true;
            tank.statusText = kStartedText;
        }
        if (seconds >= kStallEndSeconds) {
            tank.stalled = false;
            tank.statusText.clear();
        }
    }
}

void redrawAreaObjects(Game& game) {
    // Walls, houses, trees; water keeps its own animation.
    const std::array<std::pair<ObjectKind, int>, 3> order = {{
        {ObjectKind::Walls, SprWall},
        {ObjectKind::Houses, SprHouse},
        {ObjectKind::Trees, SprTrees},
    }};
    for (const auto& [kind, pictureId] : order) {
        const worlddata::ObjectTable& table = game.area[kind];
        const kit::SpriteBuffer& picture = game.sprites[pictureId];
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i)
            kit::putSprite(kPlayfieldLayer, table.positions[i].x, table.positions[i].y, picture);
    }
}

void animateFlames(Game& game) {
    const kit::SpriteBuffer& flame1 = game.sprites[SprExplosion3];
    const kit::SpriteBuffer& flame2 = game.sprites[SprExplosion4];

    const worlddata::ObjectTable& trees = game.area[ObjectKind::Trees];
    ObjectBattleState& treeState = game.state(ObjectKind::Trees);
    for (int i = 0; i < trees.count && i < worlddata::kMaxObjects; ++i) {
        if (treeState.hits[i] < kTreeHits) continue;
        const int x = trees.positions[i].x;
        const int y = trees.positions[i].y;
        animate(treeState.animFrame[i], treeState.animTicks[i], kFlamePeriod, [&](int frame) {
            // Two flames over the 43-pixel-wide group.
            if (frame == 1) {
                kit::putSprite(kPlayfieldLayer, x + 23, y, flame1);
                kit::putSprite(kPlayfieldLayer, x + 12, y, flame1);
            } else {
                kit::putSprite(kPlayfieldLayer, x + 12, y, flame2);
                kit::putSprite(kPlayfieldLayer, x + 23, y, flame2);
            }
        });
    }

    const worlddata::ObjectTable& houses = game.area[ObjectKind::Houses];
    ObjectBattleState& houseState = game.state(ObjectKind::Houses);
    for (int i = 0; i < houses.count && i < worlddata::kMaxObjects; ++i) {
        if (houseState.hits[i] < kHouseHits) continue;
        const int x = houses.positions[i].x;
        const int y = houses.positions[i].y;
        animate(houseState.animFrame[i], houseState.animTicks[i], kFlamePeriod, [&](int frame) {
            kit::putSprite(kPlayfieldLayer, x, y, frame == 1 ? flame1 : flame2);
        });
    }
}

void animateWater(Game& game) {
    // Without full detail the water keeps the picture it was drawn with.
    if (game.settings.detailMode != 2) return;
    const worlddata::ObjectTable& water = game.area[ObjectKind::Water];
    ObjectBattleState& state = game.state(ObjectKind::Water);
    for (int i = 0; i < water.count && i < worlddata::kMaxObjects; ++i) {
        const int x = water.positions[i].x;
        const int y = water.positions[i].y;
        animate(state.animFrame[i], state.animTicks[i], kRipplePeriod, [&](int frame) {
            kit::putSprite(kPlayfieldLayer, x, y, game.sprites[frame == 1 ? SprWater1 : SprWater2]);
        });
    }
}

}  // namespace game
