// Relative field-error factor r^(b - k) k! / b! of the error commands.
#include <gtest/gtest.h>

#include "model/er.h"

TEST(ErrorFactor, ClosedForms) {
  struct Case {
    double r;
    int b, k;
    double want;
  } cases[] = {
      {1.0, 0, 0, 1.0},  // base order itself
      {1.0, 2, 2, 1.0},
      {0.02, 2, 1, 0.02 * 1.0 / 2.0},       // r^1 1!/2!
      {0.02, 1, 3, 6.0 / (0.02 * 0.02)},    // r^-2 3!/1!
      {0.5, 3, 0, 0.125 / 6.0},             // r^3 0!/3!
      {1.0, 0, 20, 2432902008176640000.0},  // 20!
  };
  for (const Case& c : cases)
    EXPECT_NEAR(errelf(c.r, c.b, c.k), c.want, 1e-14 * c.want) << c.b << " " << c.k;
}
