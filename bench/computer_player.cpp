// The cost of the computer player's decisions: two computer tanks fighting
// over a busy area (50 objects of each kind), their commands applied to the
// tanks and projectiles by a small stand-in for the rules, so that the
// decisions see moving tanks and shots in flight. Reported per decision:
// the mean, and the worst single one seen (CPU time of the thread). BM_DecisionAreaChangedEveryTick
// is the worst case, a path search in every decision (as when an object
// burns down). The floor is a copy of what a decision has to look at: the
// area, its battle state and the tank records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>

#include "game/battle/battle_internal.h"
#include "game/computer/computer_player.h"
#include "game/battle/game_state.h"

namespace {

using worlddata::ObjectKind;

// CPU time of this thread: a decision that the machine interrupts is not
// charged for the time it spent waiting.
double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void setSize(kit::SpriteBuffer& sprite, int w, int h) {
    sprite.reserveBytes(4);
    sprite.words()[0] = static_cast<uint16_t>(w * 8);
    sprite.words()[1] = static_cast<uint16_t>(h);
}

void busyArea(game::Game& g) {
    for (auto& s : g.sprites) setSize(s, 20, 20);
    setSize(g.sprites[game::SprTrees], 43, 20);
    std::mt19937 random(42);
    for (int k = 0; k < 4; ++k) {
        auto& table = g.area[static_cast<ObjectKind>(k)];
        table.count = 50;
        for (int i = 0; i < 50; ++i) {
            // Kept off the two start corners.
            int x = 40 + static_cast<int>(random() % 220);
            int y = static_cast<int>(random() % 160);
            table.positions[i] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        }
        g.objects[k].hits.fill(0);
    }
    g.tanks[0].x = 0;
    g.tanks[0].y = 0;
    g.tanks[1].x = 300;
    g.tanks[1].y = 160;
    for (auto& t : g.tanks) {
        t.nukes = 5000;
        t.megaNukes = 100;
        t.engineRunning = true;
    }
}

// Moves a tank and its projectile by a command, roughly as the rules do.
void apply(game::Game& g, int p, const game::TankCommand& c) {
    game::TankRecord& t = g.tanks[p];
    static constexpr int dx[5] = {0, 0, -1, 0, 1};
    static constexpr int dy[5] = {0, -1, 0, 1, 0};
    static constexpr int16_t facing[5] = {0, game::FacingUp, game::FacingLeft, game::FacingDown,
                                          game::FacingRight};
    const int s = static_cast<int>(c.steer);
    if (s != 0) {
        t.facing = facing[s];
        t.x = static_cast<int16_t>(std::clamp(t.x + dx[s], 0, static_cast<int>(game::kMaxX)));
        t.y = static_cast<int16_t>(std::clamp(t.y + dy[s], 0, static_cast<int>(game::kMaxY)));
    }
    game::ShotState& shot = t.shot;
    if ((c.fireNuke || c.fireMegaNuke) && !shot.active) {
        shot.active = true;
        shot.direction = t.facing;
        shot.x = t.x;
        shot.y = t.y;
    }
    if (shot.active) {
        const int d = shot.direction;
        shot.x = static_cast<int16_t>(shot.x + (d == game::FacingLeft ? -5 : d == game::FacingRight ? 5 : 0));
        shot.y = static_cast<int16_t>(shot.y + (d == game::FacingUp ? -5 : d == game::FacingDown ? 5 : 0));
        const game::TankRecord& o = g.tanks[1 - p];
        const bool hit = std::abs(shot.x - o.x) < 20 && std::abs(shot.y - o.y) < 20;
        if (hit || shot.x < 0 || shot.y < 0 || shot.x > game::kMaxX || shot.y > game::kMaxY)
            shot.active = false;
    }
}

void runDecisions(benchmark::State& state, bool changeEveryTick) {
    game::Game g;
    busyArea(g);
    std::array<std::unique_ptr<game::TankDriver>, 2> drivers = {
        game::makeComputerPlayer(game::ComputerLevel::Hard, 1),
        game::makeComputerPlayer(game::ComputerLevel::Hard, 2)};
    uint32_t tick = 0;
    double worstNs = 0, totalNs = 0;
    for (auto _ : state) {
        if (changeEveryTick) g.objects[static_cast<int>(ObjectKind::Trees)].hits[tick % 50] ^= 30;
        // A fresh round now and then, from the corners.
        if (tick % 4000 == 0) busyArea(g);
        for (int p = 0; p < 2; ++p) {
            const double t0 = threadCpuNs();
            const game::TankCommand c = drivers[p]->drive(g, p, tick, {});
            const double ns = threadCpuNs() - t0;
            worstNs = std::max(worstNs, ns);
            totalNs += ns;
            apply(g, p, c);
        }
        ++tick;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
    state.counters["decision_us"] = totalNs / 1000.0 / (static_cast<double>(state.iterations()) * 2);
    state.counters["worst_decision_us"] = worstNs / 1000.0;
}

void BM_DecisionHardAgainstHard(benchmark::State& state) { runDecisions(state, false); }
void BM_DecisionAreaChangedEveryTick(benchmark::State& state) { runDecisions(state, true); }

// The floor: one copy of what the two decisions of a retrace look at.
void BM_FloorCopyWhatADecisionSees(benchmark::State& state) {
    game::Game g;
    busyArea(g);
    worlddata::AreaObjects area;
    std::array<game::ObjectBattleState, 4> objects;
    std::array<game::TankRecord, 2> tanks;
    for (auto _ : state) {
        area = g.area;
        objects = g.objects;
        tanks = g.tanks;
        benchmark::DoNotOptimize(&area);
        benchmark::DoNotOptimize(&objects);
        benchmark::DoNotOptimize(tanks);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FloorCopyWhatADecisionSees);
BENCHMARK(BM_DecisionHardAgainstHard)->Iterations(200000);
BENCHMARK(BM_DecisionAreaChangedEveryTick)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
