// Optimisation processes: empty until HARMON comes.
#include "fit/fi.h"

void hamain(int, int) {}
