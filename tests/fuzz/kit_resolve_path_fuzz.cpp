// File name lookup on arbitrary names: an existing name is kept as it is,
// "\" never survives, and a name found for a different spelling exists and
// matches it letter for letter regardless of case. The target works in a
// scratch folder of its own: give it corpus folders by absolute path.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The game directory's shape: mixed case names, a folder, a symlink.
void makeTree() {
    static bool made = false;
    if (made) return;
    made = true;
    const fs::path root = fuzz::scratch().path();
    fs::create_directories(root / "Levels" / "Deep");
    for (const char* name : {"F6x6A.FNT", "BROVA.DAT", "Levels/Field.LEV", "Levels/field.lev", "Levels/Deep/X.LEV"})
        std::ofstream(root / name) << "x";
    std::error_code ec;
    fs::create_symlink("Levels", root / "LINK", ec);
    if (chdir(root.c_str()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    makeTree();
    // Names as long as a path can be; NUL ends a C name anyway.
    std::string name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096));
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    const std::string resolved = kit::resolvePath(name);
    fuzz::require(resolved.find('\\') == std::string::npos);

    std::string plain = name;
    std::replace(plain.begin(), plain.end(), '\\', '/');
    std::error_code ec;
    if (fs::exists(plain, ec)) fuzz::require(resolved == plain);
    if (resolved != plain && !plain.empty() && plain.find("//") == std::string::npos &&
        plain.back() != '/' && fs::exists(resolved, ec))
        fuzz::require(sameIgnoringCase(resolved, plain));
    return 0;
}
