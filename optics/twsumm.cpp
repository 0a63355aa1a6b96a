// Initial values (twfill) and the summary of a walk (twsumm).
#include "optics/tw.h"

void twfill(int32_t) {}
void twsumm(bool, int) {}
