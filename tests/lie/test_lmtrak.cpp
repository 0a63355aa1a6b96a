// LIE3 and LIE4 tracking through thick elements against a fine numerical
// integration of their Hamiltonians (tests/lie/oracle_rk4.py: RK4, 20000
// steps; the Hamiltonian in test_lmelem.cpp): LIE4 is within 1.5e-12 (what
// is left is of fifth order), LIE3 and the linear matrix are visibly off. Also the
// symplecticity of the tracked one-element Jacobian.
#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "tests/lie/lietest.h"

namespace {

using lietest::Map;

class LmTrak : public lietest::MapTest {
 protected:
  LmTrak() : MapTest(1.0e30) {}
};

void track(int n, const Map& m, const double* z, double* out) {
  for (int i = 0; i < 6; ++i) out[i] = z[i];
  lmtrak(n, m.f.data(), m.r, out, 1);
}

TEST_F(LmTrak, SextupoleRaysForLie4AndLie3) {
  const double z[6] = {1.5e-3, -1e-4, 8e-4, 6e-5, 0.0, 0.0};
  const double want[4] = {1.469717356924e-3, -1.018603328452e-4, 8.184323522689e-4,
                          6.288349377104e-05};
  Map m4(4), m3(3);
  lmsext(4, 0.3, 8.0, 0.0, m4.f.data(), m4.r);
  lmsext(3, 0.3, 8.0, 0.0, m3.f.data(), m3.r);
  double a[6], b[6];
  track(4, m4, z, a);
  track(3, m3, z, b);
  double miss3 = 0.0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i], want[i], 2e-12) << i;
    miss3 = std::fmax(miss3, std::fabs(b[i] - want[i]));
  }
  EXPECT_GT(miss3, 5e-10);
  EXPECT_LT(miss3, 1e-8);
}

TEST_F(LmTrak, QuadrupoleRaysWithMomentum) {
  const double gamma = 3.0 / 0.51099895e-3;
  lietest::beam(std::sqrt(1.0 - 1.0 / (gamma * gamma)), gamma);
  const double z[6] = {8e-4, -1e-4, 6e-4, 2e-4, 0.0, -2e-3};
  const double want[4] = {9.540844047854e-4, 5.027552372751e-4, 5.803607914512e-4,
                          -2.466201230332e-4};
  Map m4(4), m3(3);
  lmquad(4, 0.8, -0.9, 0.0, m4.f.data(), m4.r);
  lmquad(3, 0.8, -0.9, 0.0, m3.f.data(), m3.r);
  double a[6], b[6];
  track(4, m4, z, a);
  track(3, m3, z, b);
  double miss3 = 0.0, lin = 0.0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i], want[i], 2e-12) << i;
    miss3 = std::fmax(miss3, std::fabs(b[i] - want[i]));
    double r = 0.0;
    for (int j = 0; j < 6; ++j) r += m4.r[j * 6 + i] * z[j];
    lin = std::fmax(lin, std::fabs(r - want[i]));
  }
  EXPECT_GT(miss3, 5e-11);
  EXPECT_GT(lin, 1e-8);
}

TEST_F(LmTrak, TrackedJacobianIsSymplectic) {
  // A strong nonlinear map of order 4 (octupole and sextupole together).
  Map a(4), b(4), c(4);
  lmsext(4, 0.4, 40.0, 0.3, a.f.data(), a.r);
  lmoct(4, 0.3, 900.0, 0.1, b.f.data(), b.r);
  lmcat(4, a.f.data(), a.r, b.f.data(), b.r, c.f.data(), c.r);
  const double z[6] = {3e-3, 2e-4, -2e-3, 1e-4, 1e-3, 2e-4};
  double jac[36];
  const double h = 1e-7;
  for (int j = 0; j < 6; ++j) {
    double zp[6], zm[6], op[6], om[6];
    for (int i = 0; i < 6; ++i) zp[i] = zm[i] = z[i];
    zp[j] += h;
    zm[j] -= h;
    track(4, c, zp, op);
    track(4, c, zm, om);
    for (int i = 0; i < 6; ++i) jac[j * 6 + i] = (op[i] - om[i]) / (2.0 * h);
  }
  EXPECT_LT(lietest::symp_error(jac), 1e-7);
  // Without a nonlinear part the ray is R times the translated ray.
  Map q(4);
  lmquad(2, 0.5, 1.1, 0.0, q.f.data(), q.r);
  q.f[0] = 1e-4;
  double out[6];
  track(4, q, z, out);
  const double zt[6] = {z[0], z[1] + 1e-4, z[2], z[3], z[4], z[5]};
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += q.r[j * 6 + i] * zt[j];
    EXPECT_NEAR(out[i], s, 1e-18);
  }
}

}  // namespace

