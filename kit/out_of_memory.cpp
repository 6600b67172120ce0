// The reserve, the allocation-failure and terminate handlers, and the
// message written without allocating.
#include "kit/out_of_memory.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "kit/kit.h"

namespace kit {
namespace {

// Enough for the exception object, the unwinder and the prints and shut-down
// of whoever catches the first failure.
constexpr std::size_t kReserveBytes = 64 * 1024;
// A terminate with no exception and less than this free is taken for a
// failed allocation of an exception object.
constexpr std::size_t kProbeBytes = 4 * 1024;
constexpr int kExitOutOfMemory = 1;

std::atomic<void*> reserve{nullptr};
std::atomic<OutOfMemoryStyle> chosenStyle{OutOfMemoryStyle::TextScreen};
std::atomic<const char*> commandName{nullptr};
std::terminate_handler previousTerminate = nullptr;

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool roomFor(std::size_t bytes) {
    void* probe = std::malloc(bytes);
    std::free(probe);
    return probe != nullptr;
}

// The new-handler: operator new calls it when malloc has failed.
void onAllocationFailure() {
    if (void* r = reserve.exchange(nullptr)) {
        std::free(r);
    } else if (!roomFor(kReserveBytes)) {
        endOutOfMemory();
    }
    throw std::bad_alloc();
}

bool activeBadAlloc() {
    if (!std::current_exception()) return false;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A std::bad_alloc nobody caught (before main, outside main's try, in a
// thread), or an exception that could not be thrown for want of memory for
// it: the runtime would abort.
void onTerminate() {
    if (activeBadAlloc() || (!std::current_exception() && !roomFor(kProbeBytes))) endOutOfMemory();
    if (previousTerminate) previousTerminate();
    std::abort();
}

// Before the program's static objects, which may allocate already.
__attribute__((constructor(101))) void armOutOfMemory() {
    reserve.store(std::malloc(kReserveBytes));
    std::set_new_handler(&onAllocationFailure);
    previousTerminate = std::set_terminate(&onTerminate);
}

}  // namespace

void setOutOfMemoryStyle(OutOfMemoryStyle style, const char* argv0) {
    if (argv0 != nullptr) {
        const char* slash = std::strrchr(argv0, '/');
        commandName.store(slash ? slash + 1 : argv0);
    }
    chosenStyle.store(style);
}

void endOutOfMemory() {
    const std::string_view text = kitErrorMessage(KitError::NotEnoughEms);
    std::fflush(stdout);
    if (chosenStyle.load() == OutOfMemoryStyle::CommandLine) {
        const char* name = commandName.load();
        writeAll(STDERR_FILENO, name != nullptr && *name != '\0' ? name : "brova");
        writeAll(STDERR_FILENO, ": ");
        writeAll(STDERR_FILENO, text);
        writeAll(STDERR_FILENO, "\n");
    } else {
        writeAll(STDOUT_FILENO, text);
        writeAll(STDOUT_FILENO, "\nFor Further Info Read README.TXT\n");
    }
    ::_exit(kExitOutOfMemory);
}

}  // namespace kit
