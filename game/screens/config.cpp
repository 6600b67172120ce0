// "BROVA.CNF": the hardware settings the SETUP program writes, seven numeric
// lines, and the files the shell probes for.
#include <filesystem>
#include <system_error>

#include "game/screens/screens.h"
#include "safefile/safefile.h"

namespace game {
namespace {
namespace fs = std::filesystem;
}  // namespace

ConfigValues readConfigValues(worlddata::LineSource& source) {
    ConfigValues values{};
    std::string line;
    for (int i = 1; i <= 7; ++i) {
        // A short file leaves the rest at 0.
        if (!source.next(line)) break;
        values[i] = worlddata::parseWholeLineNumber(line);
    }
    return values;
}

ConfigValues readConfigValues(std::string_view fileBytes) {
    worlddata::LineSource source(fileBytes);
    return readConfigValues(source);
}

void applyConfigValues(GameSettings& settings, const ConfigValues& values) {
    settings.configValues = values;
    settings.soundDevices = values[1];
    settings.sbIrq = values[3];
    settings.sbDma = values[4];
    settings.detailMode = values[5];
    settings.timeLimitOn = values[6];
    // A 16-bit product: held at its limits instead of wrapping round.
    int product = static_cast<int>(values[7]) * 150;
    if (product > INT16_MAX) product = INT16_MAX;
    if (product < INT16_MIN) product = INT16_MIN;
    settings.slowdownLoops = static_cast<int16_t>(product);
}

bool presentButNotAFile(const std::string& name) {
    std::error_code ec;
    const fs::file_type type = fs::status(kit::resolvePath(name), ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::regular && type != fs::file_type::none;
}

uint64_t probeFile(const std::string& name, bool keepEmpty) {
    const std::string path = kit::resolvePath(name);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        // Made in place of the name itself, never through a dangling symlink.
        if (keepEmpty && fs::symlink_status(path, ec).type() == fs::file_type::not_found)
            safefile::writeReplacing(path, "");
        return 0;
    }
    if (ec || status.type() != fs::file_type::regular) return 0;
    const auto size = fs::file_size(path, ec);
    if (ec) return 0;
    if (size == 0 && !keepEmpty) fs::remove(path, ec);
    return size;
}

}  // namespace game
