// A game source reaching for SDL: the layering check must refuse this tree.
#include "kit/kit.h"
#  include <SDL2/SDL_events.h>
