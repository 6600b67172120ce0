// Ending the program from outside: the window's close button, SIGINT or
// SIGTERM. By default it ends the way the programs' own quit does.
#include <cstdlib>

#include "kit/backend.h"

namespace kit {
namespace {

void (*&quitHandler())() {
    static void (*handler)() = nullptr;
    return handler;
}

}  // namespace

void setQuitHandler(void (*handler)()) { quitHandler() = handler; }

namespace hw {
void quitRequested() {
    if (quitHandler() != nullptr) {
        quitHandler()();
        return;
    }
    midiSynthStop();
    kitClose();
    std::exit(0);
}
}  // namespace hw

}  // namespace kit
