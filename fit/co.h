// Orbit-correction data shared with the element maps, the orbit threader
// and the optics tables: the exchange buffer codata between the correction
// table banks and their readers.
//
// codata words (1-based): 1-2 horizontal and vertical value (corrector kick
// in rad, or monitor reading in m), 3-4 dispersion, 5 s of the element
// centre, 6-7 beta functions, 8-9 phase advances, 10 scratch strength,
// 11-12 half one-turn phase advances, 13 r.m.s. tolerance, 14-15
// dispersion weights; then the numbers of horizontal and vertical
// correctors and monitors. Words 1-9 are the image of a table bank's 18
// data words.
#pragma once

#include <cstdint>

struct Codata {
  double w[15];    // word k is w[k-1]
  int32_t n[4];    // words 16-19
};
extern Codata codata;
