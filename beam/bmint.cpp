// Radiation integrals and lattice-derived parameters of the ring-parameter
// command: bminti (I1-I5, gradient and sextupole integrals, I8, the
// polarization ratio, orbit-sensitivity sums, mean beta functions of the
// listed elements), bmipar (momentum compaction, partition numbers and
// their momentum dependence, the frequency shift that cancels Jx, the
// coupling factor), bmhavr (mean H over a bend) and bmbetv (beta**1.5).
#include "beam/bm.h"

#include <cmath>

#include "beam/bmrec.h"
#include "lang/aa.h"
#include "model/en.h"
#include "optics/tm.h"

using namespace bmr;

// Adds three parts: h1 is H at the entrance, h2 is linear in 1/rho and h3 quadratic. Slopes must
// be those just inside the magnet, so bminti passes them with the edge effect included where it
// applies. k2 and k3 are magnitudes; the sign of the focusing comes in s, and sn and cs must match
// it.
double bmhavr(double d0, double d0p, double b0, double b0p, double el, double rho, double s,
              double phi, double sn, double cs, double k2, double k3) {
  // With b0p = -2 alpha this is 1 + alpha**2, so f0 / b0 is the Twiss gamma.
  const double f0 = 1.0 + b0p * b0p / 4.0;
  const double h1 = b0 * d0p * d0p + d0 * d0 * f0 / b0 - b0p * d0 * d0p;
  const double h2 = (s * (-d0 * b0p / 2.0 + d0p * b0) * (1.0 - cs) / (el * el * k2) +
                     s * (d0p * b0p / 2.0 - d0 * f0 / b0) * (phi - sn) / (el * el * k3)) *
                    2.0 * el / rho;
  const double h3 = (b0 * s * (phi - sn * cs) / (2.0 * el * el * el * k3) +
                     (f0 / b0) * (sn * cs + 3.0 * phi - 4.0 * sn) / (2.0 * el * el * el * k2 * k3) +
                     (b0p / 2.0) * (1.0 - cs) * (1.0 - cs) / (el * el * el * k2 * k2)) *
                    el * el / (rho * rho);
  return h1 + h2 + h3;
}

// Integrand for bmgau1. The order in par (k, k2, beta, alpha, gamma) must match the arrays built
// in bminti, with k the root of abs(k2).
double bmbetv(double s, void* par) {
  const double* p = static_cast<const double*>(par);
  const double k = p[0], k2 = p[1], b0 = p[2], a0 = p[3], g0 = p[4];
  const double psi = k * s;
  double c, m;
  if (k2 >= 0.0) {
    c = std::cos(psi);
    m = std::sin(psi) / k;
  } else {
    c = std::cosh(psi);
    m = std::sinh(psi) / k;
  }
  // Propagates beta from the entrance with the matrix elements c and m; at s = 0 it gives b0.
  const double beta = g0 * m * m + b0 * c * c - 2.0 * a0 * c * m;
  // Gives beta**1.5 without a power call; the absolute value keeps the root real should beta come
  // out negative.
  return beta * std::sqrt(std::fabs(beta));
}

namespace {

// Mean of beta**1.5 over [0, L] by the first quadrature; 0 with a warning
// when the accuracy cannot be reached.
double mean15(double* par, double el) {
  int ierr = 0;
  const double v = bmgau1(bmbetv, par, 0.0, el, 0.01, ierr);
  // A failure is only reported: whatever bmgau1 returned is still divided by the length and enters
  // the sums.
  if (ierr) aawarn("BMINTI", "BMGAU1: Too high accuray, approximation taken.");
  return v / el;
}

// Circular or hyperbolic sine and cosine by the sign s.
void trig(double s, double x, double& sn, double& cs) {
  // Zero counts as circular, in line with the callers, which set s to 1 for k2 >= 0.
  if (s < 0.0) {
    sn = std::sinh(x);
    cs = std::cosh(x);
  } else {
    sn = std::sin(x);
    cs = std::cos(x);
  }
}

}  // namespace

