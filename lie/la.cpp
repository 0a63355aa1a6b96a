// Lie-algebraic process and polynomial tables: empty until that part comes.
#include "lie/la.h"

void lamain(int, int) {}
void painit(int) {}
