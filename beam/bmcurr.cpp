// Energy, damping, RF bucket, beam-beam currents and luminosity of the
// ring-parameter command (bmbcon, bmcdep, bmcurr, bmludq, bmcoup, bmsync,
// bmvdat, bmvolt, bmzpow, bmvpow, bmenpw) and the RF power with beam
// loading (bmpowr with its Newton search on the power's gradient).
// Energies are in eV, values numbered as in the record layout.
#include "beam/bm.h"

#include <algorithm>
#include <cmath>

#include "beam/bmrec.h"
#include "lang/aa.h"
#include "model/en.h"

using namespace bmr;

namespace {

// The accessors radius, nbunch and circ read their records afresh on each call and hold no copy,
// so a change in those records shows up at the next use.
double radius() { return beaaux.w[kBaArad]; }
double nbunch() { return beaflt.w[kBfKbunch]; }
double circ() { return optic0.w[kOwS]; }

// Residual of x exp(-x) = *p, where bmbcon sets *p to half of tau_e over the quantum lifetime. The
// product peaks at x = 1 and falls beyond it, so a search that starts at 1 finds the large root,
// not the one below 1.
double bmeqfa(double x, void* p) { return *static_cast<double*>(p) - x * std::exp(-x); }
// Here x is the energy loss over the RF voltage and *p the bucket height in scaled form. The value
// falls from about 2e8 at x = 1e-8 to -*p at x = 1, so a positive *p below that has exactly one
// root in the searched range.
double bmfcn(double x, void* p) {
  return 2.0 * std::sqrt(1.0 / (x * x) - 1.0) - 2.0 * std::acos(x) - *static_cast<double*>(p);
}

// ---------------------------------------------------------------- power
struct Pt {
  // x1 is tau_z (1 + coupling factor) and x2 the tangent of the detuning angle; bmpowr converts in
  // both directions.
  double x1, x2;
};
// Suffix x marks the derivative with respect to x1, suffix y the one with respect to x2.
struct Gs {
  double g1, g2, g1x, g2x, g1y, g2y;
};

// The generator power is proportional to g1**2 + g2**2. c[0] and c[1] are the accelerating
// voltage's two components over tau_z, c[2] the beam-induced voltage over the cavity voltage, c[3]
// tau_z, all as filled by bmpowr.
Gs gfun(Pt x, const double* c) {
  Gs g{};
  const double x1 = x.x1, x2 = x.x2;
  double f1, f2, f1x, f2x, f1y, f2y;
  // Both quotients become 0/0 at x1 = 0, so their limits are used: x2 = 1 gives f1 = f2 = 1/2.
  // Both are even in x1, hence the zero x1 derivatives.
  if (x1 == 0.0) {
    const double d = x2 * x2 + 1.0;
    f1 = 1.0 / d;
    f2 = x2 / d;
    f1x = f2x = 0.0;
    f1y = -2.0 * x2 / (d * d);
    f2y = (1.0 - x2 * x2) / (d * d);
  } else {
    const double ch = std::cosh(x1), sh = std::sinh(x1), cy = std::cos(x2 * x1),
                 sy = std::sin(x2 * x1);
    const double q = 2.0 * (ch - cy) * (ch - cy);
    f1 = x1 * sh / (2.0 * (ch - cy));
    f2 = x1 * sy / (2.0 * (ch - cy));
    f1x = (sh * (ch - cy) + x1 * (1.0 - x2 * sh * sy - cy * ch)) / q;
    f2x = (sy * ((ch - cy) - sh * x1) + x1 * x2 * (ch * cy - 1.0)) / q;
    f1y = -x1 * x1 * sh * sy / q;
    f2y = (ch * cy - 1.0) * x1 * x1 / q;
  }
  g.g1 = c[2] * f1 + c[0] * x1;
  g.g2 = c[2] * f2 + c[1] * x1;
  g.g1x = c[2] * f1x + c[0];
  g.g2x = c[2] * f2x + c[1];
  g.g1y = c[2] * f1y;
  g.g2y = c[2] * f2y;
  return g;
}

// Power in units of voltage squared over shunt impedance. The denominator is 4 tau_z times the
// coupling factor, which puts the pole at x1 = c[3].
double rpow(Pt x, const double* c) {
  const Gs g = gfun(x, c);
  return (x.x2 * x.x2 + 1.0) * c[3] * (g.g1 * g.g1 + g.g2 * g.g2) / (4.0 * (x.x1 - c[3]));
}
// Numerator of the x1 derivative of rpow. The dropped factor has no zeros, so a root here is a
// stationary point of the power.
double gx(Pt x, const double* c) {
  const Gs g = gfun(x, c);
  return 2.0 * (g.g1 * g.g1x + g.g2 * g.g2x) * (x.x1 - c[3]) - (g.g1 * g.g1 + g.g2 * g.g2);
}
// Half the x2 derivative of (x2**2 + 1)(g1**2 + g2**2); the x1 denominator does not depend on x2
// and drops out.
double gy(Pt x, const double* c) {
  const Gs g = gfun(x, c);
  return (g.g1 * g.g1y + g.g2 * g.g2y) * (x.x2 * x.x2 + 1.0) + x.x2 * (g.g1 * g.g1 + g.g2 * g.g2);
}
constexpr double kStep = 0.001;
// Central difference: gx and gy already hold first derivatives, so this supplies the second-order
// information for bmgetm without further formulas.
double dx1(double (*f)(Pt, const double*), Pt x, const double* c) {
  return (f({x.x1 + kStep, x.x2}, c) - f({x.x1 - kStep, x.x2}, c)) * 0.5 / kStep;
}
double dx2(double (*f)(Pt, const double*), Pt x, const double* c) {
  return (f({x.x1, x.x2 + kStep}, c) - f({x.x1, x.x2 - kStep}, c)) * 0.5 / kStep;
}

// Newton search on the gradient of the normalised power: mode 1 x2 only,
// mode 2 both (Gauss-Newton on (Gx, Gy)); ierr 1 vanishing curvature,
// 2 singular system (x = x0). A step onto or past the pole at x1 = c4
// (coupling factor <= 0) ends the search at the last point inside.
Pt bmgetm(int mode, Pt x0, const double* c, int maxit, int& ierr) {
  ierr = 0;
  int k = 0;
  Pt y = x0, z = x0;
  if (mode == 1) {
    double g = gy(z, c), p = g * g;
    for (;;) {
      ++k;
      y.x2 = z.x2;
      const double d = dx2(gy, y, c);
      // The step divides by d, so a flat gradient hands back the start and ierr 1, and bmpowr
      // falls back on its estimate.
      if (std::fabs(d) < 1e-9) {
        ierr = 1;
        return x0;
      }
      z.x2 = y.x2 - g / d;
      g = gy(z, c);
      const double pn = g * g;
      // Only steps that shrink the squared gradient go on. After a failed step y still holds the
      // point before it.
      if (!(k < maxit && pn < p)) break;
      p = pn;
    }
    // When the iterations run out, the newest point is returned in place of the one before it.
    if (k == maxit) y.x2 = z.x2;
    return {x0.x1, y.x2};
  }
  double ggx = gx(y, c), ggy = gy(y, c), p = ggx * ggx + ggy * ggy;
  for (;;) {
    ++k;
    const double axx = dx1(gx, y, c), axy = dx2(gx, y, c), ayx = dx1(gy, y, c), ayy = dx2(gy, y, c);
    // Normal equations J^T J d = -J^T g, J the Jacobian of (Gx, Gy); J is
    // not symmetric (Gx and Gy are numerators of the partial derivatives).
    const double a11 = axx * axx + ayx * ayx, a12 = axx * axy + ayx * ayy,
                 a22 = axy * axy + ayy * ayy;
    const double det = a11 * a22 - a12 * a12;
    // The determinant is measured against the largest matrix element, so the test follows the
    // scale of the currents and impedances to some degree instead of using a fixed floor.
    if (std::fabs(det) * 1e9 < std::max({std::fabs(a11), std::fabs(a22), std::fabs(a12)})) {
      ierr = 2;
      return x0;
    }
    const double r1 = -(axx * ggx + ayx * ggy), r2 = -(axy * ggx + ayy * ggy);
    // Solution of the 2 x 2 system by Cramer's rule, added to the current point.
    z = {y.x1 + (a22 * r1 - a12 * r2) / det, y.x2 + (a11 * r2 - a12 * r1) / det};
    // The negated comparison also catches a NaN in x1. ierr stays 0, so the caller uses the point
    // returned.
    if (!(z.x1 > c[3]) || !std::isfinite(z.x2)) return y;
    ggx = gx(z, c);
    ggy = gy(z, c);
    const double pn = ggx * ggx + ggy * ggy;
    if (k >= maxit || pn >= p) break;
    p = pn;
    y = z;
  }
  if (k == maxit) y = z;
  return y;
}

// With the voltage flagged, the bucket follows from the voltage; otherwise the voltage follows
// from the bucket. Either way V(kVVolt) and V(kVBgam) end up consistent, which bmsync and bmpowr
// rely on.
void rfstep(double e, double cur) {
  if (F(kVVolt)) {
    bmvdat(V(kVVolt), e, cur);
    // bmvdat has just overwritten the quantum lifetime with a computed one.
    I(kITauqGiven) = 0;
  } else {
    bmvolt(e, cur, V(kVVolt), V(kVBgam));
  }
}

// bmludq of currents cur into the bunch populations V(kVNx), V(kVNy) (with
// nn_too), luminosities V(kVLx), V(kVLy), tune shifts V(kVDqx)-V(kVDqc), lifetime V(kVTauBrems).
void ludq(const double* cur, bool nn_too) {
  double nn[2], lum[2], dq[3], tau = 0.0;
  bmludq(cur, nn, lum, dq, tau);
  if (nn_too) {
    V(kVNx) = nn[0];
    V(kVNy) = nn[1];
  }
  V(kVLx) = lum[0];
  V(kVLy) = lum[1];
  V(kVDqx) = dq[0];
  V(kVDqy) = dq[1];
  V(kVDqc) = dq[2];
  V(kVTauBrems) = tau;
}

// Common end of the two bmcurr cases with a known current in V(kVIx) and V(kVIy). Order matters:
// rfstep supplies the voltage and loss ratio that bmsync and bmpowr read, and ludq the populations
// and tune shifts that the coupling step reads.
void tail(double e, bool store_power) {
  double cur[2] = {V(kVIx), V(kVIy)};
  ludq(cur, true);
  F(kVDqc) = 0;
  // MeV/A times A gives MV, hence the 1e6 for volts.
  V(kVHmVolt) = V(kVIx) * V(kVHmLoss) * 1e6;
  rfstep(e, V(kVIx));
  bmsync(e);
  double p = 0, psi = 0, betac = 0;
  // Without impedance data no power, detuning or coupling factor.
  if (I(kIKeepHarm)) {
    bmpowr(e, V(kVIx), p, psi, betac);
    V(kVPsiRf) = psi;
    V(kVBetaRf) = betac;
    if (store_power) V(kVPowerW) = p;
  }
  // A tune shift below the limit leaves room for a smaller beam, so the coupling is chosen to
  // reach DELQ. The sizes then change and luminosity, tune shifts and lifetime are redone;
  // voltage, synchrotron motion and power do not depend on the coupling and stand.
  if (!given(5) && V(kVDqc) < R(kRDelq)) {
    bmcoup(R(kRCoup));
    I(kICoupGiven) = 0;
    bmcdep(R(kRCoup));
    ludq(cur, true);
  }
}

}  // namespace

