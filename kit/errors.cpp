// The kit's numbered error table and the current error number.
#include <array>
#include <string_view>

#include "kit/kit.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

// Keeps one current error number in the kit's shared context and turns error numbers into fixed
// English texts. Failing calls store a number, and callers read it back raw or as text. A number
// is used directly as an index here, so the order must match KitError: 0 gives "Library already
// initialized" and 29 "Operation successful".
constexpr std::array<std::string_view, 30> kErrorTexts = {
    "Library already initialized",
    "386 or better CPU not found",
    "No EMM driver detected",
    "Not enough free EMS memory",
    "Unable to open file",
    "General file reading error",
    "Blender map already allocated",
    "Not enough free base memory",
    "Blender map is not active",
    "Cannot create file",
    "General file writing error",
    "Unknown or bad file format",
    "No sounds initialized",
    "DMA channel not supported",
    "Failed to reset sound card DSP",
    "High mixing speed not supported",
    "Old sound card not supported",
    "File format not supported",
    "Sound exceed 64k size limit",
    "Unknown sound slot",
    "Cannot read past end of file",
    "Can't open two FLI files at once",
    "Incompatible blender map",
    "BLASTER variable not set",
    "Sound engine not yet initialized",
    "Datafile not yet opened",
    "Unknown packet ID",
    "Bad password or corrupted data",
    "Can't open two datafiles at once",
    "Operation successful",
};

// Only the program thread reports errors.
KitError& current() { return detail::context().error; }

}  // namespace

KitError kitError() { return current(); }

// Overwrites the previous number. loadFont and kitInit call this only on failure, so an old error
// outlasts a later success; their return values tell the two apart.
void setKitError(KitError e) { current() = e; }

// The view points at a string literal, so it stays valid; a number of 30 or more gives an empty
// text.
std::string_view kitErrorMessage(KitError e) {
    const auto i = static_cast<std::size_t>(e);
    if (i >= kErrorTexts.size()) return "";
    return kErrorTexts[i];
}

std::string kitErrorText(KitError e) { return std::string(kitErrorMessage(e)); }

std::string kitLastErrorText() { return kitErrorText(current()); }

}  // namespace kit
