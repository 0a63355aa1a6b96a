// The orbit-correction exchange buffer.
#include "fit/co.h"

Codata codata;
