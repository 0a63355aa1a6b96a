// SIMPLEX minimiser (placeholder until it lands).
#include "fit/mt.h"

#include "lang/aa.h"

void mtsimp() { aawarn("MTSIMP", "SIMPLEX is not available yet."); }
