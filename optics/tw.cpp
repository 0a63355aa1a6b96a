// Optics and survey processes: empty until linear optics comes.
#include "optics/tw.h"

// coesti and tmcomm are defined with the transfer-map records (tmrec.cpp).
Thrcml thrcml;

void twmain(int, int) {}
void sumain(int, int) {}
