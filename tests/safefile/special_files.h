// Special files made in a test's own folder: FIFOs, symlinks, folders,
// private device nodes and sockets, put where a program expects a file.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace specialfiles {

namespace fs = std::filesystem;

enum class Kind { Fifo, LinkToUserFile, DanglingLink, Directory, Device, Socket };

inline const std::vector<Kind>& allKinds() {
    static const std::vector<Kind> kinds = {Kind::Fifo,      Kind::LinkToUserFile, Kind::DanglingLink,
                                            Kind::Directory, Kind::Device,         Kind::Socket};
    return kinds;
}

inline const char* kindName(Kind k) {
    switch (k) {
    case Kind::Fifo: return "Fifo";
    case Kind::LinkToUserFile: return "LinkToUserFile";
    case Kind::DanglingLink: return "DanglingLink";
    case Kind::Directory: return "Directory";
    case Kind::Device: return "Device";
    case Kind::Socket: return "Socket";
    }
    return "?";
}

// Puts a special file of `kind` at `path` (replacing what is there).
// `userFile` is the file of the user's own a symlink points to; a dangling
// symlink points beside it. False when this machine cannot make the kind
// (a device node needs root). The user's folder must stay as it is: a
// program that follows the dangling symlink makes a file there.
inline bool make(Kind kind, const fs::path& path, const fs::path& userFile) {
    std::error_code ec;
    fs::remove_all(path, ec);
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(path.c_str(), 0666) == 0;
    case Kind::LinkToUserFile:
        fs::create_symlink(userFile, path, ec);
        return !ec;
    case Kind::DanglingLink:
        fs::create_symlink(userFile.parent_path() / "not-there", path, ec);
        return !ec;
    case Kind::Directory:
        fs::create_directory(path, ec);
        return !ec;
    case Kind::Device:
        // A private node with the numbers of a device that reads for ever.
        return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case Kind::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.string().size() >= sizeof address.sun_path) {
            ::close(fd);
            return false;
        }
        std::strcpy(address.sun_path, path.c_str());
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    }
    return false;
}

// What an entry is, without following or reading it: "file:BYTES",
// "link:TARGET", "dir", "fifo", "chr:MAJ,MIN", "socket".
inline std::string describe(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link:" + fs::read_symlink(path).string();
    if (S_ISDIR(st.st_mode)) return "dir";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode))
        return "chr:" + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
    if (S_ISREG(st.st_mode)) {
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[65536];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
            std::fclose(f);
        }
        return "file:" + bytes;
    }
    return "other";
}

// Every entry below `dir` (not following symlinks), described.
inline std::vector<std::pair<std::string, std::string>> tree(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
        entries.emplace_back(fs::relative(it->path(), dir).string(), describe(it->path()));
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace specialfiles
