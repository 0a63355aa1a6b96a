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

double bmhavr(double d0, double d0p, double b0, double b0p, double el, double rho, double s,
              double phi, double sn, double cs, double k2, double k3) {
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
  const double beta = g0 * m * m + b0 * c * c - 2.0 * a0 * c * m;
  return beta * std::sqrt(std::fabs(beta));
}

namespace {

// Mean of beta**1.5 over [0, L] by the first quadrature; 0 with a warning
// when the accuracy cannot be reached.
double mean15(double* par, double el) {
  int ierr = 0;
  const double v = bmgau1(bmbetv, par, 0.0, el, 0.01, ierr);
  if (ierr) aawarn("BMINTI", "BMGAU1: Too high accuray, approximation taken.");
  return v / el;
}

// Circular or hyperbolic sine and cosine by the sign s.
void trig(double s, double x, double& sn, double& cs) {
  if (s < 0.0) {
    sn = std::sinh(x);
    cs = std::cosh(x);
  } else {
    sn = std::sin(x);
    cs = std::cos(x);
  }
}

}  // namespace

void bminti() {
  int n = 0;
  for (int i = 1; i <= I(10); ++i) {
    bmeget(i);
    if (status.w[kStErr]) return;
    const bool sel = bmusrg(i, I(4), I(5), I(15));
    if (sel) ++n;
    const double el = EL(1), theta = EL(2), q = EL(3), u = EL(4), e1 = EL(5), e2 = EL(6);
    const double* o = optic1.w;
    const double bx = o[kOwBetx], ax = o[kOwAlfx], by = o[kOwBety], ay = o[kOwAlfy], d = o[kOwDx], dp = o[kOwDpx];
    const double gx = (1.0 + ax * ax) / bx, gy = (1.0 + ay * ay) / by;
    const double h = theta * el != 0.0 ? theta / el : 0.0;
    const bool sbend = sector();
    if (theta != 0.0) {
      const double rho = 1.0 / h;
      const double nf = q * rho * rho;
      const double f1 = sbend ? e1 : e1 + theta / 2.0, f2 = sbend ? e2 : e2 + theta / 2.0;
      const double t1 = std::tan(f1), t2 = std::tan(f2);
      double k2 = (1.0 - nf) * h * h;
      const double s = k2 >= 0.0 ? 1.0 : -1.0;
      k2 = std::fabs(k2);
      const double k = std::sqrt(k2), k3 = k2 * k, phi = el * k;
      double sn, cs;
      trig(s, phi, sn, cs);
      const double b0p = -2.0 * ax;
      double dm, hm, f;
      if (!sbend) {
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
      V(1) += tt1;
      V(2) += tt2;
      V(3) += std::fabs(tt3);
      V(4) += tt1 * h * h - 2.0 * el * f;
      V(5) += std::fabs(tt3) * hm;
      V(15) += tt3;
      if (L(2)) {
        const double fa = h * std::tan(theta / 2.0);
        const double a1x = ax - fa * bx, a1y = ay + fa * by;
        const double g1x = (1.0 + a1x * a1x) / bx, g1y = (1.0 + a1y * a1y) / by;
        const double mbx = bx - el * (a1x - g1x * el / 3.0), mby = by - el * (a1y - g1y * el / 3.0);
        V(79) += mbx * theta * theta;
        V(80) += mby * theta * theta;
        if (sel && has_arrays()) {
          arrset(kBbarX, n, mbx);
          arrset(kBbarY, n, mby);
        }
      }
    }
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
      const double w = dpe / k, y = h / k2, z = d - y;
      const double a1 = 2.0 * y * w, a2 = 2.0 * z * y, a3 = 2.0 * z * w;
      const double b = sa * (((z * z - s * w * w) * ca + sa * a3) / 2.0 + a2) +
                       (s * a1 + (2.0 * y * y + s * w * w + z * z) * a / 2.0 - ca * s * a1);
      V(16) += q * q * b / k;
      const double mx = (bx * k2 * (pp + s2) - 2.0 * ax * k * (1.0 - c2) + gx * (pp - s2)) / (2.0 * pp * k2);
      if (sel && has_arrays()) arrset(kBetaX, n, mx);
      V(6) += mx * k2 * k2 * el;
      double par[5] = {k, k2, bx, ax, gx};
      V(11) += mean15(par, el) * std::fabs(k2 * k2 * k2) * el;
      k2 = q;
      k = std::sqrt(std::fabs(q));
      const double pv = 2.0 * k * el;
      trig(q >= 0.0 ? 1.0 : -1.0, pv, s2, c2);
      const double my = (by * k2 * (pv + s2) - 2.0 * ay * k * (1.0 - c2) + gy * (pv - s2)) / (2.0 * pv * k2);
      if (sel && has_arrays()) arrset(kBetaY, n, my);
      V(7) += my * q * q * el;
      if (L(2)) {
        V(77) += mx * (el * q) * (el * q);
        V(78) += my * (el * q) * (el * q);
      }
      double par2[5] = {k, q, by, ay, gy};
      V(12) += mean15(par2, el) * std::fabs(q * q * q) * el;
    }
    if (u != 0.0) {
      const double u2 = u * u, u3 = std::fabs(u * u * u);
      auto sext = [&](double b0, double a0, double g0, int v2, int v3) {
        const double m0 = 2.0 * a0;
        const double l2 = el * el, l3 = l2 * el, l4 = l3 * el, l5 = l4 * el, l6 = l5 * el;
        V(v2) += u2 * el * (b0 * b0 - b0 * m0 * el + (m0 * m0 + 2.0 * b0 * g0) * l2 / 3.0 -
                            m0 * g0 * l3 / 2.0 + g0 * g0 * l4 / 5.0);
        V(v3) += u3 * el * (b0 * b0 * b0 - 1.5 * b0 * b0 * m0 * el + b0 * (b0 * g0 + m0 * m0) * l2 -
                            m0 * (6.0 * b0 * g0 + m0 * m0) * l3 / 4.0 +
                            3.0 * g0 * (b0 * g0 + m0 * m0) * l4 / 5.0 - m0 * g0 * g0 * l5 / 2.0 +
                            g0 * g0 * g0 * l6 / 7.0);
      };
      sext(bx, ax, gx, 8, 13);
      sext(by, ay, gy, 9, 14);
      const double c1 = bx * by, c2 = bx * ay + ax * by, c3 = gy * bx + 4.0 * ax * ay + gx * by,
                   c4 = ax * gy + gx * ay, c5 = gx * gy;
      V(10) += u2 * el * (c1 - c2 * el + c3 * el * el / 3.0 - c4 * el * el * el / 2.0 +
                          c5 * el * el * el * el / 5.0);
    }
  }
  for (int k = 1; k <= 16; ++k) V(k) *= I(9);
  V(15) = V(15) * 800.0 / (8.660254037844386 * V(3));
}

void bmipar() {
  V(17) = -2.0 * V(16) / V(2);
  V(18) = 0.0;
  V(19) = -V(17);
  V(20) = V(1) / optic0.w[kOwS];
  if (!given(6)) {
    V(22) = V(4) / V(2);
  } else {
    F(22) = 1;
    V(22) = R(3);
    F(4) = 1;
    V(4) = R(3) * V(2);
  }
  F(21) = F(25) = F(27) = F(22);
  V(21) = -V(22) / V(17);
  V(25) = 1.0 - V(22);
  V(26) = 1.0;
  V(27) = 2.0 + V(22);
  V(73) = -V(21) * CV(3) * V(20);
  if (!given(5)) {
    const double e = V(5) / (V(2) - V(4)), v = V(3) / (V(4) + 2.0 * V(2));
    const double w = V(25) * V(28) / (V(29) * V(26));
    const double dx = V(30);
    const double c = (V(28) * e + v * dx * dx) / (e * w * V(28) - v * dx * dx);
    if (c < 0.0) {
      aawarn("BMIPAR", "Square of coupling is < zero, set to zero.");
      R(4) = 0.0;
    } else {
      R(4) = std::sqrt(c);
    }
  }
}
