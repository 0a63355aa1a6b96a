// Radiation damping and quantum excitation per element for EMIT: eminit
// (clears emdata) and emdamp (adds the current element's excitation of the
// three modes, its RF energy change, and folds a first-order damping matrix
// into its transfer matrix on both sides).
//
// The current element is the bank the position walk selected last (refer
// word 7) with its field-error (refer 9) and corrector (refer 5) banks.
#include "beam/em.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "fit/co.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "model/en.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "store/mz.h"

// Sums the radiation effects of a line element by element. eminit must run first: it zeroes the
// sums in emdata and sets the constant used in the damping terms. For a magnet, emdamp then gets
// the curvature h from strengths and orbit, adds the integral of h cubed times each mode's squared
// t-component to emdata, and wraps damping matrices around the caller's map. A cavity adds only to
// the energy sum, and other codes change nothing. The map is rewritten in place, so a caller that
// needs the undamped one must use it beforehand.
Emdata emdata;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Matrix element (i, k), 1-based.
inline double& at(double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }
inline double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// S_k(E): the squared t-component of mode k.
double smode(const double* e, int k) {
  // Mode k owns columns 2k-1 and 2k, so k = 3 reads elements (5,5) and (5,6).
  return at(e, 5, 2 * k - 1) * at(e, 5, 2 * k - 1) + at(e, 5, 2 * k) * at(e, 5, 2 * k);
}

double real(int32_t l, int k) {
  double v = 0.0;
  utgflt(l, k, k, &v);
  return v;
}

bool logical(int32_t l, int k) {
  bool v = false;
  utglog(l, k, k, &v);
  return v;
}

// Field error word (double) n of the position's error bank, 0 when none.
double field(int n) {
  // Doubles take two words from word 1 on, so n = 1 sits in words 3 and 4; a bank of 2 data words
  // gives 0 for it.
  const int32_t lf = refer[kRfField];
  if (lf == 0) return 0.0;
  const int w = 2 * n + 1;
  if (w + 1 > IQ(lf + kBkNd)) return 0.0;
  return QD(lf + w);
}
int field_count() {
  const int32_t lf = refer[kRfField];
  return lf == 0 ? 0 : IQ(lf + kBkNd) / 2;
}

// Damping matrix D(o, F, Fx, Fy); multipole selects the variant D'.
void dmat(const double* o, double f, double fx, double fy, bool multipole, double* d) {
  // The identity start leaves rows 1, 3 and 5 alone: radiation changes momenta, not positions. The
  // gradient terms fx and fy fill columns 1 and 3.
  m66one(d);
  const double px = o[1], py = o[3], p1 = 1.0 + o[5];
  at(d, 2, 1) = -p1 * fx * px;
  at(d, 2, 2) = 1.0 - p1 * f;
  at(d, 2, 3) = -p1 * fy * px;
  at(d, 2, 6) = -px * f;
  at(d, 4, 1) = -p1 * fx * py;
  at(d, 4, 3) = -p1 * fy * py;
  at(d, 4, 4) = 1.0 - p1 * f;
  at(d, 4, 6) = -py * f;
  at(d, 6, 1) = multipole ? -p1 * fx : -p1 * p1 * fx;
  at(d, 6, 3) = multipole ? -p1 * fy : -p1 * p1 * fy;
  at(d, 6, 6) = 1.0 - 2.0 * p1 * f;
}

// re := D2 re D1.
void fold(const double* d2, const double* d1, double* re) {
  double t[36];
  // d1 stands on the right because it acts first, at the entrance.
  m66mpy(re, d1, t);
  m66mpy(d2, t, re);
}

void excite(double l, double h3a, double h3b, const double* em1, const double* em2) {
  // Trapezoidal rule between entrance and exit. It writes words 1 to 3 directly while eminit
  // clears from kEdI, so the two must stay in step.
  for (int k = 1; k <= 3; ++k) emdata.w[k] += 0.5 * l * (h3a * smode(em1, k) + h3b * smode(em2, k));
}

