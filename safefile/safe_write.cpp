/*
 * Builds the new contents of a file under a temporary name and moves them to the target in one
 * step. Writer::open() checks the target and creates the temporary, write() and writeAt() fill it,
 * and one of commit(), commitNew() or publish() gives it the real name. The first failure is kept
 * in failed_ and error_, so later steps can run unchecked and commit() still refuses. The
 * temporary's path also sits in the slot table of temporaries.cpp from open() until it is renamed
 * or removed, so that a stop or exit can delete it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "safefile/safefile.h"
#include "safefile/temporaries.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace safefile {
namespace {

// In the browser the files live in the page's memory until the page copies
// them into the browser's storage: a file put in place is copied at once, so
// a page closed right after a save keeps it.
void inPlace() {
#ifdef __EMSCRIPTEN__
    EM_ASM({ if (Module.brovaWeb && Module.brovaWeb.sync) Module.brovaWeb.sync(); });
#endif
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name is built in the target's own folder, because rename() and link() cannot cross file
// systems. For "saves/GAME.SAV" in process 123 the first name is "saves/.GAME.SAV.123.0.tmp".
// isTemporaryName() parses this shape, so the two must change together.
std::string temporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return folderOf(path) + "." + nameOf(path) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

std::string reason() { return std::strerror(errno); }

}  // namespace

bool Writer::fail(const std::string& why) {
    failed_ = true;
    // The first reason is kept, since later failures are often just its consequences.
    if (error_.empty()) error_ = why;
    return false;
}

bool Writer::open(const std::string& path) {
    // This must run before the fields are reset: discard() reads published_ to decide whether the
    // earlier file is unlinked.
    discard();
    path_ = path;
    error_.clear();
    failed_ = false;
    published_ = false;
    taken_ = false;
    if (path.empty() || path.back() == '/') return fail("not a file name");

    // Only a missing file or a regular file is ever replaced: never a
    // symlink, a device, a FIFO, a socket or a folder.
    struct stat existing {};
    const bool replacing = ::lstat(path.c_str(), &existing) == 0;
    if (!replacing && errno != ENOENT) return fail(reason());
    if (replacing && !S_ISREG(existing.st_mode)) return fail("not a regular file");

    // O_EXCL refuses a name that exists, and each retry draws a new counter value. An error other
    // than EEXIST would not go away with another name, so it ends the loop.
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporaryPathFor(path);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const std::string why = reason();
        temporary_.clear();
        return fail(why);
    }
    slot_ = detail::rememberTemporary(temporary_);
    // The new file keeps the permissions of the one it replaces.
    if (replacing && ::fchmod(fd_, existing.st_mode & 07777) != 0) fail(reason());
    return !failed_;
}

bool Writer::write(std::string_view bytes) {
    if (fd_ < 0) return fail("not open");
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return !failed_;
}

bool Writer::writeAt(std::size_t offset, std::string_view bytes) {
    if (fd_ < 0) return fail("not open");
    while (!bytes.empty()) {
        // pwrite() leaves the file position alone, so a later write() still appends at the end.
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(written);
    }
    return !failed_;
}

bool Writer::publish() {
    if (fd_ < 0) return fail("not open");
    // A second call renames nothing, as the temporary name is already gone.
    if (published_) return !failed_;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(reason());
        discard();
        return false;
    }
    forgetTemporary();
    published_ = true;
    inPlace();
    return !failed_;
}

bool Writer::commit() {
    if (fd_ < 0) return fail("not open");
    bool ok = !failed_;
    // The data is flushed before the rename, so the target's name does not come to stand for bytes
    // that are not yet on disk. EINVAL means the descriptor does not support syncing and is not
    // counted as a failure.
    if (ok && ::fsync(fd_) != 0 && errno != EINVAL) ok = fail(reason());
    if (::close(fd_) != 0 && ok) ok = fail(reason());
    fd_ = -1;
    // After publish() the file already has its name, so there is nothing left to rename or unlink.
    if (published_) return ok;
    if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) ok = fail(reason());
    if (!ok) ::unlink(temporary_.c_str());
    forgetTemporary();
    if (ok) inPlace();
    return ok;
}

bool Writer::commitNew() {
    if (fd_ < 0) return fail("not open");
    if (published_) return fail("already in place");
    bool ok = !failed_;
    if (ok && ::fsync(fd_) != 0 && errno != EINVAL) ok = fail(reason());
    if (::close(fd_) != 0 && ok) ok = fail(reason());
    fd_ = -1;
    if (ok) {
        // A second name for the finished file, made only where none is:
        // the file appears whole or not at all.
        if (::link(temporary_.c_str(), path_.c_str()) != 0) {
            struct stat held {};
            if (errno != EEXIST) {
                ok = fail(reason());
            } else if (::lstat(path_.c_str(), &held) == 0 && S_ISREG(held.st_mode) && held.st_size == 0) {
                // An empty regular file counts as a free name, but link() cannot replace it, so
                // rename() does. The unlink below then finds no temporary, which does no harm.
                if (std::rename(temporary_.c_str(), path_.c_str()) != 0) ok = fail(reason());
            } else {
                taken_ = true;
                ok = fail("the name is taken");
            }
        }
    }
    ::unlink(temporary_.c_str());
    forgetTemporary();
    return ok;
}

void Writer::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // A published file is the real one by now and stays; an unpublished one is removed.
        if (!published_) ::unlink(temporary_.c_str());
    }
    forgetTemporary();
}

void Writer::forgetTemporary() {
    detail::forgetTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
}

bool writeReplacing(const std::string& path, std::string_view bytes, std::string* error) {
    Writer writer;
    const bool ok = writer.open(path) && writer.write(bytes) && writer.commit();
    if (!ok && error != nullptr) *error = writer.error();
    return ok;
}

}  // namespace safefile
