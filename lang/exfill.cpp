// Expression update before a command (exfill, exordr, exupdt) and the
// evaluation of one expression (exeval). Resolution, ordering and
// evaluation of stored code come with the procedures and parameters of the
// language; until then stored expressions keep the value they were given
// (0) and these calls change nothing.
#include "lang/ex.h"

void exfill() {}
void exordr() {}
void exupdt() {}
void exeval(int32_t) {}
