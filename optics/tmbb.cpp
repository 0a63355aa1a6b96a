// Beam-beam element map: the thin kick of an opposing Gaussian bunch and its
// first and second derivatives at the orbit; in store mode the positions met
// are recorded for tracking.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "optics/cp.h"
#include "optics/m66.h"
#include "optics/tmelem.h"

// Computes the kick and its derivatives from the offset between the orbit and the opposing bunch,
// by a closed form for round beams and by the complex error function for others. The kick is
// either added to the orbit or, in store mode, kept in a slot of the shared arrays, and ek stays
// zero. The derivatives then fill the momentum rows of the matrix and of the second-order terms.
Bbcommi bbcommi;
Bbcommr bbcommr;

using namespace tmel;

namespace {

constexpr int kMaxBb = 200;

double sgn(double a) { return std::signbit(a) ? -1.0 : 1.0; }

}  // namespace

void tmbb(bool fsec, bool ftrk, const double* parvec, double* orbit, bool& fmap, double* ek,
          double* re, double* te) {
  const bool kick_orbit = optlog.w[kOptBbKick];
  // Pair opened for this position in store mode, -1 when none.
  int slot = -1;
  if (bbcommi.w[kBbStore] != 0 && !kick_orbit) {
    // When the table is full the slot stays -1: nothing is recorded, but the map is still
    // computed.
    if (bbcommi.w[kBbCount] >= kMaxBb) {
      aawarn("TMBB", "maximum bb number reached");
    } else {
      slot = bbcommi.w[kBbCount]++;
      bbcommi.w[kBbPos + slot] = bbcommi.w[kBbCurrent];
      // Zeroed at once because the early returns below leave without storing a kick.
      bbcommr.w[slot][0] = bbcommr.w[slot][1] = 0.0;
    }
  }
  fmap = true;
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  const double sx = parvec[kPvSigx], sy = parvec[kPvSigy];
  const double fk = 2.0 * parvec[kPvArad] * parvec[kPvStrength] / parvec[kPvGamma];
  if (fk == 0.0) return;
  if (!ftrk) {
    // Without an orbit, the gradient at the bunch centre: sx = 2, sy = 1 gives fk / 6 here and fk
    // / 3 vertically.
    re[r2(2, 1)] = fk / (sx * (sx + sy));
    re[r2(4, 3)] = fk / (sy * (sx + sy));
    return;
  }
  const double xs = orbit[0] - parvec[kPvX0], ys = orbit[2] - parvec[kPvY0];
  const double sx2 = sx * sx, sy2 = sy * sy;
  double phix, phiy, phixx, phixy, phiyy, phixxx = 0, phixxy = 0, phixyy = 0, phiyyy = 0;
  auto use_kick = [&] {
    if (kick_orbit) {
      orbit[1] += phix;
      orbit[3] += phiy;
    } else if (slot >= 0) {
      bbcommr.w[slot][0] = phix;
      bbcommr.w[slot][1] = phiy;
    }
  };
  // The other branch divides by sx2 - sy2, so nearly equal sizes count as round: sx = 1, sy =
  // 0.9995 does.
  if (std::fabs(sx2 - sy2) <= 0.001 * (sx2 + sy2)) {
    const double rho2 = xs * xs + ys * ys;
    if (rho2 == 0.0) {
      // Limit of ec / rho2 at the centre, where the formulas below would divide by zero; the kick
      // is zero.
      re[r2(2, 1)] = re[r2(4, 3)] = fk / (2.0 * sx2);
      return;
    }
    const double tk = rho2 / (2.0 * sx2);
    double e, ec;
    if (tk > 150.0) {
      e = 0.0;
      ec = 1.0;
    } else {
      e = std::exp(-tk);
      ec = 1.0 - e;
    }
    phix = ec * xs * fk / rho2;
    phiy = ec * ys * fk / rho2;
    use_kick();
    const double rho4 = rho2 * rho2;
    phixx = fk * (e * xs * xs / (sx2 * rho2) - (xs * xs - ys * ys) * ec / rho4);
    phixy = fk * (e * xs * ys / (sx2 * rho2) - 2.0 * ec * xs * ys / rho4);
    phiyy = fk * ((xs * xs - ys * ys) * ec / rho4 + e * ys * ys / (sx2 * rho2));
    if (fsec) {
      const double rho6 = rho2 * rho4;
      const double u = xs * xs - 3.0 * ys * ys, v = 3.0 * xs * xs - ys * ys;
      const double w = -e / (2.0 * rho2 * sx2 * sx2);
      // These hold half the derivatives of phixx and phixy, as a second-order Taylor term needs.
      phixxx = fk * xs * (w * xs * xs + u * ec / rho6 - u * e / (2.0 * sx2 * rho4));
      phixxy = fk * ys * (w * xs * xs + v * ec / rho6 - v * e / (2.0 * sx2 * rho4));
      phixyy = fk * xs * (w * ys * ys + u * e / (2.0 * sx2 * rho4) - u * ec / rho6);
      phiyyy = fk * ys * (w * ys * ys + v * e / (2.0 * sx2 * rho4) - v * ec / rho6);
    }
  } else {
    const double q2 = 2.0 * (sx2 - sy2);
    const double r = std::sqrt(std::fabs(q2));
    const double rk = std::sqrt(M_PI) * fk / r;
    // The error function is evaluated for positive offsets only; sgn restores the direction of the
    // kick.
    const double xr = std::fabs(xs) / r, yr = std::fabs(ys) / r;
    const double tk = (xs * xs / sx2 + ys * ys / sy2) / 2.0;
    double crx, cry, cbx = 0.0, cby = 0.0, e = 0.0;
    if (sy2 < sx2)
      cperrf(xr, yr, crx, cry);
    else
      cperrf(yr, xr, cry, crx);
    // Past 150 the exponential is negligible, so e and the second pair of values stay zero.
    if (tk <= 150.0) {
      e = std::exp(-tk);
      const double xb = xr * sy / sx, yb = yr * sx / sy;
      if (sy2 < sx2)
        cperrf(xb, yb, cbx, cby);
      else
        cperrf(yb, xb, cby, cbx);
    }
    phix = sgn(xs) * (cry - e * cby) * rk;
    phiy = sgn(ys) * (crx - e * cbx) * rk;
    use_kick();
    // Derivatives follow from the kick itself, without more error functions. At the centre this
    // reduces to fk / (sx * (sx + sy)), as without an orbit.
    phixx = ((1.0 - (sy / sx) * e) * fk - (xs * phix + ys * phiy)) * 2.0 / q2;
    phixy = (xs * phiy - ys * phix) * (-2.0 / q2);
    phiyy = (xs * phix + ys * phiy - fk * (1.0 - (sx / sy) * e)) * 2.0 / q2;
    if (fsec) {
      phixxx = (-phix - (xs * phixx + ys * phixy) + fk * xs * sy * e / (sx * sx * sx)) / q2;
      phixxy = (-phiy - (xs * phixy - ys * phixx)) / q2;
      phixyy = (phix - (xs * phiyy - ys * phixy)) / q2;
      phiyyy = (xs * phixy + ys * phiyy + phiy - fk * ys * sx * e / (sy * sy * sy)) / q2;
    }
  }
  re[r2(2, 1)] = phixx;
  re[r2(2, 3)] = re[r2(4, 1)] = phixy;
  re[r2(4, 3)] = phiyy;
  if (fsec) {
    te[t3(2, 1, 1)] = phixxx;
    // Cross terms go in both index orders, which keeps te symmetric in its last two indices.
    te[t3(2, 1, 3)] = te[t3(2, 3, 1)] = te[t3(4, 1, 1)] = phixxy;
    te[t3(2, 3, 3)] = te[t3(4, 1, 3)] = te[t3(4, 3, 1)] = phixyy;
    te[t3(4, 3, 3)] = phiyyy;
  }
}