// Quadrupole, sextupole, octupole of order n with strength s.
void pole(int n, double l, double s, const double* em1, const double* em2, const double* o1,
          const double* o2, double* re) {
  if (l == 0.0) return;
  const double c = emdata.w[kEdC];
  // Squared radii, hence the half power below: n = 2 and r1 = 4 give a curvature of 4|s|.
  const double r1 = o1[0] * o1[0] + o1[2] * o1[2], r2 = o2[0] * o2[0] + o2[2] * o2[2];
  const double h1 = std::fabs(s) * std::pow(r1, 0.5 * n), h2 = std::fabs(s) * std::pow(r2, 0.5 * n);
  const double f = l * s * s * c;
  const double f1 = f * std::pow(r1, n), f2 = f * std::pow(r2, n);
  // Gradient of f r^(2n) without its factor x or y, which the dmat calls supply. With n = 2 and r1
  // = 4, f1 is 16f and g1 is 2*2*f*4 = 16f. For n = 1 the exponent is 0 and pow gives 1 even on
  // the axis.
  const double g1 = 2.0 * n * f * std::pow(r1, n - 1), g2 = 2.0 * n * f * std::pow(r2, n - 1);
  excite(l, h1 * h1 * h1, h2 * h2 * h2, em1, em2);
  double d1[36], d2[36];
  dmat(o1, f1, g1 * o1[0], g1 * o1[2], false, d1);
  dmat(o2, f2, g2 * o2[0], g2 * o2[2], false, d2);
  fold(d2, d1, re);
}

void rotate(double c, double s, const double* a, double* b) {
  // a and b must be different arrays: b[2] and b[3] still need a[0] and a[1] after b[0] and b[1]
  // are written.
  b[0] = c * a[0] + s * a[2];
  b[1] = c * a[1] + s * a[3];
  b[2] = c * a[2] - s * a[0];
  b[3] = c * a[3] - s * a[1];
  b[4] = a[4];
  b[5] = a[5];
}

void bend(int32_t le, int code, const double* em1, const double* em2, const double* orb1,
          const double* orb2, double* re) {
  double l = real(le, kAtL);
  if (l == 0.0) return;
  double an = real(le, kBnAngle), sk1 = real(le, kBnK1), e1 = real(le, kBnE1), e2 = real(le, kBnE2);
  const double tilt = real(le, kBnTilt);
  double sk2 = code == kEcGbend ? 0.0 : real(le, kBnK2),
         sks = code == kEcGbend ? real(le, kBnK1s) : 0.0;
  const double hgap = real(le, kBnHgap), fint = real(le, kBnFint), fintx = real(le, kBnFintx);
  if (logical(le, kBnBv)) an *= beaaux.w[kBaSign];
  sk1 *= enordfac(beaaux, 1);
  sks *= enordfac(beaaux, 1);
  sk2 *= enordfac(beaaux, 2);
  if (code == kEcRbend) {
    const double a = 0.5 * an;
    // Turns a chord length into the arc: a = 0.1 stretches l by 0.1 / sin(0.1) = 1.00167. A zero
    // angle is skipped since it would give 0/0.
    if (a != 0.0 && optlog.w[kOptRbarc]) l = l * a / std::sin(a);
    e1 += a;
    e2 += a;
  }
  const double h = an / l;
  const double c = emdata.w[kEdC];
  const double cs = std::cos(tilt), sn = std::sin(tilt);
  double o[2][6], e[2][36];
  rotate(cs, sn, orb1, o[0]);
  rotate(cs, sn, orb2, o[1]);
  for (int j = 0; j < 6; ++j) {
    rotate(cs, sn, em1 + 6 * j, e[0] + 6 * j);
    rotate(cs, sn, em2 + 6 * j, e[1] + 6 * j);
  }
  // Fringe fields: entrance map forward, exit map backwards.
  double ek[6], rf[36], tf[216], t[6];
  tmfrng(false, h, sk1, e1, 0.0, 1.0, fint * 2.0 * h * hgap, ek, rf, tf);
  m66byv(rf, o[0], t);
  std::memcpy(o[0], t, sizeof t);
  // A negative fintx selects fint for the exit; zero is used as given.
  tmfrng(false, h, sk1, e2, 0.0, -1.0, (fintx >= 0.0 ? fintx : fint) * 2.0 * h * hgap, ek, rf, tf);
  m66inv(rf, rf);
  m66byv(rf, o[1], t);
  std::memcpy(o[1], t, sizeof t);

  const double bg = beaaux.w[kBaBetaDp] * beaaux.w[kBaGammaDp];
  const double betas = beaaux.w[kBaBetaDp];
  double ff[2], ffx[2], ffy[2], habs3[2], dh3[2];
  for (int end = 0; end < 2; ++end) {
    const double x = o[end][0], px = o[end][1], y = o[end][2], py = o[end][3];
    const double te = std::tan(end == 0 ? e1 : e2);
    // Curvature components at the orbit. The mixed derivative hxy serves both components and hyy
    // is -hxx, as for any field free of sources.
    const double hx = h + sk1 * x + sks * y + sk2 * (x * x - y * y) / 2.0;
    const double hy = sks * x - sk1 * y - sk2 * x * y;
    const double hxx = sk1 + sk2 * x, hxy = sks - sk2 * y, hyy = -hxx;
    const double ha = std::sqrt(hx * hx + hy * hy);
    dh3[end] = 3.0 * ha * (hx * (hxx * px + hxy * py) + hy * (hxy * px + hyy * py));
    habs3[end] = ha * ha * ha;
    // Path length relative to l, from the curved frame and the slanted pole face. It does not
    // depend on y, so ffy has only the field term.
    const double f = (1.0 - te * x) * (1.0 + h * x);
    const double fx = h - te - 2.0 * h * te * x;
    ff[end] = f * l * c * ha * ha;
    ffx[end] = (fx * ha * ha + 2.0 * f * (hx * hxx + hy * hxy)) * c * l;
    ffy[end] = 2.0 * f * l * c * (hx * hxy + hy * hyy);
  }
  for (int k = 1; k <= 3; ++k) {
    const int ir = 2 * k - 1, ii = 2 * k;
    double g[2], gp[2];
    for (int end = 0; end < 2; ++end) {
      const double* m = e[end];
      const double s = smode(m, k);
      // Derivative of smode along the path, taking t' = pt/bg^2 - (h/betas) x for both columns of
      // the mode.
      const double sp = 2.0 *
                        (at(m, 5, ir) * (at(m, 6, ir) / (bg * bg) - (h / betas) * at(m, 1, ir)) +
                         at(m, 5, ii) * (at(m, 6, ii) / (bg * bg) - (h / betas) * at(m, 1, ii)));
      g[end] = s * habs3[end];
      gp[end] = sp * habs3[end] + dh3[end] * s;
    }
    // Trapezoid with an end-slope correction, exact up to cubics: g = s^2 over length 1 gives 1/2
    // - 2/12 = 1/3.
    emdata.w[k] += (g[0] + g[1]) * l / 2.0 - (gp[1] - gp[0]) * l * l / 12.0;
  }
  double d1[36], d2[36];
  dmat(o[0], ff[0], ffx[0], ffy[0], false, d1);
  dmat(o[1], ff[1], ffx[1], ffy[1], false, d2);
  fold(d2, d1, re);
}

