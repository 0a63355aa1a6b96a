// Element Lie maps against a fine numerical integration of the element's
// Hamiltonian (tests/lie/oracle_rk4.py: RK4, 20000 steps, H =
// -sqrt((1/b + pt)^2 - px^2 - py^2 - 1/(b g)^2) + pt/b + k1 (x^2 - y^2)/2
// + k2 (x^3 - 3 x y^2)/6), and
// frame identities of the tilt and misalignment maps. The maps are applied
// through their Taylor map of order 4; what is left is of order 5 in the
// coordinates, about 1e-12 here.
#include <cmath>

#include "optics/tm.h"
#include "tests/lie/lietest.h"

namespace {

using lietest::Map;

class LmElem : public lietest::MapTest {
 protected:
  LmElem() : MapTest(1.0e30) {}
};

using lietest::ix;

TEST_F(LmElem, ThickSextupoleMatchesTheIntegration) {
  Map m(5);
  lmsext(4, 0.3, 8.0, 0.0, m.f.data(), m.r);
  const double z[6] = {1.5e-3, -1e-4, 8e-4, 6e-5, 0.0, 0.0};
  double out[6];
  lietest::apply(m, z, out);
  const double want[4] = {1.469717356924e-3, -1.018603328452e-4, 8.184323522689e-4,
                          6.288349377104e-05};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], 2e-12) << i;
  // Order 3 alone misses by about 2e-9.
  Map m3(3);
  lmsext(3, 0.3, 8.0, 0.0, m3.f.data(), m3.r);
  lietest::apply(m3, z, out);
  EXPECT_GT(std::fabs(out[0] - want[0]) + std::fabs(out[1] - want[1]), 1e-10);
  // The sextupole scale halves the strength terms and quarters sext^2.
  Map h(4);
  tmcomm.sextscale = 0.5;
  lmsext(4, 0.3, 8.0, 0.0, h.f.data(), h.r);
  tmcomm.sextscale = 1.0;
  Map full(4);
  lmsext(4, 0.3, 8.0, 0.0, full.f.data(), full.r);
  EXPECT_DOUBLE_EQ(h.f[ix(3, 0, 0, 0, 0, 0)], 0.5 * full.f[ix(3, 0, 0, 0, 0, 0)]);
  EXPECT_DOUBLE_EQ(h.f[ix(4, 0, 0, 0, 0, 0)], 0.25 * full.f[ix(4, 0, 0, 0, 0, 0)]);
  EXPECT_DOUBLE_EQ(h.f[ix(0, 2, 0, 0, 0, 1)], full.f[ix(0, 2, 0, 0, 0, 1)]);
}

TEST_F(LmElem, QuadrupoleWithMomentumMatchesTheIntegration) {
  const double gamma = 3.0 / 0.51099895e-3;
  const double beta = std::sqrt(1.0 - 1.0 / (gamma * gamma));
  lietest::beam(beta, gamma);
  Map m(5);
  lmquad(4, 0.8, -0.9, 0.0, m.f.data(), m.r);
  EXPECT_LT(lietest::symp_error(m.r), 1e-14);
  const double z[6] = {8e-4, -1e-4, 6e-4, 2e-4, 0.0, -2e-3};
  double out[6];
  lietest::apply(m, z, out);
  const double want[4] = {9.540844047854e-4, 5.027552372751e-4, 5.803607914512e-4,
                          -2.466201230332e-4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], 2e-12) << i;
  // The linear matrix alone is some 5e-8 away.
  double lin = 0.0;
  for (int j = 0; j < 6; ++j) lin += m.r[j * 6] * z[j];
  EXPECT_GT(std::fabs(lin - want[0]), 1e-8);
}

