// MIGRAD minimiser (placeholder until it lands).
#include "fit/mt.h"

#include "lang/aa.h"

void mtmigr() { aawarn("MTMIGR", "MIGRAD is not available yet."); }
