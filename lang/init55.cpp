// Random generator: init55, irngen, frndm, grndm (the shared record ranqzq).
// All state arithmetic is exact in 32 bits.
#include "lang/rn.h"

#include <cmath>
#include <cstdlib>

Ranqzq ranqzq;

namespace {
constexpr int32_t kM = 1000000000;
inline int32_t& x(int i) { return ranqzq.w[i]; }  // x(1)..x(55)
}  // namespace

void init55(int32_t seed) {
  int32_t j = int32_t(std::llabs(int64_t(seed)) % kM);
  x(55) = j;
  int32_t k = 1;
  for (int i = 1; i <= 54; ++i) {
    int ii = (21 * i) % 55;
    x(ii) = k;
    int32_t t = j - k;
    if (t < 0) t += kM;
    j = x(ii);
    k = t;
  }
  irngen();
  irngen();
  irngen();
}

void irngen() {
  for (int i = 1; i <= 24; ++i) {
    int32_t t = x(i) - x(i + 31);
    if (t < 0) t += kM;
    x(i) = t;
  }
  for (int i = 25; i <= 55; ++i) {
    int32_t t = x(i) - x(i - 24);
    if (t < 0) t += kM;
    x(i) = t;
  }
  ranqzq.w[0] = 1;
}

double frndm() {
  if (ranqzq.w[0] > 55) irngen();
  double r = double(x(ranqzq.w[0])) * 1.0e-9;
  ranqzq.w[0] += 1;
  return r;
}

void grndm(double& g1, double& g2) {
  double u1, u2, r;
  // r = 0 (both uniforms exactly 0.5) would divide by zero: draw again,
  // like a pair outside the unit circle.
  do {
    u1 = 2.0 * frndm() - 1.0;
    u2 = 2.0 * frndm() - 1.0;
    r = u1 * u1 + u2 * u2;
  } while (r > 1.0 || r == 0.0);
  double f = std::sqrt(-(std::log(r) + std::log(r)) / r);
  g1 = f * u1;
  g2 = f * u2;
}
