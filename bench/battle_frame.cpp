// The cost of one battle frame (both tanks moving and firing over a busy
// area, the HUD, full detail), on a backend whose retrace does not wait,
// next to the cost of two plain 64000-byte copies measured in the same run,
// and what network play adds to it: saving and restoring the match, and
// playing ticks again. Where a figure has a goal, meets_goal says whether
// the figure printed beside it reaches it: a battle frame at 20 objects a
// kind within 3 times the two copies, a 12-tick rollback at 20 objects a
// kind within 0.3 % of a 70 Hz frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "assets/datafile_layout.h"
#include "game/battle/battle_internal.h"
#include "game/battle/match_state.h"
#include "game/net/net_wire.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/support/test_backend.h"

namespace {

using worlddata::ObjectKind;


constexpr const auto& kSheet = assets::kSheetCells;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The yardstick of the frame: two 64000-byte copies.
struct TwoCopies {
    std::vector<uint8_t> a = std::vector<uint8_t>(kit::kLayerBytes, 1);
    std::vector<uint8_t> b = std::vector<uint8_t>(kit::kLayerBytes);
    std::vector<uint8_t> c = std::vector<uint8_t>(kit::kLayerBytes);
    double cpuNs = 0;
    long passes = 0;

    void run(int count) {
        const double t0 = cpuSeconds();
        for (int i = 0; i < count; ++i) {
            a[static_cast<std::size_t>(passes + i) % a.size()] = static_cast<uint8_t>(i);
            std::memcpy(b.data(), a.data(), a.size());
            std::memcpy(c.data(), b.data(), b.size());
            benchmark::DoNotOptimize(c.data());
            benchmark::ClobberMemory();
        }
        cpuNs += (cpuSeconds() - t0) * 1e9;
        passes += count;
    }
    double perPassNs() const { return passes ? cpuNs / static_cast<double>(passes) : 0; }
};

// CPU nanoseconds of two 64000-byte copies, measured once.
double twoCopiesNs() {
    TwoCopies copies;
    copies.run(4000);
    return copies.perPassNs();
}

void setUpBattle(game::Game& game, game::RoundState& round, int objectsPerKind) {
    kit::setBackend(std::make_unique<testsupport::TestBackend>(testsupport::TestBackend::Options{"no-wait", false, 0}));
    kit::kitClose();
    kit::kitInit(4, 6, 0);
    kit::setGraphicsMode();
    kit::installKeyboard();

    game.paletteBuffer.fill(0);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) game.paletteBuffer[i * 3 + c] = static_cast<uint8_t>(i / 4);
    kit::setPalette(game.paletteBuffer);

    kit::clearLayer(3);
    for (int id = 0; id < game::SpriteCount; ++id)
        kit::fillBox(3, kSheet[id].x1, kSheet[id].y1, kSheet[id].x2, kSheet[id].y2, 100 + id);
    kit::fillBox(3, 160, 0, 180, 20, 255);
    for (int id = 0; id < game::SpriteCount; ++id)
        kit::getSprite(3, kSheet[id].x1, kSheet[id].y1, kSheet[id].x2, kSheet[id].y2,
                       game.sprites[id]);

    // Objects of every kind spread over a grid, tanks in two lanes.
    kit::fillBox(3, 0, 0, 319, 199, 255);
    static constexpr int pictures[4] = {game::SprTrees, game::SprWall, game::SprHouse,
                                        game::SprWater1};
    for (ObjectKind kind : worlddata::kAllKinds) {
        auto& table = game.area[kind];
        auto& state = game.state(kind);
        table.count = static_cast<int16_t>(objectsPerKind);
        for (int i = 0; i < table.count; ++i) {
            const int cell = (i * 4 + static_cast<int>(kind)) * 50 / objectsPerKind;
            table.positions[i] = {static_cast<int16_t>((cell % 14) * 22),
                                  static_cast<int16_t>((cell / 14) * 11 % 160)};
            kit::putSprite(3, table.positions[i].x, table.positions[i].y,
                           game.sprites[pictures[static_cast<int>(kind)]]);
            state.hits[i] = 0;
            state.animFrame[i] = 1;
        }
        // A fifth already burning, so the flames run too.
        if (kind == ObjectKind::Trees || kind == ObjectKind::Houses)
            for (int i = 0; i < objectsPerKind / 5; ++i) state.hits[i] = 40;
    }
    game.tanks[0].x = 60;
    game.tanks[0].y = 80;
    game.tanks[1].x = 240;
    game.tanks[1].y = 80;
    game.settings.detailMode = 2;
    game.settings.timeLimitOn = 1;
    game.settings.skillLevel = 1;
    game::startRound(game, round);
}

// Keeps the round going: no destruction, no stall, ammunition and time left.
void keepAlive(game::Game& game) {
    game.roundStartTime = kit::timeOfDay();
    for (auto& t : game.tanks) {
        t.damage = 0;
        t.stalled = false;
        t.engineRunning = true;
        t.statusText.clear();
        t.nukes = 5000;
        t.megaNukes = 100;
    }
}

