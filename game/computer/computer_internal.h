// The computer player's view of an area (a grid of cells with the cost of
// driving through each) and the player itself, shared by its planning
// (computer_planning.cpp: the area read, the paths and the firing places)
// and its driving (computer_player.cpp: dodging, aiming, the command).
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "game/battle/battle_internal.h"
#include "game/battle/game_state.h"
#include "game/computer/computer_player.h"

namespace game::computer_detail {

// ---------------------------------------------------------------- the grid

// Tank positions (top-left corners) every kStep pixels: 61 x 33 cells.
inline constexpr int kStep = 5;
inline constexpr int kCols = kMaxX / kStep + 1;
inline constexpr int kRows = kMaxY / kStep + 1;
inline constexpr int kCells = kCols * kRows;
inline constexpr int kTankSize = 20;
// Half-width of the overlap that makes a projectile hit a tank (both are
// 20x20 boxes).
inline constexpr int kHitReach = 20;
inline constexpr int kShotStep = 5;
// A projectile is first tested this far ahead of the tank that fired it.
inline constexpr int kFirstTestAhead = 25;

// Costs, in retraces of driving: a cell takes kStep retraces to cross, a
// damage point is worth kDamageCost retraces.
inline constexpr int kDamageCost = 40;
inline constexpr int kEdgeCost = 10;
inline constexpr int kSoftCost = kStep * 1 * kDamageCost;  // trees and houses: 1 a frame
// A stall stands the tank still for 5 s, unable to fire: worse than a wall.
inline constexpr int kWaterCost = 60000;
// Against a tank that has not fired for a while (it runs or hides), a
// stall costs only time: a river is crossed to get at it. While the stall's
// few seconds of grace last (the engine running again, water cannot stall
// it twice), water costs nothing more than ground.
inline constexpr int kHuntWaterCost = 40;
inline constexpr uint32_t kHuntAfterTicks = 5 * 70;
// Against such a tank that keeps moving, a far firing place is worth little:
// it is out of the line before the projectile arrives.
inline constexpr int kHuntRangeCost = 6;
inline constexpr int kWallCost = 8000;                     // 5 damage a frame
inline constexpr int kTankCost = 200000;                   // a collision ends the round
inline constexpr int kUnreached = INT_MAX / 4;

// Side by side (20 pixels apart) is close enough: a projectile launched
// there hits at once. Closer, the boxes touch and both tanks blow up.
inline constexpr int kFiringRangeMin = kTankSize;
// A wall in the way is shot down (it takes kWallHits shots), but only when
// no other place will do; a shot is worth this many retraces of driving.
inline constexpr int kShotCost = 4;
// Obstacles a projectile may have to burn through for the computer to
// fire at a tank it has lined up by chance (at a firing place it chose,
// it fires through whatever it chose to).
inline constexpr int kBurnLimit = 60;
// Standing on one spot without firing for this long means the plan went
// wrong: the spot is marked to be avoided and the way found again.
inline constexpr uint32_t kStuckTicks = 84;
inline constexpr int kAvoidCost = 3000;
// A moving tank is watched from this near, its course played this many
// retraces ahead: closer, a step aside may come too late.
inline constexpr int kWatchMovingTank = 34;
inline constexpr int kLookAhead = 8;

struct Tuning {
    int replanTicks;     // a path search at most this often (unless the area changes)
    int fireDelay;       // retraces lined up before it fires
    int aimSlack;        // lateral distance it takes for lined up (below 20 hits)
    bool leads;          // aims where a moving tank will be
    int dodgePercent;    // chance of dodging a projectile it can dodge
    bool megaNukes;      // uses MegaNukes when a hit is sure
    int passPercent;     // chance of letting a lined-up moment go by
    int preferredRange;  // distance it likes to fight at
    int restMin;         // retraces it waits after a shot, at least
    int restSpread;      // and up to this many more
    int fireJitter;      // up to this many retraces more before the first shot once lined up
};

inline constexpr Tuning kTuning[3] = {
    {30, 14, 32, false, 0, false, 60, 90, 4, 10, 0},  // EASY
    {12, 6, 19, true, 40, true, 25, 70, 0, 0, 0},      // NORMAL
    {4, 0, 19, true, 100, true, 0, 55, 0, 10, 1},    // HARD
};

inline int cellIndex(int col, int row) { return row * kCols + col; }

// Steps of the four steering directions, in Facing order (up, down, left, right).
inline constexpr int kDx[4] = {0, 0, -1, 1};
inline constexpr int kDy[4] = {-1, 1, 0, 0};
inline constexpr Steer kSteerOf[4] = {Steer::Up, Steer::Down, Steer::Left, Steer::Right};

inline int facingOf(Steer steer) {
    switch (steer) {
        case Steer::Down: return FacingDown;
        case Steer::Left: return FacingLeft;
        case Steer::Right: return FacingRight;
        default: return FacingUp;
    }
}

struct Box {
    int x, y, w, h;
};

// Whether a projectile fired from `from` (the tank's x or y) towards
// `target`, `sign` the way it flies, reaches the target's box before it
// leaves the playfield: one that would leave with its first step ends there
// untested, so a tank side by side with one at the edge never hits it.
inline bool reachesBeforeEdge(int from, int sign, int target, int maxCoord) {
    int p = from + sign * (kFirstTestAhead - kShotStep);
    do p += sign * kShotStep;
    while (sign * (p - target) <= -kHitReach);
    return p >= 0 && p <= maxCoord;
}

inline bool overlaps(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

inline int spriteWidth(const Game& game, int id) {
    const int w = game.sprites.size() > static_cast<std::size_t>(id) ? game.sprites[id].width() : 0;
    return w > 0 ? w : kTankSize;
}
inline int spriteHeight(const Game& game, int id) {
    const int h = game.sprites.size() > static_cast<std::size_t>(id) ? game.sprites[id].height() : 0;
    return h > 0 ? h : kTankSize;
}

// What stops a projectile between two places: the shots it takes to burn
// the trees and houses and to knock down the walls on the way (and whether
// there is a wall at all).
struct LineOfFire {
    bool wall = false;
    int hits = 0;
};

// A projectile on its way to a tank: its direction, the x (flying up or
// down) or y it flies along, how far ahead of it the tank is and how far to
// the side.
struct Threat {
    int direction;
    bool vertical;
    int line;
    int ahead;
    int offset;
};

struct Obstacle {
    Box box;
    ObjectKind kind;
    int hitsLeft;  // shots until projectiles pass (trees, houses)
};

// ---------------------------------------------------------------- the player

class ComputerPlayer final : public TankDriver {
public:
    ComputerPlayer(ComputerLevel level, uint32_t seed)
        : level_(level), tuning_(kTuning[static_cast<int>(level)]), random_(seed) {}

    TankCommand drive(const Game& game, int player, uint32_t tick, const TankCommand&) override;

private:
    void readArea(const Game& game);
    uint64_t areaSignature(const Game& game) const;
    // `among`: the obstacles to look at (all of them when not given).
    LineOfFire lineOfFire(int fromX, int fromY, int direction, int toX, int toY,
                          const std::vector<Obstacle>* among = nullptr) const;
    // The obstacles in a lane of the playfield, for the firing places along it.
    void collectLane(const Box& lane);
    void plan(const Game& game, int player);
    // What a tank at (x, y) drives into: the cost of every object its box overlaps.
    int boxCost(int x, int y) const;
    int cost(int cell) const { return terrain_[cell] + occupied_[cell] + water_[cell] * waterCost_; }
    int scoreOf(int col, int row) const {
        const int c = cellIndex(col, row);
        return dist_[c] >= kUnreached ? kUnreached : dist_[c] + cost(c);
    }
    std::optional<Steer> dodge(const Game& game, int player);
    // A step away from the other tank when it comes too close to miss.
    // `way`: the step its path takes.
    std::optional<Steer> keepClear(const Game& game, int player, Steer way) const;
    // The other tank's projectile, when it is on its way to a tank at (x, y).
    std::optional<Threat> threat(const Game& game, int player, int x, int y) const;
    bool underFire(const Game& game, int player, int x, int y) const {
        return threat(game, player, x, y).has_value();
    }
    // The command, unless its step leads into the path of a projectile.
    TankCommand keepOutOfFire(const Game& game, int player, TankCommand command) const;
    // `arrived`: at the end of its way, a firing place of the plan.
    std::optional<TankCommand> aim(const Game& game, int player, bool arrived);
    Steer followPath(const Game& game, int player) const;
    bool chance(int percent) {
        if (percent <= 0) return false;
        if (percent >= 100) return true;
        return static_cast<int>(random_() % 100) < percent;
    }

    ComputerLevel level_;
    Tuning tuning_;
    std::mt19937 random_;

    uint64_t signature_ = 0;
    bool haveArea_ = false;
    std::vector<Obstacle> obstacles_;
    std::vector<Obstacle> lane_;
    using Entry = std::pair<int, int>;  // distance, cell
    std::vector<Entry> open_;
    std::vector<int> terrain_ = std::vector<int>(kCells, 0);
    // Water objects under each cell: their cost depends on the other tank.
    std::vector<int> water_ = std::vector<int>(kCells, 0);
    int waterCost_ = kWaterCost;
    // The tick the other tank last had a projectile in flight.
    uint32_t enemyFiredAt_ = 0;
    // Whether the other tank moved, a bit for each of the last 64 retraces.
    uint64_t enemyMoves_ = 0;
    std::vector<int> occupied_ = std::vector<int>(kCells, 0);
    std::vector<int> dist_ = std::vector<int>(kCells, kUnreached);
    // The shots a firing place's line takes to clear (-1: not a firing place).
    std::vector<int> goalHits_ = std::vector<int>(kCells, -1);
    // Places where it stood without firing: the plan looks elsewhere.
    std::vector<int> avoid_ = std::vector<int>(kCells, 0);
    uint32_t lastActive_ = 0;  // the tick it last moved or fired
    int lastX_ = -1000, lastY_ = -1000, lastAmmunition_ = -1;
    // EASY rests between shots, giving a newcomer time.
    uint32_t restUntil_ = 0;
    uint32_t plannedAt_ = 0;
    uint32_t patience_ = 70;
    int rangeJitter_ = 0;
    bool planned_ = false;
    int plannedEnemyX_ = -1000, plannedEnemyY_ = -1000;

    int lastEnemyX_ = -1000, lastEnemyY_ = -1000;
    int enemyVx_ = 0, enemyVy_ = 0;
    uint32_t lastTick_ = 0;
    uint32_t tick_ = 0;
    int linedUpFor_ = 0;
    int fireDelay_ = tuning_.fireDelay;
    // The projectile this player decided about (dodge or not), by its line.
    int judgedShotDir_ = -1, judgedShotLine_ = -1;
    bool dodgeThisShot_ = false;
};

}  // namespace game::computer_detail
