// brova-world list on arbitrary bytes: it ends, prints at most one row per
// area a world can hold plus its notes, and tells success from failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/brova-world/world_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch().file("LIST.WLD");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fuzz::File out(std::tmpfile());
    fuzz::File err(std::tmpfile());
    fuzz::require(out && err);
    const int status = worldtool::listWorld(path, out.get(), err.get());
    fuzz::require(status >= 0 && status <= 2);
    // Bounded output whatever the input: a row is short and there are at
    // most 99 areas besides a few notes.
    fuzz::require(std::ftell(out.get()) < 99 * 400 + 4000);
    return 0;
}
