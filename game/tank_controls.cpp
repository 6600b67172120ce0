// Steering and firing of both tanks from the one shared keyboard, and the
// drawing of a tank with the eraser that carries the background behind it.
#include <array>

#include "game/battle_internal.h"

namespace game {
namespace {

struct PlayerKeys {
    int up, left, down, right, fireNuke, fireMegaNuke;
};

// Scan codes. The grey arrows give the keypad's codes; right Ctrl and Alt
// the left ones'.
constexpr std::array<PlayerKeys, 2> kKeys = {{
    {72, 75, 80, 77, 29, 56},  // player 1: arrows, Ctrl, Alt
    {17, 30, 31, 32, 15, 58},  // player 2: W A S D, Tab, Caps Lock
}};

// Moves one coordinate by one pixel and keeps it on the playfield; pushing
// against the edge costs a damage point.
void stepCoordinate(int16_t& coordinate, int delta, int16_t maximum, TankRecord& tank) {
    int moved = coordinate + delta;
    if (moved < 0) {
        moved = 0;
        tank.damage = addSaturated(tank.damage, 1);
    } else if (moved > maximum) {
        moved = maximum;
        tank.damage = addSaturated(tank.damage, 1);
    }
    coordinate = static_cast<int16_t>(moved);
}

void startLaunch(ShotState& shot) {
    shot.active = true;
    shot.launching = true;
}

}  // namespace

const kit::SpriteBuffer& tankCollisionSprite(const Game& game, int player) {
    return game.sprites[tankSprite(player, FacingUp, 1)];
}

void readTankControls(Game& game, int player) {
    TankRecord& tank = game.tanks[player];
    const PlayerKeys& keys = kKeys[player];

    // The first steering key held wins, in the order up, left, down, right.
    bool steered = true;
    if (kit::keyDown(keys.up)) {
        tank.facing = FacingUp;
        stepCoordinate(tank.y, -1, kMaxY, tank);
    } else if (kit::keyDown(keys.left)) {
        tank.facing = FacingLeft;
        stepCoordinate(tank.x, -1, kMaxX, tank);
    } else if (kit::keyDown(keys.down)) {
        tank.facing = FacingDown;
        stepCoordinate(tank.y, 1, kMaxY, tank);
    } else if (kit::keyDown(keys.right)) {
        tank.facing = FacingRight;
        stepCoordinate(tank.x, 1, kMaxX, tank);
    } else {
        steered = false;
    }
    if (steered) tank.treadFrame = tank.treadFrame == 1 ? 2 : 1;

    ShotState& shot = tank.shot;
    if (player == 0) {
        // Player 1 chooses the weapon only when a new projectile starts.
        if (kit::keyDown(keys.fireNuke)) {
            if (!shot.active) {
                startLaunch(shot);
                tank.weapon = Nuke;
            }
        } else if (kit::keyDown(keys.fireMegaNuke) && !shot.active) {
            startLaunch(shot);
            tank.weapon = MegaNuke;
        }
    } else {
        // Player 2's keys switch the weapon even while a projectile flies:
        // it changes picture and damage from this frame on.
        if (kit::keyDown(keys.fireNuke)) {
            if (!shot.active) startLaunch(shot);
            tank.weapon = Nuke;
        } else if (kit::keyDown(keys.fireMegaNuke)) {
            if (!shot.active) startLaunch(shot);
            tank.weapon = MegaNuke;
        }
    }
}

void drawTank(Game& game, int player) {
    const TankRecord& tank = game.tanks[player];
    // The eraser covers the strip the tank left by a one-pixel move in its
    // facing; the solid tank picture covers the rest.
    int eraser = SprEraser21x20;
    int ex = tank.x;
    int ey = tank.y;
    switch (tank.facing) {
        case FacingDown:
            ey -= 1;
            break;
        case FacingLeft:
            eraser = SprEraser20x21;
            ex += 1;
            break;
        case FacingRight:
            eraser = SprEraser20x21;
            ex -= 1;
            break;
        default:  // up
            ey += 1;
            break;
    }
    kit::putSprite(kPlayfieldLayer, ex, ey, game.sprites[eraser]);
    kit::putSprite(kPlayfieldLayer, tank.x, tank.y,
                   game.sprites[tankSprite(player, tank.facing, tank.treadFrame)]);
}

}  // namespace game
