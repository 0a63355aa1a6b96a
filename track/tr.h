// Tracking (the part the command language needs now).
#pragma once

#include <cstdint>

// Beam-beam positions whose closed-orbit kick is recorded: w[0] the number
// recorded (at most 200), w[1] the current position, w[2] the store-mode
// flag, w[3..202] the recorded positions.
struct Bbcommi {
  int32_t w[203];
};
extern Bbcommi bbcommi;
// The recorded kicks: pair k (0-based) is (x, y) of recorded position k.
struct Bbcommr {
  double w[200][2];
};
extern Bbcommr bbcommr;

// Process code 18.
void trmain(int ipr, int isp);
