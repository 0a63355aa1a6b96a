// haresc, harsig, ha4sum, ha4ana: the Fourier analysis of the sextupole
// resonances of one order and the fourth-order effects of sextupole pairs.
#include "fit/ha.h"

void haresc() {}
