// Process code 24: the polarisation process is not part of this program.
#include "lang/aa.h"

#include "lang/rd.h"

void spmain(int, int) { rdwarn("SPMAIN", "Polarization not in this version."); }