// Needs the radiation integrals, partition numbers and interaction-point functions in V
// beforehand. Steps build on each other: energy spread and emittance feed bmcdep, tau_e and the
// spread feed the bucket, and the bucket feeds sigma_brems and V(kVBgam0).
void bmbcon(double e) {
  const double m = R(kRMassEv), r = radius(), c = circ(), lc = R(kRCompton);
  const double gamma = e / m;
  R(kRGamma) = gamma;
  // Treats the particle speed as that of light, so momentum times c equals the energy.
  V(kVBrho) = e / kClight;
  V(kVPolTime) = 8.0 * c / (std::pow(gamma, 5) * lc * 8.660254037844386 * kClight * r * V(kVI3));
  // The 3e6 joins the 3 of the loss formula with the change from eV to MeV.
  V(kVU0) = 2.0 * r * e * gamma * gamma * gamma * V(kVI2) / 3e6;
  // Common factor of the damping times, divided by I2 times each partition number. For I4 = 0 the
  // divisors are I2, I2 and 2 I2, so tau_e is half of the other two.
  const double t = 3.0 * m * m * m * c / (e * e * e * r * kClight);
  V(kVTaux) = t / (V(kVI2) - V(kVI4));
  V(kVTauy) = t / V(kVI2);
  V(kVTaue) = t / (V(kVI4) + 2.0 * V(kVI2));
  const double cq = 55.0 * lc * e * e / (m * m * 55.42562584220407);
  V(kVSige) = std::sqrt(std::fabs(V(kVI3) * cq / (V(kVI4) + 2.0 * V(kVI2))));
  V(kVEx0) = V(kVI5) * cq / (V(kVI2) - V(kVI4));
  V(kVSigx0) = std::sqrt(std::fabs(V(kVEx0) * V(kVBetxIp)));
  V(kVSigy0) = 0.0;
  bmcdep(R(kRCoup));
  double y = 0.0;
  // Quantum lifetime and bucket are tied by tauq = tau_e / (2 y exp(-y)) with y = bucket**2 / 2.
  // This branch solves for y from the lifetime, the other evaluates the lifetime from the bucket.
  if (!given(4)) {
    double par = 0.5 * V(kVTaue) / R(kRTauqSec);
    int ierr = 0;
    bmfdz1(bmeqfa, &par, 1.0, 50.0, 1e-6, 1000, y, ierr);
    R(kRBucket) = std::sqrt(2.0 * y);
    V(kVSigBucket) = R(kRBucket) * V(kVSige);
  } else {
    V(kVSigBucket) = R(kRBucket) * V(kVSige);
    F(kVSigBucket) = 1;
    // A bucket of 6 gives y = 18 and a lifetime of about 1.8e6 tau_e. The cap keeps the
    // exponential from vanishing; buckets above about 18.4 all give the same lifetime.
    y = std::min(R(kRBucket) * R(kRBucket) / 2.0, 170.0);
    R(kRTauqSec) = V(kVTaue) / (2.0 * y * std::exp(-y));
    I(kITauqGiven) = 0;
  }
  const double sl = std::log(V(kVSigBucket));
  V(kVSigBrems) = (sl * (sl / 2.0 + 0.804) + (std::log(4.0 * gamma * gamma) - 0.5) * (-0.625 - sl) -
                   0.2) *
                  r * r * 16.0 / 3.0 * phys::kAlpha;
  // Same scaled height as in bmvolt but without higher-mode loss, so V(kVBgam0) is the loss ratio
  // at zero current.
  double p = (e * V(kVSigBucket)) * (e * V(kVSigBucket)) * kPi * CV(kCvHarm) *
             std::fabs(V(kVAlfa)) / (V(kVU0) * 1e6 * e);
  int ierr = 0;
  bmfdz1(bmfcn, &p, 1e-8, 1.0, 1e-6, 1000, V(kVBgam0), ierr);
}

