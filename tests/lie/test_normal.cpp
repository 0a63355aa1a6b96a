// Static resonance basis: conversions against hand results and their round
// trip; a generator of invariants is left alone by purification.
#include <array>
#include <initializer_list>
#include <random>
#include <utility>

#include "lang/aa.h"
#include "lie/la.h"
#include "tests/lie/lietest.h"

namespace {

class Normal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lietest::start(); }
};

using lietest::ix;

TEST_F(Normal, ConversionsHoldTheHandValues) {
  struct Case {
    int mono[6];
    int index;  // static index receiving 1 (or 1/2 pairs below)
  };
  const Case ones[] = {{{1, 0, 0, 0, 0, 0}, 2},
                       {{0, 1, 0, 0, 0, 0}, 3},
                       {{0, 0, 0, 0, 0, 1}, 1},
                       {{0, 0, 0, 0, 1, 0}, 6}};
  for (const Case& k : ones) {
    std::vector<double> f(923, 0.0), c(209, 0.0);
    f[paxind(k.mono, 6) - 1] = 1.0;
    lasc2r(4, f.data(), c.data());
    for (int i = 0; i < 209; ++i)
      EXPECT_EQ(c[i], i == k.index - 1 ? 1.0 : 0.0) << k.index << " " << i;
  }
  // x^2 + px^2 is the invariant R11000 (index 7); x^2 alone is half of it
  // plus half of R20000 (index 14).
  std::vector<double> f(923, 0.0), c(209, 0.0);
  f[ix(2, 0, 0, 0, 0, 0)] = 1.0;
  f[ix(0, 2, 0, 0, 0, 0)] = 1.0;
  lasc2r(4, f.data(), c.data());
  for (int i = 6; i < 27; ++i) EXPECT_EQ(c[i], i == 6 ? 1.0 : 0.0) << i;
  f[ix(0, 2, 0, 0, 0, 0)] = 0.0;
  lasc2r(4, f.data(), c.data());
  EXPECT_EQ(c[6], 0.5);
  EXPECT_EQ(c[13], 0.5);
  // Round trip over orders 1 to 4.
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 209; ++i) f[i] = u(gen);
  std::vector<double> back(923, 0.0);
  lasc2r(4, f.data(), c.data());
  lasr2c(4, c.data(), back.data());
  for (int i = 0; i < 209; ++i) EXPECT_NEAR(back[i], f[i], 1e-14) << i;
  // n = 2 writes indices 1-27 only.
  std::vector<double> c2(209, 9.0);
  lasc2r(2, f.data(), c2.data());
  EXPECT_EQ(c2[27], 9.0);
}

TEST_F(Normal, InvariantsStayAndTheStepIsTheUnitMap) {
  lietest::beam(1.0, 1e4);
  lietest::Map m(4), t(4), out(4);
  const double mu1 = 0.7, mu2 = 1.9;
  m.r[0] = m.r[7] = std::cos(mu1);
  m.r[6] = std::sin(mu1);
  m.r[1] = -std::sin(mu1);
  m.r[14] = m.r[21] = std::cos(mu2);
  m.r[20] = std::sin(mu2);
  m.r[15] = -std::sin(mu2);
  // (x^2 + px^2)^2 and (x^2 + px^2)(y^2 + py^2) pt-free invariants.
  m.f[ix(4, 0, 0, 0, 0, 0)] = 1.0;
  m.f[ix(2, 2, 0, 0, 0, 0)] = 2.0;
  m.f[ix(0, 4, 0, 0, 0, 0)] = 1.0;
  laspu4(4, m.f.data(), m.r, out.f.data(), out.r, t.f.data(), t.r);
  for (int i = 0; i < 209; ++i) {
    EXPECT_NEAR(out.f[i], m.f[i], 1e-14) << i;
    EXPECT_EQ(t.f[i], 0.0) << i;
  }
}

}  // namespace

