// What a program says when its memory runs out, wherever that happens: the
// kit's not-enough-memory text and status 1, never an abort.
//
// Linking this in (any use of endOutOfMemory does) arms it before the
// program's own static objects are made: a reserve block is taken that the
// first failed allocation gives back, so that the std::bad_alloc it throws,
// its unwinding and the message always have room. Once the reserve is spent,
// a failed allocation throws only when there is room again (the request was
// just large); otherwise the program ends at once with the message.
#pragma once

namespace kit {

enum class OutOfMemoryStyle {
    TextScreen,   // the text screen's lines on standard output, as the start-up prints them
    CommandLine,  // one "command: text" line on standard error
};

// Chosen at the top of main, before anything is allocated; until then (and
// by default) the text screen's. `argv0` must outlive the program (argv[0]).
void setOutOfMemoryStyle(OutOfMemoryStyle style, const char* argv0 = nullptr);

// Ends the program with the message and status 1. It allocates nothing, so
// it works with no memory left; what was printed before stays ahead of it.
[[noreturn]] void endOutOfMemory();

}  // namespace kit
