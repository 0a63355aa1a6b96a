// Temporary empty bodies of the optics routines still to come (chromatic
// and coupled functions, sector maps, OPTICS, SURVEY); each moves to its
// own file when it is built.
#include "optics/tw.h"

void twchgo(int, bool, bool, const int32_t*) {}
void twchpr(const char*, int, int, int, int) {}
void twcpin(int32_t, int& eflag) { eflag = 1; }
void twcptk(int) {}
void twcpgo(int, bool, bool, const int32_t*) {}
void twcppr(const char*, int, int, int, int) {}
void twsmap() {}
void twwmap(int, double, const char*, int, double*, double*, double*, const double*) {}
