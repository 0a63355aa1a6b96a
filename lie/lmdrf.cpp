// Lie maps of the straight elements: lmdrf, lmquad, lmsext, lmoct, lmsol,
// lmrf, lmsep, lmcorr, lmsrot, lmyrot, lmarb, lmuser.
//
// Each builds the map about the reference orbit in closed form: R the
// linear matrix, order 1 of f the kick, orders 3 and 4 the generators
// (order-3 terms only when nord > 2, order-4 terms only when nord > 3).
// Strengths arrive divided by 1 + delta and scaled by the beam factors.
#include <cmath>

#include "lie/lm.h"
#include "lie/lmint.h"
#include "model/constants.h"
#include "optics/tm.h"

using namespace lmi;

// Writes the maps of straight elements, thin kicks and axis rotations directly from formulas. Each
// routine starts from the identity of lmone, which also zeroes the coefficients it does not set,
// then fills the matrix, the kick and, as nord allows, the higher generators. The drift helpers
// d1, d3, d4 and d4pt supply shared pieces, and lmtilt turns a finished map where the element has
// a tilt. lmrf alone joins maps, placing its kick between two half drifts with lmcat. Momentum
// offset and beam factors come from shared state, so they must be set before a call.
void lmdrf(int nord, double el, double* f, double* r) {
  lmone(nord, f, r);
  d1(el, f, r);
  if (nord > 2) d3(el, f, r);
  if (nord > 3) d4(el, f, r);
}

