// `brova-world list`: a world's areas as a short table.
#pragma once

#include <cstdio>
#include <string>

namespace worldtool {

// Prints the table to out. Returns the exit status: 0 listed, 2 when the
// file cannot be read or holds no area at all (errors go to err).
int listWorld(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace worldtool
