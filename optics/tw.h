// Linear optics (the part the command language needs now): the optics and
// survey processes and the records that start-up presets.
#pragma once

#include <cstdint>

#include "optics/tm.h"

struct Thrcml {
  bool w[3];  // threader on, write its orbit file, threader allowed
};
extern Thrcml thrcml;

// Orbit threader counters and its circular store of slots.
struct Thrcmi {
  int32_t runs;            // tmfrst calls with the threader on in this correction command
  int32_t stored;          // valid slots (at most 500)
  int32_t mark;            // last position accepted after a change of the start orbit
  int32_t limit;           // largest number of threader steps in one walk
  int32_t slotpos[500];    // position of each slot
  int32_t slotcls[500];    // element class of each slot, 0 for a sub-line begin or end
  int32_t accepted[20000]; // per position: 1 = do not test the orbit deviation here
};
extern Thrcmi thrcmi;

// Process codes 16 (optics family) and 15 (survey).
void twmain(int ipr, int isp);
void sumain(int ipr, int isp);
