/*
 * Keeps a fixed table of the temporaries this process is writing and removes leftovers, both its
 * own and those of dead processes. A Writer takes a slot with rememberTemporary() and frees it
 * with forgetTemporary(); at exit or on a stop signal removeOpenTemporaries() unlinks what is
 * still marked used. removeStaleTemporaries() instead scans a folder, recognises names by their
 * shape and target pattern, and spares those whose process still runs. The table has static
 * storage so that a signal handler can read it without allocating.
 */
#include "safefile/temporaries.h"

#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "safefile/safefile.h"

namespace safefile {
namespace detail {
namespace {

constexpr int kSlots = 32;
constexpr std::size_t kPathMax = 4096;

struct Slot {
    std::atomic<bool> used{false};
    char path[kPathMax];
};

Slot slots[kSlots];
std::mutex slotMutex;

void removeAtExit() { removeOpenTemporaries(); }

}  // namespace

int rememberTemporary(const std::string& path) {
    // The path must fit with its closing zero, so 4095 bytes is the longest accepted.
    if (path.size() >= kPathMax) return -1;
    static const bool registered = std::atexit(removeAtExit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> lock(slotMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used.load()) continue;
        // The path is copied in full before used is set, so a signal arriving in between skips the
        // slot rather than unlinking half a path.
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used.store(true);
        return i;
    }
    return -1;
}

bool isOpenTemporary(const std::string& path) {
    std::lock_guard<std::mutex> lock(slotMutex);
    for (const auto& slot : slots)
        if (slot.used.load() && path == slot.path) return true;
    return false;
}

void forgetTemporary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots[slot].used.store(false);
}

}  // namespace detail

void removeOpenTemporaries() {
    for (auto& slot : detail::slots) {
        // No mutex is taken, because the interrupted thread may hold it and the handler would then
        // wait for ever. The exchange hands each used slot to one caller, even if exit and a
        // signal overlap.
        if (slot.used.exchange(false)) ::unlink(slot.path);
    }
}

bool isTemporaryName(const std::string& fileName, long* pid, std::string* target) {
    // ".NAME.PID.N.tmp" with NAME not empty, PID and N decimal.
    constexpr std::string_view kEnd = ".tmp";
    if (fileName.size() < 1 + 1 + 1 + 1 + 1 + 1 + kEnd.size() || fileName[0] != '.') return false;
    if (fileName.compare(fileName.size() - kEnd.size(), kEnd.size(), kEnd) != 0) return false;
    const std::string body = fileName.substr(0, fileName.size() - kEnd.size());
    // The name is read from the right because NAME may hold dots itself. ".GAME.SAV.123.0.tmp"
    // leaves the body ".GAME.SAV.123.0", with counterDot 13 and pidDot 9, which gives pid 123 and
    // target "GAME.SAV".
    const std::size_t counterDot = body.find_last_of('.');
    if (counterDot == std::string::npos || counterDot == 0) return false;
    const std::size_t pidDot = body.find_last_of('.', counterDot - 1);
    if (pidDot == std::string::npos || pidDot < 2) return false;
    auto allDigits = [](std::string_view s) {
        // Eighteen digits fit a 64-bit long without overflow.
        if (s.empty() || s.size() > 18) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    const std::string pidText = body.substr(pidDot + 1, counterDot - pidDot - 1);
    if (!allDigits(pidText) || !allDigits(std::string_view(body).substr(counterDot + 1))) return false;
    if (pid != nullptr) *pid = std::strtol(pidText.c_str(), nullptr, 10);
    if (target != nullptr) *target = body.substr(1, pidDot - 1);
    return true;
}

std::vector<std::string>& targetList() {
    // A local static is built on first use, so patterns can be registered from other files' static
    // initialisers.
    static std::vector<std::string> patterns;
    return patterns;
}

void addTemporaryTargets(const std::vector<std::string>& patterns) {
    targetList().insert(targetList().end(), patterns.begin(), patterns.end());
}

const std::vector<std::string>& temporaryTargets() { return targetList(); }

int removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& targets) {
    if (targets.empty()) return 0;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    // An empty folder adds no "./", so paths come out spelled as Writer builds them;
    // isOpenTemporary() compares the plain text.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        std::string target;
        const std::string name = entry->d_name;
        if (!isTemporaryName(name, &pid, &target)) continue;
        bool ours = false;
        for (const std::string& pattern : targets)
            ours = ours || ::fnmatch(pattern.c_str(), target.c_str(), FNM_CASEFOLD) == 0;
        if (!ours) continue;
        const std::string path = prefix + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A temporary of a process still running is being written.
        if (pid == ::getpid()) {
            if (detail::isOpenTemporary(path)) continue;
        } else if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
            continue;
        }
        // A file with our own pid that gets here is in no slot, such as one left by an earlier
        // process that had the same number.
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace safefile
