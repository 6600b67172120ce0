// The computer player at the wheel: dodging, keeping clear, aiming and the
// command of each retrace; and the choice of drivers a match is played with.
#include "game/computer/computer_player.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "game/battle/player_prefs.h"
#include "game/computer/computer_internal.h"

namespace game::computer_detail {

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

}  // namespace game::computer_detail

namespace game {

using computer_detail::ComputerPlayer;
using computer_detail::upperCase;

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