void lmquad(int nord, double el, double k, double tilt, double* f, double* r) {
  lmone(nord, f, r);
  const double ekx = std::sqrt(std::fabs(k));
  const double ekxl = ekx * el;
  double cx, sx, cy, sy;
  // k = 0 takes this branch and gives a plain drift without dividing by ekx = 0. With |s| below
  // about 1e-6 the first term left out of cx is s^2 / 24, about 4e-14.
  if (std::fabs(ekxl) < 0.0010000000474974513) {
    const double s = k * el * el;
    cx = 1.0 - s / 2.0;
    sx = el * (1.0 - s / 6.0);
    cy = 1.0 + s / 2.0;
    sy = el * (1.0 + s / 6.0);
  } else if (k > 0.0) {
    cx = std::cos(ekxl);
    sx = std::sin(ekxl) / ekx;
    cy = std::cosh(ekxl);
    sy = std::sinh(ekxl) / ekx;
  } else {
    cx = std::cosh(ekxl);
    sx = std::sinh(ekxl) / ekx;
    cy = std::cos(ekxl);
    sy = std::sin(ekxl) / ekx;
  }
  const double b = betas(), g = gammas();
  R(r, 1, 1) = R(r, 2, 2) = cx;
  R(r, 1, 2) = sx;
  R(r, 2, 1) = -k * sx;
  R(r, 3, 3) = R(r, 4, 4) = cy;
  R(r, 3, 4) = sy;
  R(r, 4, 3) = k * sy;
  const double r56 = el / (b * g * b * g);
  R(r, 5, 6) = r56;
  f[kPt] = -dtbyds() * el;
  // s2x is sin(2 ekx el) / (2 ekx) for positive k and tends to el as k goes to 0. The px^2 * pt
  // term (el + s2x) / (4b) then becomes el / (2b), the drift value.
  const double s2x = sx * cx, s2y = sy * cy;
  if (nord > 2) {
    f[M(2, 0, 0, 0, 0, 1)] = k * (el - s2x) / (4.0 * b);
    f[M(1, 1, 0, 0, 0, 1)] = k * sx * sx / (2.0 * b);
    f[M(0, 2, 0, 0, 0, 1)] = (el + s2x) / (4.0 * b);
    f[M(0, 0, 2, 0, 0, 1)] = -k * (el - s2y) / (4.0 * b);
    f[M(0, 0, 1, 1, 0, 1)] = -k * sy * sy / (2.0 * b);
    f[M(0, 0, 0, 2, 0, 1)] = (el + s2y) / (4.0 * b);
    f[M(0, 0, 0, 0, 0, 3)] = r56 / (2.0 * b);
  }
  if (nord > 3) {
    // These are the cosines of the doubled phase, or hyperbolic cosines in the defocusing plane,
    // found from cx and cy without another library call.
    const double c2x = 2.0 * cx * cx - 1.0, c2y = 2.0 * cy * cy - 1.0;
    const double b2 = b * b, l = el;
    f[M(4, 0, 0, 0, 0, 0)] = k * k * ((4.0 - c2x) * s2x - 3.0 * l) / 64.0;
    f[M(3, 1, 0, 0, 0, 0)] = -k * k * k * sx * sx * sx * sx / 8.0;
    f[M(2, 2, 0, 0, 0, 0)] = 0.09375 * k * (c2x * s2x - l);
    f[M(2, 0, 2, 0, 0, 0)] = k * k * (2.0 * l - s2x * (2.0 - c2y) - s2y * (2.0 - c2x)) / 32.0;
    f[M(2, 0, 1, 1, 0, 0)] = k * (-4.0 * k * s2x * s2y + (2.0 - c2x) * c2y - 1.0) / 32.0;
    f[M(2, 0, 0, 2, 0, 0)] = k * (-2.0 * l + (c2y + 2.0) * s2x - s2y * (2.0 - c2x)) / 32.0;
    f[M(2, 0, 0, 0, 0, 2)] = k * ((3.0 * s2x + (c2x - 4.0) * l) / (2.0 * b2) + l - s2x) / 8.0;
    f[M(1, 3, 0, 0, 0, 0)] = (cx * cx * cx * cx - 1.0) / 8.0;
    f[M(1, 1, 2, 0, 0, 0)] = k * (-4.0 * k * s2x * s2y + 1.0 - (2.0 - c2y) * c2x) / 32.0;
    f[M(1, 1, 1, 1, 0, 0)] = k * (s2x * c2y - s2y * c2x) / 8.0;
    f[M(1, 1, 0, 2, 0, 0)] = ((c2y + 2.0) * c2x - 4.0 * k * s2x * s2y - 3.0) / 32.0;
    f[M(1, 1, 0, 0, 0, 2)] = -k * ((2.0 - b2) * sx * sx + l * s2x) / (4.0 * b2);
    f[M(0, 4, 0, 0, 0, 0)] = -((c2x + 4.0) * s2x + 3.0 * l) / 64.0;
    f[M(0, 2, 2, 0, 0, 0)] = k * (s2x * (2.0 - c2y) + 2.0 * l - s2y * (c2x + 2.0)) / 32.0;
    f[M(0, 2, 1, 1, 0, 0)] = ((c2x + 2.0) * c2y + 4.0 * k * s2x * s2y - 3.0) / 32.0;
    f[M(0, 2, 0, 2, 0, 0)] = -(2.0 * l + s2x * (c2y + 2.0) + s2y * (c2x + 2.0)) / 32.0;
    f[M(0, 2, 0, 0, 0, 2)] = (l + s2x - (5.0 * s2x + (6.0 + c2x) * l) / (2.0 * b2)) / 8.0;
    // Terms in y and py alone are those in x and px with k replaced by -k: -k^3 / 8 on x^3 * px
    // becomes +k^3 / 8 on y^3 * py. A change in one plane has to be repeated in the other.
    f[M(0, 0, 4, 0, 0, 0)] = k * k * ((4.0 - c2y) * s2y - 3.0 * l) / 64.0;
    f[M(0, 0, 3, 1, 0, 0)] = k * k * k * sy * sy * sy * sy / 8.0;
    f[M(0, 0, 2, 2, 0, 0)] = 0.09375 * k * (l - s2y * c2y);
    f[M(0, 0, 2, 0, 0, 2)] = -k * ((3.0 * s2y + (c2y - 4.0) * l) / (2.0 * b2) + l - s2y) / 8.0;
    f[M(0, 0, 1, 3, 0, 0)] = (cy * cy * cy * cy - 1.0) / 8.0;
    f[M(0, 0, 1, 1, 0, 2)] = k * ((2.0 - b2) * sy * sy + l * s2y) / (4.0 * b2);
    f[M(0, 0, 0, 4, 0, 0)] = -((c2y + 4.0) * s2y + 3.0 * l) / 64.0;
    f[M(0, 0, 0, 2, 0, 2)] = (l + s2y - (5.0 * s2y + (6.0 + c2y) * l) / (2.0 * b2)) / 8.0;
    f[M(0, 0, 0, 0, 0, 4)] = r56 * (1.0 - 5.0 / b2) / 8.0;
  }
  if (tilt != 0.0) lmtilt(nord, tilt, f, r);
}

