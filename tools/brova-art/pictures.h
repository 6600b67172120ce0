#pragma once

#include "tools/brova-art/art.h"

namespace art {

Canvas drawMenu(const Fonts& fonts);     // picture 0
Canvas drawHelp(const Fonts& fonts);     // picture 2
Canvas drawOptions(const Fonts& fonts);  // picture 3
Canvas drawCredits(const Fonts& fonts);  // picture 4

}  // namespace art
