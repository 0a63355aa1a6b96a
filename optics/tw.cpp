// Optics and survey processes: empty until linear optics comes.
#include "optics/tw.h"

Coesti coesti;
Thrcml thrcml;
Tmcomm tmcomm;

void twmain(int, int) {}
void sumain(int, int) {}
