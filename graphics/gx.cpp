// Graphics package end: nothing is ever opened yet.
#include "graphics/gx.h"

void gxterm() {}
