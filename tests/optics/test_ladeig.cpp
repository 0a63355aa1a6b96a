// Eigen-analysis of one-turn matrices against closed-form rotations and the
// eigenvector equation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "optics/ladeig.h"
#include "optics/m66.h"

namespace {

double& at(double* a, int i, int j) { return a[(j - 1) * 6 + (i - 1)]; }

// One-turn map of a plane with tune q, beta b, alpha a (Courant-Snyder form).
void plane(double* r, int p, double q, double b, double a) {
  const double mu = 2 * M_PI * q, c = std::cos(mu), s = std::sin(mu);
  const double g = (1 + a * a) / b;
  at(r, 2 * p - 1, 2 * p - 1) = c + a * s;
  at(r, 2 * p - 1, 2 * p) = b * s;
  at(r, 2 * p, 2 * p - 1) = -g * s;
  at(r, 2 * p, 2 * p) = c - a * s;
}

double symp(const double* em, int m) {
  double s = 0;
  for (int p = 0; p < 3; ++p) {
    s += em[(2 * m - 2) * 6 + 2 * p] * em[(2 * m - 1) * 6 + 2 * p + 1] -
         em[(2 * m - 2) * 6 + 2 * p + 1] * em[(2 * m - 1) * 6 + 2 * p];
  }
  return s;
}

void check_eigen_equation(const double* rt, const double* re, const double* ai, const double* em) {
  for (int m = 1; m <= 3; ++m) {
    std::complex<double> lam(re[2 * m - 2], ai[2 * m - 2]);
    for (int i = 0; i < 6; ++i) {
      std::complex<double> lhs = 0;
      for (int k = 0; k < 6; ++k)
        lhs += rt[k * 6 + i] *
               std::complex<double>(em[(2 * m - 2) * 6 + k], em[(2 * m - 1) * 6 + k]);
      std::complex<double> rhs = lam * std::complex<double>(em[(2 * m - 2) * 6 + i],
                                                            em[(2 * m - 1) * 6 + i]);
      EXPECT_NEAR(std::abs(lhs - rhs), 0.0, 1e-12) << "mode " << m << " row " << i + 1;
    }
    EXPECT_NEAR(symp(em, m), 1.0, 1e-12) << "mode " << m;
    EXPECT_NEAR(em[(2 * m - 1) * 6 + 2 * m - 2], 0.0, 1e-15);
    EXPECT_GT(em[(2 * m - 2) * 6 + 2 * m - 2], 0.0);
  }
}

TEST(ladeig, UncoupledRotationsGiveModesInPlaneOrder) {
  double rt[36] = {0}, re[6], ai[6], em[36];
  const double q[3] = {0.31, 0.27, 0.0123};
  // Give the vertical plane first place in the matrix's natural eigen order:
  // the modes must still come out horizontal, vertical, longitudinal.
  plane(rt, 1, q[0], 1.0, 0.0);
  plane(rt, 2, q[1], 1.0, 0.0);
  plane(rt, 3, q[2], 1.0, 0.0);
  ladeig(rt, re, ai, em);
  for (int m = 1; m <= 3; ++m) {
    EXPECT_NEAR(re[2 * m - 2], std::cos(2 * M_PI * q[m - 1]), 1e-13);
    EXPECT_NEAR(std::fabs(ai[2 * m - 2]), std::sin(2 * M_PI * q[m - 1]), 1e-13);
    EXPECT_NEAR(ai[2 * m - 1], -ai[2 * m - 2], 1e-13);
    // Unit beta: the mode's 2x2 block is a rotation of the unit matrix with em(2m-1,2m) = 0,
    // hence diagonal with entries 1 and sign(ai).
    EXPECT_NEAR(at(em, 2 * m - 1, 2 * m - 1), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(at(em, 2 * m, 2 * m)), 1.0, 1e-12);
    for (int i = 1; i <= 6; ++i)
      if ((i + 1) / 2 != m) {
        EXPECT_NEAR(at(em, i, 2 * m - 1), 0.0, 1e-12);
        EXPECT_NEAR(at(em, i, 2 * m), 0.0, 1e-12);
      }
  }
  check_eigen_equation(rt, re, ai, em);
}

TEST(ladeig, CoupledMatrixKeepsVerticalModeSecond) {
  // Uncoupled beta/alpha rotations mixed by a symplectic coupling rotation
  // of x and y by 0.2 rad (an x-y rotation is symplectic).
  double r0[36] = {0}, c[36], ci[36], rt[36], t[36];
  plane(r0, 1, 0.22, 8.0, 0.5);
  plane(r0, 2, 0.37, 3.0, -0.4);
  plane(r0, 3, 0.01, 20.0, 0.0);
  m66one(c);
  const double th = 0.2;
  at(c, 1, 1) = at(c, 2, 2) = at(c, 3, 3) = at(c, 4, 4) = std::cos(th);
  at(c, 1, 3) = at(c, 2, 4) = std::sin(th);
  at(c, 3, 1) = at(c, 4, 2) = -std::sin(th);
  m66inv(c, ci);
  m66mpy(c, r0, t);
  m66mpy(t, ci, rt);
  double re[6], ai[6], em[36];
  ladeig(rt, re, ai, em);
  check_eigen_equation(rt, re, ai, em);
  EXPECT_NEAR(re[0], std::cos(2 * M_PI * 0.22), 1e-12);
  EXPECT_NEAR(re[2], std::cos(2 * M_PI * 0.37), 1e-12);
  EXPECT_NEAR(re[4], std::cos(2 * M_PI * 0.01), 1e-12);
}

TEST(laseig, IgnoresLongitudinalRows) {
  double rt[36] = {0}, re[6], ai[6], em[36];
  plane(rt, 1, 0.18, 2.0, 0.3);
  plane(rt, 2, 0.43, 5.0, 0.0);
  at(rt, 5, 5) = 1.0;
  at(rt, 5, 6) = 0.7;
  at(rt, 5, 1) = 0.2;
  at(rt, 6, 6) = 1.0;
  laseig(rt, re, ai, em);
  EXPECT_EQ(re[4], 1.0);
  EXPECT_EQ(re[5], 1.0);
  EXPECT_EQ(ai[4], 0.0);
  EXPECT_EQ(ai[5], 0.0);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(at(em, i, 5), i == 5 ? 1.0 : 0.0);
    EXPECT_EQ(at(em, i, 6), i == 6 ? 1.0 : 0.0);
  }
  EXPECT_NEAR(re[0], std::cos(2 * M_PI * 0.18), 1e-13);
  EXPECT_NEAR(re[2], std::cos(2 * M_PI * 0.43), 1e-13);
  EXPECT_NEAR(symp(em, 1), 1.0, 1e-12);
  EXPECT_NEAR(symp(em, 2), 1.0, 1e-12);
}

}  // namespace
