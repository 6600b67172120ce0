// The computer player's plan: what the area holds, the cost of every cell,
// the firing places and the way there.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include "game/computer/computer_internal.h"

namespace game::computer_detail {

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

}  // namespace game::computer_detail
