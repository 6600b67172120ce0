// Putting a new version of a user's file in place without ever leaving a
// half-written one (the shared safe writer does the work).
#include <string>
#include <string_view>

#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace worlddata {

bool writeFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
    return safefile::writeReplacing(path, bytes, error);
}

}  // namespace worlddata
