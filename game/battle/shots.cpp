// The projectiles: launch at the muzzle, five pixels of flight per frame, the
// hit on the other tank, and the hits that wear down trees, walls and houses.
#include <array>

#include "game/battle/battle_internal.h"

namespace game {
namespace {

constexpr int kRate = assets::kEffectsRate;
constexpr int kShotStep = 5;
constexpr int kMuzzleDistance = 20;

// Sound slots.
constexpr int kSlotHit = 1;
constexpr int kSlotDestroyed = 2;
constexpr int kSlotNuke = 3;
constexpr int kSlotMegaNuke = 4;
constexpr int kSlotScream = 6;

void play(int slot, int voice) { kit::playSound(slot, voice, kRate, 0); }

int16_t clampTo16(int value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(value);
}

// Direction of flight as a step in x and y; an unknown facing flies up, as
// it is drawn.
void directionStep(int16_t direction, int& dx, int& dy) {
    dx = 0;
    dy = 0;
    switch (direction) {
        case FacingDown: dy = 1; break;
        case FacingLeft: dx = -1; break;
        case FacingRight: dx = 1; break;
        default: dy = -1; break;
    }
}

void addKill(Game& game, int player) {
    int16_t& kills = player == 0 ? game.scores.p1ObjectKills : game.scores.p2ObjectKills;
    kills = addSaturated(kills, 1);
}

const kit::SpriteBuffer& sprite(const Game& game, int id) { return game.sprites[id]; }

}  // namespace

bool stepShot(Game& game, int player) {
    TankRecord& tank = game.tanks[player];
    TankRecord& other = game.tanks[1 - player];
    ShotState& shot = tank.shot;
    int dx = 0;
    int dy = 0;

    if (shot.launching) {
        shot.direction = tank.facing;
        shot.launching = false;
        directionStep(shot.direction, dx, dy);
        shot.x = clampTo16(tank.x + dx * kMuzzleDistance);
        shot.y = clampTo16(tank.y + dy * kMuzzleDistance);

        int16_t& rounds = tank.weapon == MegaNuke ? tank.megaNukes : tank.nukes;
        rounds = static_cast<int16_t>(rounds - 1);
        if (rounds < 0) {
            // Out of this ammunition: the launch is called off unseen and unheard.
            rounds = 0;
            shot.active = false;
            return false;
        }
        if (game.settings.soundEffectsOn)
            play(tank.weapon == MegaNuke ? kSlotMegaNuke : kSlotNuke, player == 0 ? 2 : 4);
    }

    // Flight. Leaving the playfield ends the projectile at the edge.
    directionStep(shot.direction, dx, dy);
    int nx = shot.x + dx * kShotStep;
    int ny = shot.y + dy * kShotStep;
    // Only the coordinate that moves is tested.
    bool left = false;
    if (dx < 0 && nx < 0) { nx = 0; left = true; }
    if (dx > 0 && nx > kMaxX) { nx = kMaxX; left = true; }
    if (dy < 0 && ny < 0) { ny = 0; left = true; }
    if (dy > 0 && ny > kMaxY) { ny = kMaxY; left = true; }
    shot.x = clampTo16(nx);
    shot.y = clampTo16(ny);
    if (left) {
        shot.active = false;
        kit::putSprite(kPlayfieldLayer, shot.x, shot.y, sprite(game, SprEraser20x20));
        return false;
    }

    // Solid put: the picture covers most of where it was a frame ago.
    kit::putSprite(kPlayfieldLayer, shot.x, shot.y,
                   sprite(game, tank.weapon == MegaNuke ? SprShot2 : SprShot1));

    if (!kit::spritesCollide(other.x, other.y, tankCollisionSprite(game, 1 - player), shot.x,
                             shot.y, sprite(game, SprShot1)))
        return false;

    // The weapon at this moment decides the damage: player 2 may have
    // switched it during the flight.
    bool mega = tank.weapon == MegaNuke;
    if (game.settings.soundEffectsOn) play(kSlotHit, player == 0 ? (mega ? 4 : 5) : 3);
    shot.active = false;
    other.damage = addSaturated(other.damage, mega ? 2 : 1);
    return true;
}

void shotHitsObjects(Game& game, int player) {
    ShotState& shot = game.tanks[player].shot;
    const kit::SpriteBuffer& shotPicture = sprite(game, SprShot1);
    const bool p1 = player == 0;

    // Trees first: a projectile over a tree group and a wall stops in the trees.
    {
        worlddata::ObjectTable& table = game.area[ObjectKind::Trees];
        ObjectBattleState& state = game.state(ObjectKind::Trees);
        const kit::SpriteBuffer& picture = sprite(game, SprTrees);
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
            if (!shot.active) break;
            const worlddata::Position& pos = table.positions[i];
            if (!kit::spritesCollide(shot.x, shot.y, shotPicture, pos.x, pos.y, picture)) continue;
            if (p1) {
                kit::putSprite(kPlayfieldLayer, pos.x, pos.y, picture);
                kit::putSprite(kPlayfieldLayer, shot.x, shot.y, sprite(game, SprEraser20x20));
            } else {
                kit::putSprite(kPlayfieldLayer, shot.x, shot.y, sprite(game, SprEraser20x20));
                kit::putSprite(kPlayfieldLayer, pos.x, pos.y, picture);
            }
            int16_t& hits = state.hits[i];
            if (hits < kTreeHits) {
                ++hits;
                shot.active = false;
                play(kSlotHit, p1 ? 6 : 10);
            }
            if (hits == kTreeHits) {
                addKill(game, player);
                shot.active = false;
                play(kSlotDestroyed, p1 ? 7 : 10);
                hits = kBurningTreeMark;  // burning trees let projectiles through
            }
        }
    }