// Shares the natural emittance between the planes: kappa = 1 with Jx = Jy gives each half of it.
// Must run again whenever kappa, the energy spread or V(kVEx0) changes.
void bmcdep(double kappa) {
  const double ex = V(kVEx0) / (1.0 + kappa * kappa);
  V(kVSigxc) = std::sqrt(std::fabs(ex * V(kVBetxIp)));
  // Already multiplied by beta_y, so this is a squared beam size and not an emittance.
  const double ey = kappa * kappa * ex * V(kVJx) * V(kVBetyIp) / V(kVJy);
  V(kVSigyc) = std::sqrt(std::fabs(ey));
  V(kVSigxT) = std::sqrt(
      std::fabs((V(kVSige) * V(kVDxIp)) * (V(kVSige) * V(kVDxIp)) + ex * V(kVBetxIp)));
  V(kVSigyT) = std::sqrt(std::fabs((V(kVSige) * V(kVDyIp)) * (V(kVSige) * V(kVDyIp)) + ey));
  V(kVExc) = V(kVSigxc) * V(kVSigxc) / V(kVBetxIp);
  V(kVEyc) = V(kVSigyc) * V(kVSigyc) / V(kVBetyIp);
  F(kVExc) = 0;
}

// Entry 0 of each array belongs to the horizontal current and entry 1 to the vertical one. Uses
// the total sizes left by bmcdep, so it must follow each change of coupling.
void bmludq(const double* cur, double* n, double* lum, double* dq, double& tau) {
  const double f0 = V(kVFrev), r = radius(), gamma = R(kRGamma), nb = nbunch();
  const double sx = V(kVSigxT), sy = V(kVSigyT);
  const double f = f0 / (sy * sx * nb * 12.566370614359172);
  const double beta[2] = {V(kVBetxIp), V(kVBetyIp)}, sig[2] = {V(kVSigxT), V(kVSigyT)};
  for (int j = 0; j < 2; ++j) {
    n[j] = cur[j] / (f0 * kEcharge);
    // No particles, no luminosity (a beam without height would give 0 x inf).
    lum[j] = n[j] != 0.0 ? f * n[j] * n[j] : 0.0;
    dq[j] = n[j] * r * beta[j] / (gamma * nb * kTwoPi * sig[j] * (sx + sy));
  }
  dq[2] = std::max(dq[0], dq[1]);
  const double lmin = std::min(lum[0], lum[1]);
  // Smaller population over the loss rate at the smaller luminosity; 0 stands for no luminosity,
  // not for instant loss.
  tau = lmin != 0.0 ? std::min(n[0], n[1]) / (V(kVSigBrems) * I(kINip) * lmin) : 0.0;
}

