// hareso and haatun: the five third-order sextupole resonance coefficients
// with the horizontal and vertical resonance strengths at the interaction
// and symmetry points, and the amplitude derivatives of the tunes as double
// sums over sextupole pairs (running sums, linear in the element count).
// A resonance denominator that vanishes is reported and its term taken as 0.
#include "fit/ha.h"

#include <algorithm>
#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr const char* kRes[5] = {"resonance 3000", "resonance 2100", "resonance 1020",
                                 "resonance 1002", "resonance 1011"};

void block(int u, const double* r, double h, double v) {
  // h scales as the square root of the horizontal emittance and v as the vertical emittance
  // divided by h, so the rows are strengths for the beam in hand. norms repeats the same factors;
  // a change here has to be made there too.
  const double hx[5] = {3.0 * h * r[0], h * r[1], v * r[2], v * r[3], v * r[4]};
  const double vy[5] = {0.0, 0.0, 2.0 * h * r[2], 2.0 * h * r[3], 0.0};
  fio::write(u, "(' resonances',t38,'3000',12x,'2100',12x,'1020',12x,'1002',12x,'1011')");
  fio::write(u, "(' coefficients',t26,1p,5e16.6)", {r[0], r[1], r[2], r[3], r[4]});
  fio::write(u, "(' horizontal  ',t26,1p,5e16.6)", {hx[0], hx[1], hx[2], hx[3], hx[4]});
  fio::write(u, "(' vertical    ',t26,1p,5e16.6)", {vy[0], vy[1], vy[2], vy[3], vy[4]});
}

void norms(const double* r, double h, double v, double& rx, double& ry) {
  const double hx[5] = {3.0 * h * r[0], h * r[1], v * r[2], v * r[3], v * r[4]};
  double sx = 0.0;
  for (double t : hx) sx += t * t;
  rx = std::sqrt(sx);
  // This is the root of the squared vertical row of block, whose two non-zero entries both carry
  // 2h.
  ry = std::sqrt(4.0 * h * h * (r[2] * r[2] + r[3] * r[3]));
}

}  // namespace

// The four strengths are returned at any level; the level governs printing only. Each coefficient
// is a phase sum over the sextupoles divided by the sine of half the phase that the resonance
// gains per superperiod.
void hareso(int level, double& rxip, double& ryip, double& rxsp, double& rysp) {
  double c[5] = {0, 0, 0, 0, 0}, s[5] = {0, 0, 0, 0, 0};
  for (int i : hatabs.elems) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[2] == 0.0) continue;
    const double* row = hatabs.srow(i);
    const double bx = row[kSBx], by = row[kSBy], mx = row[kSMux], my = row[kSMuy];
    const double ph = k[2] * bx * std::sqrt(bx), pv = k[2] * by * std::sqrt(bx);
    const double p[5] = {ph, ph, pv, pv, pv};
    const double th[5] = {3.0 * mx, mx, mx + 2.0 * my, mx - 2.0 * my, mx};
    for (int j = 0; j < 5; ++j) {
      c[j] += p[j] * std::cos(th[j]);
      s[j] += p[j] * std::sin(th[j]);
    }
  }
  const int n = hatabs.nsup;
  const double qx = hatabs.qx, qy = hatabs.qy;
  const double a[5] = {3.0 * kPi * qx / n, kPi * qx / n, kPi * (qx + 2.0 * qy) / n,
                       kPi * (qx - 2.0 * qy) / n, kPi * qx / n};
  // These are 4 times the factorials of the exponents: 3000 gives 4 * 3! = 24, 2100 gives 4 * 2! =
  // 8, 1011 gives 4.
  const double d[5] = {24.0, 8.0, 8.0, 8.0, 4.0};
  // With symmetry the sums cover half a superperiod, and the mirrored half contributes equally, so
  // the weight doubles.
  const double w = hatabs.symm ? -1.0 : -0.5;
  double r1[5], r2[5];
  for (int j = 0; j < 5; ++j) {
    // On resonance hadiv returns 0, so f and both coefficients become 0 and the other resonances
    // are still evaluated.
    const double f = w * hadiv(std::sin(a[j]), "HARESO", kRes[j]) / d[j];
    r1[j] = f * (c[j] * std::cos(a[j]) + s[j] * std::sin(a[j]));
    // Without symmetry there is no separate symmetry point, and its strengths repeat those of the
    // interaction point.
    r2[j] = hatabs.symm ? f * c[j] : r1[j];
  }
  const double h = harflt.w[kHrFx] * std::sqrt(std::max(beaflt.w[kBfEx], 0.0));
  double v = harflt.w[kHrFy] * harflt.w[kHrFy] * beaflt.w[kBfEy];
  // An h below 1e-10 counts as zero: v becomes 0 and the vertical emittance drops out, where a
  // plain division would overflow or give NaN.
  v *= hadiv(h, "HARESO", "the vertical terms (zero horizontal emittance)");
  norms(r1, h, v, rxip, ryip);
  norms(r2, h, v, rxsp, rysp);
  if (level >= 1) {
    const int u = zunit.w[kZuPrint];
    fio::write(u, "(' '/' '/' Resonance coefficients at interaction point:')");
    block(u, r1, h, v);
    if (hatabs.symm) {
      fio::write(u, "(' '/' Resonance coefficients at symmetry point:')");
      block(u, r2, h, v);
    }
  }
}

