#include "worlddata/worlddata.h"