void bmcoup(double& kappa) {
  const double r = radius(), gamma = R(kRGamma), nb = nbunch();
  // g is the product sigma_y (sigma_x + sigma_y) at which the vertical tune shift equals DELQ.
  const double g = std::min(V(kVNx), V(kVNy)) * r * V(kVBetyIp) / (R(kRDelq) * nb * kTwoPi * gamma);
  const double vx = V(kVBetxIp) * V(kVEx0);
  const double vb = (V(kVSige) * V(kVDxIp)) * (V(kVSige) * V(kVDxIp));
  const double b1 = V(kVBetyIp) / V(kVBetxIp), sj = V(kVJx) / V(kVJy);
  const double f1 = sj * b1 * vb * vx, f2 = sj * sj * b1 * b1 * vx * vx, f2b = b1 * sj * vx * vx;
  const double f3 = g * g, f4 = 2.0 * sj * b1 * g * vx;
  // Writing the sizes through kappa**2 and squaring away the root turns that condition into a x**2
  // + b x - g**2 = 0 with x = kappa**2. The vertical size enters through coupling alone, without
  // dispersion.
  const double a = f4 + f1 - f2 - f3, b = f4 + f1 + f2b - 2.0 * f3;
  const double ff = 4.0 * a * g * g + b * b;
  const double x = (std::sqrt(std::fabs(ff)) - b) / (2.0 * a);
  if (x < 0.0 || ff < 0.0) {
    kappa = 0.0;
    if (bmerrc.w[kBeCoup] < 10) {
      ++bmerrc.w[kBeCoup];
      aawarn("BMCOUP", "Fourth order equation for coupling has no real root.");
    }
  } else {
    kappa = std::sqrt(x);
  }
}

