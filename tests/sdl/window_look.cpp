// What a window on the X server shows, counted: its size, the pixels that
// are not black and those in the light grey of the text screen's letters.
//   window_look WINDOW_ID
// Prints "size WxH lit N grey N".
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_look WINDOW_ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_look: cannot open the display\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "window_look: no window %s\n", argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "window_look: cannot read the window's picture\n");
        return 1;
    }
    long lit = 0;
    long grey = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFFul;
            if (pixel != 0) ++lit;
            if (pixel == 0xAAAAAAul) ++grey;
        }
    std::printf("size %dx%d lit %ld grey %ld\n", image->width, image->height, lit, grey);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
