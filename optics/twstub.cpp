// Temporary empty bodies of the optics routines still to come (chromatic
// and coupled functions, sector maps, OPTICS, SURVEY); each moves to its
// own file when it is built.
#include "optics/tw.h"

void twoptc() {}
void twopgo(bool, int) {}
void twopsv(int, int, char*, double) {}
void sumain(int, int) {}
