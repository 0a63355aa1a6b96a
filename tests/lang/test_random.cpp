// The language's random generator: first values after seeding, the
// equivalent seeds, the refill after 55 draws and the first Gaussian pair.
// Expected values come from the recurrence in plain Python integers
// (tests/lang/oracle_random.py, no code shared with the generator).
#include <gtest/gtest.h>

#include <cmath>

#include "lang/rn.h"

namespace {

TEST(Random, FirstValuesAfterStartSeed) {
  init55(123456789);
  const int32_t first[5] = {549630919, 654694659, 442677820, 995101124, 735319004};
  for (int32_t v : first) EXPECT_DOUBLE_EQ(frndm(), double(v) * 1.0e-9);
}

TEST(Random, FiftySixthDrawRefills) {
  init55(123456789);
  for (int i = 1; i < 55; ++i) frndm();
  EXPECT_DOUBLE_EQ(frndm(), 871744526 * 1.0e-9);  // x(55) of the seeded state
  EXPECT_EQ(ranqzq.w[0], 56);
  EXPECT_DOUBLE_EQ(frndm(), 494292288 * 1.0e-9);  // x(1) after the refill
  EXPECT_DOUBLE_EQ(frndm(), 791992006 * 1.0e-9);
}

TEST(Random, EquivalentSeeds) {
  double a[20], b[20], c[20];
  init55(4711);
  for (double& v : a) v = frndm();
  init55(-4711);
  for (double& v : b) v = frndm();
  init55(4711 + 1000000000);
  for (double& v : c) v = frndm();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(a[i], b[i]);
    EXPECT_EQ(a[i], c[i]);
    EXPECT_GE(a[i], 0.0);
    EXPECT_LT(a[i], 1.0);
  }
}

TEST(Random, FirstGaussianPair) {
  init55(123456789);
  double g1, g2;
  grndm(g1, g2);
  EXPECT_NEAR(g1, 0.647810750729387, 1e-14);
  EXPECT_NEAR(g2, 2.01916194984454, 1e-13);
}

TEST(Random, ZeroRadiusPairIsDrawnAgain) {
  // Uniforms 0.5, 0.5 give r = 0: the pair is rejected like r > 1 and the
  // next two draws (0.75, 0.5: u = 0.5, 0) are used, f = sqrt(-2 ln r / r) with r = 0.25.
  init55(1);
  ranqzq.w[0] = 1;
  ranqzq.w[1] = 500000000;
  ranqzq.w[2] = 500000000;
  ranqzq.w[3] = 750000000;
  ranqzq.w[4] = 500000000;
  double g1, g2;
  grndm(g1, g2);
  EXPECT_NEAR(g1, 0.5 * std::sqrt(-8.0 * std::log(0.25)), 1e-15);
  EXPECT_EQ(g2, 0.0);
  EXPECT_EQ(ranqzq.w[0], 5);
}

}  // namespace
