// The TWISS and TUNES tables (twbtsv, twsmsv).
#include "optics/tw.h"

void twbtsv(int, int) {}
void twsmsv(int, int) {}
