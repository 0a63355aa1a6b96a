// Lines, lists and sequences (the part the command language needs now):
// the line bank BLST, its link area lnlink, the definition dispatcher of
// process code 6 and the range records of the used line.
//
// BLST (below its keyword at link -1; 3 links, 1 structural; data
// self-describing): 1 82  2 directory number  3 definition line  4 process
// 5 subprocess  6 attribute count  7 2  8 main ring head offset  9-10
// formal cells / list selection  11.. cells of 6 words.
#pragma once

#include <cstdint>

#include "store/mz.h"

// 0 command bank expanded ... 16 editor selection (all reference links).
extern LinkArea lnlink;

// Range records filled by utbeam: rngint 0 first, 1 last position, 2
// superperiods; rnglog 0 symmetry; rngchr 1-16 line name, 17-56 range.
struct Rngint {
  int32_t w[3];
};
struct Rnglog {
  bool w[1];
};
struct Rngchr {
  char c[56];
};
extern Rngint rngint;
extern Rnglog rnglog;
extern Rngchr rngchr;

void lninit();
// Book and head a BLST bank below the keyword (at its link -1) into the
// arena word bank.
void lnmake(int32_t& bank, int32_t lkey);
// Process code 6: LINE (1), SEQUENCE (2), LIST (3), editor codes 11-18.
void lnmain(const char* label, int ifs, int ife);
// Process code 23: the sequence editor as commands of its own mode.
void lnedit(int ipr, int isp);
