// twiss: the TWISS command.
#include "optics/tw.h"

void twiss() {}
