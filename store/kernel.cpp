// Kernel library.
#include "store/kernel.h"

void timest(float) {}
