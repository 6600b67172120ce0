/*
 * Installs the build into a prefix, runs programs with a player's environment and records a
 * folder's files, so that tests can compare its state before and after a run.
 */
#include "installed.h"

#include <algorithm>
#include <system_error>

namespace installtest {
namespace fs = std::filesystem;

// Maps each relative path to size and last write time; contents are not read, and empty folders
// leave no trace. A folder that cannot be opened gives an empty tree.
Tree snapshot(const std::string& folder) {
    Tree tree;
    std::error_code ec;
    // A successful increment clears ec, so a failed query on one entry does not end the walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        tree[fs::relative(it->path(), folder).string()] = {it->file_size(ec), it->last_write_time(ec)};
    }
    return tree;
}

std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : snapshot(folder)) names.push_back(entry.first);
    return names;  // the map keeps them sorted
}

std::string installInto(const std::string& prefix) {
    // The prefix is also cmake's working directory, so it has to exist first.
    fs::create_directories(prefix);
    const shelltest::RunResult r = shelltest::runProgram(
        prefix, BROVA_CMAKE, {"--install", BROVA_BUILD_ROOT, "--prefix", prefix});
    // The programs' own output files are gone again by now.
    return r.status == 0 ? "" : r.out + r.err;
}

shelltest::RunResult runAsPlayer(const std::string& cwd, const std::string& home,
                                 const std::string& program, const std::vector<std::string>& args,
                                 const std::string& soundFont, const std::string& xdgDataHome,
                                 const std::string& input) {
    fs::create_directories(home);
    // An empty xdgDataHome is still passed; the XDG convention treats it as unset, so HOME
    // decides.
    return shelltest::runProgram(cwd, program, args, input,
                                 {{"HOME", home},
                                  {"XDG_DATA_HOME", xdgDataHome},
                                  {"BROVA_SOUNDFONT", soundFont}});
}

}  // namespace installtest
