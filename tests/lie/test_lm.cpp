// Lie-map algebra: identities of concatenation and inversion, the
// translation mover, and concatenation against applying the two maps one
// after the other (reference action through Taylor maps).
#include <random>

#include "tests/lie/lietest.h"

namespace {

using lietest::Map;

class Lm : public lietest::MapTest {
 protected:
  Lm() : MapTest(1.0e4) {}
};

using lietest::ix;

// A nonlinear test map: a quadrupole-like matrix with coupling and random
// orders 3 and 4 (scaled), with a small translation.
Map test_map(unsigned seed, int n, bool translate) {
  Map m(n);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  lmquad(4, 0.6, 0.8 + 0.1 * seed, 0.2 * seed, m.f.data(), m.r);
  for (int i = pabot(3); i <= patop(4); ++i) m.f[i - 1] += 0.3 * u(gen);
  for (int i = patop(4); i < 923; ++i) m.f[i] = 0.0;
  if (translate)
    for (int i = 0; i < 6; ++i) m.f[i] = 2e-4 * u(gen);
  return m;
}

TEST_F(Lm, IdentityAndMatrixProducts) {
  Map a = test_map(1, 6, true), e(6), c(6);
  lmcat(6, a.f.data(), a.r, e.f.data(), e.r, c.f.data(), c.r);
  for (int i = 0; i < 923; ++i) EXPECT_NEAR(c.f[i], a.f[i], 1e-15) << i;
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(c.r[i], a.r[i], 1e-15);
  lmcat(6, e.f.data(), e.r, a.f.data(), a.r, c.f.data(), c.r);
  for (int i = 0; i < 923; ++i) EXPECT_NEAR(c.f[i], a.f[i], 1e-15) << i;
  // Matrices only: R2 R1.
  Map p(4), q(4), pq(4);
  lmquad(2, 0.5, 1.1, 0.3, p.f.data(), p.r);
  lmquad(2, 0.4, -0.7, 0.0, q.f.data(), q.r);
  p.f[5] = q.f[5] = 0.0;
  lmcat(4, p.f.data(), p.r, q.f.data(), q.r, pq.f.data(), pq.r);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += q.r[k * 6 + i] * p.r[j * 6 + k];
      EXPECT_NEAR(pq.r[j * 6 + i], s, 1e-15);
    }
  for (int i = 0; i < patop(4); ++i) EXPECT_EQ(pq.f[i], 0.0);
  // Commuting generators add and give no order 4.
  Map x3(4), y3(4), s(4);
  x3.f[ix(3, 0, 0, 0, 0, 0)] = 0.7;
  y3.f[ix(0, 0, 3, 0, 0, 0)] = -0.2;
  lmcat(4, x3.f.data(), x3.r, y3.f.data(), y3.r, s.f.data(), s.r);
  for (int i = 0; i < patop(4); ++i) {
    const double want = i == ix(3, 0, 0, 0, 0, 0) ? 0.7 : i == ix(0, 0, 3, 0, 0, 0) ? -0.2 : 0.0;
    EXPECT_EQ(s.f[i], want) << i;
  }
}

TEST_F(Lm, TranslationMovesInFrontOfTheMap) {
  Map d(4), k(4), c(4), e(4);
  k.f[0] = 3e-3;  // px += d
  lmcat(4, e.f.data(), e.r, k.f.data(), k.r, c.f.data(), c.r);
  EXPECT_EQ(c.f[0], 3e-3);
  for (int i = 1; i < patop(4); ++i) EXPECT_EQ(c.f[i], 0.0);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(c.r[i], e.r[i]);
  d.r[6] = 2.0;  // R(1, 2) = L
  lmcat(4, d.f.data(), d.r, k.f.data(), k.r, c.f.data(), c.r);
  EXPECT_EQ(c.f[0], 3e-3);
  EXPECT_EQ(c.f[1], 6e-3);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(c.r[i], d.r[i]);
}

TEST_F(Lm, InverseUndoesTheMapToOrderFour) {
  Map a = test_map(2, 4, false), ai(4), c(4);
  lminv(4, a.f.data(), a.r, ai.f.data(), ai.r);
  lmcat(4, a.f.data(), a.r, ai.f.data(), ai.r, c.f.data(), c.r);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(c.r[i], i % 7 == 0 ? 1.0 : 0.0, 1e-14);
  for (int i = 0; i < patop(4); ++i) EXPECT_NEAR(c.f[i], 0.0, 1e-14) << i;
  // The similarity transform of the identity is the identity.
  Map e(4), s(4);
  lmsand(4, a.f.data(), a.r, e.f.data(), e.r, s.f.data(), s.r);
  for (int i = 0; i < patop(4); ++i) EXPECT_NEAR(s.f[i], 0.0, 1e-14) << i;
}