void lmsext(int nord, double el, double k2, double tilt, double* f, double* r) {
  lmone(nord, f, r);
  const double sext = tmcomm.sextscale * k2;
  d1(el, f, r);
  const double l = el, b = betas();
  if (nord > 2) {
    // The cubic terms are -sext * (u^3 - 3 u v^2) / 6 with u = x - s px and v = y - s py,
    // integrated over s from 0 to l. For x * px^2 this gives -1/6 * 3 * l^3 / 3 = -l^3 / 6 times
    // sext, which is -a * l * l / 6.
    const double a = sext * l;
    f[M(3, 0, 0, 0, 0, 0)] = -a / 6.0;
    f[M(1, 0, 2, 0, 0, 0)] = a / 2.0;
    f[M(2, 1, 0, 0, 0, 0)] = a * l / 4.0;
    f[M(1, 0, 1, 1, 0, 0)] = -a * l / 2.0;
    f[M(0, 1, 2, 0, 0, 0)] = -a * l / 4.0;
    f[M(1, 2, 0, 0, 0, 0)] = -a * l * l / 6.0;
    f[M(1, 0, 0, 2, 0, 0)] = a * l * l / 6.0;
    f[M(0, 1, 1, 1, 0, 0)] = a * l * l / 3.0;
    f[M(0, 3, 0, 0, 0, 0)] = a * l * l * l / 24.0;
    f[M(0, 1, 0, 2, 0, 0)] = -a * l * l * l / 8.0;
    d3(el, f, r);
  }
  if (nord > 3) {
    const double l2 = l * l, l3 = l2 * l, l4 = l3 * l;
    // bb is quadratic in the strength: it carries the effect of the sextupole on orbits it has
    // itself bent, so doubling k2 makes these terms four times larger. The terms with c are linear
    // in the strength and couple to pt.
    const double bb = sext * sext * l3;
    const double c = sext * l3 / b;
    f[M(4, 0, 0, 0, 0, 0)] = bb / 48.0;
    f[M(2, 0, 2, 0, 0, 0)] = bb / 24.0;
    f[M(0, 0, 4, 0, 0, 0)] = bb / 48.0;
    f[M(3, 1, 0, 0, 0, 0)] = -bb * l / 24.0;
    f[M(2, 0, 1, 1, 0, 0)] = -bb * l / 24.0;
    f[M(1, 1, 2, 0, 0, 0)] = -bb * l / 24.0;
    f[M(0, 0, 3, 1, 0, 0)] = -bb * l / 24.0;
    f[M(2, 2, 0, 0, 0, 0)] = bb * l2 / 32.0;
    f[M(2, 0, 0, 2, 0, 0)] = bb * l2 / 480.0;
    f[M(1, 1, 1, 1, 0, 0)] = 0.05833333358168602 * bb * l2;
    f[M(0, 2, 2, 0, 0, 0)] = bb * l2 / 480.0;
    f[M(0, 0, 2, 2, 0, 0)] = bb * l2 / 32.0;
    f[M(1, 3, 0, 0, 0, 0)] = -bb * l3 / 96.0;
    f[M(1, 1, 0, 2, 0, 0)] = -bb * l3 / 96.0;
    f[M(0, 2, 1, 1, 0, 0)] = -bb * l3 / 96.0;
    f[M(0, 0, 1, 3, 0, 0)] = -bb * l3 / 96.0;
    // -l / 8 here, -l / 4 on px^2 * py^2 and -l / 8 on py^4 do not depend on the strength; they
    // are the drift part and remain when k2 is 0.
    f[M(0, 4, 0, 0, 0, 0)] = -l / 8.0 + bb * l4 / 672.0;
    f[M(0, 2, 0, 2, 0, 0)] = -l / 4.0 + bb * l4 / 336.0;
    f[M(0, 0, 0, 4, 0, 0)] = -l / 8.0 + bb * l4 / 672.0;
    f[M(1, 2, 0, 0, 0, 1)] = c / 12.0;
    f[M(1, 0, 0, 2, 0, 1)] = -c / 12.0;
    f[M(0, 1, 1, 1, 0, 1)] = -c / 6.0;
    f[M(0, 3, 0, 0, 0, 1)] = -c * l / 24.0;
    f[M(0, 1, 0, 2, 0, 1)] = c * l / 8.0;
    d4pt(el, f, r);
  }
  if (tilt != 0.0) lmtilt(nord, tilt, f, r);
}

