// Where the programs' files live: a game directory, or an installed game's
// shipped data and the player's own folder.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/kit.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// The data folder relative to the folder of the installed programs
// (PREFIX/games and PREFIX/share/games/brova).
constexpr const char* kDataFromPrograms = "../share/games/brova";
constexpr const char* kDatafileName = "BROVA.DAT";

std::optional<FileFolders>& chosen() {
    static std::optional<FileFolders> folders;
    return folders;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

FileFolders decide() {
    // A game directory (the datafile in the current directory) keeps
    // everything in it, wherever the program lies.
    std::error_code ec;
    if (fs::exists(resolvePath(kDatafileName), ec)) return {};
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path data = (program.parent_path() / kDataFromPrograms).lexically_normal();
    if (!fs::is_regular_file(data / kDatafileName, ec)) return {};

    // The XDG base directory rule: an absolute XDG_DATA_HOME, or ~/.local/share.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path player = xdg != nullptr && xdg[0] == '/' ? fs::path(xdg)
                                                    : fs::path(homeFolder()) / ".local/share";
    player /= "brova";
    fs::create_directories(player, ec);
    return {player.string(), data.string()};
}

}  // namespace

const FileFolders& fileFolders() {
    if (!chosen()) {
        chosen() = FileFolders{};  // the datafile is looked for in the current directory
        chosen() = decide();
    }
    return *chosen();
}

void setFileFolders(const FileFolders& folders) { chosen() = folders; }

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) return false;
    }
    return true;
}

}  // namespace kit
