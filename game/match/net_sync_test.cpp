// --sync-test: a match played with commands that follow from the tick
// alone, going back a few ticks after every tick and playing them again:
// any state the snapshots leave out, or any rule that reads something
// besides the state and the command, shows as a difference of checksums.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>

#include "game/battle/battle_internal.h"
#include "game/battle/match_state.h"
#include "game/match/net_match.h"

namespace game {
namespace {

// Commands that follow from the tick alone, so a tick played again gets
// the same: both tanks steer and fire at random, and a key is held now and
// then for the waits between rounds.
class RandomSource final : public CommandSource {
public:
    explicit RandomSource(uint64_t seed) : seed_(seed) {}
    MatchCommand command(const Game&, uint32_t tick) override {
        uint64_t z = seed_ + 0x9e3779b97f4a7c15ull * (tick / 6 + 1);  // a command lasts six ticks
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        MatchCommand c;
        for (auto& t : c.tanks) {
            t.steer = static_cast<Steer>(z % 5);
            t.fireNuke = (z >> 3) % 3 == 0;
            t.fireMegaNuke = (z >> 5) % 7 == 0;
            z >>= 8;
        }
        if ((tick / 35) % 2 == 0) c.anyKey = 57;
        return c;
    }

private:
    uint64_t seed_;
};

// Every tick of a round is played, then the last few again from their
// saved start; each start and the end must give the checksum they gave
// the first time.
class SyncTester final : public SyncTestRunner {
    struct Slot {
        uint32_t tick = ~0u;
        uint32_t checksum = 0;  // of the state the tick starts from
        MatchState state;
        // What the tick was played with, and the checksum where it took its command.
        FramePhase phase = FramePhase::Whole;
        TickCommands commands;
        FrameOutput out;
    };

public:
    static constexpr uint32_t kDepth = 7;

    RoundResult playRound(Game& game, RoundState& round) override {
        uint32_t base = matchTick(game);
        for (;;) {
            const uint32_t tick = matchTick(game);
            Slot& s = slot(tick);
            s.tick = tick;
            captureState(game, s.state);
            s.checksum = stateChecksum(game);
            s.phase = tick != base ? FramePhase::Whole : FramePhase::Battle;
            s.commands = frameCommands(game, s.phase);
            s.commands.wantChecksum = true;
            s.out = advanceFrame(game, s.phase, s.commands);
            frameDone(game, s.out);
            if (s.out.stop == FrameStop::MatchKeys) {
                if (std::optional<RoundResult> r = matchKeys(game, round, s.commands.command)) return *r;
                // A pause or a screenshot took its time: the frames go on
                // from here as from a round's start.
                base = matchTick(game);
                continue;
            }
            if (s.out.stop != FrameStop::None) return *endOfRound(game, s.out.stop);
            showFrame(game);
            playAgain(game, base, tick);
        }
    }

    uint64_t ticksPlayedAgain() const override { return playedAgain_; }

private:
    uint64_t playedAgain_ = 0;

    Slot& slot(uint32_t tick) { return ring_[tick % ring_.size()]; }

    // The last few ticks again from their saved start, with the commands
    // they were played with: no source is asked twice.
    void playAgain(Game& game, uint32_t base, uint32_t last) {
        const uint32_t end = matchTick(game);
        const uint32_t after = stateChecksum(game);
        const uint32_t from = last + 1 - std::min(kDepth, last + 1 - base);
        kit::setSoundsHeld(true);
        restoreState(game, slot(from).state);
        setMatchTick(game, from);
        for (uint32_t u = from; u <= last; ++u) {
            const Slot& s = slot(u);
            if (stateChecksum(game) != s.checksum) differs(u);
            const FrameOutput out = advanceFrame(game, s.phase, s.commands);
            if (out.tookCommand != s.out.tookCommand || out.checksum != s.out.checksum) differs(u);
            kit::copyLayer(kPlayfieldLayer, kScreenLayer);
            setMatchTick(game, u + 1);
            ++playedAgain_;
        }
        kit::setSoundsHeld(false);
        if (matchTick(game) != end || stateChecksum(game) != after) differs(end);
    }

    [[noreturn]] static void differs(uint32_t tick) {
        throw NetworkFailure("sync test: the state differs when tick " + std::to_string(tick) +
                             " is played again");
    }

    std::array<Slot, kDepth + 2> ring_;
};

}  // namespace

std::unique_ptr<SyncTestRunner> makeSyncTester() { return std::make_unique<SyncTester>(); }

int playSyncTest(Game& game, const std::function<void(Game&)>& match) {
    SyncTester tester;
    game.input.source = std::make_unique<RandomSource>(kit::randomSeed());
    game.input.rollback = &tester;
    if (game.options.rounds > 0) game.settings.roundsToPlay = static_cast<int16_t>(game.options.rounds);
    int status = kExitNormal;
    std::string message;
    try {
        match(game);
        message = "sync test: " + std::to_string(tester.ticksPlayedAgain()) + " ticks played again, no difference";
    } catch (const NetworkFailure& failure) {
        message = failure.what();
        status = kExitDesync;
        endMatchInput(game);
    }
    game.input.rollback = nullptr;
    kit::setSoundsHeld(false);
    kit::midiSynthStop();
    kit::kitClose();
    std::cerr << message << "\n";
    return status;
}

}  // namespace game
