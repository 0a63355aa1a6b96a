// Linear optics (the part the command language needs now): the optics and
// survey processes and the records that start-up presets.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
  std::vector<int32_t> accepted;  // per position: 1 = do not test the orbit deviation here
};
extern Thrcmi thrcmi;

// Threader tolerances, reference orbit and stores. Slots are 1-based in
// the design (slot k at index k - 1); the per-position stores are indexed by
// position and hold as many positions as the line has.
struct Thrcmr {
  double tol[6];          // x, px, y, py deviations; |R12| and determinant; |1 - |R22||
  double ref[6];          // orbit that deviations are measured from
  double slotlen[500];    // S at each slot
  double slotorb[500][6]; // orbit at the exit of each slot's position
  double slotmap[500][36];// first-order map from the line start to there
  std::vector<std::array<double, 6>> posorb;  // orbit at each position (for the file)
  std::vector<double> poslen;                  // S at each position
};
extern Thrcmr thrcmr;

// Process codes 16 (optics family) and 15 (survey).
void twmain(int ipr, int isp);
void sumain(int ipr, int isp);
