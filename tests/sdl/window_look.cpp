// What a window on the X server shows, counted: its size, the pixels that
// are not black and those in the light grey of the text screen's letters.
//   window_look WINDOW_ID                 prints "size WxH lit N grey N"
//   window_look WINDOW_ID --save FILE     keeps the picture in FILE
//   window_look WINDOW_ID --compare FILE  prints "differs N of M": the pixels
//                                         that differ from the kept picture
//   window_look WINDOW_ID --count RRGGBB L T R B
//                                         prints "count N": the pixels of the
//                                         colour inside the rectangle, its
//                                         edges as shares of the window's width
//                                         and height
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int fail(const char* what, const char* arg = "") {
    std::fprintf(stderr, "window_look: %s%s\n", what, arg);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool save = argc == 4 && std::strcmp(argv[2], "--save") == 0;
    const bool compare = argc == 4 && std::strcmp(argv[2], "--compare") == 0;
    const bool count = argc == 8 && std::strcmp(argv[2], "--count") == 0;
    if (argc != 2 && !save && !compare && !count) {
        std::fprintf(stderr, "usage: window_look WINDOW_ID [--save FILE | --compare FILE | --count RRGGBB L T R B]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the display");
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return fail("no window ", argv[1]);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return fail("cannot read the window's picture");
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFul));
    const int width = image->width;
    const int height = image->height;
    XDestroyImage(image);
    XCloseDisplay(display);

    if (save) {
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.data()),
                  static_cast<std::streamsize>(pixels.size() * sizeof(uint32_t)));
        return out ? 0 : fail("cannot write ", argv[3]);
    }
    if (compare) {
        std::ifstream in(argv[3], std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != pixels.size() * sizeof(uint32_t)) return fail("not a picture of this size: ", argv[3]);
        std::vector<uint32_t> kept(pixels.size());
        std::memcpy(kept.data(), bytes.data(), bytes.size());
        long differ = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != kept[i];
        std::printf("differs %ld of %zu\n", differ, pixels.size());
        return 0;
    }
    if (count) {
        const auto colour = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
        const double left = std::atof(argv[4]) * width, top = std::atof(argv[5]) * height;
        const double right = std::atof(argv[6]) * width, bottom = std::atof(argv[7]) * height;
        long n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x >= left && x < right && y >= top && y < bottom &&
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] ==
                        colour)
                    ++n;
        std::printf("count %ld\n", n);
        return 0;
    }
    long lit = 0;
    long grey = 0;
    for (const uint32_t pixel : pixels) {
        if (pixel != 0) ++lit;
        if (pixel == 0xAAAAAAu) ++grey;
    }
    std::printf("size %dx%d lit %ld grey %ld\n", width, height, lit, grey);
    return 0;
}
