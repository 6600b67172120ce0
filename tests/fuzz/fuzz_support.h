// Shared by the worlddata fuzz targets: the same bytes as a stdio stream,
// so the file and the memory reading paths can be held against each other.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace fuzz {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File openBytes(std::string_view bytes) {
    File file(std::tmpfile());
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        std::abort();
    }
    std::rewind(file.get());
    return file;
}

inline void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzz
