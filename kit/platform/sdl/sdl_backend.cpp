#include "kit/platform/sdl/sdl_backend.h"

namespace kit::platform {

std::unique_ptr<Backend> makeSdlBackend(const Options&, std::unique_ptr<Session>, const std::string&,
                                        std::string& error) {
    error = "no window support in this build";
    return nullptr;
}

}  // namespace kit::platform
