// The asset datafile on arbitrary bytes: opening gives the code the header
// calls for, and unpacking any packet to any place, shipped indexes or not,
// stays inside the layer and the palette, returns a known code with the
// matching error number, and gives the same result every time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/kit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

struct Place {
    int layer, x, y;
};
// Where the programs put pictures, and where a damaged size field could
// make one land.
constexpr std::array<Place, 3> kPlaces = {{{1, 0, 0}, {2, -7, -3}, {3, 300, 190}}};

const std::array<uint8_t, kit::kLayerBytes>& untouchedLayer() {
    static const auto layer = [] {
        std::array<uint8_t, kit::kLayerBytes> l;
        l.fill(kUntouched);
        return l;
    }();
    return layer;
}

bool sameLayer(int a, int b) {
    return std::memcmp(kit::layerPixels(a), kit::layerPixels(b), kit::kLayerBytes) == 0;
}

void requireErrorFor(int16_t code, kit::KitError onOne, kit::KitError onTwo, kit::KitError onThree) {
    switch (code) {
        case 0: return;
        case 1: fuzz::require(kit::kitError() == onOne); return;
        case 2: fuzz::require(kit::kitError() == onTwo); return;
        case 3: fuzz::require(kit::kitError() == onThree); return;
        default: fuzz::require(false);
    }
}

void unpackEverywhere(int index) {
    for (const Place& place : kPlaces) {
        std::memset(kit::layerPixels(place.layer), kUntouched, kit::kLayerBytes);
        const int16_t code = kit::unpackImageToLayer(index, place.layer, place.x, place.y);
        requireErrorFor(code, kit::KitError::DatafileNotOpen, kit::KitError::UnknownPacket,
                        kit::KitError::BadPassword);
        // The same packet again on a fresh copy of the layer: the decoder
        // keeps nothing from one packet to the next.
        const int other = 4;
        std::memset(kit::layerPixels(other), kUntouched, kit::kLayerBytes);
        fuzz::require(kit::unpackImageToLayer(index, other, place.x, place.y) == code);
        fuzz::require(sameLayer(place.layer, other));
        if (code != 0) {
            // A failed unpack leaves the layer alone.
            fuzz::require(std::memcmp(kit::layerPixels(place.layer), untouchedLayer().data(),
                                      kit::kLayerBytes) == 0);
        }
    }
    kit::Palette first;
    first.fill(kUntouched);
    kit::Palette second = first;
    const int16_t code = kit::unpackPalette(index, first);
    requireErrorFor(code, kit::KitError::DatafileNotOpen, kit::KitError::UnknownPacket,
                    kit::KitError::BadPassword);
    fuzz::require(kit::unpackPalette(index, second) == code);
    fuzz::require(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kit::kitInit(4, 6, 0) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::scratch().file("BROVA.DAT");
    fuzz::writeFile(path, bytes);

    const bool wellFormed = size >= 8 && bytes.substr(0, 7) == "BRVPaCk";
    const int16_t opened = kit::openDatafile(path, "PYXIE");
    if (!wellFormed) {
        fuzz::require(opened == 3 && kit::kitError() == kit::KitError::BadFileFormat);
        fuzz::require(kit::unpackImageToLayer(0, 1, 0, 0) == 1);
        return 0;
    }
    fuzz::require(opened == 0);
    fuzz::require(kit::openDatafile(path, "PYXIE") == 4 &&
                  kit::kitError() == kit::KitError::TwoDatafiles);

    const int count = data[7] + 1;
    for (int index : {0, 1, 6, count - 1, count, -1}) unpackEverywhere(index);
    kit::Palette beyond{};
    fuzz::require(kit::unpackPalette(count, beyond) == 2);
    kit::closeDatafile();

    // A wrong password decodes to something else, but as safely.
    fuzz::require(kit::openDatafile(path, "WRONGPASSWORD") == 0);
    unpackEverywhere(0);
    kit::closeDatafile();
    return 0;
}