// Reads V(kVBgam) and V(kVVolt), so rfstep must have run for the same energy and current.
void bmsync(double e) {
  double a;
  if (std::fabs(V(kVBgam)) <= 1.0) {
    a = std::asin(V(kVBgam));
  } else {
    a = kPi / 2.0;
    if (bmerrc.w[kBeSync] < 10) {
      ++bmerrc.w[kBeSync];
      aawarn("BMSYNC", "x > 1 in asin(x), x = 1 assumed.");
    }
  }
  const double alpha = V(kVAlfa), gamma = R(kRGamma);
  // The stable phase lies on the falling side of the wave for positive momentum compaction: a
  // ratio of 0.5 gives 5 pi / 6 there and pi / 6 otherwise.
  V(kVPhis) = alpha > 0.0 ? kPi - a : a;
  V(kVNus) = std::sqrt(std::fabs(alpha * CV(kCvHarm) * std::cos(V(kVPhis)) * V(kVVolt) /
                                 ((1.0 - 1.0 / (gamma * gamma)) * e * kTwoPi)));
  V(kVFs) = V(kVFrev) * V(kVNus);
  V(kVSigz) = std::fabs(alpha) * R(kRRadius) * V(kVSige) / V(kVNus);
}

void bmvdat(double v, double e, double cur) {
  const double u = (V(kVU0) + V(kVHmLoss) * cur) * 1e6;
  V(kVBgam) = u / v;
  // Only the local copy is limited. V(kVBgam) keeps the true ratio, so bmsync meets the excess too
  // and counts its own warning.
  double x = V(kVBgam);
  if (std::fabs(V(kVBgam)) > 1.0) {
    x = 1.0;
    if (bmerrc.w[kBeVdat] < 10) {
      ++bmerrc.w[kBeVdat];
      aawarn("BMVDAT", "x > 1 in acos(x), x = 1 assumed.");
    }
  }
  const double f1 = 2.0 * (std::sqrt(std::fabs(1.0 / (x * x) - 1.0)) - std::acos(x));
  const double f2 = u / (CV(kCvHarm) * e * kPi * std::fabs(V(kVAlfa)));
  V(kVSigBucket) = std::sqrt(std::fabs(f1 * f2));
  R(kRBucket) = V(kVSigBucket) / V(kVSige);
  // The cap bounds the lifetime; buckets above about 10.95 no longer lengthen it.
  const double x2 = std::min(R(kRBucket) * R(kRBucket) / 2.0, 60.0);
  // A voltage below the loss per turn leaves no bucket: nothing is held, so
  // the quantum lifetime is 0 (the formula would divide by the zero height).
  R(kRTauqSec) = x2 > 0.0 ? V(kVTaue) / (2.0 * x2 * std::exp(-x2)) : 0.0;
}