TEST_F(LmElem, TiltedElementIsTheElementInTheTurnedFrame) {
  const double th = 0.37, c = std::cos(th), s = std::sin(th);
  for (int kind = 0; kind < 3; ++kind) {
    Map t(5), u(5);
    if (kind == 0) {
      lmsext(4, 0.3, 8.0, th, t.f.data(), t.r);
      lmsext(4, 0.3, 8.0, 0.0, u.f.data(), u.r);
    } else if (kind == 1) {
      lmquad(4, 0.5, 1.3, th, t.f.data(), t.r);
      lmquad(4, 0.5, 1.3, 0.0, u.f.data(), u.r);
    } else {
      lmoct(4, 0.4, 30.0, th, t.f.data(), t.r);
      lmoct(4, 0.4, 30.0, 0.0, u.f.data(), u.r);
    }
    const double z[6] = {1.2e-3, -1e-4, 9e-4, 2e-4, 0.0, 1e-4};
    // x' = c x + s y, y' = -s x + c y (momenta alike).
    const double zf[6] = {c * z[0] + s * z[2],
                          c * z[1] + s * z[3],
                          -s * z[0] + c * z[2],
                          -s * z[1] + c * z[3],
                          z[4],
                          z[5]};
    double a[6], b[6];
    lietest::apply(t, z, a);
    lietest::apply(u, zf, b);
    const double back[6] = {c * b[0] - s * b[2],
                            c * b[1] - s * b[3],
                            s * b[0] + c * b[2],
                            s * b[1] + c * b[3],
                            b[4],
                            b[5]};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], back[i], 1e-14) << kind << " " << i;
  }
  // A quarter turn moves a quadrupole's x^4 coefficient to y^4.
  Map q(4), qt(4);
  lmquad(4, 0.5, 1.3, 0.0, q.f.data(), q.r);
  lmquad(4, 0.5, 1.3, std::acos(0.0), qt.f.data(), qt.r);
  EXPECT_NEAR(qt.f[ix(0, 0, 4, 0, 0, 0)], q.f[ix(4, 0, 0, 0, 0, 0)], 1e-15);
}

TEST_F(LmElem, DriftOrdersAndMisalignmentTranslations) {
  Map d(4);
  lmdrf(2, 1.0, d.f.data(), d.r);
  for (int i = 6; i < patop(4); ++i) EXPECT_EQ(d.f[i], 0.0);
  lmdrf(3, 1.0, d.f.data(), d.r);
  EXPECT_EQ(d.f[ix(0, 2, 0, 0, 0, 1)], 0.5);
  EXPECT_EQ(d.f[ix(0, 4, 0, 0, 0, 0)], 0.0);
  lmdrf(4, 1.0, d.f.data(), d.r);
  EXPECT_EQ(d.f[ix(0, 4, 0, 0, 0, 0)], -0.125);
  // A drift of the sqrt Hamiltonian: x' = x + L px / sqrt(1 - px^2 - py^2).
  Map e(5);
  lmdrf(4, 2.0, e.f.data(), e.r);
  const double z[6] = {1e-3, 2e-3, -1e-3, 1e-3, 0, 0};
  double out[6];
  lietest::apply(e, z, out);
  const double root = std::sqrt(1.0 - 4e-6 - 1e-6);
  // What is left is of order 5 in the momenta (L px^5, some 6e-14).
  EXPECT_NEAR(out[0], 1e-3 + 2.0 * 2e-3 / root, 1e-13);
  EXPECT_NEAR(out[2], -1e-3 + 2.0 * 1e-3 / root, 1e-13);
  // Alignment errors: zero gives the identity; DX = d gives px +- d.
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  Map a1(4), one(4);
  lmdsp1(0, 4, zero, a1.f.data(), a1.r);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(a1.r[i], one.r[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a1.f[i], 0.0);
  const double dx[6] = {2e-3, 0, 0, 0, 0, 0};
  lmdsp1(0, 4, dx, a1.f.data(), a1.r);
  EXPECT_EQ(a1.f[1], 2e-3);
}

}  // namespace
