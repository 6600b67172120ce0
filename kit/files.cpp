// File names as the programs write them ("LEVELS\X.LEV", "F6x6a.FNT") found
// on a file system that tells upper from lower case.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kit/kit.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The entry of `dir` named `component` regardless of case; the exact name
// wins, then the first match in name order so that the choice is stable.
bool findEntry(const std::string& dir, const std::string& component, std::string& found) {
    std::error_code ec;
    const fs::path dirPath = dir.empty() ? fs::path(".") : fs::path(dir);
    if (fs::exists(dirPath / component, ec)) {
        found = component;
        return true;
    }
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dirPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (sameIgnoringCase(name, component)) matches.push_back(name);
    }
    if (matches.empty()) return false;
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}

// `path` ("/" separators) with each component that exists in `base` (empty:
// the current directory) replaced by the entry's real name.
std::string matchNames(const std::string& base, const std::string& path) {
    const auto inBase = [&](const std::string& p) { return base.empty() ? p : base + "/" + p; };
    std::error_code ec;
    if (path.empty() || fs::exists(inBase(path), ec)) return inBase(path);

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }

    std::string result = path[0] == '/' ? "/" : base;
    bool matching = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) continue;
        std::string next = part;
        if (matching && part != "." && part != "..") matching = findEntry(result, part, next);
        if (!result.empty() && result.back() != '/') result += '/';
        result += next;
    }
    return result;
}

}  // namespace

std::string resolvePath(const std::string& name, FileUse use) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    const FileFolders& folders = fileFolders();
    if (folders.player.empty() || path.empty() || path[0] == '/') return matchNames("", path);
    // Installed: the player's own copy first, then the shipped one; whatever
    // is written, and whatever exists in neither, is the player's.
    const std::string own = matchNames(folders.player, path);
    std::error_code ec;
    if (use == FileUse::Write || fs::exists(own, ec)) return own;
    const std::string shipped = matchNames(folders.data, path);
    return fs::exists(shipped, ec) ? shipped : own;
}

}  // namespace kit
