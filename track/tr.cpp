// Tracking process: empty until tracking comes.
#include "track/tr.h"

Bbcommi bbcommi;
Bbcommr bbcommr;

void trmain(int, int) {}
