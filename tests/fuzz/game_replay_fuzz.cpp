// The replay reader on arbitrary bytes: it never reads outside them, and
// whatever it accepts is written back into a replay that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/replay.h"
#include "tests/fuzz/fuzz_support.h"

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
