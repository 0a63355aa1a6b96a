// ishftr: logical right shift of a 32-bit word, the count taken mod 32.
#include "build32/build32.h"

int32_t ishftr(int32_t word, int32_t n) { return int32_t(uint32_t(word) >> (uint32_t(n) & 31u)); }
