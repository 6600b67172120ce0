// The SDL2 backend: a real window, keyboard, mouse and audio output, with
// music through FluidSynth.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/run_control.h"
#include "kit/platform/window_module.h"

namespace kit::platform {

// Opens the window titled `title`. Returns null with `error` set when no
// window can be opened (no display).
std::unique_ptr<Backend> makeSdlBackend(const Options& options, std::unique_ptr<RunControl> run,
                                        const std::string& title, std::string& error);

}  // namespace kit::platform

// kit::platform::OpenWindow, for the launcher (kit/platform/window_module.h).
extern "C" kit::Backend* brova_open_window(const kit::platform::Options& options, kit::platform::RunControl* run,
                                           const char* title, std::string& error);
