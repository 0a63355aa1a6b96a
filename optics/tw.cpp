// Optics and survey processes: empty until linear optics comes.
#include "optics/tw.h"

Thrcml thrcml;
// The orbit-correction command's defaults until it sets its own.
Thrcmi thrcmi = {0, 0, 0, 10000, {}, {}, {}};
Thrcmr thrcmr = {{0.001, 0.00001, 0.001, 0.00001, 1.0, 0.1}, {}, {}, {}, {}, {}, {}};

void twmain(int, int) {}
