// The replay reader on arbitrary bytes: it never reads outside them, and
// whatever it accepts is written back into a replay that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/battle/frame.h"
#include "game/match/replay.h"
#include "tests/fuzz/fuzz_support.h"

// The replay reader never plays a frame: the frame rules (and the whole
// battle they pull in) stay out of this target. The command stream's code
// that asks them is linked but not reached.
bool game::frameTakesCommand(const Game&, FramePhase, bool) { return false; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    game::Replay replay;
    std::string error;
    if (!game::decodeReplay(bytes, replay, error)) {
        fuzz::require(!error.empty());
        return 0;
    }
    fuzz::require(replay.commands.size() <= game::kMaxReplayTicks);
    game::Replay again;
    fuzz::require(game::decodeReplay(game::encodeReplay(replay), again, error));
    fuzz::require(again.commands == replay.commands);
    fuzz::require(again.checksums == replay.checksums);
    fuzz::require(again.start.menuRandom == replay.start.menuRandom && again.start.battleRandom == replay.start.battleRandom);
    return 0;
}
