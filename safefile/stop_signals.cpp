#include <signal.h>

#include <atomic>

#include "safefile/safefile.h"

namespace safefile {
namespace {

std::atomic<bool> deferredStops{false};
std::atomic<int> pending{0};
std::atomic<bool> handedOut{false};

void endNow(int sig) {
    removeOpenTemporaries();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void onStopSignal(int sig) {
    if (!deferredStops.load() || pending.fetch_add(1) > 0) endNow(sig);
}

}  // namespace

void installStopSignals(bool deferred) {
    deferredStops = deferred;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    // The first signal is handed out once; a later one ends the program in
    // the handler itself.
    return pending.load() > 0 && !handedOut.exchange(true);
}

bool stopSignalArrived() { return pending.load() > 0; }

}  // namespace safefile
