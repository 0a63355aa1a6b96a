// Uncoupled lattice functions: periodic dispersion (twdisp), periodic
// solution (twbtin), propagation step (twbttk) and the TWISS walk (twbtgo).
#include "optics/tw.h"

void twdisp(const double*, const double*, double* d) { d[0] = d[1] = d[2] = d[3] = 0.0; }
void twbtin(int32_t, bool, bool& eflag) { eflag = true; }
void twbttk(bool, bool) {}
void twbtgo(bool, bool, bool, const int32_t*) {}