// The strength first enters at order 4, so for nord up to 3 the map is that of a drift of the same
// length and k3 has no effect.
void lmoct(int nord, double el, double k3, double tilt, double* f, double* r) {
  lmone(nord, f, r);
  d1(el, f, r);
  if (nord > 2) d3(el, f, r);
  if (nord > 3) {
    const double l = el, a = l * k3;
    const double l2 = l * l, l3 = l2 * l, l4 = l3 * l;
    // The pattern is that of the sextupole with a quartic field term: on px^4 the integral of s^4
    // is l^5 / 5, and 1/24 * 1/5 gives the a * l4 / 120 below.
    f[M(4, 0, 0, 0, 0, 0)] = -a / 24.0;
    f[M(2, 0, 2, 0, 0, 0)] = a / 4.0;
    f[M(0, 0, 4, 0, 0, 0)] = -a / 24.0;
    f[M(3, 1, 0, 0, 0, 0)] = a * l / 12.0;
    f[M(2, 0, 1, 1, 0, 0)] = -a * l / 4.0;
    f[M(1, 1, 2, 0, 0, 0)] = -a * l / 4.0;
    f[M(0, 0, 3, 1, 0, 0)] = a * l / 12.0;
    f[M(2, 2, 0, 0, 0, 0)] = -a * l2 / 12.0;
    f[M(2, 0, 0, 2, 0, 0)] = a * l2 / 12.0;
    f[M(1, 1, 1, 1, 0, 0)] = a * l2 / 3.0;
    f[M(0, 2, 2, 0, 0, 0)] = a * l2 / 12.0;
    f[M(0, 0, 2, 2, 0, 0)] = -a * l2 / 12.0;
    f[M(1, 3, 0, 0, 0, 0)] = a * l3 / 24.0;
    f[M(1, 1, 0, 2, 0, 0)] = -a * l3 / 8.0;
    f[M(0, 2, 1, 1, 0, 0)] = -a * l3 / 8.0;
    f[M(0, 0, 1, 3, 0, 0)] = a * l3 / 24.0;
    f[M(0, 4, 0, 0, 0, 0)] = -a * l4 / 120.0 - l / 8.0;
    f[M(0, 2, 0, 2, 0, 0)] = -l / 4.0 + a * l4 / 20.0;
    f[M(0, 0, 0, 4, 0, 0)] = -a * l4 / 120.0 - l / 8.0;
    d4pt(el, f, r);
  }
  if (tilt != 0.0) lmtilt(nord, tilt, f, r);
}

