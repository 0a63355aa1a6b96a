// Line maps and the closed orbit on small lines read through the command
// loop, against products of closed-form element matrices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "store/mz.h"

namespace {

void run(const std::string& text) {
  std::string file = "tmline" + std::to_string(getpid()) + ".in";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  char name[80];
  aafill(name, 80, file);
  int32_t ierr;
  fltext(std::string_view(name, 80), "R", 0, 30, ierr);
  ASSERT_EQ(ierr, 0);
  zunit.w[kZuCur] = 30;
  aamain();
  flclos(30, ierr);
  std::remove(file.c_str());
}

class Lines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const int32_t list[1] = {-2};
    mtarvo(list);
    chinit();
    flinit();
    zunit.w[kZuEcho] = zunit.w[kZuStore] = zunit.w[kZuStdout];
    aainit();
    std::ifstream d(ZOQ_DICT);
    std::stringstream all;
    all << d.rdbuf();
    std::string text = all.str();
    run(text.substr(text.find('\n') + 1));
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
  // Beam quantities of the maps, set after the commands (each reloads the beam).
  static void beam() {
    beaaux.w[kBaDeltap] = 0.0;
    beaaux.w[kBaGammaDp] = 1.0e4;
    beaaux.w[kBaBetaDp] = 1.0;
    beaaux.w[kBaBeta] = 1.0;
    beaflt.w[kBfGamma] = 1.0e4;
    for (int k = 0; k < 71; ++k) beaaux.w[kBaElFac + k] = 1.0;
    beaaux.w[kBaDpEta] = 0.0;
  }
};

// 2x2 closed forms.
struct M2 {
  double a, b, c, d;
};
M2 mul(M2 x, M2 y) { return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d}; }
M2 quad(double k, double l) {
  const double q = std::sqrt(std::fabs(k));
  if (k > 0) return {std::cos(q * l), std::sin(q * l) / q, -q * std::sin(q * l), std::cos(q * l)};
  return {std::cosh(q * l), std::sinh(q * l) / q, q * std::sinh(q * l), std::cosh(q * l)};
}
M2 drift(double l) { return {1, l, 0, 1}; }

TEST_F(Lines, reference_map_of_drifts_and_fodo_closed_orbit) {
  run("D1: DRIFT, L=1.5; D2: DRIFT, L=2.5; DL: LINE=(D1,D2,D1); USE, DL; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  tmrefe(refer[kRfLine]);
  EXPECT_DOUBLE_EQ(maptrn.rt[6], 5.5);   // R(1,2)
  EXPECT_DOUBLE_EQ(maptrn.rt[20], 5.5);  // R(3,4)
  EXPECT_DOUBLE_EQ(optic1.w[30], 5.5);

  run("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
      "HK: HKICKER, KICK=1.0E-4; RING: LINE=(QF,D,QD,D,HK); USE, RING; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (double& w : coesti.orbit) w = 0.0;
  bool eflag = true;
  tmclor(refer[kRfLine], 0.0, false, eflag);
  ASSERT_FALSE(eflag);
  // z0 = M z0 + (0, theta): the kick is the last element of the ring.
  const M2 m = mul(drift(2), mul(quad(-0.5, 1), mul(drift(2), quad(0.5, 1))));
  const double det = (1 - m.a) * (1 - m.d) - m.b * m.c;
  const double x0 = (m.b * 1e-4) / det, px0 = ((1 - m.a) * 1e-4) / det;
  EXPECT_NEAR(optic0.w[6], x0, 1e-12);
  EXPECT_NEAR(optic0.w[7], px0, 1e-12);
  EXPECT_NEAR(maptrn.rt[0], m.a, 1e-13);
  EXPECT_NEAR(maptrn.rt[6], m.b, 1e-13);
  EXPECT_NEAR(tmcomm.sextscale, 1.0, 0.0);
}

TEST_F(Lines, overflow_of_the_orbit) {
  run("D9: DRIFT, L=1; DD: LINE=(D9,D9); USE, DD; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (int k = 6; k < 12; ++k) optic0.w[k] = 0.0;
  optic0.w[6] = 9.9;
  int32_t fail = -1;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 0);
  optic0.w[6] = 10.0;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 1);
}

}  // namespace
