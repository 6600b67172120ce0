// What every program and installed tool does the same way on its command
// line: its own name in messages, --version, and the short answer to a bad
// option.
#pragma once

#include <cstdio>
#include <string>

namespace commandline {

// Takes the command's name from argv[0] (its base name: "px_brova" for
// /usr/games/px_brova), used by every message below.
void setProgram(const char* argv0);
const std::string& program();

// "NAME (BROVA) VERSION" and the licence, to standard output.
void printVersion();

// "NAME: MESSAGE" to standard error.
void error(const std::string& message);

// A bad option or argument: "NAME: MESSAGE" and "Try 'NAME --help' for more
// information." to standard error. Returns the usage status 2.
int badUsage(const std::string& message);
// badUsage for an argument the command does not take: an option it does not
// know ("-x", "--x"), or an operand where it takes none (anything after "--"
// is an operand, however it starts).
int badArgument(const std::string& argument, bool afterOptions = false);
std::string badArgumentMessage(const std::string& argument, bool afterOptions = false);

}  // namespace commandline
