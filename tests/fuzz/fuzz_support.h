// Shared by the fuzz targets: the same bytes as a stdio stream, so the file
// and the memory reading paths can be held against each other, and a
// scratch folder for the readers that take a file name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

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

// A folder of this process's own, removed when the process ends normally.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brova-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline const ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

// Writes the bytes as the whole of the file at path.
inline void writeFile(const std::string& path, std::string_view bytes) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        std::abort();
    }
}

}  // namespace fuzz
