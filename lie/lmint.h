// Helpers shared by the element Lie maps (internal to lie/): matrix and
// monomial addressing and the beam quantities the maps read.
#pragma once

#include "lie/pa.h"
#include "model/en.h"

namespace lmi {

// R(i, j), row i, column j (column-major).
inline double& R(double* r, int i, int j) { return r[(j - 1) * 6 + i - 1]; }
// Vector offset of the monomial x^a px^b y^c py^d t^e pt^g.
constexpr int M(int a, int b, int c, int d, int e, int g) { return pamono(a, b, c, d, e, g) - 1; }
// Translation offsets (order-1 coefficients).
inline constexpr int kX = 0, kPx = 1, kY = 2, kPy = 3, kT = 4, kPt = 5;

// The beam words (model/en.h).
using beamw::arad, beamw::betas, beamw::clsfac, beamw::deltap, beamw::dtbyds, beamw::gammas,
    beamw::ordfac, beamw::sign;
inline double charge() { return beaflt.w[kBfCharge]; }
inline double pc() { return beaflt.w[kBfPc]; }
inline bool radiate() { return stflag.w[kSfRadiate] != 0; }

// Drift terms of length el: D1 (linear), D3 (order 3), D4 (order 4).
inline void d1(double el, double* f, double* r) {
  const double b = betas(), g = gammas();
  R(r, 1, 2) = el;
  R(r, 3, 4) = el;
  R(r, 5, 6) = el / (b * g * b * g);
  f[kPt] = -dtbyds() * el;
}
inline void d3(double el, double* f, const double* r) {
  const double b = betas();
  f[M(0, 2, 0, 0, 0, 1)] = el / (2.0 * b);
  f[M(0, 0, 0, 2, 0, 1)] = el / (2.0 * b);
  f[M(0, 0, 0, 0, 0, 3)] = r[5 * 6 + 4] / (2.0 * b);
}
// The three chromatic order-4 drift terms only.
inline void d4pt(double el, double* f, const double* r) {
  const double b = betas();
  f[M(0, 2, 0, 0, 0, 2)] = el * (1.0 - 3.0 / (b * b)) / 4.0;
  f[M(0, 0, 0, 2, 0, 2)] = el * (1.0 - 3.0 / (b * b)) / 4.0;
  f[M(0, 0, 0, 0, 0, 4)] = r[5 * 6 + 4] * (1.0 - 5.0 / (b * b)) / 8.0;
}
inline void d4(double el, double* f, const double* r) {
  f[M(0, 4, 0, 0, 0, 0)] = -el / 8.0;
  f[M(0, 2, 0, 2, 0, 0)] = -el / 4.0;
  f[M(0, 0, 0, 4, 0, 0)] = -el / 8.0;
  d4pt(el, f, r);
}

}  // namespace lmi
