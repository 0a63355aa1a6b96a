// Lie-algebraic maps (the part the command language needs now).
#pragma once

// Process code 22.
void lamain(int ipr, int isp);
// Monomial index tables up to the given order (once).
void painit(int order);
