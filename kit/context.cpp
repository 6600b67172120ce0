// The kit's contexts, and the end of a program by unwinding to main.
#include <atomic>
#include <cstdlib>

#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

hw::TextScreen blankTextScreen() {
    hw::TextScreen t;
    t.chars.fill(' ');
    return t;
}

}  // namespace

Context::Context() : text(blankTextScreen()), font(systemFont()) {}

Context::~Context() {
    if (detail::currentContextPointer == this) detail::currentContextPointer = nullptr;
    if (detail::soundOutputOwner() == this) detail::setSoundOutputContext(nullptr);
}

namespace detail {

Context* currentContextPointer = nullptr;

namespace {

// The program's own context is never destroyed: code that runs while the
// process ends (another static's destructor, a late audio buffer) still
// finds a kit. Its backend alone goes at exit, as a window and its audio
// device must be given back and a recording finished.
struct ProgramBackendRelease {
    Context* context;
    ~ProgramBackendRelease() { context->backend.reset(); }
};

std::atomic<Context*> soundOutputContext{nullptr};

}  // namespace

Context& programContext() {
    static Context* const c = new Context;
    static const ProgramBackendRelease release{c};
    // From now on context() finds it without coming here.
    if (currentContextPointer == nullptr) currentContextPointer = c;
    return *c;
}

Context& audioContext() {
    Context* c = soundOutputContext.load(std::memory_order_acquire);
    return c != nullptr ? *c : context();
}

void setSoundOutputContext(Context* c) { soundOutputContext.store(c, std::memory_order_release); }

Context* soundOutputOwner() { return soundOutputContext.load(std::memory_order_acquire); }

}  // namespace detail

Context* currentContext() { return &detail::context(); }

void setCurrentContext(Context* context) {
    detail::currentContextPointer = context != nullptr ? context : &detail::programContext();
}

#ifdef __EMSCRIPTEN__
// The browser build has no exception catching (the page's runtime would
// only abort): the program ends there and then, as main's return would.
void endProgram(int status) {
    kitClose();
    std::exit(status);
}
#else
void endProgram(int status) { throw ProgramEnd{status}; }
#endif

int runProgram(const std::function<int()>& body) {
    try {
        return body();
    } catch (const ProgramEnd& end) {
        kitClose();
        return end.status;
    }
}

}  // namespace kit
