#include "kit/platform/launch.h"
