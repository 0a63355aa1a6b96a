// Lie-algebraic process (process code 22): empty until the analyses come.
#include "lie/la.h"

void lamain(int, int) {}