TEST_F(Lm, ExponentialKeepsTheOrdersItReaches) {
  std::vector<double> f(923, 0.0), g(923, 0.0), h(923, 0.0);
  f[0] = 0.5;  // order 1
  g[ix(3, 0, 0, 0, 0, 0)] = 1.0;
  lmexpo(f.data(), 1, g.data(), 3, h.data(), 3);
  // exp(:x/2:) x^3 = x^3 + [x/2, x^3] + ... ; [x, x^3] = 0: only order 3.
  EXPECT_EQ(h[ix(3, 0, 0, 0, 0, 0)], 1.0);
  f.assign(923, 0.0);
  f[1] = 0.5;  // px / 2: shifts x by -1/2
  lmexpo(f.data(), 1, g.data(), 3, h.data(), 3);
  EXPECT_EQ(h[ix(3, 0, 0, 0, 0, 0)], 1.0);
  EXPECT_EQ(h[ix(2, 0, 0, 0, 0, 0)], -1.5);  // (x - 1/2)^3
  EXPECT_EQ(h[0], 0.75);
  f.assign(923, 0.0);
  f[ix(0, 3, 0, 0, 0, 0)] = 1.0;
  lmexpo(f.data(), 3, g.data(), 3, h.data(), 4);
  for (int i = 0; i < patop(2); ++i) EXPECT_EQ(h[i], 0.0);
  EXPECT_EQ(h[ix(3, 0, 0, 0, 0, 0)], 1.0);
  EXPECT_EQ(h[ix(4, 0, 0, 0, 0, 0)], 0.0);
  EXPECT_EQ(h[ix(2, 2, 0, 0, 0, 0)], -9.0);  // [px^3, x^3] = -9 x^2 px^2
}

// The concatenated map acts on a point as the two maps one after the
// other, to the order of the reference action (order 4 in z).
TEST_F(Lm, ConcatenationActsAsTheTwoMapsInTurn) {
  for (int n = 3; n <= 6; ++n) {
    Map a = test_map(3, n, true), b = test_map(4, n, true), c(n);
    lmcat(n, a.f.data(), a.r, b.f.data(), b.r, c.f.data(), c.r);
    EXPECT_LT(lietest::symp_error(c.r), 1e-12);
    const double z[6] = {1.0e-3, -2.0e-4, 5.0e-4, 3.0e-4, 1.0e-4, -2.0e-4};
    double za[6], zab[6], zc[6];
    lietest::apply(a, z, za);
    lietest::apply(b, za, zab);
    lietest::apply(c, z, zc);
    // Orders of z beyond the map's order (n - 1 in the coordinates) differ.
    const double tol = n >= 5 ? 1e-13 : n == 4 ? 2e-11 : 2e-8;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(zc[i], zab[i], tol) << "n=" << n << " i=" << i;
  }
}

TEST_F(Lm, MovedMapKeepsTheActionOnTheOrbit) {
  // An element map applied to orbit + dz equals the moved map applied to dz
  // followed by the leaving orbit.
  Map a = test_map(5, 4, true), m(4);
  double orbit[6] = {2.0e-3, -1.0e-3, 1.0e-3, 5.0e-4, 0.0, 1.0e-4};
  const double z0[6] = {orbit[0], orbit[1], orbit[2], orbit[3], orbit[4], orbit[5]};
  lamove(4, a.f.data(), a.r, orbit, m.f.data(), m.r);
  double out0[6];
  lietest::apply(a, z0, out0, 4);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(orbit[i], out0[i], 1e-9) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.f[i], 0.0);
  // Identity map: unchanged orbit; drift: advanced orbit.
  Map e(4), em(4), d(4);
  double o2[6] = {1e-3, 2e-3, 0, 0, 0, 0};
  lamove(4, e.f.data(), e.r, o2, em.f.data(), em.r);
  EXPECT_NEAR(o2[0], 1e-3, 1e-18);
  EXPECT_NEAR(o2[1], 2e-3, 1e-18);
  lmdrf(2, 1.5, d.f.data(), d.r);
  double o3[6] = {1e-3, 2e-3, 0, 0, 0, 0};
  lamove(4, d.f.data(), d.r, o3, em.f.data(), em.r);
  EXPECT_NEAR(o3[0], 1e-3 + 1.5 * 2e-3, 1e-17);
  EXPECT_NEAR(o3[1], 2e-3, 1e-18);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(em.r[i], d.r[i], 1e-15);
}

TEST_F(Lm, TransformedFunctionAndTaylorMap) {
  Map a(4);
  a.f[ix(3, 0, 0, 0, 0, 0)] = 1.0;
  std::vector<double> t(923 * 6, 0.0);
  labrks(3, a.f.data(), t.data(), 923);
  // Column px = px + 3 x^2; the others the identity.
  EXPECT_EQ(t[923 * 1 + 1], 1.0);
  EXPECT_EQ(t[923 * 1 + 6], 3.0);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < patop(3); ++i)
      if (!(j == 1 && i == 6)) {
        EXPECT_EQ(t[923 * j + i], i == j ? 1.0 : 0.0);
      }
  // lafxfm of g3 with f3 alone: order 4 = 3/2 [f3, g3].
  std::vector<double> g(923, 0.0), h(923, 0.0), w(923, 0.0);
  a.f[ix(3, 0, 0, 0, 0, 0)] = 0.0;
  a.f[ix(0, 2, 0, 0, 0, 1)] = 0.4;
  g[ix(1, 0, 2, 0, 0, 0)] = 1.0;
  lafxfm(4, a.f.data(), a.r, g.data(), h.data());
  pa6brk(a.f.data(), 3, g.data(), 3, w.data());
  for (int i = pabot(4); i <= patop(4); ++i) EXPECT_DOUBLE_EQ(h[i - 1], 1.5 * w[i - 1]);
  for (int i = pabot(3); i <= patop(3); ++i) EXPECT_EQ(h[i - 1], g[i - 1]);
}

}  // namespace
