// EMIT on the 40-cell FODO ring with one cavity and radiation: the beam
// update against the closed forms of the radiation integrals, and the beam
// matrix conversions (round trip, zero sizes, negative diagonal).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "beam/em.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tw.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

class Emit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    tbinit(72);
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

// Closed forms (I2 = pi^2/20, I4 = 0.03178188, I5 = 0.004994113 from thick
// matrices with sliced bends): U0 = C_gamma E^4 I2/(2 pi) = 0.562776 MeV,
// Jx = 1 - I4/I2 = 0.935596, Je = 2.064404, ex = Cq gamma^2 I5/(Jx I2) =
// 1.42863e-7 m. The first-order damping matrices reach them to about 0.1%:
// tolerances 0.5% (U0) and 1% (the rest).
TEST_F(Emit, EquilibriumOfTheFodoRingGoesIntoTheBeam) {
  // The program symplectifies tracked maps by default; the harness does not.
  run("OPTION, SYMPLEC;\nBEAM, PARTICLE=ELECTRON, ENERGY=3, RADIATE;\n"
      "QF: QUADRUPOLE, L=0.5, K1=0.8;\nQD: QUADRUPOLE, L=0.5, K1=-0.8;\n"
      "B: SBEND, L=1, ANGLE=0.07853981633974483;\nD: DRIFT, L=0.5;\n"
      "CAV: RFCAVITY, L=0.5, VOLT=2, HARMON=334, LAG=0.5;\n"
      "CELL: LINE=(QF, D, B, D, QD, D, B, D);\n"
      "CELLRF: LINE=(QF, D, B, D, QD, D, B, CAV);\n"
      "RING: LINE=(39*CELL, CELLRF);\nUSE, RING;\nEMIT;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  EXPECT_EQ(status.w[kStStabL], 1);
  EXPECT_NEAR(beaaux.w[kBaU0], 0.562776e-3, 0.005 * 0.562776e-3);
  EXPECT_NEAR(beaaux.w[kBaPdamp], 0.935596, 0.01);
  EXPECT_NEAR(beaaux.w[kBaPdamp + 1], 1.0, 0.01);
  EXPECT_NEAR(beaaux.w[kBaPdamp + 2], 2.064404, 0.02);
  // Robinson: the partition numbers sum to 4. Here 3.9999989: the exit
  // damping matrix taken on the orbit after the exit half-kick gives
  // -2.4e-6, the energy sawtooth of the closed orbit +1.3e-6 (an
  // independent tracking of this ring with the same kicks). Without
  // symplectified maps the bends' short-magnet series would add -2.9e-4.
  EXPECT_NEAR(beaaux.w[kBaPdamp] + beaaux.w[kBaPdamp + 1] + beaaux.w[kBaPdamp + 2], 4.0, 1e-5);
  EXPECT_NEAR(beaflt.w[kBfEx], 1.42863e-7, 0.01 * 1.42863e-7);
  EXPECT_LT(std::fabs(beaflt.w[kBfEy]), 1e-20);  // uncoupled: no vertical emittance
  const double gamma = 3.0 / 0.000510998902, beta = std::sqrt(1 - 1 / (gamma * gamma));
  EXPECT_NEAR(beaflt.w[kBfExn], 4 * beta * gamma * beaflt.w[kBfEx], 1e-15);
  EXPECT_EQ(beaint.w[kBiLong], 1);
  // SIGE and SIGT from the beam matrix: sigE = 7.0886e-4, sigz = 19.639 mm.
  EXPECT_NEAR(beaflt.w[kBfSige], 7.0886e-4, 0.01 * 7.0886e-4);
  EXPECT_NEAR(beaflt.w[kBfSigt], 19.639e-3, 0.01 * 19.639e-3);
  // The beam size at the start: sqrt(ex betx + (D sigE)^2) with the ring's
  // betx = 8.0676 and D = 1.014073 at the start (the cavity moves both by
  // 0.1%).
  const double sx = std::sqrt(beaflt.w[kBfEx] * 8.0676 + std::pow(1.014073 * beaflt.w[kBfSige], 2));
  EXPECT_NEAR(beaaux.w[kBaSigx], sx, 0.005 * sx);
  run("OPTION, -SYMPLEC;\nSTOP;\n");
}

// The radiation integrals do not depend on the direction of travel: the
// ring run backwards (each line reversed, the bends' edge angles swapped)
// has the same damping partition numbers. Unequal edges tell the two ends
// of a bend apart (taking one edge for both moves Jx by 0.03). The two runs
// agree to 2e-8: the cavity sits at the other end of the closed orbit.
TEST_F(Emit, PartitionNumbersDoNotDependOnTheDirection) {
  const std::string head =
      "OPTION, SYMPLEC;\nBEAM, PARTICLE=ELECTRON, ENERGY=3, RADIATE;\n"
      "QF: QUADRUPOLE, L=0.5, K1=0.8;\nQD: QUADRUPOLE, L=0.5, K1=-0.8;\n"
      "D: DRIFT, L=0.5;\nCAV: RFCAVITY, L=0.5, VOLT=2, HARMON=334, LAG=0.5;\n";
  run(head + "B: SBEND, L=1, ANGLE=0.07853981633974483, E1=0.06, E2=-0.02;\n"
             "CELL: LINE=(QF, D, B, D, QD, D, B, D);\n"
             "CELLRF: LINE=(QF, D, B, D, QD, D, B, CAV);\n"
             "RING: LINE=(39*CELL, CELLRF);\nUSE, RING;\nEMIT;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  double j[3];
  for (int k = 0; k < 3; ++k) j[k] = beaaux.w[kBaPdamp + k];
  run(head + "B: SBEND, L=1, ANGLE=0.07853981633974483, E1=-0.02, E2=0.06;\n"
             "CELL: LINE=(D, B, D, QD, D, B, D, QF);\n"
             "CELLRF: LINE=(CAV, B, D, QD, D, B, D, QF);\n"
             "RING: LINE=(CELLRF, 39*CELL);\nUSE, RING;\nEMIT;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(beaaux.w[kBaPdamp + k], j[k], 1e-6) << k;
  run("OPTION, -SYMPLEC;\nSTOP;\n");
}

// Column value of row irow of an open table (single or double precision).
double cell(int32_t t, const char* col, int irow) {
  int32_t form = 0, pos = 0;
  tbcol(t, col, form, pos);
  EXPECT_NE(form, 0) << col;
  int32_t b = 0;
  tbset(t, irow, 1, b);
  if (b == 0 || form == 0) return std::nan("");
  return form == kTbDouble ? double(QD(b + pos + 1)) : double(Q(b + pos + 1));
}

// Uncoupled optics: TWISS3's mode functions are TWISS's lattice functions
// (BETX1 = BETX, BETY2 = BETY, ALFX1 = -ALFX in the eigenvector form) and
// the cross terms vanish, at every position.
TEST_F(Emit, Twiss3AgreesWithTwissOnAnUncoupledRing) {
  run("OPTION, DOUBLE;\nBEAM, PARTICLE=ELECTRON, ENERGY=3, RADIATE=FALSE;\n"
      "QF: QUADRUPOLE, L=0.5, K1=0.8;\nQD: QUADRUPOLE, L=0.5, K1=-0.8;\n"
      "B: SBEND, L=1, ANGLE=0.07853981633974483;\nD: DRIFT, L=0.5;\n"
      "CELL: LINE=(QF, D, B, D, QD, D, B, D);\nT3RING: LINE=(40*CELL);\nUSE, T3RING;\n"
      "SELECT, FLAG=OPTICS, RANGE=#S/#E;\nSELECT, FLAG=TWISS, RANGE=#S/#E;\n"
      "TWISS3, SAVE;\nTWISS, SAVE;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  char n3[17] = "TWISS3          ", n1[17] = "TWISS           ";
  int32_t t3 = 0, t1 = 0;
  tbopen(n3, 1, t3);
  ASSERT_NE(t3, 0);
  const int npos = lnnpos(refer[kRfLine]);
  std::vector<double> b3, by3, a3, x2, y1;
  for (int i = 1; i <= npos; ++i) {
    b3.push_back(cell(t3, "BETX1", i));
    by3.push_back(cell(t3, "BETY2", i));
    a3.push_back(cell(t3, "ALFX1", i));
    x2.push_back(cell(t3, "BETX2", i));
    y1.push_back(cell(t3, "BETY1", i));
  }
  tbclos(t3);
  tbopen(n1, 1, t1);
  ASSERT_NE(t1, 0);
  for (int i = 1; i <= npos; ++i) {
    // The eigenvectors are carried by the matrices, the lattice functions
    // by formulas that assume a unit determinant; the bends' short-magnet
    // series miss it by 1e-10, so the two part by up to 5e-9 relative over
    // the ring: tolerance 1e-7 relative, far inside the printed digits.
    EXPECT_NEAR(b3[i - 1], cell(t1, "BETX", i), 1e-7 * b3[i - 1]) << i;
    EXPECT_NEAR(by3[i - 1], cell(t1, "BETY", i), 1e-7 * by3[i - 1]) << i;
    EXPECT_NEAR(a3[i - 1], -cell(t1, "ALFX", i), 1e-7 * std::fabs(a3[i - 1]) + 1e-9) << i;
    EXPECT_EQ(x2[i - 1], 0.0) << i;
    EXPECT_EQ(y1[i - 1], 0.0) << i;
  }
  tbclos(t1);
  run("OPTION, -DOUBLE;\nSTOP;\n");
}

TEST(EmitSigma, ConversionsRoundTripAndZeroSizes) {
  // A positive matrix: sigma = A A' with a lower triangular A.
  double a[36] = {0}, sigma[36], c[36], back[36];
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k <= j; ++k) a[j + 6 * k] = 0.1 * (j + 1) + 0.01 * (k + 2) * (j == k ? 10 : 1);
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 6; ++k) {
      double s = 0;
      for (int m = 0; m < 6; ++m) s += a[j + 6 * m] * a[k + 6 * m];
      sigma[j + 6 * k] = s;
    }
  emci2t(sigma, c);
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(c[j + 6 * j], std::sqrt(sigma[j + 6 * j]), 1e-15);
    for (int k = 0; k < 6; ++k)
      if (k != j) {
        EXPECT_LE(std::fabs(c[j + 6 * k]), 1.0 + 1e-12);
      }
  }
  emct2i(c, back);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(back[k], sigma[k], 1e-14);
  // A zero size gives correlation 0 in its row and column; a negative
  // diagonal goes through its absolute value.
  sigma[2 + 6 * 2] = 0.0;
  sigma[4 + 6 * 4] = -4.0;
  emci2t(sigma, c);
  for (int k = 0; k < 6; ++k)
    if (k != 2) {
      EXPECT_EQ(c[2 + 6 * k], 0.0);
      EXPECT_EQ(c[k + 6 * 2], 0.0);
    }
  EXPECT_EQ(c[4 + 6 * 4], 2.0);
}

TEST(EmitSigma, EigenvectorsToSigma) {
  // Uncoupled unit modes: E(1,1) = sqrt(beta), E(2,1) = -alpha/sqrt(beta),
  // E(2,2) = 1/sqrt(beta) gives sigma11 = ex beta, sigma12 = -ex alpha.
  double e[36] = {0}, sigma[36];
  const double bx = 4.0, ax = 0.5, by = 9.0;
  e[0] = std::sqrt(bx);
  e[1] = -ax / std::sqrt(bx);
  e[7] = 1 / std::sqrt(bx);
  e[2 + 12] = std::sqrt(by);
  e[3 + 18] = 1 / std::sqrt(by);
  e[4 + 24] = 1.0;
  e[5 + 30] = 1.0;
  status.w[kStStabL] = 0;
  emce2i(e, 1e-8, 2e-9, 3e-6, sigma);
  EXPECT_NEAR(sigma[0], 4e-8, 1e-22);
  EXPECT_NEAR(sigma[6], -0.5e-8, 1e-22);
  EXPECT_NEAR(sigma[14], 1.8e-8, 1e-22);
  EXPECT_EQ(sigma[28], 0.0);  // mode 3 unstable: left out
  status.w[kStStabL] = 1;
  emce2i(e, 1e-8, 2e-9, 3e-6, sigma);
  EXPECT_NEAR(sigma[28], 3e-6, 1e-20);
}

}  // namespace