// Inverse of bmvdat: finds the loss ratio x that gives the stored bucket height, then the voltage
// as loss over ratio. v and x may be the V slots themselves, as in rfstep.
void bmvolt(double e, double cur, double& v, double& x) {
  const double u = (V(kVU0) + cur * V(kVHmLoss)) * 1e6;
  double p = e * kPi * V(kVSigBucket) * V(kVSigBucket) * CV(kCvHarm) * std::fabs(V(kVAlfa)) / u;
  int ierr = 0;
  bmfdz2(bmfcn, &p, 1e-8, 1.0, 1e-6, 1000, x, ierr);
  if (ierr) {
    aawarn("BMVOLT", "Error in voltage calculation, set to zero.");
    v = 0.0;
  } else {
    v = u / x;
  }
}

void bmpowr(double e, double cur, double& p, double& psi, double& betac) {
  const double m = R(kRMassEv), r = radius();
  const double gamma = e / m;
  const double vs = 1e6 * 2.0 * r * e * gamma * gamma * gamma * V(kVI2) / 3e6;
  // Both beams load the cavities unless the one-beam switch is set.
  const double ib = L(kLOneBeam) ? cur : 2.0 * cur;
  const double vh = cur * V(kVHmLoss) * 1e6;
  const double vc = V(kVVolt), z = V(kVCavImp), tau = V(kVTauz);
  const double a1 = (vs + vh) / vc, a2 = ib * z / vc;
  const double c[4] = {a1 / tau, std::sqrt(std::fabs(1.0 - a1 * a1)) / tau, a2, tau};
  double t;
  int ierr = 0;
  if (CV(kCvCoup) != 0.0) {
    betac = CV(kCvCoup);
    if (CV(kCvLag) != 0.0) {
      psi = CV(kCvLag);
      t = std::tan(psi);
    } else {
      // Starting tangent from radiation loss alone; the higher-mode voltage enters through c, and
      // the search corrects for it.
      const double tc = -ib * z * std::sqrt(std::fabs(vc * vc - vs * vs)) /
                        ((betac + 1.0) * vc * vc);
      const Pt x = bmgetm(1, {tau * (1.0 + betac), tc}, c, 20, ierr);
      t = ierr == 0 ? x.x2 : tc;
      psi = std::atan(t);
    }
  } else {
    // Starting coupling factor is 1 plus beam power over cavity power. With vs / vc = 0.5 and ib z
    // / vc = 2 it is 2, and the starting tangent is -sqrt(3) / 3, a detuning of -30 degrees.
    const double b0 = 1.0 + vs * ib * z / (vc * vc);
    const double tc = -(b0 - 1.0) * std::sqrt(std::fabs((vc / vs) * (vc / vs) - 1.0)) / (b0 + 1.0);
    const Pt x = bmgetm(2, {tau * (1.0 + b0), tc}, c, 20, ierr);
    if (ierr == 0) {
      betac = x.x1 / tau - 1.0;
      t = x.x2;
    } else {
      betac = b0;
      t = tc;
    }
    psi = std::atan(t);
  }
  p = vc * vc * rpow({tau * (betac + 1.0), t}, c) / z;
}

