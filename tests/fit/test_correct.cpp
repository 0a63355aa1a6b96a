// The MICADO solver and the orbit response against hand-computed values.
// The solver's numbers come from a greedy least-squares search on the
// normal equations (tests/fit/oracle_htlsq.py): each step takes the column
// whose addition leaves the smallest residual.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/co.h"

namespace {

struct Problem {
  std::vector<double> a, b, x, r, rho, xi;
  std::vector<int32_t> ip;
  int m, n;
  Problem(int m_, int n_, std::vector<double> rows, std::vector<double> rhs)
      : a(size_t(m_) * n_),
        b(std::move(rhs)),
        x(n_, -7.0),
        r(m_, -7.0),
        rho(n_),
        xi(n_),
        ip(n_),
        m(m_),
        n(n_) {
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < n; ++k) a[i + size_t(k) * m] = rows[size_t(i) * n + k];
  }
  int solve(double tol, int iter) {
    htlsq(a.data(), b.data(), m, n, tol, iter, x.data(), ip.data(), r.data(), rho.data(),
          xi.data());
    return iter;
  }
};

// A = [[1, 0.5, 0, 1e-5], [0, 1, 0, 0], [0, 0, 2, 0]], b = (3, 1, 0.2); the
// expected choices are from tests/fit/oracle_htlsq.py.
Problem sample() { return Problem(3, 4, {1, 0.5, 0, 1e-5, 0, 1, 0, 0, 0, 0, 2, 0}, {3, 1, 0.2}); }

double rms(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return std::sqrt(s / double(r.size()));
}

TEST(htlsq, CasesAgainstGreedyLeastSquares) {
  struct Case {
    const char* name;
    double tol;
    int iter_in, iter_out;
    double x[4], r[3];
  };
  const Case cases[] = {
      {"all", 0.0, 0, 3, {2.5, 1, 0.1, 0}, {0, 0, 0}},
      {"one", 0.0, 1, 1, {3, 0, 0, 0}, {0, 1, 0.2}},
      {"tolerance", 0.5, 0, 2, {2.5, 1, 0, 0}, {0, 0, 0.2}},
      // A negative tolerance never stops early: at most one column per row.
      {"negative_tol", -1.0, 0, 3, {2.5, 1, 0.1, 0}, {0, 0, 0}},
      {"limit_above_n", 0.0, 9, 3, {2.5, 1, 0.1, 0}, {0, 0, 0}},
      {"none", 0.0, -1, 0, {0, 0, 0, 0}, {3, 1, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p = sample();
    EXPECT_EQ(p.solve(c.tol, c.iter_in), c.iter_out);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.x[k], c.x[k], 1e-14);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.r[i], c.r[i], 1e-14);
  }
  Problem p = sample();
  p.solve(0.5, 0);
  EXPECT_NEAR(rms(p.r), 0.2 / std::sqrt(3.0), 1e-15);  // 0.1155
}

TEST(htlsq, WeakOrthogonalAndEmpty) {
  // b orthogonal to every column: nothing chosen, r = b.
  Problem o(2, 2, {1, 0, 0, 0}, {0, 5});
  EXPECT_EQ(o.solve(0.0, 0), 0);
  EXPECT_EQ(o.x[0], 0.0);
  EXPECT_EQ(o.x[1], 0.0);
  EXPECT_EQ(o.r[1], 5.0);
  // Column 2 duplicates column 1: once 1 is chosen its remaining norm is 0.
  Problem d(2, 2, {1, 1, 1, 1}, {1, 2});
  EXPECT_EQ(d.solve(0.0, 0), 1);
  EXPECT_NEAR(d.x[0], 1.5, 1e-14);
  EXPECT_EQ(d.x[1], 0.0);
  EXPECT_NEAR(d.r[0], -0.5, 1e-14);
  EXPECT_NEAR(d.r[1], 0.5, 1e-14);
  // No corrector at all.
  Problem e(2, 0, {}, {1, 2});
  EXPECT_EQ(e.solve(0.0, 0), 0);
  EXPECT_EQ(e.r[0], 1.0);
  EXPECT_EQ(e.r[1], 2.0);
}

TEST(htlsq, ResultInInputColumnOrder) {
  // The best column is the last one; x stays in input order.
  Problem p(2, 3, {0, 0, 2, 1, 0, 0}, {4, 0.5});
  EXPECT_EQ(p.solve(0.0, 1), 1);
  EXPECT_EQ(p.x[0], 0.0);
  EXPECT_EQ(p.x[1], 0.0);
  EXPECT_NEAR(p.x[2], 2.0, 1e-14);
}

// Thin 90-degree FODO cell, kicker behind QF, monitor behind QD:
// betc = 2 + sqrt 2, betm = 2 - sqrt 2, phase pi/4, Q = 1/4, G = 1.
TEST(comorb, FodoCellResponse) {
  const double pi = std::acos(-1.0);
  codata.w[kCdHmux] = pi / 4.0;  // half of the one-turn phase 2 pi Q
  const double betm = 2 - std::sqrt(2.0), phim = pi / 4, betc = 2 + std::sqrt(2.0), phic = 0;
  double a = 0;
  comorb(false, 1, &a, 1, 1, &betm, &phim, &betc, &phic);
  EXPECT_NEAR(a, 1.0, 1e-15);
  // Mirror term: cos(pi/4 + 0 - pi/4) adds 1 more.
  comorb(true, 1, &a, 1, 1, &betm, &phim, &betc, &phic);
  EXPECT_NEAR(a, 2.0, 1e-15);
  // Plane 2 uses the vertical half phase: Q = 0.3, phase 0.5 rad, betas 4, 9.
  codata.w[kCdHmuy] = pi * 0.3;
  const double bm = 4, pm = 0.5, bc = 9, pc = 0;
  comorb(false, 2, &a, 1, 1, &bm, &pm, &bc, &pc);
  EXPECT_NEAR(a, 6 * std::cos(0.5 - 0.3 * pi) / (2 * std::sin(0.3 * pi)), 1e-14);
}

}  // namespace
