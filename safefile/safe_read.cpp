#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "safefile/safefile.h"

namespace safefile {
namespace {

void tell(ReadError* why, std::string* error, ReadError what, const std::string& text) {
    if (why != nullptr) *why = what;
    if (error != nullptr) *error = text;
}

// A descriptor of a regular file, or -1. O_NONBLOCK keeps the open of a FIFO
// from waiting for a writer; a regular file does not care about the flag.
int openRegular(const std::string& path, ReadError* why, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        // A socket cannot be opened at all; it is still no regular file.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            tell(why, error, ReadError::NotRegular, "not a regular file");
        else
            tell(why, error, ReadError::CannotOpen, std::strerror(openError));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        tell(why, error, ReadError::NotRegular, "not a regular file");
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    tell(why, error, ReadError::None, "");
    return fd;
}

}  // namespace

std::FILE* openForReading(const std::string& path, ReadError* why, std::string* error) {
    const int fd = openRegular(path, why, error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        tell(why, error, ReadError::CannotOpen, std::strerror(errno));
        ::close(fd);
    }
    return f;
}

bool readFile(const std::string& path, std::size_t limit, std::string& bytes, ReadError* why,
              std::string* error) {
    bytes.clear();
    const int fd = openRegular(path, why, error);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        tell(why, error, ReadError::TooLarge, "file too large");
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            tell(why, error, ReadError::ReadFailed, std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        // A file that grows while it is read is still held to the limit.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            tell(why, error, ReadError::TooLarge, "file too large");
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace safefile