void lmsol(int nord, double el, double ks, double* f, double* r) {
  lmone(nord, f, r);
  const double sk = ks / 2.0, skl = sk * el;
  const double co = std::cos(skl), si = std::sin(skl);
  // The series branch also covers ks = 0, where si / sk would be 0 / 0; sibk is then el and the
  // matrix becomes that of a drift.
  const double sibk = std::fabs(skl) < 1.0e-8 ? el * (1.0 - skl * skl / 6.0) : si / sk;
  const double sik = sk * si;
  const double b = betas(), g = gammas();
  R(r, 1, 1) = R(r, 2, 2) = R(r, 3, 3) = R(r, 4, 4) = co * co;
  R(r, 1, 2) = R(r, 3, 4) = sibk * co;
  R(r, 1, 3) = R(r, 2, 4) = si * co;
  R(r, 1, 4) = sibk * si;
  R(r, 2, 1) = R(r, 4, 3) = -co * sik;
  R(r, 2, 3) = -si * sik;
  R(r, 3, 1) = R(r, 4, 2) = -co * si;
  R(r, 3, 2) = -si * sibk;
  R(r, 4, 1) = sik * si;
  const double r56 = el / (b * g * b * g);
  R(r, 5, 6) = r56;
  f[kPt] = -dtbyds() * el;
  const double l = el;
  if (nord > 2) {
    d3(el, f, r);
    // In the drift term (px^2 + py^2) * pt * l / (2b), px becomes px + sk y and py becomes py - sk
    // x. The cross terms give +sk l / b and -sk l / b, the squares sk^2 l / (2b).
    f[M(0, 1, 1, 0, 0, 1)] = sk * l / b;
    f[M(1, 0, 0, 1, 0, 1)] = -sk * l / b;
    f[M(2, 0, 0, 0, 0, 1)] = sk * sk * l / (2.0 * b);
    f[M(0, 0, 2, 0, 0, 1)] = sk * sk * l / (2.0 * b);
  }
  if (nord > 3) {
    const double b2 = b * b;
    f[M(0, 4, 0, 0, 0, 0)] = -l / 8.0;
    f[M(0, 2, 0, 2, 0, 0)] = -l / 4.0;
    f[M(0, 0, 0, 4, 0, 0)] = -l / 8.0;
    f[M(0, 2, 0, 0, 0, 2)] = -l * (1.0 - 3.0 / b2) / 4.0;
    f[M(0, 0, 0, 2, 0, 2)] = -l * (1.0 - 3.0 / b2) / 4.0;
    f[M(0, 0, 0, 0, 0, 4)] = -r56 * (5.0 - 1.0 / b2) / 8.0;
    const double a = sk * l;
    f[M(1, 2, 0, 1, 0, 0)] = a / 2.0;
    f[M(1, 0, 0, 3, 0, 0)] = a / 2.0;
    f[M(0, 3, 1, 0, 0, 0)] = -a / 2.0;
    f[M(0, 1, 1, 2, 0, 0)] = -a / 2.0;
    f[M(1, 0, 0, 1, 0, 2)] = a * (1.0 - 3.0 / b2) / 2.0;
    f[M(0, 1, 1, 0, 0, 2)] = -a * (1.0 - 3.0 / b2) / 2.0;
    const double bb = sk * sk * l;
    f[M(1, 1, 1, 1, 0, 0)] = bb;
    f[M(2, 2, 0, 0, 0, 0)] = -bb / 4.0;
    f[M(0, 0, 2, 2, 0, 0)] = -bb / 4.0;
    f[M(2, 0, 0, 2, 0, 0)] = -3.0 * bb / 4.0;
    f[M(0, 2, 2, 0, 0, 0)] = -3.0 * bb / 4.0;
    f[M(2, 0, 0, 0, 0, 2)] = -bb * (1.0 - 3.0 / b2) / 4.0;
    f[M(0, 0, 2, 0, 0, 2)] = -bb * (1.0 - 3.0 / b2) / 4.0;
    const double c = sk * sk * sk * l;
    f[M(3, 0, 0, 1, 0, 0)] = c / 2.0;
    f[M(2, 1, 1, 0, 0, 0)] = -c / 2.0;
    f[M(1, 0, 2, 1, 0, 0)] = c / 2.0;
    f[M(0, 1, 3, 0, 0, 0)] = -c / 2.0;
    // The terms without momenta come from -l / 8 times the square of sk^2 (x^2 + y^2), so x^4, x^2
    // * y^2 and y^4 get -1/8, -2/8 and -1/8 of d.
    const double d = sk * sk * sk * sk * l;
    f[M(4, 0, 0, 0, 0, 0)] = -d / 8.0;
    f[M(2, 0, 2, 0, 0, 0)] = -d / 4.0;
    f[M(0, 0, 4, 0, 0, 0)] = -d / 8.0;
  }
}

