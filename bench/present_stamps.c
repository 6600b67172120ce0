/* Loaded with LD_PRELOAD into the game by window_pace.sh: writes the
 * CLOCK_MONOTONIC time in nanoseconds after every present (the window
 * surface's update or the renderer's present), one a line, to the file
 * named by PRESENT_STAMPS. The game presents only changed frames, so these
 * are the times the player sees a new picture. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void stamp(void) {
    static FILE *out;
    if (out == NULL) {
        const char *name = getenv("PRESENT_STAMPS");
        out = fopen(name != NULL ? name : "/dev/null", "w");
        if (out == NULL) return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(out, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
}

int SDL_UpdateWindowSurface(void *window) {
    static int (*real)(void *);
    if (real == NULL) real = (int (*)(void *))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real(window);
    stamp();
    return result;
}

int SDL_UpdateWindowSurfaceRects(void *window, const void *rects, int count) {
    static int (*real)(void *, const void *, int);
    if (real == NULL) real = (int (*)(void *, const void *, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    stamp();
    return result;
}

void SDL_RenderPresent(void *renderer) {
    static void (*real)(void *);
    if (real == NULL) real = (void (*)(void *))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    stamp();
}
