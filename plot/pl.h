// Plotting process, code 14: PLOT (1), SETPLOT (2), RESPLOT (3), SPRINT (4).
#pragma once

#include <cstdint>

void plmain(int ipr, int isp);

// The persistent plot parameters (words 1-11; integers in 1, 9, 10, 11).
struct Plotpar {
  int32_t font;
  float lwidth, xsize, ysize, ascale, lscale, sscale, tscale;
  int32_t post, winw, winh;
};
extern Plotpar plotpar;
// Reset words 1-8, 10, 11 (the file choice, word 9, is kept).
void plreset();
