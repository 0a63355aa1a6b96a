// Optimisation processes: empty until HARMON and correction come.
#include "fit/fi.h"

void hamain(int, int) {}
void comain(int, int) {}