namespace {

// A nonlinear cell tracked element by element with order-4 maps equals the
// cell's lumped map of order 6 tracked at once, to the fifth-order residual
// of the generating functions (about 1e-18 at these amplitudes).
TEST_F(LmTrak, LumpedCellTracksAsItsElements) {
  const double gamma = 1.5 / 0.938272;
  lietest::beam(std::sqrt(1.0 - 1.0 / (gamma * gamma)), gamma);
  Map e[5] = {Map(4), Map(4), Map(4), Map(4), Map(4)};
  lmquad(4, 0.5, 0.8, 0.0, e[0].f.data(), e[0].r);
  lmdrf(4, 0.8, e[1].f.data(), e[1].r);
  lmsext(4, 0.2, 2.0, 0.0, e[2].f.data(), e[2].r);
  lmquad(4, 0.5, -0.8, 0.1, e[3].f.data(), e[3].r);
  lmsext(4, 0.2, -3.0, 0.0, e[4].f.data(), e[4].r);
  Map lump(6);
  for (auto& m : e) {
    for (int i = patop(4); i < 923; ++i) m.f[i] = 0.0;
    lmcat(6, lump.f.data(), lump.r, m.f.data(), m.r, lump.f.data(), lump.r);
  }
  const double z[6] = {2e-4, 1e-5, -1e-4, 2e-5, 0.0, 1e-5};
  double a[6], b[6];
  for (int i = 0; i < 6; ++i) a[i] = z[i];
  for (auto& m : e) lmtrak(4, m.f.data(), m.r, a, 1);
  for (int i = 0; i < 6; ++i) b[i] = z[i];
  lmtrak(6, lump.f.data(), lump.r, b, 1);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-17) << i;
  // ORDER 2: only the translation and R act.
  double c[6];
  for (int i = 0; i < 6; ++i) c[i] = z[i];
  lmtrak(2, lump.f.data(), lump.r, c, 1);
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += lump.r[j * 6 + i] * z[j];
    EXPECT_NEAR(c[i], s, 1e-19) << i;
  }
}

}  // namespace

namespace {

// lmtrak keeps a map's generating function and solves over its nonzero
// terms; every ray must come out bit for bit as from lmcanx and lmnewt
// made afresh: ordinary rays, far ones past the bound where the plain
// solve takes over (1e120, a NaN), each map found again for the rays after
// its first, and four maps taking turns in one pair of slots.
TEST_F(LmTrak, KeptGeneratingFunctionTracksAsAFreshOne) {
  const double gamma = 2.0 / 0.938272;
  lietest::beam(std::sqrt(1.0 - 1.0 / (gamma * gamma)), gamma);
  Map m[4] = {Map(4), Map(4), Map(4), Map(3)};
  lmsext(4, 0.3, 40.0, 0.0, m[0].f.data(), m[0].r);
  lmquad(4, 0.5, 1.2, 0.3, m[1].f.data(), m[1].r);
  lmoct(4, 0.2, 900.0, 0.1, m[2].f.data(), m[2].r);
  lmsext(3, 0.3, 40.0, 0.2, m[3].f.data(), m[3].r);
  const int order[4] = {4, 4, 4, 3};
  const double rays[][6] = {
      {2e-3, -1e-4, 1e-3, 2e-4, 1e-3, -2e-3},    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
      {-3e-2, 2e-3, 4e-2, -1e-3, 0.0, 1e-2},     {1e-3, 1e120, 0.0, 0.0, 0.0, 0.0},
      {1e-3, 0.0, 1e-3, 0.0, std::nan(""), 0.0}, {1e120, 0.0, 0.0, 0.0, 0.0, 0.0},
  };
  for (int pass = 0; pass < 3; ++pass) {
    for (int e = 0; e < 4; ++e) {
      const int n = order[e];
      const int ndim = patop(n - 1);
      std::vector<double> df(6 * ndim);
      lmcanx(n, m[e].f.data(), df.data(), ndim);
      for (const auto& z0 : rays) {
        double a[6], z[6], b[6];
        for (int i = 0; i < 6; ++i) a[i] = z0[i];
        lmtrak(n, m[e].f.data(), m[e].r, a, 1);
        const double* f = m[e].f.data();
        const double t[6] = {z0[0] - f[1], z0[1] + f[0], z0[2] - f[3],
                             z0[3] + f[2], z0[4] - f[5], z0[5] + f[4]};
        m66byv(m[e].r, t, z);
        lmnewt(n, df.data(), ndim, z, b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "map " << e << " ray " << z0[0];
      }
    }
  }
}

}  // namespace
