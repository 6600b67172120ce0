// The window backend lives in a module of its own (libbrova_window.so next
// to the programs), so that only a run that opens a window loads SDL and
// FluidSynth. A program that links the window backend in gets it directly.
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"
#include "kit/platform/launch.h"
#include "kit/platform/run_control.h"

namespace kit::platform {

// The module's entry point: opens the window titled `title`, or returns
// null with `error` set.
using OpenWindow = Backend* (*)(const Options& options, RunControl* run, const char* title, std::string& error);
inline constexpr const char* kWindowModule = "libbrova_window.so";
inline constexpr const char* kOpenWindowSymbol = "brova_open_window";

// The window backend, linked in or from the module; null with `error` set
// when neither is there or no window can be opened.
std::unique_ptr<Backend> openWindowBackend(const Options& options, std::unique_ptr<RunControl> run,
                                           const std::string& title, std::string& error);

}  // namespace kit::platform