void multipole(int32_t le, const double* em1, const double* em2, const double* orb1, double* re) {
  const double l = real(le, kMuLrad);
  if (l == 0.0) return;
  constexpr int kOrders = 21;
  double b[kOrders] = {0}, a[kOrders] = {0};
  const int nf = std::min(field_count(), 2 * kOrders);
  // Errors alternate between b and a, so w = 5 lands in a[2]; the cap keeps a longer bank inside
  // the arrays.
  for (int w = 0; w < nf; ++w) (w % 2 == 0 ? b : a)[w / 2] = field(w);
  // Strengths KnL, Tn of orders 0-9; APERTURE and BV follow.
  for (int n = 0; n <= kMultMaxOrder; ++n) {
    const double kn = real(le, multkl(n)), tn = real(le, multtl(n));
    // A tilt turns order n by n + 1 times the angle: n = 1 with tn = pi/4 gives b = 0 and a = -kn,
    // purely skew.
    b[n] += kn * std::cos(-tn * (n + 1));
    a[n] += kn * std::sin(-tn * (n + 1));
  }
  int nord = 0;
  for (int n = 0; n < kOrders; ++n)
    if (b[n] != 0.0 || a[n] != 0.0) nord = n;
  if (logical(le, kMuBv)) {
    b[0] *= beaaux.w[kBaSign];
    a[0] *= beaaux.w[kBaSign];
  }
  for (int n = 1; n <= nord; ++n) {
    b[n] *= enordfac(beaaux, n);
    a[n] *= enordfac(beaaux, n);
  }
  const double x = orb1[0], y = orb1[2];
  double dr = 0.0, di = 0.0;
  // Horner's scheme for the sum of (b + ia)(x + iy)^n / n!. With b[1] = 2, b[2] = 6, x = 0.1 and y
  // = 0 the passes give 6, 2.3 and 0.23. drt is needed because di still uses the old dr.
  for (int n = nord; n >= 0; --n) {
    const double drt = b[n] + (dr * x - di * y) / (n + 1);
    di = a[n] + (dr * y + di * x) / (n + 1);
    dr = drt;
  }
  const double c = emdata.w[kEdC];
  const double ha = std::sqrt(dr * dr + di * di) / l;
  const double h3 = ha * ha * ha;
  excite(l, h3, h3, em1, em2);
  const double f = (dr * dr + di * di) * c / l;
  // Uses the kick rows 2 and 4 of re, so it must come before fold multiplies damping into them.
  const double fx = (at(re, 4, 1) * di - dr * at(re, 2, 1)) * c / l;
  const double fy = (at(re, 4, 3) * di - dr * at(re, 2, 3)) * c / l;
  double d[36];
  dmat(orb1, f, fx, fy, true, d);
  fold(d, d, re);
}

