// The SDL2 backend: a real window, keyboard, mouse and audio output, with
// music through FluidSynth.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/run_control.h"

namespace kit::platform {

// Opens the window titled `title`. Returns null with `error` set when no
// window can be opened (no display).
std::unique_ptr<Backend> makeSdlBackend(const Options& options, std::unique_ptr<RunControl> run,
                                        const std::string& title, std::string& error);

}  // namespace kit::platform
