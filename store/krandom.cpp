// The kernel's random numbers: the uniform generator rndm (multiplicative
// congruential, seed mcgn), normal pairs rannor (Box-Muller) and Poisson
// counts poissn. All single precision; the seed starts at 12345 and is never
// reset, so a run's sequence is fixed.
#include "store/kernel.h"

#include <cmath>

#include "platform/fio.h"

uint32_t mcgn = 12345;

namespace {

float amax = 88.0f;   // above this mean poissn uses the normal approximation
float amuol = -1.0f;  // last positive mean whose exp(-mean) is kept
float expmu = 0.0f;   // exp(-amuol)

}  // namespace

// v = top 24 bits of the new seed; v * 2^-24, or 2^-25 for v = 0: never 0 or 1.
float rndm(float) {
  mcgn *= 69069u;
  const uint32_t v = mcgn >> 8;
  return v != 0 ? float(v) * 0x1p-24f : 0x1p-25f;
}

void rannor(float& a, float& b) {
  float u1 = rndm();
  if (u1 == 0.0f) u1 = rndm();
  const float u2 = rndm();
  const float angle = 6.283185f * u2;
  const float r = std::sqrt(-2.0f * std::log(u1));
  a = r * std::sin(angle);
  b = r * std::cos(angle);
}

void poissn(float mean, int32_t& n, int32_t& flag) {
  flag = 0;
  if (mean > amax) {
    float a, b;
    rannor(a, b);
    n = int32_t(mean + std::sqrt(mean) * a + 0.5f);
    return;
  }
  if (mean <= 0.0f) {
    n = 0;
    flag = 1;
    return;
  }
  if (mean != amuol) {
    amuol = mean;
    expmu = std::exp(-mean);
  }
  // Count uniform factors while their product stays above exp(-mean).
  float p = 1.0f;
  n = -1;
  do {
    ++n;
    p *= rndm();
  } while (p > expmu);
}

void poiset(float amu) {
  amax = amu;
  fio::write(6,
             "(' POISSON RANDOM NUMBER GENERATOR TO SWITCH TO',                  "
             "' NORMAL APPROXIMATION ABOVE AMU = ',F12.2)",
             {amu});
}