void lmrf(int nord, double el, double volt, double lag, double freq, double* f, double* r,
          double t0) {
  // The frequency is in MHz. Dividing by the speed of light makes omega a phase per unit length,
  // which fits t measured as a length.
  const double omega = freq * 1000000.0 * 6.283185307179586 / phys::kClight;
  const double vrf = volt * 0.001 / (pc() * (1.0 + deltap()));
  const double phirf = 6.283185307179586 * lag;
  // Energy change and slope at the arrival time t0, the kick then written
  // about t = 0 so that the orbit shift of the caller lands it at t0.
  const double psi = phirf - omega * t0;
  // At arrival t the energy kick is f[kT] + R65 * t = c0 + c1 * (t - t0), the tangent to the sine
  // wave at t0. A lag of 0.25 with t0 = 0 gives psi = pi / 2: c0 is then vrf and the slope
  // vanishes up to rounding.
  const double c0 = vrf * std::sin(psi);
  const double c1 = -vrf * omega * std::cos(psi);
  lmone(nord, f, r);
  f[kT] = c0 - c1 * t0;
  R(r, 6, 5) = c1;
  // The kick sits in the middle of the length: the first lmcat puts half the drift before it, the
  // second half after it. At zero length the bare kick is returned.
  if (el != 0.0) {
    LmStack keep;
    double* dr = lmscratch(36);
    double* df = lmscratch(patop(nord));
    lmdrf(nord, el / 2.0, df, dr);
    lmcat(nord, df, dr, f, r, f, r);
    lmcat(nord, f, r, df, dr, f, r);
  }
}

void lmsep(int nord, double el, double field, double tilt, double* f, double* r) {
  const double ekick = field * 0.001 * charge() / (pc() * (1.0 + deltap()));
  const double ekl = ekick * el;
  double ch, cy, sh, sy, dy;
  if (std::fabs(ekl) > 1.0e-4) {
    ch = cy = std::cosh(ekl);
    sh = std::sinh(ekl);
    sy = sh / ekick;
    dy = (ch - 1.0) / (ekick * ekick);
  } else {
    // Avoids dividing by ekick when the field or the length is zero or tiny. With |ekl| at most
    // 1e-4 the first term left out of ch is ekl^4 / 24, about 4e-18, below double precision.
    // Taking sh as ekick * sy keeps the two consistent.
    ch = cy = 1.0 + ekl * ekl / 2.0;
    sy = el * (1.0 + ekl * ekl * 0.16666666666666666);
    sh = ekick * sy;
    dy = (0.5 + ekl * ekl * 0.041666666666666664) * el * el;
  }
  const double b = betas(), g = gammas(), b2 = b * b;
  lmone(nord, f, r);
  f[kY] = sy * ekick / b;
  f[kPy] = -ekick * dy / b;
  f[kPt] = -dtbyds() * el;
  const double l = el;
  R(r, 1, 2) = l;
  R(r, 3, 3) = ch - sh * ekl / b2;
  R(r, 3, 4) = sy;
  R(r, 3, 6) = ekick * (dy - sy * l / b2);
  R(r, 4, 3) = ekick * (sh - ch * ekl / b2);
  R(r, 4, 4) = ch;
  R(r, 4, 6) = sh - ch * ekl / b2;
  R(r, 5, 3) = -R(r, 4, 6);
  R(r, 5, 4) = -dy * ekick;
  R(r, 5, 6) = -(sy - cy * l / b2);
  if (nord > 2) {
    f[M(0, 2, 1, 0, 0, 0)] = ekl * ch / (2.0 * b);
    f[M(0, 2, 0, 1, 0, 0)] = -l * sh / (2.0 * b);
    f[M(0, 2, 0, 0, 0, 1)] = l * ch / (2.0 * b);
    // Without a field, sh is 0 and d reduces to 3 l / (g^2 b^3), so the pt^3 term d / 6 is l / (2
    // b^3 g^2), the drift value that lmquad writes as r56 / (2b). Order 4 stays zero for any nord.
    const double fact = l * (3.0 / (g * g) + ekl * ekl / b2) / (b2 * b);
    const double r33 = R(r, 3, 3), r46 = R(r, 4, 6);
    const double a = (3.0 * l * ch * sh / b) * r33 + sh * sh * sh * fact;
    const double bb = l * (sh * ch * r46 + r33 * (ch * ch + sh * sh)) / b + sh * sh * ch * fact;
    const double c = l * (sh * ch * r33 + r46 * (ch * ch + sh * sh)) / b + sh * ch * ch * fact;
    const double d = (3.0 * l * ch * sh / b) * r46 + ch * ch * ch * fact;
    f[M(0, 0, 0, 3, 0, 0)] = -a / 6.0;
    f[M(0, 0, 1, 2, 0, 0)] = ekick * bb / 2.0;
    f[M(0, 0, 0, 2, 0, 1)] = bb / 2.0;
    f[M(0, 0, 2, 1, 0, 0)] = -ekick * ekick * c / 2.0;
    f[M(0, 0, 1, 1, 0, 1)] = -ekick * c;
    f[M(0, 0, 0, 1, 0, 2)] = -c / 2.0;
    f[M(0, 0, 3, 0, 0, 0)] = ekick * ekick * ekick * d / 6.0;
    f[M(0, 0, 2, 0, 0, 1)] = ekick * ekick * d / 2.0;
    f[M(0, 0, 1, 0, 0, 2)] = ekick * d / 2.0;
    f[M(0, 0, 0, 0, 0, 3)] = d / 6.0;
  }
  if (tilt != 0.0) lmtilt(3, tilt, f, r);
}

