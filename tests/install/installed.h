// An installed copy of the build (cmake --install into a temporary prefix)
// and the programs started from it the way a player starts them: from some
// other folder, with a home of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_run.h"

namespace installtest {

// The files under a folder (relative paths) with their sizes and times.
using Tree = std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>;
Tree snapshot(const std::string& folder);
// The relative paths of the files under a folder, sorted.
std::vector<std::string> filesUnder(const std::string& folder);

// cmake --install of the build into `prefix`; "" on success, else what it said.
std::string installInto(const std::string& prefix);

// Runs `program` with the current directory `cwd` and HOME `home`, without
// XDG_DATA_HOME unless `xdgDataHome` is given; the music finds the stand-in
// soundfont `soundFont`.
shelltest::RunResult runAsPlayer(const std::string& cwd, const std::string& home,
                                 const std::string& program, const std::vector<std::string>& args,
                                 const std::string& soundFont, const std::string& xdgDataHome = "",
                                 const std::string& input = "");

// The player's folder of a home without XDG_DATA_HOME.
inline std::string playerFolder(const std::string& home) { return home + "/.local/share/brova"; }

}  // namespace installtest
