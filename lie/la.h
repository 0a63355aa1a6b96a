// Lie-algebraic analysis: the process dispatcher and the result records.
#pragma once

#include "lie/pa.h"

// Process code 22: subprocess 2 STATIC.
void lamain(int ipr, int isp);

// Results of the analyses (word k is w[k-1]): 1-3 Q1, Q2, Q3; 4-6 Q1', Q2',
// Q3'; 7-9 Q1'', Q2'', Q3''; 10 DQ1DE1, 11 DQ1DE2, 12 DQ2DE2.
struct Largo {
  double w[12];
};
extern Largo largo;
// Work maps of the analyses: six order-4 maps (f 209, R 36), two matrices.
struct Lamaps {
  double w[1542];
};
extern Lamaps lamaps;
