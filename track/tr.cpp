// Tracking process: empty until tracking comes.
#include "track/tr.h"

Bbcommi bbcommi;

void trmain(int, int) {}
