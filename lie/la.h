// Lie-algebraic analysis process.
#pragma once

#include "lie/pa.h"

// Process code 22.
void lamain(int ipr, int isp);