void lmcorr(int nord, double el, double xcm, double ycm, double* f, double* r) {
  lmone(nord, f, r);
  const double dp1 = 1.0 + deltap();
  const double dppx = xcm / dp1, dppy = ycm / dp1;
  const double el2 = el / 2.0, b = betas(), g = gammas();
  const double bil4 = el2 / (2.0 * b);
  // The bend is spread evenly over the length, so its lever arm is half of it: el = 0.2 and dppx =
  // 0.001 give f[kPx] = -0.0001.
  f[kX] = dppx;
  f[kPx] = -el2 * dppx;
  f[kY] = dppy;
  f[kPy] = -el2 * dppy;
  f[kPt] = (dppx * dppx + dppy * dppy) * bil4 - dtbyds() * el;
  // The loss grows with the square of the angle and falls with the length, so el = 0 is kept out
  // to avoid a division by zero.
  if (radiate() && el != 0.0) {
    const double dpt = -(2.0 * arad() * charge() * g * g * g * (dppx * dppx + dppy * dppy)) /
                       (3.0 * el);
    f[kX] = dppx - dpt * dppx / (2.0 * b);
    f[kY] = dppy - dpt * dppy / (2.0 * b);
    f[kT] = dpt;
  }
  R(r, 1, 2) = el;
  R(r, 1, 6) = f[kPx] / b;
  R(r, 5, 2) = -R(r, 1, 6);
  R(r, 3, 4) = el;
  R(r, 3, 6) = f[kPy] / b;
  R(r, 5, 4) = -R(r, 3, 6);
  R(r, 5, 6) = el / (b * g * b * g);
  if (nord > 2) d3(el, f, r);
  if (nord > 3) d4(el, f, r);
}

// Positions and momenta turn by the same angle while t and pt stay untouched. For psi = pi / 2 the
// new x is the old y and the new y is minus the old x.
void lmsrot(int nord, double psi, double* f, double* r) {
  lmone(nord, f, r);
  const double c = std::cos(psi), s = std::sin(psi);
  R(r, 1, 1) = R(r, 2, 2) = R(r, 3, 3) = R(r, 4, 4) = c;
  R(r, 1, 3) = R(r, 2, 4) = s;
  R(r, 3, 1) = R(r, 4, 2) = -s;
}

void lmyrot(int nord, double phi, double* f, double* r) {
  lmone(nord, f, r);
  const double b = betas();
  f[kX] = -std::tan(phi);
  R(r, 1, 1) = 1.0 / std::cos(phi);
  R(r, 2, 2) = std::cos(phi);
  // This entry and R51 belong together: R11 * R26 + R51 = -tan(phi) / b + tan(phi) / b = 0 keeps
  // the matrix symplectic, and changing one sign alone would break that.
  R(r, 2, 6) = -std::sin(phi) / b;
  R(r, 5, 1) = std::tan(phi) / b;
}

void lmarb(int nord, double* f, double* r) { lmone(nord, f, r); }

void lmuser(int nord, int, double, double* f, double* r) { lmone(nord, f, r); }
