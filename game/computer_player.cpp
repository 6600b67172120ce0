#include "game/computer_player.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "game/battle_internal.h"
#include "game/game_state.h"
#include "game/player_prefs.h"

namespace game {
namespace {

// ---------------------------------------------------------------- the grid

// Tank positions (top-left corners) every kStep pixels: 61 x 33 cells.
constexpr int kStep = 5;
constexpr int kCols = kMaxX / kStep + 1;
constexpr int kRows = kMaxY / kStep + 1;
constexpr int kCells = kCols * kRows;
constexpr int kTankSize = 20;
// Half-width of the overlap that makes a projectile hit a tank (both are
// 20x20 boxes).
constexpr int kHitReach = 20;
constexpr int kShotStep = 5;
// A projectile is first tested this far ahead of the tank that fired it.
constexpr int kFirstTestAhead = 25;

// Costs, in retraces of driving: a cell takes kStep retraces to cross, a
// damage point is worth kDamageCost retraces.
constexpr int kDamageCost = 40;
constexpr int kEdgeCost = 10;
constexpr int kSoftCost = kStep * 1 * kDamageCost;  // trees and houses: 1 a frame
// A stall stands the tank still for 5 s, unable to fire: worse than a wall.
constexpr int kWaterCost = 60000;
// Against a tank that has not fired for a while (it runs or hides), a
// stall costs only time: a river is crossed to get at it. While the stall's
// few seconds of grace last (the engine running again, water cannot stall
// it twice), water costs nothing more than ground.
constexpr int kHuntWaterCost = 40;
constexpr uint32_t kHuntAfterTicks = 5 * 70;
// Against such a tank that keeps moving, a far firing place is worth little:
// it is out of the line before the projectile arrives.
constexpr int kHuntRangeCost = 6;
constexpr int kWallCost = 8000;                     // 5 damage a frame
constexpr int kTankCost = 200000;                   // a collision ends the round
constexpr int kUnreached = INT_MAX / 4;

// Side by side (20 pixels apart) is close enough: a projectile launched
// there hits at once. Closer, the boxes touch and both tanks blow up.
constexpr int kFiringRangeMin = kTankSize;
// A wall in the way is shot down (it takes kWallHits shots), but only when
// no other place will do; a shot is worth this many retraces of driving.
constexpr int kShotCost = 4;
// Obstacles a projectile may have to burn through for the computer to
// fire at a tank it has lined up by chance (at a firing place it chose,
// it fires through whatever it chose to).
constexpr int kBurnLimit = 60;
// Standing on one spot without firing for this long means the plan went
// wrong: the spot is marked to be avoided and the way found again.
constexpr uint32_t kStuckTicks = 84;
constexpr int kAvoidCost = 3000;
// A moving tank is watched from this near, its course played this many
// retraces ahead: closer, a step aside may come too late.
constexpr int kWatchMovingTank = 34;
constexpr int kLookAhead = 8;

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

constexpr Tuning kTuning[3] = {
    {30, 14, 32, false, 0, false, 60, 90, 4, 10, 0},  // EASY
    {12, 6, 19, true, 40, true, 25, 70, 0, 0, 0},      // NORMAL
    {4, 0, 19, true, 100, true, 0, 55, 0, 10, 1},    // HARD
};

int cellIndex(int col, int row) { return row * kCols + col; }

// Steps of the four steering directions, in Facing order (up, down, left, right).
constexpr int kDx[4] = {0, 0, -1, 1};
constexpr int kDy[4] = {-1, 1, 0, 0};
constexpr Steer kSteerOf[4] = {Steer::Up, Steer::Down, Steer::Left, Steer::Right};

int facingOf(Steer steer) {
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
bool reachesBeforeEdge(int from, int sign, int target, int maxCoord) {
    int p = from + sign * (kFirstTestAhead - kShotStep);
    do p += sign * kShotStep;
    while (sign * (p - target) <= -kHitReach);
    return p >= 0 && p <= maxCoord;
}

bool overlaps(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

int spriteWidth(const Game& game, int id) {
    const int w = game.sprites.size() > static_cast<std::size_t>(id) ? game.sprites[id].width() : 0;
    return w > 0 ? w : kTankSize;
}
int spriteHeight(const Game& game, int id) {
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

uint64_t ComputerPlayer::areaSignature(const Game& game) const {
    // Positions and whether each object still stops projectiles: a fallen
    // wall, burnt trees or a burnt house change it.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int k = 0; k < 4; ++k) {
        const worlddata::ObjectTable& table = game.area[static_cast<ObjectKind>(k)];
        const ObjectBattleState& state = game.objects[k];
        mix(static_cast<uint64_t>(table.count));
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
            mix(static_cast<uint16_t>(table.positions[i].x));
            mix(static_cast<uint16_t>(table.positions[i].y));
            const bool burnt = (k == static_cast<int>(ObjectKind::Trees) && state.hits[i] >= kTreeHits) ||
                               (k == static_cast<int>(ObjectKind::Houses) && state.hits[i] >= kHouseHits);
            mix(burnt ? 1 : 0);
        }
    }
    return h;
}

void ComputerPlayer::readArea(const Game& game) {
    obstacles_.clear();
    std::fill(terrain_.begin(), terrain_.end(), kStep);
    std::fill(water_.begin(), water_.end(), 0);
    for (int col = 0; col < kCols; ++col)
        for (int row = 0; row < kRows; ++row)
            if (col == 0 || row == 0 || col == kCols - 1 || row == kRows - 1)
                terrain_[cellIndex(col, row)] += kEdgeCost;

    struct KindInfo {
        ObjectKind kind;
        int sprite;
        int cellCost;
        int hitsToPass;  // shots until projectiles pass; -1: never stops them
    };
    const KindInfo kinds[4] = {
        {ObjectKind::Trees, SprTrees, kSoftCost, kTreeHits},
        {ObjectKind::Walls, SprWall, kWallCost, kWallHits},
        {ObjectKind::Houses, SprHouse, kSoftCost, kHouseHits},
        {ObjectKind::Water, SprWater1, 0, -1},
    };
    for (const KindInfo& info : kinds) {
        const worlddata::ObjectTable& table = game.area[info.kind];
        const ObjectBattleState& state = game.objects[static_cast<int>(info.kind)];
        const int w = spriteWidth(game, info.sprite);
        const int h = spriteHeight(game, info.sprite);
        for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
            const Box box{table.positions[i].x, table.positions[i].y, w, h};
            // Parked objects (fallen walls) are off the playfield.
            if (box.x >= kMaxX + kTankSize || box.y >= kMaxY + kTankSize) continue;
            int hitsLeft = 0;
            if (info.hitsToPass > 0) hitsLeft = std::max(0, info.hitsToPass - state.hits[i]);
            obstacles_.push_back({box, info.kind, hitsLeft});
            // Every cell whose tank box overlaps the object.
            const int c0 = std::max(0, (box.x - kTankSize) / kStep);
            const int c1 = std::min(kCols - 1, (box.x + box.w) / kStep);
            const int r0 = std::max(0, (box.y - kTankSize) / kStep);
            const int r1 = std::min(kRows - 1, (box.y + box.h) / kStep);
            for (int col = c0; col <= c1; ++col)
                for (int row = r0; row <= r1; ++row)
                    if (overlaps(Box{col * kStep, row * kStep, kTankSize, kTankSize}, box)) {
                        terrain_[cellIndex(col, row)] += info.cellCost;
                        if (info.kind == ObjectKind::Water) ++water_[cellIndex(col, row)];
                    }
        }
    }
}

void ComputerPlayer::collectLane(const Box& lane) {
    lane_.clear();
    for (const Obstacle& o : obstacles_)
        if (o.kind != ObjectKind::Water && overlaps(lane, o.box)) lane_.push_back(o);
}

LineOfFire ComputerPlayer::lineOfFire(int fromX, int fromY, int direction, int toX, int toY,
                                      const std::vector<Obstacle>* among) const {
    // The strip a projectile sweeps from the shooter's box to the target's.
    Box strip;
    if (direction == FacingUp || direction == FacingDown) {
        const int lo = std::min(fromY, toY), hi = std::max(fromY, toY);
        strip = {fromX, lo + kTankSize, kTankSize, std::max(0, hi - lo - kTankSize)};
    } else {
        const int lo = std::min(fromX, toX), hi = std::max(fromX, toX);
        strip = {lo + kTankSize, fromY, std::max(0, hi - lo - kTankSize), kTankSize};
    }
    LineOfFire line;
    if (strip.w <= 0 || strip.h <= 0) return line;
    for (const Obstacle& o : among ? *among : obstacles_) {
        if (o.kind == ObjectKind::Water || !overlaps(strip, o.box)) continue;
        if (o.kind == ObjectKind::Walls) line.wall = true;
        line.hits += o.hitsLeft;
    }
    return line;
}

int ComputerPlayer::boxCost(int x, int y) const {
    if (x < 0 || y < 0 || x > kMaxX || y > kMaxY) return kTankCost;
    const Box box{x, y, kTankSize, kTankSize};
    int total = 0;
    for (const Obstacle& o : obstacles_) {
        if (!overlaps(box, o.box)) continue;
        switch (o.kind) {
            case ObjectKind::Walls: total += kWallCost; break;
            case ObjectKind::Water: total += kWaterCost; break;
            default: total += kSoftCost; break;
        }
    }
    return total;
}

void ComputerPlayer::plan(const Game& game, int player) {
    const TankRecord& enemy = game.tanks[1 - player];
    const int ex = enemy.x, ey = enemy.y;

    // Keep clear of the other tank: running into it destroys both. Side by
    // side is allowed (it may be the only place to fire from), a little
    // farther is better.
    std::fill(occupied_.begin(), occupied_.end(), 0);
    for (int col = std::max(0, (ex - 24) / kStep); col <= std::min(kCols - 1, (ex + 24) / kStep); ++col)
        for (int row = std::max(0, (ey - 24) / kStep); row <= std::min(kRows - 1, (ey + 24) / kStep); ++row) {
            const int far = std::max(std::abs(col * kStep - ex), std::abs(row * kStep - ey));
            if (far < 25) occupied_[cellIndex(col, row)] = far < kTankSize ? kTankCost : 20;
        }
    std::fill(goalHits_.begin(), goalHits_.end(), -1);

    const TankRecord& me = game.tanks[player];
    const bool hunting = tick_ - enemyFiredAt_ >= kHuntAfterTicks;
    waterCost_ = me.stalled && me.engineRunning ? 0 : hunting ? kHuntWaterCost : kWaterCost;
    const int rangeCost = hunting && std::popcount(enemyMoves_) > 32 ? kHuntRangeCost : 2;

    // Firing places: on the other tank's column or row, at a fighting
    // distance. Trees, houses and walls between cost the shots it takes to
    // bring them down, a wall so many that it is chosen only when nothing
    // else is in reach.
    std::vector<Entry>& open = open_;
    open.clear();
    auto push = [&open](int d, int c) {
        open.push_back({d, c});
        std::push_heap(open.begin(), open.end(), std::greater<Entry>());
    };
    std::fill(dist_.begin(), dist_.end(), kUnreached);
    auto addGoal = [&](int col, int row, int direction, int lateral, int range) {
        const int c = cellIndex(col, row);
        const bool vertical = direction == FacingUp || direction == FacingDown;
        if (!reachesBeforeEdge(vertical ? row * kStep : col * kStep, vertical ? kDy[direction] : kDx[direction],
                               vertical ? ey : ex, vertical ? kMaxY : kMaxX))
            return;
        // Not where standing still costs damage (or stalls).
        if (occupied_[c] >= kTankCost || terrain_[c] >= kSoftCost || water_[c] > 0) return;
        const LineOfFire line = lineOfFire(col * kStep, row * kStep, direction, ex, ey, &lane_);
        // Every hit from farther takes longer to arrive: worth a way round.
        const int beyond = range - tuning_.preferredRange - rangeJitter_;
        const int penalty = (beyond > 0 ? beyond * rangeCost : -beyond / 2) + lateral +
                            line.hits * kShotCost + avoid_[c];
        if (penalty < dist_[c]) {
            dist_[c] = penalty;
            goalHits_[c] = line.hits;
            push(penalty, c);
        }
    };
    for (int dc = -2; dc <= 2; ++dc) {
        const int col = (ex + kStep / 2) / kStep + dc;
        if (col < 0 || col >= kCols) continue;
        const int lateral = std::abs(col * kStep - ex);
        if (lateral >= kHitReach - 5) continue;
        collectLane({col * kStep, 0, kTankSize, kMaxY + kTankSize});
        for (int row = 0; row < kRows; ++row) {
            const int range = std::abs(row * kStep - ey);
            if (range < kFiringRangeMin) continue;
            addGoal(col, row, row * kStep > ey ? FacingUp : FacingDown, lateral, range);
        }
    }
    for (int dr = -2; dr <= 2; ++dr) {
        const int row = (ey + kStep / 2) / kStep + dr;
        if (row < 0 || row >= kRows) continue;
        const int lateral = std::abs(row * kStep - ey);
        if (lateral >= kHitReach - 5) continue;
        collectLane({0, row * kStep, kMaxX + kTankSize, kTankSize});
        for (int col = 0; col < kCols; ++col) {
            const int range = std::abs(col * kStep - ex);
            if (range < kFiringRangeMin) continue;
            addGoal(col, row, col * kStep > ex ? FacingLeft : FacingRight, lateral, range);
        }
    }

    if (open.empty()) {
        // No firing place in reach of the eye: close in, the way round will show one.
        for (int c = 0; c < kCells; ++c) {
            const int range = std::abs(c % kCols * kStep - ex) + std::abs(c / kCols * kStep - ey);
            if (range < 40 || range > 90 || occupied_[c] != 0 || terrain_[c] >= kSoftCost || water_[c] > 0) continue;
            dist_[c] = 1000 + range + avoid_[c];
            push(dist_[c], c);
        }
    }
    // Costs to the nearest firing place, spreading out from all of them.
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
        const auto [d, c] = open.back();
        open.pop_back();
        if (d > dist_[c]) continue;
        const int col = c % kCols, row = c / kCols;
        const int through = d + cost(c);
        for (int k = 0; k < 4; ++k) {
            const int nc = col + kDx[k], nr = row + kDy[k];
            if (nc < 0 || nr < 0 || nc >= kCols || nr >= kRows) continue;
            const int n = cellIndex(nc, nr);
            if (through < dist_[n]) {
                dist_[n] = through;
                push(through, n);
            }
        }
    }
    plannedEnemyX_ = ex;
    plannedEnemyY_ = ey;
    planned_ = true;
}

Steer ComputerPlayer::followPath(const Game& game, int player) const {
    const TankRecord& me = game.tanks[player];
    const int x = me.x, y = me.y;
    const int col = x / kStep, row = y / kStep;
    if (x % kStep == 0 && y % kStep == 0) {
        // On a grid point: to the neighbour nearest a firing place, or stay.
        const int here = dist_[cellIndex(col, row)];
        int best = kUnreached;
        int bestDir = -1;
        // The facing first, so a straight run does not zigzag between equals.
        int tried[4] = {0, 1, 2, 3};
        if (me.facing > 0 && me.facing <= 3) std::swap(tried[0], tried[me.facing]);
        for (int k : tried) {
            const int nc = col + kDx[k], nr = row + kDy[k];
            if (nc < 0 || nr < 0 || nc >= kCols || nr >= kRows) continue;
            if (dist_[cellIndex(nc, nr)] >= here) continue;
            const int s = scoreOf(nc, nr);
            if (s < best) {
                best = s;
                bestDir = k;
            }
        }
        return bestDir < 0 ? Steer::None : kSteerOf[bestDir];
    }
    // Between grid points: on to the better of the points around, along x first.
    int bestScore = kUnreached + 1;
    int targetX = x, targetY = y;
    for (int cx : {col, std::min(col + 1, kCols - 1)}) {
        if (x % kStep == 0 && cx != col) continue;
        for (int ry : {row, std::min(row + 1, kRows - 1)}) {
            if (y % kStep == 0 && ry != row) continue;
            const int s = scoreOf(cx, ry);
            if (s < bestScore) {
                bestScore = s;
                targetX = cx * kStep;
                targetY = ry * kStep;
            }
        }
    }
    if (targetX < x) return Steer::Left;
    if (targetX > x) return Steer::Right;
    if (targetY < y) return Steer::Up;
    if (targetY > y) return Steer::Down;
    return Steer::None;
}

std::optional<Threat> ComputerPlayer::threat(const Game& game, int player, int x, int y) const {
    const TankRecord& enemy = game.tanks[1 - player];
    const ShotState& shot = enemy.shot;
    if (!shot.active) return std::nullopt;
    // A projectile about to be launched is where the next step will put it.
    const int d = shot.launching ? enemy.facing : shot.direction;
    if (d < 0 || d > 3) return std::nullopt;
    const int sx = shot.launching ? enemy.x + kDx[d] * (kFirstTestAhead - kShotStep) : shot.x;
    const int sy = shot.launching ? enemy.y + kDy[d] * (kFirstTestAhead - kShotStep) : shot.y;
    const bool vertical = kDx[d] == 0;
    Threat t{d, vertical, vertical ? sx : sy, vertical ? (y - sy) * kDy[d] : (x - sx) * kDx[d],
             vertical ? x - sx : y - sy};
    if (std::abs(t.offset) >= kHitReach || t.ahead <= -kHitReach) return std::nullopt;
    if (t.ahead > kHitReach) {
        const LineOfFire line = lineOfFire(sx, sy, d, x, y);
        if (line.wall || line.hits > 0) return std::nullopt;
    }
    return t;
}

TankCommand ComputerPlayer::keepOutOfFire(const Game& game, int player, TankCommand command) const {
    if (tuning_.dodgePercent == 0 || command.steer == Steer::None) return command;
    const TankRecord& me = game.tanks[player];
    const int k = facingOf(command.steer);
    if (!underFire(game, player, me.x, me.y) && underFire(game, player, me.x + kDx[k], me.y + kDy[k])) {
        command.steer = Steer::None;
        // Firing without the step would fire the other way.
        command.fireNuke = command.fireMegaNuke = false;
    }
    return command;
}

std::optional<Steer> ComputerPlayer::keepClear(const Game& game, int player, Steer way) const {
    const TankRecord& me = game.tanks[player];
    const TankRecord& enemy = game.tanks[1 - player];
    const bool moving = enemyVx_ != 0 || enemyVy_ != 0;
    // Side by side is safe while the other tank keeps still; a moving one
    // may drive into this one, so it is watched from farther.
    const int tooClose = moving ? kWatchMovingTank : kTankSize;
    if (std::abs(me.x - enemy.x) >= tooClose || std::abs(me.y - enemy.y) >= tooClose) return std::nullopt;
    // Each step (or standing) played a few retraces ahead, the other tank
    // going on as it goes: the nearest the boxes come, along the axis that
    // parts them most. Boxes 20 apart do not touch.
    auto closest = [&](int k) {
        const int sx = k < 0 ? 0 : kDx[k], sy = k < 0 ? 0 : kDy[k];
        int nearest = INT_MAX;
        for (int n = 1; n <= kLookAhead; ++n) {
            const int dx = std::abs(me.x + sx * n - enemy.x - enemyVx_ * n);
            const int dy = std::abs(me.y + sy * n - enemy.y - enemyVy_ * n);
            nearest = std::min(nearest, std::max(dx, dy));
        }
        return nearest;
    };
    const int wayDir = way == Steer::None ? -1 : facingOf(way);
    if (closest(wayDir) >= kTankSize + 2) return std::nullopt;
    const int here = boxCost(me.x, me.y);
    int best = -2, bestGap = -1;
    for (int k = -1; k < 4; ++k) {
        if (k >= 0 && boxCost(me.x + kDx[k], me.y + kDy[k]) > here) continue;
        const int gap = closest(k);
        if (gap > bestGap) {
            bestGap = gap;
            best = k;
        }
    }
    if (best == wayDir) return std::nullopt;
    return best < 0 ? Steer::None : kSteerOf[best];
}

std::optional<Steer> ComputerPlayer::dodge(const Game& game, int player) {
    const TankRecord& me = game.tanks[player];
    const TankRecord& enemy = game.tanks[1 - player];
    const std::optional<Threat> t = threat(game, player, me.x, me.y);
    if (!t) return std::nullopt;
    const bool vertical = t->vertical;
    const int ahead = t->ahead, offset = t->offset;

    // Decided once for each projectile: its line does not change in flight.
    if (judgedShotDir_ != t->direction || judgedShotLine_ != t->line) {
        judgedShotDir_ = t->direction;
        judgedShotLine_ = t->line;
        dodgeThisShot_ = chance(tuning_.dodgePercent);
    }
    if (!dodgeThisShot_) return std::nullopt;

    // Moves left before the projectile reaches this tank's box.
    const int movesLeft = std::max(1, (ahead - kHitReach) / kShotStep + 1);
    const int lateral = vertical ? me.x : me.y;
    const int lateralMax = vertical ? kMaxX : kMaxY;
    struct Way {
        int sign, moves;
    };
    Way ways[2] = {{1, kHitReach - offset}, {-1, kHitReach + offset}};
    if (ways[1].moves < ways[0].moves) std::swap(ways[0], ways[1]);
    for (const Way& way : ways) {
        if (way.moves > movesLeft) continue;
        const int end = lateral + way.sign * way.moves;
        if (end < 0 || end > lateralMax) continue;
        // Every place on the way must be dry, clear and away from the other tank.
        bool clear = true;
        for (int m = 1; m <= way.moves && clear; ++m) {
            const int px = vertical ? lateral + way.sign * m : me.x;
            const int py = vertical ? me.y : lateral + way.sign * m;
            clear = boxCost(px, py) == 0 && (std::abs(px - enemy.x) >= 24 || std::abs(py - enemy.y) >= 24);
        }
        if (!clear) continue;
        if (vertical) return way.sign > 0 ? Steer::Right : Steer::Left;
        return way.sign > 0 ? Steer::Down : Steer::Up;
    }
    return std::nullopt;
}

std::optional<TankCommand> ComputerPlayer::aim(const Game& game, int player, bool arrived) {
    const TankRecord& me = game.tanks[player];
    const TankRecord& enemy = game.tanks[1 - player];
    if (me.shot.active) return std::nullopt;
    if (me.nukes <= 0 && me.megaNukes <= 0) return std::nullopt;
    if (tick_ < restUntil_) return std::nullopt;

    // At the firing place its plan chose it fires through what the plan
    // chose to burn or knock down; on the way only through a little.
    int limit = kBurnLimit;
    if (arrived && me.x % kStep == 0 && me.y % kStep == 0)
        limit = std::max(limit, goalHits_[cellIndex(me.x / kStep, me.y / kStep)] + 5);

    int bestDir = -1;
    int bestMiss = INT_MAX;
    int bestRange = 0;
    LineOfFire bestLine;
    for (int d = 0; d < 4; ++d) {
        const bool vertical = kDx[d] == 0;
        const int sign = vertical ? kDy[d] : kDx[d];
        const int range = vertical ? (enemy.y - me.y) * sign : (enemy.x - me.x) * sign;
        if (range < kFiringRangeMin) continue;
        if (!reachesBeforeEdge(vertical ? me.y : me.x, sign, vertical ? enemy.y : enemy.x, vertical ? kMaxY : kMaxX))
            continue;
        // Retraces until the projectile reaches the other tank's box.
        const int ticks = std::max(1, (range - kFirstTestAhead - kHitReach) / kShotStep + 1);
        int lateral = vertical ? enemy.x : enemy.y;
        if (tuning_.leads) {
            lateral += (vertical ? enemyVx_ : enemyVy_) * ticks;
            lateral = std::clamp(lateral, 0, static_cast<int>(vertical ? kMaxX : kMaxY));
        }
        const int miss = std::abs(lateral - (vertical ? me.x : me.y));
        if (miss >= tuning_.aimSlack) continue;
        const LineOfFire line = lineOfFire(me.x, me.y, d, enemy.x, enemy.y);
        if (line.hits > limit) continue;
        // The facing it has costs nothing; another one costs a step.
        const int score = miss + (d == me.facing ? 0 : 3) + line.hits;
        if (score < bestMiss) {
            bestMiss = score;
            bestDir = d;
            bestRange = range;
            bestLine = line;
        }
    }
    if (bestDir < 0) {
        linedUpFor_ = 0;
        return std::nullopt;
    }
    if (++linedUpFor_ == 1 && tuning_.fireJitter > 0)
        fireDelay_ = tuning_.fireDelay + static_cast<int>(random_() % static_cast<uint32_t>(tuning_.fireJitter + 1));
    if (linedUpFor_ <= fireDelay_) return std::nullopt;
    if (chance(tuning_.passPercent)) return std::nullopt;

    TankCommand command;
    if (bestDir != me.facing) {
        // Turning is a step that way: not into anything worse than here, and
        // not into the other tank. Otherwise a step back first leaves room
        // to turn; at the firing place it chose, even when that scrapes a
        // wall (the only way to fire from a tight place), never on the way.
        const int here = boxCost(me.x, me.y);
        if (boxCost(me.x + kDx[bestDir], me.y + kDy[bestDir]) > here || bestRange <= kFiringRangeMin) {
            const int back = bestDir ^ 1;  // up-down, left-right
            const int behind = boxCost(me.x + kDx[back], me.y + kDy[back]);
            if (behind > here && (!arrived || behind >= kWaterCost)) return std::nullopt;
            command.steer = kSteerOf[back];
            return command;
        }
        command.steer = kSteerOf[bestDir];
    }
    if (tuning_.restMin + tuning_.restSpread > 0)
        restUntil_ = tick_ + tuning_.restMin + random_() % static_cast<uint32_t>(tuning_.restSpread + 1);
    const bool sure = bestLine.hits == 0 && (bestRange < 90 || (enemyVx_ == 0 && enemyVy_ == 0));
    if (tuning_.megaNukes && sure && me.megaNukes > 0) command.fireMegaNuke = true;
    else if (me.nukes > 0) command.fireNuke = true;
    else command.fireMegaNuke = true;
    return command;
}

TankCommand ComputerPlayer::drive(const Game& game, int player, uint32_t tick, const TankCommand&) {
    const TankRecord& me = game.tanks[player];
    const TankRecord& enemy = game.tanks[1 - player];

    // How the other tank moves (a jump is a new round, not a speed).
    const int vx = enemy.x - lastEnemyX_, vy = enemy.y - lastEnemyY_;
    const bool continuous = tick == lastTick_ + 1 && std::abs(vx) <= 1 && std::abs(vy) <= 1;
    enemyVx_ = continuous ? vx : 0;
    enemyVy_ = continuous ? vy : 0;
    lastEnemyX_ = enemy.x;
    lastEnemyY_ = enemy.y;
    tick_ = tick;
    enemyMoves_ = (continuous ? enemyMoves_ << 1 : 0) | (vx != 0 || vy != 0 ? 1 : 0);
    if (enemy.shot.active) enemyFiredAt_ = tick;

    // A jump of its own is a new round: what it learnt about the last one's
    // bad places goes. Moving or firing is progress; standing still without
    // firing for long is not, and the place is marked to be avoided.
    const int ammunition = me.nukes + me.megaNukes;
    const bool newRound = tick != lastTick_ + 1 || std::abs(me.x - lastX_) > 1 || std::abs(me.y - lastY_) > 1;
    lastTick_ = tick;
    if (newRound) {
        std::fill(avoid_.begin(), avoid_.end(), 0);
        restUntil_ = 0;
        enemyFiredAt_ = tick;
    }
    if (newRound || !me.engineRunning || me.x != lastX_ || me.y != lastY_ || ammunition != lastAmmunition_)
        lastActive_ = tick;
    lastX_ = me.x;
    lastY_ = me.y;
    lastAmmunition_ = ammunition;
    if (tick - lastActive_ >= kStuckTicks) {
        const int col = me.x / kStep, row = me.y / kStep;
        for (int c = std::max(0, col - 2); c <= std::min(kCols - 1, col + 3); ++c)
            for (int r = std::max(0, row - 2); r <= std::min(kRows - 1, row + 3); ++r)
                avoid_[cellIndex(c, r)] += kAvoidCost;
        planned_ = false;
        lastActive_ = tick;
    }

    const uint64_t signature = areaSignature(game);
    if (!haveArea_ || signature != signature_) {
        readArea(game);
        signature_ = signature;
        haveArea_ = true;
        planned_ = false;
    }
    if (!continuous && level_ == ComputerLevel::Easy) planned_ = false;
    // A plan is kept for a while once made: chasing every step of the other
    // tank gets nowhere when it chases back.
    const int moved = std::abs(enemy.x - plannedEnemyX_) + std::abs(enemy.y - plannedEnemyY_);
    const uint32_t age = tick - plannedAt_;
    if (!planned_ || (age >= static_cast<uint32_t>(tuning_.replanTicks) &&
                      (moved >= kHitReach || age >= patience_ || (moved > 0 && age >= patience_ / 2)))) {
        rangeJitter_ = static_cast<int>(random_() % 31) - 15;
        patience_ = 35 + random_() % 50;
        plan(game, player);
        plannedAt_ = tick;
    }

    if (!me.engineRunning) return {};
    if (std::optional<Steer> away = dodge(game, player)) {
        TankCommand command;
        command.steer = *away;
        return command;
    }
    const Steer way = followPath(game, player);
    if (std::optional<Steer> away = keepClear(game, player, way)) {
        TankCommand command;
        command.steer = *away;
        return command;
    }
    if (std::optional<TankCommand> shot = aim(game, player, way == Steer::None)) {
        // Turning to fire moves a pixel towards the other tank. Keeping the
        // facing, it may go on along its way, but only straight ahead: any
        // other step would turn the gun away.
        if (shot->steer == Steer::None) {
            if (me.facing >= 0 && me.facing <= 3 && way == kSteerOf[me.facing]) shot->steer = way;
            // Keeping the facing, it fires whatever the step.
            if (keepOutOfFire(game, player, *shot).steer == Steer::None) shot->steer = Steer::None;
            return *shot;
        }
        return keepOutOfFire(game, player, *shot);
    }
    TankCommand command;
    command.steer = way;
    return keepOutOfFire(game, player, command);
}

std::string upperCase(std::string_view text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

}  // namespace

std::optional<ComputerLevel> parseComputerLevel(std::string_view text) {
    const std::string upper = upperCase(text);
    if (upper == "EASY") return ComputerLevel::Easy;
    if (upper == "NORMAL") return ComputerLevel::Normal;
    if (upper == "HARD") return ComputerLevel::Hard;
    return std::nullopt;
}

const char* computerLevelName(ComputerLevel level) {
    switch (level) {
        case ComputerLevel::Easy: return "EASY";
        case ComputerLevel::Normal: return "NORMAL";
        case ComputerLevel::Hard: return "HARD";
    }
    return "HUMAN";
}

DriverChoice driverChoice(const PlayerPrefs& prefs, const std::array<std::string, 2>& overrides) {
    DriverChoice choice;
    for (int p = 0; p < 2; ++p) {
        const std::string value =
            !overrides[p].empty() ? overrides[p] : prefs.get(kDriverPrefs[p]).value_or("HUMAN");
        choice[p] = parseComputerLevel(value);
    }
    return choice;
}

uint32_t computerSeed(const Game& game, int player) {
    // Copies: the game's own generators are not moved on.
    Mt19937 battle = game.battleRandom;
    Mt19937 menu = game.menuRandom;
    uint32_t h = 2166136261u;
    for (uint32_t v : {static_cast<uint32_t>(battle()), static_cast<uint32_t>(menu()), static_cast<uint32_t>(player) + 1u}) h = (h ^ v) * 16777619u;
    return h;
}

std::unique_ptr<TankDriver> makeComputerPlayer(ComputerLevel level, uint32_t seed) {
    return std::make_unique<ComputerPlayer>(level, seed);
}

bool isComputerPlayer(const TankDriver* driver) {
    return dynamic_cast<const ComputerPlayer*>(driver) != nullptr;
}

void installComputerPlayers(Game& game, const DriverChoice& choice) {
    for (int p = 0; p < 2; ++p)
        if (choice[p]) game.input.drivers[p] = makeComputerPlayer(*choice[p], computerSeed(game, p));
}

void removeComputerPlayers(Game& game) {
    for (auto& driver : game.input.drivers)
        if (isComputerPlayer(driver.get())) driver.reset();
}

std::string refuseRemoteComputer(const std::array<std::string, 2>& overrides, int localSide) {
    const int remote = 1 - localSide;
    const std::string& choice = overrides[static_cast<std::size_t>(remote)];
    if (choice.empty() || choice == "HUMAN") return "";
    const std::string other = std::to_string(remote + 1);
    return "--computer " + other + ":" + choice + ": tank " + other +
           " is the other machine's in a network match; the computer can drive only this side's tank " +
           std::to_string(localSide + 1);
}

bool parseComputerOption(std::string_view value, std::array<std::string, 2>& overrides) {
    if (value.size() < 3 || (value[0] != '1' && value[0] != '2') || value[1] != ':') return false;
    const std::string_view level = value.substr(2);
    std::optional<ComputerLevel> parsed = parseComputerLevel(level);
    if (!parsed) {
        if (upperCase(level) != "HUMAN") return false;
        overrides[value[0] - '1'] = "HUMAN";
        return true;
    }
    overrides[value[0] - '1'] = computerLevelName(*parsed);
    return true;
}

}  // namespace game
