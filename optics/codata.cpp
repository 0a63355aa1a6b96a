// The orbit-correction exchange buffer.
#include "optics/codata.h"

Codata codata;