// Adds each element's share to the sums in V, using the optics at its entrance. bmini2 must run
// first: it clears V, fills the element list and saves the interaction point optics, which bmeget
// overwrites in optic1 here.
void bminti() {
  int n = 0;
  for (int i = 1; i <= I(kINelem); ++i) {
    bmeget(i);
    // The sums are then partial and unscaled; bmmain tests the status before using them.
    if (status.w[kStErr]) return;
    const bool sel = bmusrg(i, I(kIElFirst), I(kIElLast), I(kIFlag));
    // Counts with the same test as scan_elements, whose count sized the listing arrays, so n is
    // the index into them.
    if (sel) ++n;
    // bmeget stores K1 and K2 with reversed sign, so a positive q focuses vertically.
    const double el = EL(kElLength), theta = EL(kElAngle), q = EL(kElK1), u = EL(kElK2),
                 e1 = EL(kElE1), e2 = EL(kElE2);
    const double* o = optic1.w;
    const double bx = o[kOwBetx], ax = o[kOwAlfx], by = o[kOwBety], ay = o[kOwAlfy], d = o[kOwDx],
                 dp = o[kOwDpx];
    const double gx = (1.0 + ax * ax) / bx, gy = (1.0 + ay * ay) / by;
    // A zero angle or length gives zero curvature instead of a division by zero; 0.1 rad over 2 m
    // gives 0.05.
    const double h = theta * el != 0.0 ? theta / el : 0.0;
    const bool sbend = sector();
    if (theta != 0.0) {
      const double rho = 1.0 / h;
      const double nf = q * rho * rho;
      const double f1 = sbend ? e1 : e1 + theta / 2.0, f2 = sbend ? e2 : e2 + theta / 2.0;
      const double t1 = std::tan(f1), t2 = std::tan(f2);
      // Equals h * h - q: with rho = 20 and q = -0.01, nf = -4 and k2 = 5 * 0.0025 = 0.0125.
      double k2 = (1.0 - nf) * h * h;
      const double s = k2 >= 0.0 ? 1.0 : -1.0;
      k2 = std::fabs(k2);
      const double k = std::sqrt(k2), k3 = k2 * k, phi = el * k;
      double sn, cs;
      trig(s, phi, sn, cs);
      const double b0p = -2.0 * ax;
      double dm, hm, f;
      if (!sbend) {
        // The entrance face changes the slopes of dispersion and beta before the body is
        // traversed, while d2 is the dispersion at the exit, needed for the face term there.
        const double d1p = h * d * t1 + dp;
        const double d2 = (1.0 - cs) * s * h / k2 + d * cs + d1p * sn / k;
        const double b1p = b0p + 2.0 * bx * t1 * h;
        dm = (phi - sn) * s / (k2 * rho * phi) + d * sn / phi + d1p * s * (1.0 - cs) / (k * phi);
        hm = bmhavr(d, d1p, bx, b1p, el, rho, s, phi, sn, cs, k2, k3);
        f = (d * t1 + t2 * d2) / (2.0 * el * rho * rho) + dm * nf * h * h * h;
      } else {
        dm = (phi - sn) * s / (k2 * rho * phi) + d * sn / phi + dp * s * (1.0 - cs) / (k * phi);
        hm = bmhavr(d, dp, bx, b0p, el, rho, s, phi, sn, cs, k2, k3);
        f = h * h * h * dm * nf;
      }
      const double tt1 = h * el * dm, tt2 = el * h * h, tt3 = el * h * h * h;
      V(kVI1) += tt1;
      V(kVI2) += tt2;
      V(kVI3) += std::fabs(tt3);
      // Since nf * h**3 is q * h, the body part becomes el * dm * (h**3 - 2 q h), which is the
      // listed I4 with K = -q; the face terms come in through f.
      V(kVI4) += tt1 * h * h - 2.0 * el * f;
      V(kVI5) += std::fabs(tt3) * hm;
      // I3 and I5 take the magnitude so that reverse bends add, whereas ZETMAX collects the signed
      // value and lets them cancel.
      V(kVZetmax) += tt3;
      if (L(kLOrbit)) {
        const double fa = h * std::tan(theta / 2.0);
        const double a1x = ax - fa * bx, a1y = ay + fa * by;
        const double g1x = (1.0 + a1x * a1x) / bx, g1y = (1.0 + a1y * a1y) / by;
        // Mean of beta - 2 alpha s + gamma s**2 over the length, that is, the body taken as a
        // drift after the edge kick.
        const double mbx = bx - el * (a1x - g1x * el / 3.0), mby = by - el * (a1y - g1y * el / 3.0);
        V(kVSbx) += mbx * theta * theta;
        V(kVSby) += mby * theta * theta;
        if (sel && has_arrays()) {
          arrset(kBbarX, n, mbx);
          arrset(kBbarY, n, mby);
        }
      }
    }
    // Entered by quadrupoles and gradient bends alike; without bending h is 0 and the edge and
    // curvature terms vanish.
    if (q != 0.0) {
      double k2 = h * h - q;
      const double s = k2 >= 0.0 ? 1.0 : -1.0;
      double k = std::sqrt(std::fabs(k2));
      const double a = k * el, pp = 2.0 * a;
      const double f1 = sbend ? e1 : e1 + theta / 2.0;
      const double dpe = h * d * std::tan(f1) + dp;
      double s2, c2, sa, ca;
      trig(s, pp, s2, c2);
      trig(s, a, sa, ca);
      // Splits the dispersion into the constant y and an oscillation with amplitudes z and w; b /
      // k is then the integral of its square.
      const double w = dpe / k, y = h / k2, z = d - y;
      const double a1 = 2.0 * y * w, a2 = 2.0 * z * y, a3 = 2.0 * z * w;
      const double b = sa * (((z * z - s * w * w) * ca + sa * a3) / 2.0 + a2) +
                       (s * a1 + (2.0 * y * y + s * w * w + z * z) * a / 2.0 - ca * s * a1);
      V(kVI8) += q * q * b / k;
      const double mx = (bx * k2 * (pp + s2) - 2.0 * ax * k * (1.0 - c2) + gx * (pp - s2)) /
                        (2.0 * pp * k2);
      if (sel && has_arrays()) arrset(kBetaX, n, mx);
      V(kVI6x) += mx * k2 * k2 * el;
      double par[5] = {k, k2, bx, ax, gx};
      V(kVI8x) += mean15(par, el) * std::fabs(k2 * k2 * k2) * el;
      // From here k2 and k serve the vertical plane, where curvature does not focus, so horizontal
      // terms must be finished above.
      k2 = q;
      k = std::sqrt(std::fabs(q));
      const double pv = 2.0 * k * el;
      trig(q >= 0.0 ? 1.0 : -1.0, pv, s2, c2);
      const double my = (by * k2 * (pv + s2) - 2.0 * ay * k * (1.0 - c2) + gy * (pv - s2)) /
                        (2.0 * pv * k2);
      if (sel && has_arrays()) arrset(kBetaY, n, my);
      V(kVI6y) += my * q * q * el;
      if (L(kLOrbit)) {
        V(kVSqx) += mx * (el * q) * (el * q);
        V(kVSqy) += my * (el * q) * (el * q);
      }
      double par2[5] = {k, q, by, ay, gy};
      V(kVI8y) += mean15(par2, el) * std::fabs(q * q * q) * el;
    }
    if (u != 0.0) {
      const double u2 = u * u, u3 = std::fabs(u * u * u);
      // Integrates beta**2 and beta**3 in closed form with drift optics. For u = 2, el = 1, b0 =
      // 10, a0 = 0 and g0 = 0.1 the first sum grows by 4 * 100.669 = 402.67.
      auto sext = [&](double b0, double a0, double g0, int v2, int v3) {
        const double m0 = 2.0 * a0;
        const double l2 = el * el, l3 = l2 * el, l4 = l3 * el, l5 = l4 * el, l6 = l5 * el;
        V(v2) += u2 * el *
                 (b0 * b0 - b0 * m0 * el + (m0 * m0 + 2.0 * b0 * g0) * l2 / 3.0 -
                  m0 * g0 * l3 / 2.0 + g0 * g0 * l4 / 5.0);
        V(v3) += u3 * el *
                 (b0 * b0 * b0 - 1.5 * b0 * b0 * m0 * el + b0 * (b0 * g0 + m0 * m0) * l2 -
                  m0 * (6.0 * b0 * g0 + m0 * m0) * l3 / 4.0 +
                  3.0 * g0 * (b0 * g0 + m0 * m0) * l4 / 5.0 - m0 * g0 * g0 * l5 / 2.0 +
                  g0 * g0 * g0 * l6 / 7.0);
      };
      sext(bx, ax, gx, 8, 13);
      sext(by, ay, gy, 9, 14);
      // Coefficients of the product of both drift betas by powers of s; the factors 2 from alpha
      // are absorbed in the divisors below.
      const double c1 = bx * by, c2 = bx * ay + ax * by, c3 = gy * bx + 4.0 * ax * ay + gx * by,
                   c4 = ax * gy + gx * ay, c5 = gx * gy;
      V(kVI7xy) += u2 * el *
                   (c1 - c2 * el + c3 * el * el / 3.0 - c4 * el * el * el / 2.0 +
                    c5 * el * el * el * el / 5.0);
    }
  }
  // Goes from one superperiod to the ring, I(kINsup) being doubled for a symmetric line.
  for (int k = 1; k <= 16; ++k) V(k) *= I(kINsup);
  // Must follow the scaling of both sums, whose common factor cancels. With bends of one sign the
  // ratio is 1 and the result about 92.38.
  V(kVZetmax) = V(kVZetmax) * 800.0 / (8.660254037844386 * V(kVI3));
}

