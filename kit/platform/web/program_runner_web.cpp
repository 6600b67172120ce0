// The browser's way of running another program: its page, opened over this
// one in a frame of the same site, so it reads the same player's folder.
// This program sleeps (through Asyncify) until the other one has ended.
#include <emscripten.h>

#include "kit/platform/program_runner.h"
#include "kit/platform/web/web_sleep.h"

// clang-format off
EM_JS(int, brova_web_run_page, (const char* const* argv, int argc), {
    const args = [];
    for (let i = 0; i < argc; ++i) args.push(UTF8ToString(HEAPU32[(argv >> 2) + i]));
    return Module.brovaWeb.runPage(args) ? 1 : 0;
});
EM_JS(int, brova_web_page_running, (), { return Module.brovaWeb.pageRunning() ? 1 : 0; });
// clang-format on

namespace kit::platform {

bool runProgramAndWait(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (brova_web_run_page(argv.data(), static_cast<int>(argv.size())) == 0) return false;
    while (brova_web_page_running() != 0) sleepInPage(20);
    return true;
}

}  // namespace kit::platform
