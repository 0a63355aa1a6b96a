// Lattice-function and effective R-matrix files (twbttp, twchtp, twrmtp)
// and the BETA0-saving step (twsbet).
#include "optics/tw.h"

void twbttp(int, const char*, int) {}
void twchtp(int, const char*, int) {}
void twrmtp(int, const char*, const double*, int) {}
void twsbet(int, bool) {}
