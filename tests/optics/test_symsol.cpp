// Symmetric inversion and eigenvalues, with their scratch on the work stack.
#include <gtest/gtest.h>

#include <cmath>

#include "optics/solver.h"
#include "store/mz.h"
#include "tests/support/smallstore.h"

namespace {

class WorkStack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::small_store();
    wstack.top = wstack.reserve = 0;
  }
  void TearDown() override { EXPECT_EQ(wstack.top, 0) << "the work stack is restored"; }
};

TEST_F(WorkStack, SymsolInvertsAndRefuses) {
  double d[4] = {4, 0, 0, 9};
  bool ef = true;
  symsol(d, 2, ef);
  EXPECT_FALSE(ef);
  EXPECT_DOUBLE_EQ(d[0], 0.25);
  EXPECT_DOUBLE_EQ(d[3], 1.0 / 9.0);
  EXPECT_EQ(d[1], 0.0);
  // A full positive matrix: A * inverse = I; only the upper triangle is read.
  const double a0[9] = {4, -99, -99, 1, 3, -99, 0.5, 0.25, 2};
  double a[9];
  for (int k = 0; k < 9; ++k) a[k] = a0[k];
  symsol(a, 3, ef);
  ASSERT_FALSE(ef);
  auto s = [&](int i, int j) { return i <= j ? a0[j * 3 + i] : a0[i * 3 + j]; };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double p = 0;
      for (int k = 0; k < 3; ++k) p += s(i, k) * a[j * 3 + k];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-14);
    }
  double bad[4] = {1, 0, 0, -1};
  symsol(bad, 2, ef);
  EXPECT_TRUE(ef);
  EXPECT_EQ(bad[0], 1.0);
  EXPECT_EQ(bad[3], -1.0);
}

TEST_F(WorkStack, SymeigOrdersValues) {
  double a[4] = {2, 1, 1, 2}, e[2];
  int32_t nv = -1;
  symeig(a, 2, 2, e, nv);
  EXPECT_EQ(nv, 2);
  EXPECT_DOUBLE_EQ(e[0], 1.0);
  EXPECT_DOUBLE_EQ(e[1], 3.0);
  double d[9] = {3, 0, 0, 0, 1, 0, 0, 0, 2}, e3[3];
  symeig(d, 3, 3, e3, nv);
  EXPECT_EQ(nv, 3);
  EXPECT_EQ(e3[0], 1.0);
  EXPECT_EQ(e3[1], 2.0);
  EXPECT_EQ(e3[2], 3.0);
  // A 4x4 matrix inside a leading dimension of 5, upper triangle garbage:
  // the tridiagonal matrix 2, -1 has eigenvalues 2 - 2 cos(k pi / 5).
  double m[25];
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) m[j * 5 + i] = i < j ? 1e3 : 0.0;
  for (int i = 0; i < 4; ++i) {
    m[i * 5 + i] = 2.0;
    if (i > 0) m[(i - 1) * 5 + i] = -1.0;  // lower triangle A(i, i-1)
  }
  double ev[4];
  symeig(m, 5, 4, ev, nv);
  EXPECT_EQ(nv, 4);
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(ev[k - 1], 2.0 - 2.0 * std::cos(k * M_PI / 5.0), 1e-13);
}

}  // namespace
