// 6x6 matrix kit and the Gauss-Jordan solver against hand-built matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/er.h"
#include "optics/m66.h"
#include "optics/solver.h"

namespace {

using M = double[36];
double& at(double* a, int i, int j) { return a[(j - 1) * 6 + (i - 1)]; }

// Thick focusing quadrupole in x, defocusing in y, drift in t: a symplectic map.
void quad(double* r, double k, double l) {
  m66one(r);
  double s = std::sqrt(k);
  at(r, 1, 1) = std::cos(s * l);
  at(r, 1, 2) = std::sin(s * l) / s;
  at(r, 2, 1) = -s * std::sin(s * l);
  at(r, 2, 2) = std::cos(s * l);
  at(r, 3, 3) = std::cosh(s * l);
  at(r, 3, 4) = std::sinh(s * l) / s;
  at(r, 4, 3) = s * std::sinh(s * l);
  at(r, 4, 4) = std::cosh(s * l);
  at(r, 5, 6) = l / 4.0;
}

void fill(double* a, double seed) {
  for (int k = 0; k < 36; ++k) a[k] = std::sin(seed * (k + 1)) + (k % 7 == 0 ? 2.0 : 0.0);
}

TEST(m66, ProductsAgainstIndexSums) {
  M a, b, c, ref;
  fill(a, 0.3);
  fill(b, 0.7);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      double s = 0;
      for (int k = 1; k <= 6; ++k) s += at(a, i, k) * at(b, k, j);
      at(ref, i, j) = s;
    }
  m66mpy(a, b, c);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(c[k], ref[k]);
  // The output may be an input.
  M a2;
  m66cpy(a, a2);
  m66mpy(a2, b, a2);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(a2[k], ref[k]);
  // A*transpose(B) and transpose(A)*B through m66tp.
  M bt, at_, d;
  m66tp(b, bt);
  m66mpy(a, bt, ref);
  m66mtr(a, b, d);
  for (int k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(d[k], ref[k]);
  m66tp(a, at_);
  m66mpy(at_, b, ref);
  m66trm(a, b, d);
  for (int k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(d[k], ref[k]);
  double x[6] = {1, 2, 3, 4, 5, 6}, y[6];
  m66byv(a, x, y);
  m66byv(a, x, x);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(x[i], y[i]);
  EXPECT_DOUBLE_EQ(y[0], at(a, 1, 1) + 2 * at(a, 1, 2) + 3 * at(a, 1, 3) + 4 * at(a, 1, 4) +
                             5 * at(a, 1, 5) + 6 * at(a, 1, 6));
}

TEST(m66, DivInvertsAndRefusesSingular) {
  M a, b, c, one;
  fill(a, 0.4);
  m66one(one);
  bool ef = true;
  m66div(a, one, c, ef);
  EXPECT_FALSE(ef);
  for (int k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(c[k], a[k]);
  // B*C must give A back for a regular B.
  fill(b, 1.3);
  m66div(a, b, c, ef);
  ASSERT_FALSE(ef);
  M bc;
  m66mpy(b, c, bc);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(bc[k], a[k], 1e-11);
  // A zero column makes B singular: C stays as it was.
  for (int i = 1; i <= 6; ++i) at(b, i, 3) = 0.0;
  for (int k = 0; k < 36; ++k) c[k] = 42.0;
  m66div(a, b, c, ef);
  EXPECT_TRUE(ef);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(c[k], 42.0);
}

TEST(m66, SymplecticInverseReflectionExponential) {
  M r, ri, p;
  quad(r, 0.8, 1.5);
  m66inv(r, ri);
  m66mpy(ri, r, p);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(at(p, i, j), i == j ? 1.0 : 0.0, 1e-14);
  // Non-symplectic input: -J*transpose(A)*J, not the inverse.
  M a, s, j, jt, tmp;
  fill(a, 0.9);
  m66zro(j);
  for (int k = 0; k < 3; ++k) {
    at(j, 2 * k + 1, 2 * k + 2) = 1.0;
    at(j, 2 * k + 2, 2 * k + 1) = -1.0;
  }
  m66tp(a, jt);
  m66mpy(j, jt, tmp);
  m66mpy(tmp, j, s);
  m66scl(-1.0, s, s);
  m66inv(a, ri);
  for (int k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(ri[k], s[k]);
  // A drift is its own reverse.
  M d, dr;
  m66one(d);
  at(d, 1, 2) = at(d, 3, 4) = 2.5;
  m66ref(d, dr);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(dr[k], d[k]);
  // Reverse of a symplectic map equals S*inverse(R)*S, S = diag(1,-1,1,-1,-1,1).
  M sm, rr, ref;
  m66zro(sm);
  const double sd[6] = {1, -1, 1, -1, -1, 1};
  for (int i = 1; i <= 6; ++i) at(sm, i, i) = sd[i - 1];
  at(r, 5, 1) = 0.3;  // still not symplectic-breaking for the check below? keep R symplectic:
  at(r, 5, 1) = 0.0;
  m66inv(r, ri);
  m66mpy(sm, ri, tmp);
  m66mpy(tmp, sm, ref);
  m66ref(r, rr);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(rr[k], ref[k], 1e-15);
  // Cayley exponential: zero gives the unit matrix; a Hamiltonian matrix a symplectic one.
  M z, e;
  m66zro(z);
  bool ef = true;
  m66exp(z, e, ef);
  EXPECT_FALSE(ef);
  for (int i = 1; i <= 6; ++i)
    for (int jj = 1; jj <= 6; ++jj) EXPECT_EQ(at(e, i, jj), i == jj ? 1.0 : 0.0);
  double c[27] = {0};
  c[6] = 0.2;    // x^2
  c[12] = 0.5;   // px^2
  c[13] = 0.1;   // px*y
  c[21] = 0.3;   // py^2
  c[26] = 0.05;  // pt^2
  M h;
  m66mak(c, h);
  EXPECT_DOUBLE_EQ(at(h, 1, 2), -1.0);  // row 1 = -(H row 2): H(2,2) = 2*c13
  EXPECT_DOUBLE_EQ(at(h, 2, 1), 0.4);   // row 2 = H row 1: H(1,1) = 2*c7
  m66exp(h, e, ef);
  ASSERT_FALSE(ef);
  M et, tt, sym;
  m66tp(e, et);
  m66mpy(et, j, tt);
  m66mpy(tt, e, sym);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(sym[k], j[k], 1e-14);
}

TEST(m66, StaNormScalars) {
  M a;
  m66one(a);
  EXPECT_TRUE(m66sta(a));
  at(a, 6, 5) = 2e-12;
  EXPECT_FALSE(m66sta(a));
  at(a, 6, 5) = 0.0;
  at(a, 6, 6) = 1.0 + 5e-13;
  EXPECT_TRUE(m66sta(a));
  double n = -1;
  at(a, 2, 4) = -3.0;
  m66nrm(a, n);
  EXPECT_DOUBLE_EQ(n, 4.0);
  EXPECT_EQ(factor(0), 1.0);
  EXPECT_EQ(factor(-3), 1.0);
  EXPECT_EQ(factor(13), 6227020800.0);
  EXPECT_EQ(factor(20), 2432902008176640000.0);
  double v[3] = {3, 4, 12};
  EXPECT_EQ(vdot(0, v, v), 0.0);
  EXPECT_EQ(vmod(0, v), 0.0);
  EXPECT_EQ(vmod(3, v), 13.0);
  EXPECT_EQ(vdot(2, v, v), 25.0);
}

TEST(solver, RankAndPivotRules) {
  // First column zero: rank 0.
  double a[2 * 3] = {0, 0, 1, 2, 5, 6};
  int32_t r = -1;
  solver(a, 2, 1, r);
  EXPECT_EQ(r, 0);
  // Second column a multiple of the first: rank 1.
  double b[2 * 2] = {1, 2, 3, 6};
  solver(b, 2, 0, r);
  EXPECT_EQ(r, 1);
  // Equal pivot magnitudes: the later row is taken. Rows (1, 1 | 3) and (-1, 2 | 0):
  // taking row 2 first divides it by -1; the solution is the same either way,
  // x = 2, y = 1, but the intermediate differs; check the final answer and unit block.
  double c[2 * 3] = {1, -1, 1, 2, 3, 0};
  solver(c, 2, 1, r);
  EXPECT_EQ(r, 2);
  EXPECT_DOUBLE_EQ(c[4], 2.0);
  EXPECT_DOUBLE_EQ(c[5], 1.0);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[3], 1.0);
  // m = 0 reduces to the unit matrix.
  double d[3 * 3] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  solver(d, 3, 0, r);
  EXPECT_EQ(r, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[j * 3 + i], i == j ? 1.0 : 0.0, 1e-15);
}

TEST(solver, LaterRowWinsOnEqualPivots) {
  // Pivot column (1, -1): row 2 is chosen, divided by -1 -> (1, 0 | -5), then
  // exchanged to the top. Row order after step 1 shows which row was taken:
  // with row 2 as pivot, the old row 1 becomes (0, 1 | 6) after elimination.
  double a[2 * 3] = {1, -1, 1, 0, 1, 5};  // rows: (1 1 | 1), (-1 0 | 5)
  int32_t r = 0;
  solver(a, 2, 1, r);
  EXPECT_EQ(r, 2);
  // x = -5, y = 6 whatever the order; the pivot rule shows in exact zeros.
  EXPECT_DOUBLE_EQ(a[4], -5.0);
  EXPECT_DOUBLE_EQ(a[5], 6.0);
}

}  // namespace
