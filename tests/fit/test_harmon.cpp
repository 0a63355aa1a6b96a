// HARMON: the integrated strengths per element class, the higher tune
// derivatives of a sextupole-free cell against the closed form of their
// simple and double sums, and the scaling of the resonance coefficients
// and amplitude tune shifts with the sextupole strengths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit/ha.h"
#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "tests/support/langrun.h"

namespace {

void run(const std::string& text) { zoqtest::run(text, true); }

void set_attr(const char* name, int k, double v) {
  const int32_t lb = zoqtest::bank(name);
  ASSERT_NE(lb, 0);
  qdput(lb + kCmCell * k + kCmVal, v);
}

class Harmon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    zoqtest::start_tables_quiet(true);
    run("BEAM, PARTICLE=ELECTRON, ENERGY=10;"
        "QF: MULTIPOLE, K1L=0.5; QD: MULTIPOLE, K1L=-0.5;"
        "SF: MULTIPOLE, K2L=0; SD: MULTIPOLE, K2L=0;"
        "B: MULTIPOLE, K0L=0.05; D: DRIFT, L=1.5;"
        "CELL: LINE=(QF,SF,D,B,D,QD,SD,D,B,D); STOP;");
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

TEST_F(Harmon, StrengthsByClass) {
  run("SB: SBEND, L=2, ANGLE=0.1, K1=0.2, K2=0.3, K3=0.4;"
      "RB: RBEND, L=2, ANGLE=0.1, K1=0.2;"
      "R0: RBEND, L=2, ANGLE=0, K1=0.2;"
      "Q: QUADRUPOLE, L=0.5, K1=0.8; S: SEXTUPOLE, L=0.2, K2=3;"
      "O: OCTUPOLE, L=0.1, K3=5;"
      "M: MULTIPOLE, K0L=0.01, K1L=0.02, K2L=0.03, K3L=0.04, K4L=0.05;"
      "T: LINE=(SB,RB,R0,Q,S,O,M,D); USE, T; STOP;");
  optlog.w[kOptRbarc] = true;
  const double arc = 2.0 * 0.05 / std::sin(0.05);
  struct Row {
    int pos, cls;
    double k[5];
  } rows[] = {{2, kEcSbend, {0.1, 0.4, 0.6, 0.8, 0}},
              {3, kEcRbend, {0.1, 0.2 * arc, 0, 0, 0}},
              {4, kEcRbend, {0, 0.4, 0, 0, 0}},
              {5, kEcQuadrupole, {0, 0.4, 0, 0, 0}},
              {6, kEcSextupole, {0, 0, 0.6, 0, 0}},
              {7, kEcOctupole, {0, 0, 0, 0.5, 0}},
              {8, kEcMultipole, {0.01, 0.02, 0.03, 0.04, 0.05}},
              {9, kEcDrift, {0, 0, 0, 0, 0}}};
  for (const Row& r : rows) {
    double k[5];
    int cls = 0;
    hastrp(r.pos, k, cls);
    EXPECT_EQ(cls, r.cls) << r.pos;
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(k[j], r.k[j], 1e-15) << r.pos << " " << j;
  }
  optlog.w[kOptRbarc] = false;
  double k[5];
  int cls = 0;
  hastrp(3, k, cls);
  EXPECT_NEAR(k[1], 0.4, 1e-15);
}

// Sextupole-free thin cell (Qx = Qy = 0.269947): the simple sums of the
// second and third derivatives are -Qx' and Qx' (0.360929); the double sum
// over the lens pair, -p_F p_D (cos(2 dmu - q) - cos q) / (8 pi sin q) with
// p = beta k1l, dmu = pi Qx and q = 2 pi Qx, is 0.180465
// (tests/fit/oracle_harmon.py).
TEST_F(Harmon, TuneDerivativesOfQuadrupoles) {
  run("USE, CELL; HARMON; STOP;");
  ASSERT_EQ(status.w[kStMode], 19);
  double v[2];
  hachcl(v[0], v[1]);
  EXPECT_NEAR(v[0], -0.3609295, 1e-6);
  double d[4];
  haddsp(0, d[0], d[1], d[2], d[3]);
  double t2x[2], t2y[2], t3x[3], t3y[3];
  hadtun(t2x, t2y, t3x, t3y);
  EXPECT_NEAR(t2x[0], 0.3609295, 1e-6);
  EXPECT_NEAR(t2y[0], 0.3609295, 1e-6);
  EXPECT_NEAR(t3x[0], -0.3609295, 1e-6);
  EXPECT_NEAR(t3y[0], -0.3609295, 1e-6);
  EXPECT_NEAR(t2x[1], 0.180465, 1e-6);
  EXPECT_NEAR(t2y[1], 0.180465, 1e-6);
  run("ENDHARM; STOP;");
  EXPECT_EQ(status.w[kStMode], 0);
}

TEST_F(Harmon, SextupoleScaling) {
  run("USE, CELL; HARMON; STOP;");
  ASSERT_EQ(status.w[kStMode], 19);
  double r1[4], r2[4], a1[3], a2[3];
  hareso(0, r1[0], r1[1], r1[2], r1[3]);
  haatun(0, a1[0], a1[1], a1[2]);
  for (double x : r1) EXPECT_EQ(x, 0.0);
  for (double x : a1) EXPECT_EQ(x, 0.0);
  set_attr("SF", 7, 15.0 / 11.0);
  set_attr("SD", 7, -3.0);
  hareso(0, r1[0], r1[1], r1[2], r1[3]);
  haatun(0, a1[0], a1[1], a1[2]);
  set_attr("SF", 7, 30.0 / 11.0);
  set_attr("SD", 7, -6.0);
  hareso(0, r2[0], r2[1], r2[2], r2[3]);
  haatun(0, a2[0], a2[1], a2[2]);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r2[k], 2.0 * r1[k], 1e-12 * std::fabs(r1[k]));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a2[k], 4.0 * a1[k], 1e-12 * std::fabs(a1[k]));
  // Non-symmetric range: the symmetry-point strengths are those at the IP.
  EXPECT_EQ(r1[0], r1[2]);
  EXPECT_EQ(r1[1], r1[3]);
  set_attr("SF", 7, 0.0);
  set_attr("SD", 7, 0.0);
  run("ENDHARM; STOP;");
}

// The end of the mode drops the HVARY chain with the tables.
TEST_F(Harmon, EndDropsVariables) {
  run("USE, CELL; HARMON; HVARY, NAME=SF[K2L], STEP=0.01; HVARY, NAME=SD[K2L], STEP=0.01;"
      "STOP;");
  ASSERT_EQ(status.w[kStMode], 19);
  EXPECT_EQ(minint.w[kMiNvar], 2);
  EXPECT_NE(mtlink[kMlVar], 0);
  EXPECT_NE(halink[kHaLng], 0);
  run("ENDHARM; STOP;");
  EXPECT_EQ(mtlink[kMlVar], 0);
  EXPECT_EQ(minint.w[kMiNvar], 0);
  EXPECT_EQ(halink[kHaLng], 0);
  EXPECT_EQ(halink[kHaSht], 0);
  EXPECT_EQ(mtlink[kMlSmat], 0);
}

}  // namespace
