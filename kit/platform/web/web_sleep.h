// The web platform's one way to wait: Asyncify hands the browser its event
// loop until `ms` have passed. While the program is asleep the page knows it
// (Module.brovaWeb.asleep): the first sleep unwinds main(), and the exit the
// runtime then reports is not the program's end.
#pragma once

#include <emscripten.h>

namespace kit::platform {

inline void sleepInPage(unsigned ms) {
    EM_ASM({ Module.brovaWeb.asleep = true; });
    emscripten_sleep(ms);
    EM_ASM({ Module.brovaWeb.asleep = false; });
}

}  // namespace kit::platform
