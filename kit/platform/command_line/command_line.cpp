/*
 * Keeps one program name for the whole process and puts it in front of the messages. setProgram
 * should run first, since whatever prints earlier uses the default.
 */
#include "kit/platform/command_line/command_line.h"

namespace commandline {
namespace {

std::string& name() {
    static std::string n = "brova";
    return n;
}

}  // namespace

void setProgram(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return;
    std::string path = argv0;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    // A path ending in a slash, such as "bin/", leaves nothing, and the earlier name stays.
    if (!path.empty()) name() = path;
}

const std::string& program() { return name(); }

void printVersion() {
    std::printf("%s (BROVA) %s\nLicense: MIT\n", name().c_str(), BROVA_VERSION);
}

void error(const std::string& message) { std::fprintf(stderr, "%s: %s\n", name().c_str(), message.c_str()); }

int badUsage(const std::string& message) {
    error(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", name().c_str());
    return 2;
}

std::string badArgumentMessage(const std::string& argument, bool afterOptions) {
    // A lone "-" counts as an operand, hence the size test; "-x" is an option only while
    // afterOptions is false.
    const bool option = !afterOptions && argument.size() > 1 && argument[0] == '-';
    return (option ? "unrecognized option '" : "unexpected argument '") + argument + "'";
}

int badArgument(const std::string& argument, bool afterOptions) {
    return badUsage(badArgumentMessage(argument, afterOptions));
}

}  // namespace commandline
