// Global constraints: the GLOBAL command (mtucon), its weights (mtgwgt) and
// their evaluation in three stages (mtufun).
#include "fit/mt.h"

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"

void mtucon() { aafail("MTUCON", "Global constraints are not available yet."); }

void mtgwgt() { utgflt(refer[kRfCmd], 1, 29, &mtfrgo.w[58]); }

void mtufun(bool, int, int&, double*, double&) {}
