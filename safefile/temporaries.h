// The temporaries a process has open, kept where a signal handler can reach
// them without allocating.
#pragma once

#include <string>

namespace safefile::detail {

// Registers a temporary path; returns its slot or -1 when all are taken
// (the file is then still written, only not removed by a signal).
int rememberTemporary(const std::string& path);
void forgetTemporary(int slot);
bool isOpenTemporary(const std::string& path);

}  // namespace safefile::detail
