// Steering and firing of both tanks from the one shared keyboard, and the
// drawing of a tank with the eraser that carries the background behind it.
#include "game/battle/battle_internal.h"

namespace game {
namespace {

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

void readTankControls(Game& game, int player, const TankCommand& command) {
    TankRecord& tank = game.tanks[player];

    bool steered = true;
    switch (command.steer) {
        case Steer::Up:
            tank.facing = FacingUp;
            stepCoordinate(tank.y, -1, kMaxY, tank);
            break;
        case Steer::Left:
            tank.facing = FacingLeft;
            stepCoordinate(tank.x, -1, kMaxX, tank);
            break;
        case Steer::Down:
            tank.facing = FacingDown;
            stepCoordinate(tank.y, 1, kMaxY, tank);
            break;
        case Steer::Right:
            tank.facing = FacingRight;
            stepCoordinate(tank.x, 1, kMaxX, tank);
            break;
        case Steer::None:
            steered = false;
            break;
    }
    if (steered) tank.treadFrame = tank.treadFrame == 1 ? 2 : 1;

    ShotState& shot = tank.shot;
    if (player == 0) {
        // Player 1 chooses the weapon only when a new projectile starts.
        if (command.fireNuke) {
            if (!shot.active) {
                startLaunch(shot);
                tank.weapon = Nuke;
            }
        } else if (command.fireMegaNuke && !shot.active) {
            startLaunch(shot);
            tank.weapon = MegaNuke;
        }
    } else {
        // Player 2's keys switch the weapon even while a projectile flies:
        // it changes picture and damage from this frame on.
        if (command.fireNuke) {
            if (!shot.active) startLaunch(shot);
            tank.weapon = Nuke;
        } else if (command.fireMegaNuke) {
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
