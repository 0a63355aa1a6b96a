// Lie-algebraic analysis: the process dispatcher and the result records.
#pragma once

#include "lie/pa.h"

// Process code 22: subprocess 1 DYNAMIC, 2 STATIC.
void lamain(int ipr, int isp);

// Results of the analyses (word k is w[k-1]): 1-3 Q1, Q2, Q3; 4-6 Q1', Q2',
// Q3'; 7-9 Q1'', Q2'', Q3''; 10 DQ1DE1, 11 DQ1DE2, 12 DQ2DE2.
//   word 1  2  3  4   5   6   7    8    9    10     11     12
//        +--+--+--+---+---+---+----+----+----+------+------+------+
//        |Q1|Q2|Q3|Q1'|Q2'|Q3'|Q1''|Q2''|Q3''|DQ1DE1|DQ1DE2|DQ2DE2|
//        +--+--+--+---+---+---+----+----+----+------+------+------+
inline constexpr int kLgQ1 = 0;       // word 1: tune Q1
inline constexpr int kLgQ2 = 1;       // word 2: tune Q2
inline constexpr int kLgQ3 = 2;       // word 3: tune Q3
inline constexpr int kLgQ1p = 3;      // word 4: chromaticity Q1'
inline constexpr int kLgQ2p = 4;      // word 5: chromaticity Q2'
inline constexpr int kLgQ3p = 5;      // word 6: chromaticity Q3'
inline constexpr int kLgQ1pp = 6;     // word 7: second-order chromaticity Q1''
inline constexpr int kLgQ2pp = 7;     // word 8: Q2''
inline constexpr int kLgQ3pp = 8;     // word 9: Q3''
inline constexpr int kLgDq1de1 = 9;   // word 10: anharmonicity DQ1DE1
inline constexpr int kLgDq1de2 = 10;  // word 11: anharmonicity DQ1DE2
inline constexpr int kLgDq2de2 = 11;  // word 12: anharmonicity DQ2DE2
struct Largo {
  double w[12];
};
extern Largo largo;
// DYNAMIC's own results: lattice functions (betx, bety, bett, alfx, alfy,
// alft, gamx, gamy, gamt), the 18 extents (row by row, modes h, v, t) and
// three anharmonicities.
struct Ladyres {
  double lat[9];
  double ext[18];
  double dq1de3, dq2de3, dq3de3;
};
extern Ladyres ladyres;
// Work maps of the analyses: six order-4 maps (f 209, R 36), two matrices.
struct Lamaps {
  double w[1542];
};
extern Lamaps lamaps;
// f and R of work map k.
inline double* lamapf(int k) { return lamaps.w + 245 * k; }
inline double* lamapr(int k) { return lamaps.w + 245 * k + 209; }
// A title on the PRINT stream between blank lines: " title:".
void latitl(const char* title);
// A title and work map k (order 4) on the PRINT stream.
void lashow(const char* title, int k);