void BM_BattleFrame(benchmark::State& state) {
    game::Game game;
    game::RoundState round;
    setUpBattle(game, round, static_cast<int>(state.range(0)));
    // Player 1 fires Nukes, player 2 MegaNukes; both drive up and down.
    kit::hw::keyEvent(29, true);
    kit::hw::keyEvent(58, true);

    // The copies are measured in short batches between the frames, so a
    // machine whose speed drifts during the run (a shared host, a clock
    // that steps) charges both sides alike.
    TwoCopies copies;
    copies.run(64);
    long frame = 0;
    long ended = 0;
    double frameCpuNs = 0;
    double t0 = cpuSeconds();
    for (auto _ : state) {
        if (frame % 256 == 255) {
            frameCpuNs += (cpuSeconds() - t0) * 1e9;
            state.PauseTiming();
            copies.run(64);
            state.ResumeTiming();
            t0 = cpuSeconds();
        }
        if (frame % 80 == 0) {
            const bool up = (frame / 80) % 2 == 0;
            kit::hw::keyEvent(72, up);
            kit::hw::keyEvent(80, !up);
            kit::hw::keyEvent(17, !up);
            kit::hw::keyEvent(31, up);
        }
        keepAlive(game);
        if (game::runFrame(game, round)) ++ended;
        ++frame;
    }
    frameCpuNs += (cpuSeconds() - t0) * 1e9;
    const double frameNs = frameCpuNs / static_cast<double>(frame ? frame : 1);
    const double copiesNs = copies.perPassNs();
    kit::hw::releaseAllKeys();

    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frame_ns"] = frameNs;
    state.counters["two_copies_ns"] = copiesNs;
    state.counters["frame_per_two_copies"] = frameNs / copiesNs;
    state.counters["rounds_ended"] = static_cast<double>(ended);
    if (state.range(0) == 20) {
        constexpr double kGoalFramePerTwoCopies = 3;
        state.counters["goal_frame_per_two_copies"] = kGoalFramePerTwoCopies;
        state.counters["meets_goal"] = frameNs / copiesNs <= kGoalFramePerTwoCopies ? 1 : 0;
    }
    kit::kitClose();
}
// A busy area, and a full one (the most objects an area can hold).
BENCHMARK(BM_BattleFrame)->Arg(20)->Arg(worlddata::kMaxObjects);

// Network play saves the whole match state every tick and, on a wrong
// guess, restores an earlier one and plays up to 12 ticks again (each saved
// anew). A 70 Hz frame lasts 14.3 ms; the rollback must stay well inside it.
enum class StateStep { Save, Restore, Checksum };

void BM_MatchState(benchmark::State& state) {
    game::Game game;
    game::RoundState round;
    setUpBattle(game, round, worlddata::kMaxObjects);
    const auto step = static_cast<StateStep>(state.range(0));
    game::MatchState snapshot;
    game::captureState(game, snapshot);
    const double copiesNs = twoCopiesNs();
    uint32_t sum = 0;
    for (auto _ : state) {
        switch (step) {
            case StateStep::Save: game::captureState(game, snapshot); break;
            case StateStep::Restore: game::restoreState(game, snapshot); break;
            case StateStep::Checksum: sum += game::stateChecksum(game); break;
        }
        benchmark::DoNotOptimize(snapshot.screen.data());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["two_copies_ns"] = copiesNs;
    kit::kitClose();
}
BENCHMARK(BM_MatchState)
    ->ArgName("save0_restore1_checksum2")
    ->Arg(static_cast<int>(StateStep::Save))
    ->Arg(static_cast<int>(StateStep::Restore))
    ->Arg(static_cast<int>(StateStep::Checksum));

// range(1): the ticks played again (12, the old window; the prediction
// window now, the deepest a rollback goes).
void BM_Rollback(benchmark::State& state) {
    game::Game game;
    game::RoundState round;
    setUpBattle(game, round, static_cast<int>(state.range(0)));
    kit::hw::keyEvent(29, true);
    kit::hw::keyEvent(58, true);
    kit::hw::keyEvent(72, true);
    kit::hw::keyEvent(31, true);
    keepAlive(game);
    const auto depth = static_cast<std::size_t>(state.range(1));
    std::vector<game::MatchState> saved(depth + 1);
    game::captureState(game, saved[0]);
    const double copiesNs = twoCopiesNs();
    const double t0 = cpuSeconds();
    for (auto _ : state) {
        game::restoreState(game, saved[0]);
        for (std::size_t t = 1; t <= depth; ++t) {
            game::captureState(game, saved[t]);
            game::playFrame(game, t == 1 ? game::FramePhase::Battle : game::FramePhase::Whole);
            kit::copyLayer(game::kPlayfieldLayer, game::kScreenLayer);
        }
    }
    const double rollbackNs = (cpuSeconds() - t0) * 1e9 / static_cast<double>(state.iterations());
    kit::hw::releaseAllKeys();
    state.counters["rollback_us"] = rollbackNs / 1000.0;
    state.counters["share_of_a_frame"] = rollbackNs / (1e9 / 70.0);
    state.counters["two_copies_ns"] = copiesNs;
    if (state.range(0) == 20 && depth == 12) {
        constexpr double kGoalShareOfAFrame = 0.003;
        state.counters["goal_share_of_a_frame"] = kGoalShareOfAFrame;
        state.counters["meets_goal"] = rollbackNs / (1e9 / 70.0) <= kGoalShareOfAFrame ? 1 : 0;
    }
    kit::kitClose();
}
BENCHMARK(BM_Rollback)
    ->ArgNames({"objects", "ticks"})
    ->ArgsProduct({{20, worlddata::kMaxObjects}, {12, game::kMaxPrediction}})
    ->Unit(benchmark::kMicrosecond);

void BM_TwoScreenCopies(benchmark::State& state) {
    std::vector<uint8_t> a(kit::kLayerBytes, 1), b(kit::kLayerBytes), c(kit::kLayerBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        std::memcpy(c.data(), b.data(), b.size());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kit::kLayerBytes);
}
BENCHMARK(BM_TwoScreenCopies);

}  // namespace

BENCHMARK_MAIN();