// Needs the scaled sums of bminti and a nonzero I2, which bmmain checks beforehand. User values
// replace derived ones, and F marks what follows from them.
void bmipar() {
  V(kVSjxd) = -2.0 * V(kVI8) / V(kVI2);
  V(kVSjyd) = 0.0;
  V(kVSjed) = -V(kVSjxd);
  V(kVAlfa) = V(kVI1) / optic0.w[kOwS];
  if (!given(6)) {
    V(kVSi4i2) = V(kVI4) / V(kVI2);
  } else {
    F(kVSi4i2) = 1;
    V(kVSi4i2) = R(kRI4i2);
    F(kVI4) = 1;
    // I4 is recomputed from the given ratio so that the coupling formula below uses a consistent
    // pair.
    V(kVI4) = R(kRI4i2) * V(kVI2);
  }
  F(kVDeJx) = F(kVJx) = F(kVJe) = F(kVSi4i2);
  V(kVDeJx) = -V(kVSi4i2) / V(kVSjxd);
  // The three partition numbers add up to 4: a ratio of 0.1 gives 0.9, 1 and 2.1.
  V(kVJx) = 1.0 - V(kVSi4i2);
  V(kVJy) = 1.0;
  V(kVJe) = 2.0 + V(kVSi4i2);
  // In MHz, as bmgcav forms the cavity frequency in that unit.
  V(kVDfrf) = -V(kVDeJx) * CV(kCvFreq) * V(kVAlfa);
  // Also reached for COUPLING = 0, which bmgcmd marks as not given. Without dispersion c is 1 / w:
  // beta values of 1.6 and 0.1 with Jx = Jy = 1 give w = 16 and a coupling of 0.25.
  if (!given(5)) {
    const double e = V(kVI5) / (V(kVI2) - V(kVI4)), v = V(kVI3) / (V(kVI4) + 2.0 * V(kVI2));
    const double w = V(kVJx) * V(kVBetxIp) / (V(kVBetyIp) * V(kVJy));
    const double dx = V(kVDxIp);
    const double c = (V(kVBetxIp) * e + v * dx * dx) / (e * w * V(kVBetxIp) - v * dx * dx);
    // Happens when the dispersion term outweighs the emittance term in the denominator; a negative
    // square has no real root.
    if (c < 0.0) {
      aawarn("BMIPAR", "Square of coupling is < zero, set to zero.");
      R(kRCoup) = 0.0;
    } else {
      R(kRCoup) = std::sqrt(c);
    }
  }
}
