// Tracking (the part the command language needs now).
#pragma once

#include <cstdint>

struct Bbcommi {
  int32_t w[3];  // 0 stored beam-beam positions, 2 store-mode flag
};
extern Bbcommi bbcommi;

// Process code 18.
void trmain(int ipr, int isp);