namespace {

// DYNAMIC's tunes are the eigen-tunes of the one-turn matrix: for the
// uncoupled y block acos(trace/2)/2pi, for the coupled x-t block the roots
// u = 2 cos(mu) of u^2 - a u + (b - 2), a the trace and b the sum of the
// principal 2x2 minors of the 4x4 block.
TEST_F(Normal, DynamicTunesAreTheEigenTunes) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=1;\nQF: MULTIPOLE, K1L=0.25;\n"
      "QD: MULTIPOLE, K1L=-0.2;\nBM: MULTIPOLE, K0L=0.2;\nD: DRIFT, L=4;\n"
      "RF: RFCAVITY, L=0, VOLT=2, LAG=0.4, HARMON=40;\n"
      "CELL: LINE=(QF, D, BM, QD, D, BM);\nRING: LINE=(RF, 3*CELL);\nUSE, RING;\n"
      "DYNAMIC;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  const double* r = lamaps.w + 245 + 209;  // the one-turn map's matrix
  auto R = [&](int i, int j) { return r[(j - 1) * 6 + i - 1]; };
  const double q2 = std::acos((R(3, 3) + R(4, 4)) / 2.0) / (2.0 * M_PI);
  EXPECT_NEAR(largo.w[kLgQ2], q2, 1e-11);
  const int ix4[4] = {1, 2, 5, 6};
  double a = 0.0, b = 0.0;
  for (int i = 0; i < 4; ++i) a += R(ix4[i], ix4[i]);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      b += R(ix4[i], ix4[i]) * R(ix4[j], ix4[j]) - R(ix4[i], ix4[j]) * R(ix4[j], ix4[i]);
  const double d = std::sqrt(a * a - 4.0 * (b - 2.0));
  const double m1 = std::acos((a + d) / 4.0) / (2.0 * M_PI);  // the slower mode
  const double m2 = std::acos((a - d) / 4.0) / (2.0 * M_PI);
  EXPECT_NEAR(largo.w[kLgQ3], m1, 1e-11);
  EXPECT_NEAR(largo.w[kLgQ1], 1.0 - m2, 1e-11);
}

}  // namespace

namespace {

// The quoted examples of the dynamic basis and its round trip.
TEST_F(Normal, DynamicBasisExamples) {
  std::vector<double> f(923, 0.0), c(209, 0.0);
  auto set = [&](std::initializer_list<std::pair<std::array<int, 6>, double>> terms) {
    std::fill(f.begin(), f.end(), 0.0);
    for (const auto& t : terms) f[paxind(t.first.data(), 6) - 1] = t.second;
    ladc2r(4, f.data(), c.data());
  };
  set({{{1, 0, 0, 0, 0, 0}, 1.0}});
  EXPECT_EQ(c[0], 1.0);
  set({{{0, 1, 0, 0, 0, 0}, 1.0}});
  EXPECT_EQ(c[1], 1.0);
  set({{{2, 0, 0, 0, 0, 0}, 1.0}});
  EXPECT_EQ(c[6], 0.5);   // R110000
  EXPECT_EQ(c[19], 0.5);  // R200000
  set({{{1, 1, 0, 0, 0, 0}, 1.0}});
  EXPECT_EQ(c[20], 0.5);  // I200000
  set({{{0, 0, 0, 0, 2, 0}, 3.0}, {{0, 0, 0, 0, 0, 2}, 1.0}, {{0, 0, 0, 0, 1, 1}, 4.0}});
  EXPECT_EQ(c[9], 1.0);   // R000020 = (c(t^2) - c(pt^2))/2
  EXPECT_EQ(c[10], 2.0);  // I000020 = c(t pt)/2
  set({{{1, 0, 0, 0, 1, 0}, 2.0},
       {{0, 1, 0, 0, 0, 1}, 4.0},
       {{0, 1, 0, 0, 1, 0}, 6.0},
       {{1, 0, 0, 0, 0, 1}, 2.0}});
  EXPECT_EQ(c[13], 3.0);  // R100001 = (c(x t) + c(px pt))/2
  EXPECT_EQ(c[14], 2.0);  // I100001 = (c(px t) - c(x pt))/2
  set({{{4, 0, 0, 0, 0, 0}, 8.0}, {{2, 2, 0, 0, 0, 0}, 8.0}, {{0, 4, 0, 0, 0, 0}, 8.0}});
  EXPECT_EQ(c[83], 3.0 + 1.0 + 3.0);  // R220000 = 3/8 c(x^4) + 1/8 c(x^2 px^2) + 3/8 c(px^4)
  set({{{2, 0, 2, 0, 0, 0}, 1.0},
       {{2, 0, 0, 2, 0, 0}, 1.0},
       {{0, 2, 2, 0, 0, 0}, 1.0},
       {{0, 2, 0, 2, 0, 0}, 1.0}});
  EXPECT_EQ(c[86], 1.0);  // R111100
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 209; ++i) f[i] = u(gen);
  std::vector<double> back(923, 0.0);
  ladc2r(4, f.data(), c.data());
  ladr2c(4, c.data(), back.data());
  for (int i = 0; i < 209; ++i) EXPECT_NEAR(back[i], f[i], 1e-14) << i;
}

}  // namespace
