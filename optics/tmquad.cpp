// Quadrupole map: thick focusing in one plane, defocusing in the other,
// with the chromatic second-order terms and the radiation half-kicks; tmqtrg
// is the trigonometric kernel the tracking kick shares.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

void tmqtrg(double sk1, double l, double& cx, double& sx, double& cy, double& sy) {
  const double qk = std::sqrt(std::fabs(sk1));
  const double qkl = qk * l;
  // The sign of sk1 stays in a, so one series serves both signs. sk1 = 0 lands here too, which
  // keeps qk = 0 out of the divisions below.
  if (std::fabs(qkl) < double(0.001f)) {
    const double a = sk1 * l * l;
    cx = 1.0 - a / 2.0;
    sx = l * (1.0 - a / 6.0);
    cy = 1.0 + a / 2.0;
    sy = l * (1.0 + a / 6.0);
  } else if (sk1 > 0.0) {
    cx = std::cos(qkl);
    sx = std::sin(qkl) / qk;
    cy = std::cosh(qkl);
    sy = std::sinh(qkl) / qk;
  } else {
    cx = std::cosh(qkl);
    sx = std::sinh(qkl) / qk;
    cy = std::cos(qkl);
    sy = std::sin(qkl) / qk;
  }
}

void tmquad(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te) {
  const int32_t l = elem();
  const double dl = map_start(l, frac, el, ek, re);
  fmap = dl != 0.0;
  if (!fmap) return;
  double sk1 = value(l, kPlK);
  if (el != 0.0) sk1 += field_error(1, false) / el;
  sk1 = sk1 / (1.0 + deltap()) * clsfac(kEcQuadrupole);
  const double tilt = value(l, kPlTilt);
  if (tilt != 0.0) stflag.w[kSfCoupled] = 1;
  const bool radiate = stflag.w[kSfRadiate] != 0;
  const double gs3 = gammas() * gammas() * gammas();
  // Reads the orbit at the moment of the call, so the closing half-kick sees the tracked exit
  // orbit. The sum of squares is the same at any tilt, so no rotation is needed.
  auto rfac = [&]() {
    return arad() * gs3 * sk1 * sk1 * dl / 3.0 * (orbit[0] * orbit[0] + orbit[2] * orbit[2]);
  };
  if (radiate) halfkick(rfac(), orbit);

  double cx, sx, cy, sy;
  tmqtrg(sk1, dl, cx, sx, cy, sy);
  const double bg = betas() * gammas();
  const double r56 = dl / (bg * bg);
  re[r2(1, 1)] = re[r2(2, 2)] = cx;
  re[r2(1, 2)] = sx;
  re[r2(2, 1)] = -sk1 * sx;
  re[r2(3, 3)] = re[r2(4, 4)] = cy;
  re[r2(3, 4)] = sy;
  re[r2(4, 3)] = sk1 * sy;
  re[r2(5, 6)] = r56;
  ek[4] = dtbyds() * dl;
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    const double b = 1.0 / (4.0 * betas());
    // Fills both orders of a mixed term, so each word holds half of the full coefficient.
    auto both = [te](int i, int j, int k, double v) { te[t3(i, j, k)] = te[t3(i, k, j)] = v; };
    both(1, 1, 6, b * sk1 * dl * sx);
    both(2, 2, 6, b * sk1 * dl * sx);
    both(1, 2, 6, -b * (dl * cx + sx));
    both(2, 1, 6, -b * sk1 * (sx - dl * cx));
    both(3, 3, 6, -b * sk1 * dl * sy);
    both(4, 4, 6, -b * sk1 * dl * sy);
    both(3, 4, 6, -b * (dl * cy + sy));
    both(4, 3, 6, b * sk1 * (sy - dl * cy));
    te[t3(5, 1, 1)] = -b * sk1 * (dl - cx * sx);
    both(5, 1, 2, b * sk1 * sx * sx);
    te[t3(5, 2, 2)] = -b * (sx * cx + dl);
    te[t3(5, 3, 3)] = b * sk1 * (dl - cy * sy);
    both(5, 3, 4, -b * sk1 * sy * sy);
    te[t3(5, 4, 4)] = -b * (sy * cy + dl);
    te[t3(5, 6, 6)] = -6.0 * b * r56;
  }
  // Up to here the map is in the magnet's own axes; it must be turned before tmtrak applies it to
  // the orbit.
  if (tilt != 0.0) tmtilt(fsec, tilt, ek, re, te);
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
  if (radiate) halfkick(rfac(), orbit);
}