// Watts needed at current cur minus watts available. Each call overwrites the currents, voltage
// and bucket records.
double bmzpow(double cur, void* pe) {
  const double e = *static_cast<double*>(pe);
  V(kVIx) = V(kVIy) = cur;
  rfstep(e, cur);
  double p = 0, psi = 0, betac = 0;
  bmpowr(e, cur, p, psi, betac);
  return p - 1e6 * R(kRPower);
}

void bmcurr(double e, bool pgiven, bool igiven) {
  if (pgiven) {
    const double u = L(kLOneBeam) ? V(kVU0) : 2.0 * V(kVU0);
    // Upper end of the search: power left after the cavity walls, divided by the loss per turn.
    // With 2 MW, 0.5 MW in the walls and u = 1.5 MeV this is 1.01 A, the 0.01 A being margin.
    const double b = (R(kRPower) - V(kVU0) * V(kVU0) /
                                       (CV(kCvShunt) * CV(kCvLength) * V(kVBgam0) * V(kVBgam0))) /
                         u +
                     0.01;
    int ierr = 0;
    double root = 0.0, ev = e;
    bmfdz1(bmzpow, &ev, 0.001, b, 1e-6, 1000, root, ierr);
    // The last trial need not be the root, so the currents are set again and tail recomputes what
    // depends on them.
    V(kVIx) = V(kVIy) = root;
    if (ierr)
      aawarn("BMCURR",
             "Error when trying to find current --- values resulting from this will be wrong.");
    tail(e, false);
  } else if (igiven) {
    V(kVIx) = V(kVIy) = V(kVCurrent);
    F(kVIx) = 1;
    tail(e, true);
  } else {
    const double r = radius(), gamma = R(kRGamma), nb = nbunch(), f0 = V(kVFrev);
    // Solves the tune-shift formula of bmludq for the population at which each plane reaches DELQ.
    const double k = R(kRDelq) * kTwoPi * nb * (V(kVSigyT) + V(kVSigxT)) * gamma / r;
    V(kVNx) = V(kVSigxT) * k / V(kVBetxIp);
    V(kVNy) = V(kVSigyT) * k / V(kVBetyIp);
    V(kVIx) = V(kVNx) * f0 * kEcharge;
    V(kVIy) = V(kVNy) * f0 * kEcharge;
    double cur[2] = {V(kVIx), V(kVIy)};
    // The populations were set just above, so they are not derived back from the currents.
    ludq(cur, false);
    const double imin = std::min(V(kVIx), V(kVIy));
    V(kVHmVolt) = V(kVHmLoss) * 1e6 * imin;
    rfstep(e, imin);
    bmsync(e);
    if (I(kIKeepHarm)) {
      double p = 0, psi = 0, betac = 0;
      bmpowr(e, imin, p, psi, betac);
      V(kVPowerW) = p;
      V(kVPsiRf) = psi;
      V(kVBetaRf) = betac;
    }
  }
}

// Trial energy in GeV. Each call recomputes the energy-dependent records, and V(kVPowerW) is
// refreshed only while I(kIKeepHarm) is nonzero.
double bmvpow(double eg, void*) {
  const double e = 1e9 * eg;
  bmbcon(e);
  bmcurr(e, false, false);
  return V(kVPowerW) - 1e6 * R(kRPower);
}

void bmenpw(int& ierr) {
  const double e0 = R(kREnergy);
  double x = e0;
  // bmvpow calls bmbcon, which runs bmfdz1 itself, so this search depends on the root finder being
  // re-entrant.
  bmfdz1(bmvpow, nullptr, e0, 2.0 * e0, 0.001, 100, x, ierr);
  // Without a sign change between the energy and its double, the stored energy stays as it was; an
  // exhausted budget still stores the last estimate.
  if (ierr == 1) return;
  R(kREnergy) = x;
  R(kREnergyEv) = 1e9 * x;
}
