// Optics and survey processes: empty until linear optics comes.
#include "optics/tw.h"

Thrcml thrcml;
Thrcmi thrcmi;

void twmain(int, int) {}
void sumain(int, int) {}
