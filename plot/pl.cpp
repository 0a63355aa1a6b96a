// Plotting process: empty until PLOT comes.
#include "plot/pl.h"

void plmain(int, int) {}
