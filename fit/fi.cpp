// Optimisation processes: empty until matching and correction come.
#include "fit/fi.h"

void mtmain(int, int) {}
void hamain(int, int) {}