    {
        worlddata::ObjectTable& table = game.area[ObjectKind::Walls];
        ObjectBattleState& state = game.state(ObjectKind::Walls);
        const kit::SpriteBuffer& picture = sprite(game, SprWall);
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
            if (!shot.active) break;
            worlddata::Position& pos = table.positions[i];
            if (!kit::spritesCollide(shot.x, shot.y, shotPicture, pos.x, pos.y, picture)) continue;
            kit::putSprite(kPlayfieldLayer, shot.x, shot.y, sprite(game, SprEraser20x20));
            kit::putSprite(kPlayfieldLayer, pos.x, pos.y, picture);
            int16_t& hits = state.hits[i];
            hits = addSaturated(hits, 1);
            shot.active = false;
            play(kSlotHit, p1 ? 8 : 10);
            if (hits == kWallHits) {
                // A fallen wall is erased and parked off the layer, out of
                // reach of every later collision test.
                kit::putSprite(kPlayfieldLayer, pos.x, pos.y, sprite(game, SprEraser20x20));
                pos.x = kParkX;
                pos.y = kParkY;
                addKill(game, player);
                shot.active = false;
                play(kSlotDestroyed, p1 ? 9 : 10);
            }
        }
    }

    {
        worlddata::ObjectTable& table = game.area[ObjectKind::Houses];
        ObjectBattleState& state = game.state(ObjectKind::Houses);
        const kit::SpriteBuffer& picture = sprite(game, SprHouse);
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
            if (!shot.active) break;
            const worlddata::Position& pos = table.positions[i];
            if (!kit::spritesCollide(shot.x, shot.y, shotPicture, pos.x, pos.y, picture)) continue;
            kit::putSprite(kPlayfieldLayer, pos.x, pos.y, picture);
            kit::putSprite(kPlayfieldLayer, shot.x, shot.y, sprite(game, SprEraser20x20));
            int16_t& hits = state.hits[i];
            if (hits < kHouseHits) {
                ++hits;
                shot.active = false;
                play(kSlotHit, 10);
            }
            if (hits == kHouseHits) {
                addKill(game, player);
                shot.active = false;
                play(kSlotScream, 11);
                hits = kBurningHouseMark;
            }
        }
    }
}

}  // namespace game
