// twbtpr: the listing "Linear lattice functions.".
#include "optics/tw.h"

void twbtpr(int, const char*, int, int, int) {}
