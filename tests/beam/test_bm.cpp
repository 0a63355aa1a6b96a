// The ring-parameter numerics: the root finder (roots inside and at the
// ends of the interval, no sign change, the evaluation budget) and the
// adaptive quadrature (exact for polynomials up to degree 15, empty
// interval, unreachable accuracy, one instance inside the other); the
// element parameter vector for the element kinds; the voltage for a bucket.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "beam/bm.h"
#include "beam/bmrec.h"
#include "fit/co.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "tests/support/langrun.h"

namespace {

struct Counter {
  int calls = 0;
  double shift = 0.0;
};

double cubic(double x, void* p) {
  auto* c = static_cast<Counter*>(p);
  ++c->calls;
  return (x - c->shift) * (x * x + 1.0);
}

TEST(BmRoot, FindsRootsAndReportsFailures) {
  struct Case {
    double a, b, shift;
    int ierr;
  };
  // A root inside, a root exactly at either end (fa fb = 0 is no error),
  // the interval given backwards.
  const Case cases[] = {
      {-1.0, 2.0, 0.7, 0}, {0.7, 3.0, 0.7, 0}, {-2.0, 0.7, 0.7, 0}, {3.0, -1.0, 0.3, 0}};
  for (const Case& k : cases) {
    Counter c{0, k.shift};
    double x = 0;
    int ierr = -1;
    bmfdz1(cubic, &c, k.a, k.b, 1e-12, 100, x, ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_NEAR(x, k.shift, 1e-11 * (1 + std::fabs(k.shift)));
  }
  // No sign change: the midpoint, ierr 1, the two end evaluations only.
  Counter c{0, 5.0};
  double x = 0;
  int ierr = 0;
  bmfdz2(cubic, &c, -1.0, 2.0, 1e-12, 100, x, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(c.calls, 2);
  // A budget of one counted evaluation cannot reach 1e-15.
  Counter d{0, 0.123};
  bmfdz1(cubic, &d, -1.0, 2.0, 1e-15, 1, x, ierr);
  EXPECT_EQ(ierr, 2);
}

double poly15(double x, void* p) {
  ++static_cast<Counter*>(p)->calls;
  double v = 0.0;
  for (int k = 15; k >= 0; --k) v = v * x + (k + 1);
  return v;
}

double root(double x, void* p) {
  ++static_cast<Counter*>(p)->calls;
  return std::sqrt(x);
}

struct Inner {
  double y;
};
double inner(double x, void* p) { return x * static_cast<Inner*>(p)->y; }
double outer(double y, void*) {
  Inner in{y};
  int ierr = 0;
  return bmgau1(inner, &in, 0.0, 1.0, 1e-12, ierr);
}

TEST(BmGauss, ExactPolynomialsEmptyIntervalAndFailure) {
  // sum_{k=0}^{15} (k+1) x^k integrated over [-1, 2]: sum (k+1)/(k+1) (2^(k+1) - (-1)^(k+1)).
  double exact = 0.0;
  for (int k = 0; k <= 15; ++k) exact += std::pow(2.0, k + 1) - std::pow(-1.0, k + 1);
  Counter c;
  int ierr = -1;
  const double v = bmgau1(poly15, &c, -1.0, 2.0, 1e-12, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(v, exact, 1e-12 * exact);
  EXPECT_EQ(c.calls, 24);  // one subinterval: 8 + 16 nodes
  Counter e;
  EXPECT_EQ(bmgau2(poly15, &e, 1.5, 1.5, 1e-12, ierr), 0.0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(e.calls, 0);
  // sqrt near 0 never meets a relative accuracy of 1e-300: 0 and ierr 1.
  Counter r;
  EXPECT_EQ(bmgau1(root, &r, 0.0, 1.0, 1e-300, ierr), 0.0);
  EXPECT_EQ(ierr, 1);
  // One instance inside the other: integral of x y over the unit square.
  EXPECT_NEAR(bmgau2(outer, nullptr, 0.0, 1.0, 1e-12, ierr), 0.25, 1e-14);
  EXPECT_EQ(ierr, 0);
}

// G11.5 where it writes no exponent (0 and about 0.1 to below 1e5), else
// 1P,E11.4, one descriptor per "$".
TEST(BmFormat, DescriptorPerValue) {
  struct Case {
    double v;
    const char* want;
  };
  const Case cases[] = {{0.0, "0P,G11.5"},     {0.1, "0P,G11.5"},  {99999.0, "0P,G11.5"},
                        {1e5, "1P,E11.4"},     {0.09, "1P,E11.4"}, {-2.5e-7, "1P,E11.4"},
                        {-10642.9, "0P,G11.5"}};
  for (const Case& c : cases) {
    char fmt[160];
    const double v[1] = {c.v};
    bmzfmt("(1X, $)", 11, 4, v, fmt);
    EXPECT_EQ(std::string(fmt), std::string("(1X, ") + c.want + ")") << c.v;
  }
}

class BmElem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::start_language(ZOQ_DICT); }
};

int32_t bank(const char* name) {
  int n = 0;
  int32_t l = 0;
  difind(kDirBank, name, n, l);
  return l;
}

TEST_F(BmElem, SlotsByElementKind) {
  zoqtest::run(
      "GD: DRIFT, L=2.5;\nGM: MARKER;\n"
      "GB: SBEND, L=2, ANGLE=0.1, K1=0.2, E1=0.3, E2=0.4, TILT=0.5, &\n"
      "    K2=0.6, H1=0.7, H2=0.8;\n"
      "GQ: QUADRUPOLE, L=0.5, K1=0.8, TILT=0.1;\n"
      "GT: MULTIPOLE, LRAD=1, K0L=0.1, T0=0.2, K1L=0.3, T1=0.4, &\n"
      "    K2L=0.5, T2=0.6, K3L=0.7, T3=0.8;\n"
      "GK: HKICKER, L=0.2, KICK=0.001;\nGBB: BEAMBEAM, SIGX=1, SIGY=1;\nSTOP;\n");
  struct Case {
    const char* name;
    double v[9];
  };
  const Case cases[] = {
      {"GD", {2.5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GM", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GB", {2, 0.1, 0.2, 0.6, 0.5, 0.3, 0.4, 0.7, 0.8}},
      {"GQ", {0.5, 0, 0.8, 0, 0.1, 0, 0, 0, 0}},
      // Thin multipole: no length; orders 0-3 in slots 2, 3, 4, 6, tilts in 5, 7, 8, 9.
      {"GT", {0, 0.1, 0.3, 0.5, 0.2, 0.7, 0.4, 0.6, 0.8}},
      {"GBB", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    const int32_t l = bank(k.name);
    ASSERT_NE(l, 0) << k.name;
    double v[9];
    bmgelm(l, v);
    for (int s = 0; s < 9; ++s) EXPECT_DOUBLE_EQ(v[s], k.v[s]) << k.name << " slot " << s + 1;
  }
  // A kicker without a corrector bank: codata cleared, the kick alone.
  codata.w[kCdX] = codata.w[kCdY] = 7.0;
  refer[kRfCorr] = 0;
  double v[9];
  bmgelm(bank("GK"), v);
  EXPECT_EQ(codata.w[kCdX], 0.0);
  EXPECT_EQ(codata.w[kCdY], 0.0);
  EXPECT_DOUBLE_EQ(v[0], 0.2);
  EXPECT_DOUBLE_EQ(v[4], 0.001);
  EXPECT_EQ(v[5], 0.0);
}

// The voltage that gives a bucket (bmvolt) inverts the bucket of a voltage:
// with the bucket height sqrt(F1 F2) of 2 MV, F1 = 2 (sqrt(1/x^2 - 1) -
// acos x), F2 = u/(h E pi |alpha|), x = u/V, it returns 2 MV and x; a
// height no voltage reaches (no root in [1e-8, 1]) gives 0 and a warning.
TEST_F(BmElem, VoltageForBucket) {
  using namespace bmr;
  const double e = 3e9, u0 = 0.562776, vc = 2e6, h = 334, alpha = 2.57614e-2;
  V(kVU0) = u0;
  V(kVHmLoss) = 0.0;
  CV(kCvHarm) = h;
  V(kVAlfa) = alpha;
  const double u = u0 * 1e6, x0 = u / vc;
  const double f1 = 2.0 * (std::sqrt(1.0 / (x0 * x0) - 1.0) - std::acos(x0));
  V(kVSigBucket) = std::sqrt(f1 * u / (h * e * 3.141592653589793 * alpha));
  double v = 0, x = 0;
  bmvolt(e, 0.3, v, x);
  EXPECT_NEAR(x, x0, 1e-6);
  EXPECT_NEAR(v, vc, 1e-5 * vc);
  optlog.w[kOptWarn] = true;
  const int warnings = status.w[kStWarn];
  V(kVSigBucket) = 1e3;
  bmvolt(e, 0.3, v, x);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(status.w[kStWarn], warnings + 1);
}

}  // namespace
