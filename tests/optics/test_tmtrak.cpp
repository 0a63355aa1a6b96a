// Element-map helpers: focusing functions, tracking, symplectification, tilt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "optics/tm.h"

namespace {

int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
int t3(int i, int j, int k) { return (i - 1) + 6 * (j - 1) + 36 * (k - 1); }

TEST(tmfoc, ClosedFormsAndSeries) {
  struct {
    double el, sk;
  } cases[] = {{1.2, 0.7}, {2.0, -0.3}, {0.5, 1e-3}, {0.1, -0.5}, {3.0, 0.0}};
  for (auto c : cases) {
    double cc, s, d, f;
    tmfoc(c.el, c.sk, cc, s, d, f);
    // Independent values: the series of the solutions of x'' = -k x summed to high order.
    double ce = 0, se = 0, de = 0, fe = 0;
    for (int n = 0; n < 40; ++n) {
      // c = sum (-k)^n L^2n/(2n)!, s = sum (-k)^n L^(2n+1)/(2n+1)!, d and f likewise.
      const double L = c.el;
      double p = std::pow(-c.sk, n);
      double f2n = std::tgamma(2.0 * n + 1), f2n1 = std::tgamma(2.0 * n + 2);
      double f2n2 = std::tgamma(2.0 * n + 3), f2n3 = std::tgamma(2.0 * n + 4);
      ce += p * std::pow(L, 2 * n) / f2n;
      se += p * std::pow(L, 2 * n + 1) / f2n1;
      de += p * std::pow(L, 2 * n + 2) / f2n2;
      fe += p * std::pow(L, 2 * n + 3) / f2n3;
    }
    // Below |k L^2| = 0.01 the routine sums the series to its third term:
    // the first neglected term is about |k L^2|^3 / 720 times L^m.
    const double q = std::fabs(c.sk * c.el * c.el);
    const double tol = q <= 0.01 ? 2e-9 * std::max(1.0, std::pow(c.el, 3)) : 1e-12;
    EXPECT_NEAR(cc, ce, tol) << c.el << " " << c.sk;
    EXPECT_NEAR(s, se, tol);
    EXPECT_NEAR(d, de, tol);
    EXPECT_NEAR(f, fe, tol);
  }
}

TEST(tmtrak, ZeroOrbitAndReexpansion) {
  double ek[6] = {1e-3, 0, 2e-3, 0, 0, 0}, re[36], te[216] = {0}, orb[6] = {0};
  m66one(re);
  re[r2(1, 2)] = 2.0;
  te[t3(2, 1, 1)] = -0.5;
  double re0[36];
  std::memcpy(re0, re, sizeof re);
  tmtrak(ek, re, te, orb, orb);
  EXPECT_EQ(std::memcmp(re, re0, sizeof re), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(orb[i], ek[i]);
  // About a non-zero orbit: px' = px - 0.5 x^2, so dpx'/dx = -x.
  double o2[6] = {0.1, 0.01, 0, 0, 0, 0};
  double out[6];
  std::memcpy(re, re0, sizeof re);
  tmtrak(ek, re, te, o2, out);
  EXPECT_DOUBLE_EQ(out[0], 1e-3 + 0.1 + 2.0 * 0.01);
  EXPECT_DOUBLE_EQ(out[1], 0.01 - 0.5 * 0.01);
  EXPECT_DOUBLE_EQ(re[r2(2, 1)], -0.1);
}

TEST(tmsymp, KeepsSymplecticAndRepairsOthers) {
  double r[36], keep[36];
  m66one(r);
  tmsymp(r);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(r[r2(i, k)], i == k ? 1.0 : 0.0, 1e-15);
  // A thick quadrupole-like symplectic matrix.
  m66one(r);
  const double c = std::cos(0.7), s = std::sin(0.7);
  r[r2(1, 1)] = c;
  r[r2(1, 2)] = s / 0.8;
  r[r2(2, 1)] = -0.8 * s;
  r[r2(2, 2)] = c;
  r[r2(3, 3)] = std::cosh(0.7);
  r[r2(3, 4)] = std::sinh(0.7);
  r[r2(4, 3)] = std::sinh(0.7);
  r[r2(4, 4)] = std::cosh(0.7);
  std::memcpy(keep, r, sizeof r);
  tmsymp(r);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(r[k], keep[k], 1e-14);
  // A perturbed matrix becomes symplectic.
  r[r2(1, 2)] *= 1.01;
  tmsymp(r);
  double ri[36], p[36];
  m66inv(r, ri);
  m66mpy(ri, r, p);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(p[r2(i, k)], i == k ? 1.0 : 0.0, 1e-13);
}

TEST(tmtilt, QuarterTurnSwapsPlanes) {
  double ek[6] = {1e-3, 0, 0, 0, 0, 0}, re[36], te[216] = {0};
  m66one(re);
  re[r2(2, 1)] = -0.5;  // focusing in x
  re[r2(4, 3)] = 0.5;   // defocusing in y
  te[t3(2, 1, 1)] = -1.0;
  te[t3(2, 3, 3)] = 1.0;
  tmtilt(true, M_PI / 2, ek, re, te);
  EXPECT_NEAR(re[r2(4, 3)], -0.5, 1e-15);
  EXPECT_NEAR(re[r2(2, 1)], 0.5, 1e-15);
  EXPECT_NEAR(re[r2(2, 3)], 0.0, 1e-15);
  EXPECT_NEAR(ek[2], 1e-3, 1e-18);
  EXPECT_NEAR(ek[0], 0.0, 1e-18);
  // px' = -x^2 + y^2 in the magnet frame becomes py' = -y^2 + x^2 in the lab frame.
  EXPECT_NEAR(te[t3(4, 3, 3)], -1.0, 1e-15);
  EXPECT_NEAR(te[t3(4, 1, 1)], 1.0, 1e-15);
  double t[216] = {0};
  t[t3(1, 2, 5)] = 3.0;
  tmsymm(t);
  EXPECT_EQ(t[t3(1, 5, 2)], 3.0);
}

}  // namespace
