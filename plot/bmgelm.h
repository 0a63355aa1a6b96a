// The element parameter vector (the ring-parameter calculation's routine,
// here as far as the plot's interpolation and SPRINT need it).
#pragma once

#include <cstdint>

// Nine doubles of element bank le: length, bend angle, K1, K2, tilt, ...
// by element kind. Kickers get their kicks without corrector settings.
void bmgelm(int32_t le, double* p);
