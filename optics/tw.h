// Linear optics (the part the command language needs now): the optics and
// survey processes and the records that start-up presets.
#pragma once

#include "optics/tm.h"

struct Thrcml {
  bool w[3];  // threader on, write its orbit file, threader allowed
};
extern Thrcml thrcml;

// Process codes 16 (optics family) and 15 (survey).
void twmain(int ipr, int isp);
void sumain(int ipr, int isp);
