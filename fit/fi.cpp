// Optimisation processes: HARMON is empty until it comes.
#include "fit/fi.h"

void hamain(int, int) {}
