// Where the programs' files live: a game directory, or an installed game's
// shipped data and the player's own folder.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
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

// The datafile in the current directory makes it a game directory when the
// programs can keep their files there or lie there themselves. The shipped
// data of an installed program never is one: started inside it, the
// program is still installed (and writes nothing there, even as root).
bool gameDirectoryHere(const fs::path& program, const fs::path& installedData) {
    std::error_code ec;
    if (!fs::exists(resolvePath(kDatafileName), ec)) return false;
    if (!installedData.empty() && fs::equivalent(installedData, ".", ec)) return false;
    if (::access(".", W_OK) == 0) return true;
    return !program.empty() && fs::equivalent(program.parent_path(), ".", ec);
}

FileFolders decide() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path data = (program.parent_path() / kDataFromPrograms).lexically_normal();
    if (!fs::is_regular_file(data / kDatafileName, ec)) data.clear();
    if (gameDirectoryHere(program, data) || data.empty()) return {};

    // The XDG base directory rule: an absolute XDG_DATA_HOME, or ~/.local/share.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path player = xdg != nullptr && xdg[0] == '/' ? fs::path(xdg)
                                                    : fs::path(homeFolder()) / ".local/share";
    player /= "brova";
    FileFolders folders{player.string(), data.string(), ""};
    fs::create_directories(player, ec);
    if (!ec && !fs::is_directory(player, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec && ::access(player.c_str(), W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
    if (ec) folders.problem = "cannot use the player's folder " + folders.player + ": " + ec.message();
    return folders;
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
