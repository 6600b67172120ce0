// Ending the program from outside: the window's close button, SIGINT or
// SIGTERM. By default it ends the way the programs' own quit does: the
// music stops and the program unwinds to main, which closes the kit.
#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

void (*&quitHandler())() { return detail::context().quitHandler; }

}  // namespace

void setQuitHandler(void (*handler)()) { quitHandler() = handler; }

namespace hw {
void quitRequested() {
    if (quitHandler() != nullptr) {
        quitHandler()();
        return;
    }
    midiSynthStop();
    endProgram(0);
}
}  // namespace hw

}  // namespace kit