void kicker(int32_t le, int code, const double* em1, const double* em2, const double* orb1,
            const double* orb2, double* re) {
  const double l = real(le, kAtL);
  if (l == 0.0) return;
  double xk = 0.0, yk = 0.0;
  if (code == kEcHkicker) xk = real(le, kKcKick);
  if (code == kEcKicker) {
    xk = real(le, kKcHkick);
    yk = real(le, kKcVkick);
  }
  if (code == kEcVkicker) yk = real(le, kKcKick);
  // Cleared on each call, so that an earlier corrector's kick is not reused when this position has
  // none.
  codata.w[kCdX] = codata.w[kCdY] = 0.0;
  if (stflag.w[kSfCorr] && refer[kRfCorr] != 0) {
    codata.w[kCdX] = QD(refer[kRfCorr] + kCbX);
    codata.w[kCdY] = QD(refer[kRfCorr] + kCbY);
  }
  xk += codata.w[kCdX] + field(0);
  yk += codata.w[kCdY] + field(1);
  const double hx = std::fabs(xk) / l, hy = std::fabs(yk) / l;
  // Kicks of 0.003 and 0.004 over 0.5 give h2 = 1e-4, and the power 1.5 below gives 1e-6. The kick
  // does not vary with position, so dmat gets zero gradients.
  const double h2 = hx * hx + hy * hy;
  const double f = l * h2 * emdata.w[kEdC];
  excite(l, std::pow(h2, 1.5), std::pow(h2, 1.5), em1, em2);
  double d1[36], d2[36];
  dmat(orb1, f, 0.0, 0.0, false, d1);
  dmat(orb2, f, 0.0, 0.0, false, d2);
  fold(d2, d1, re);
}

}  // namespace

void eminit() {
  const double g = beaaux.w[kBaGammaDp];
  // One third, not the two thirds of the energy-loss formula, because fold applies damping at both
  // ends of an element.
  emdata.w[kEdC] = g * g * g * beaaux.w[kBaArad] / 3.0;
  emdata.w[kEdI] = emdata.w[kEdI + 1] = emdata.w[kEdI + 2] = emdata.w[kEdU] = 0.0;
}

void emdamp(const double* em1, const double* em2, const double* orb1, const double* orb2,
            double* re) {
  const int32_t le = refer[kRfElem];
  if (le == 0) return;
  const int code = IQ(le + kCmSub);
  switch (code) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend: bend(le, code, em1, em2, orb1, orb2, re); break;
    case kEcQuadrupole: pole(1, real(le, kAtL), real(le, kPlK), em1, em2, orb1, orb2, re); break;
    case kEcSextupole:
      // Dividing by 2 here and by 6 for the octupole is the 1/n! of the field expansion; pole
      // expects the bare coefficient of r^n.
      pole(2, real(le, kAtL), real(le, kPlK) / 2.0, em1, em2, orb1, orb2, re);
      break;
    case kEcOctupole:
      pole(3, real(le, kAtL), real(le, kPlK) / 6.0, em1, em2, orb1, orb2, re);
      break;
    case kEcMultipole: multipole(le, em1, em2, orb1, re); break;
    case kEcRfcavity: {
      const double volt = real(le, kRcVolt), lag = real(le, kRcLag), freq = real(le, kRcFreq);
      const double w = phys::kRfWaveNumber * freq;
      // The phase takes the mean t of both ends, and re is left unchanged.
      emdata.w[kEdU] += volt * 0.001 * std::sin(kTwoPi * lag - w * (orb1[4] + orb2[4]) / 2.0);
      break;
    }
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker: kicker(le, code, em1, em2, orb1, orb2, re); break;
    default: break;
  }
}
