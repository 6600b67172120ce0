/*
 * Settles on one soundfont path by trial opening, taking candidates from the option, the
 * environment and a fixed list in that order.
 */
#include "kit/platform/soundfont.h"

#include <cstdlib>
#include <cstdio>

#include "safefile/safefile.h"

namespace kit::platform {
namespace {

bool readable(const std::string& path) {
    if (path.empty()) return false;
    // A soundfont is a regular file; anything else would block or never end.
    std::FILE* f = safefile::openForReading(path);
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

std::string findSoundFont(const std::string& chosen) {
    // An explicit choice is final: when it cannot be read the result is empty, with no fallback to
    // the later sources.
    if (!chosen.empty()) return readable(chosen) ? chosen : std::string();
    // A variable set to nothing counts as unset.
    if (const char* env = std::getenv("BROVA_SOUNDFONT"); env != nullptr && *env != 0)
        return readable(env) ? std::string(env) : std::string();
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"}) {
        const std::string path = std::string("/usr/share/sounds/sf2/") + name;
        if (readable(path)) return path;
    }
    return "";
}

}  // namespace kit::platform