// Each sextupole is paired with those before it through the running sums f and g, so the elements
// have to be visited in order of rising phase.
void haatun(int level, double& dqxdex, double& dqydey, double& dqydex) {
  const int n = hatabs.nsup;
  const double q1 = kPi * hatabs.qx / n, q3 = 3.0 * q1, q2 = 2.0 * kPi * hatabs.qy / n;
  const double c10 = std::cos(q1), s10 = std::sin(q1), s30 = std::sin(q3);
  const double s1p2 = std::sin(q1 + q2), s1m2 = std::sin(q1 - q2);
  double f[5] = {0, 0, 0, 0, 0}, g[5] = {0, 0, 0, 0, 0}, a[6] = {0, 0, 0, 0, 0, 0};
  // The running sums already include the element itself, which adds p * p * cos(an); taking off
  // half of that leaves the self term with weight one half, while each distinct pair counts once.
  auto e = [](double an, double th, double ff, double gg, double p) {
    return p * (ff * std::cos(th - an) + gg * std::sin(th - an) - 0.5 * p * std::cos(an));
  };
  auto visit = [&](int i, bool mirror) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[2] == 0.0) return;
    const double* row = hatabs.srow(i);
    const double bx = row[kSBx], by = row[kSBy];
    const double ph = k[2] * bx * std::sqrt(bx), pv = k[2] * by * std::sqrt(bx);
    // A mirrored element sits at the full phase of the superperiod minus its own phase. q1 is half
    // the horizontal phase, hence 2 * q1, while q2 is already the full vertical phase.
    const double fx = mirror ? 2.0 * q1 - row[kSMux] : row[kSMux];
    const double fy = mirror ? q2 - row[kSMuy] : row[kSMuy];
    f[0] += ph * std::cos(3.0 * fx);
    g[0] += ph * std::sin(3.0 * fx);
    f[1] += ph * std::cos(fx);
    g[1] += ph * std::sin(fx);
    f[2] += pv * std::cos(fx + 2.0 * fy);
    g[2] += pv * std::sin(fx + 2.0 * fy);
    f[3] += pv * std::cos(fx - 2.0 * fy);
    g[3] += pv * std::sin(fx - 2.0 * fy);
    f[4] += pv * std::cos(fx);
    g[4] += pv * std::sin(fx);
    a[0] += e(q3, 3.0 * fx, f[0], g[0], ph);
    a[1] += e(q1, fx, f[1], g[1], ph);
    a[2] += e(q1 + q2, fx + 2.0 * fy, f[2], g[2], pv);
    a[3] += e(q1 - q2, fx - 2.0 * fy, f[3], g[3], pv);
    a[4] += e(q1, fx, f[4], g[4], pv);
    // Both running sums contain this element, so its own product would come in twice; one copy is
    // subtracted.
    a[5] += ph * (f[4] * std::cos(fx - q1) + g[4] * std::sin(fx - q1) - pv * std::cos(q1)) +
            pv * (f[1] * std::cos(fx - q1) + g[1] * std::sin(fx - q1));
  };
  for (int i : hatabs.elems) visit(i, false);
  // The mirrored half is walked backwards, because the last element of the first half is the first
  // one met after the symmetry point.
  if (hatabs.symm)
    for (auto it = hatabs.elems.rbegin(); it != hatabs.elems.rend(); ++it) visit(*it, true);
  (void)c10;
  // The ratios 1 : 9 : 36 follow the squared divisors 24, 8 and 4 of hareso: 576 / 64 = 9 and 576
  // / 16 = 36.
  const double x1 = n / 7238.229473870883, x2 = 9.0 * x1, x3 = 4.0 * x2;
  a[0] *= x1 * hadiv(s30, "HAATUN", "resonance 3Qx");
  a[1] *= x2 / s10;
  a[2] *= x2 * hadiv(s1p2, "HAATUN", "resonance Qx + 2Qy");
  a[3] *= x2 * hadiv(s1m2, "HAATUN", "resonance Qx - 2Qy");
  a[4] *= x3 / s10;
  a[5] *= x3 / s10;
  dqxdex = 4.0 * (-3.0 * a[1] - 9.0 * a[0]);
  dqydey = 4.0 * (-a[2] - a[3] - a[4]);
  dqydex = 2.0 * (a[5] + 4.0 * a[3] - 4.0 * a[2]);
  if (level >= 1) {
    const int u = zunit.w[kZuPrint];
    fio::write(u,
               "(' '/' Tune shift with amplitude:'/6x,'d(Qx)/d(Ex)',5x,'d(Qy)/(dEy)',5x,"
               "'d(Qy)/d(Ex)')");
    // Level 2 lists the contributions by resonance above the totals, level 1 the totals alone.
    if (level >= 2) {
      fio::write(u,
                 "(' ',1p,3e16.6,' (V3000, V1020, V1020)'/' ',1p,3e16.6,"
                 "' (V2100, V1002, V0120)'/17x,1p,2e16.6,' (V1011, V2100-01111)'/' ',1p,3e16.6,"
                 "' (total)'/' ')",
                 {-36.0 * a[0], -4.0 * a[2], -4.0 * a[2], -12.0 * a[1], -4.0 * a[3], 4.0 * a[3],
                  -4.0 * a[4], a[5], dqxdex, dqydey, dqydex});
    } else {
      fio::write(u, "(' ',1p,3e16.6/' ')", {dqxdex, dqydey, dqydex});
    }
  }
}
