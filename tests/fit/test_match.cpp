// Matching: the internal-value transforms of the variables (through VARY in
// an open mode), the SIMPLEX vertex bookkeeping, and the least-squares
// engine lmdif on problems with known minima.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "optics/tm.h"
#include "tests/support/langrun.h"

namespace {

constexpr double kPi = std::numbers::pi;

void run(const std::string& text) { zoqtest::run(text, true); }

double attr(const char* name, int k) {
  const int32_t lb = zoqtest::bank(name);
  return lb ? qdget(lb + kCmCell * k + kCmVal) : -999.0;
}

class Match : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    zoqtest::start_tables_quiet(false);
    run("BEAM, PARTICLE=PROTON, ENERGY=10; D: DRIFT, L=1; A1 = 2; A2 = 1; A3 = 5;"
        "L1: LINE=(D); USE, L1; STOP;");
  }
  void SetUp() override {
    status.w[kStErr] = status.w[kStScan] = 0;
    run("MATCH, BETX=1, BETY=1; STOP;");
    ASSERT_EQ(status.w[kStMode], 17);
  }
  void TearDown() override { run("ENDMATCH; STOP;"); }
};

// Chain order is newest first: A3 (no limit, no step), A2 (lower limit 1 on
// the value 1), A1 (limits 1 and 3 on the value 2).
TEST_F(Match, LimitTransformsRoundTrip) {
  run("VARY, A1, STEP=0.1, LOWER=1, UPPER=3; VARY, A2, STEP=1, LOWER=1; VARY, A3; STOP;");
  ASSERT_EQ(minint.w[kMiNvar], 3);
  double x[3], dx[3];
  mtgeti(3, x, dx);
  EXPECT_EQ(x[0], 5.0);
  EXPECT_EQ(dx[0], 0.0);
  EXPECT_NEAR(x[1], 1.0e-5, 1e-17);
  EXPECT_LE(dx[1], 0.2 * x[1] * (1 + 1e-15));
  EXPECT_NEAR(x[2], 0.0, 1e-15);
  // Step 0.1 over sqrt(a b) = 1: internal step 0.1.
  EXPECT_NEAR(dx[2], 0.1, 1e-15);
  struct Case {
    double x1, a1;
  } cases[] = {{kPi / 2, 3.0}, {-kPi / 2, 1.0}, {0.0, 2.0}, {kPi / 6, 2.5}};
  for (const Case& c : cases) {
    const double in[3] = {7.0, 2.0, c.x1};
    mtputi(3, in);
    EXPECT_NEAR(attr("A1", 1), c.a1, 1e-14) << c.x1;
    EXPECT_NEAR(attr("A2", 1), 1.0 + 4.0, 1e-14);
    EXPECT_EQ(attr("A3", 1), 7.0);
  }
  // Any internal value stays inside the limits.
  const double wild[3] = {0.0, -30.0, 1.0e6};
  mtputi(3, wild);
  EXPECT_GE(attr("A1", 1), 1.0);
  EXPECT_LE(attr("A1", 1), 3.0);
  EXPECT_GE(attr("A2", 1), 1.0);
  const double back[3] = {5.0, 0.0, 0.0};
  mtputi(3, back);
  run("A1 = 2; A2 = 1; STOP;");
}

TEST_F(Match, FixRemovesTheVariable) {
  run("VARY, A1, STEP=0.1; VARY, A2, STEP=0.1; FIX, A1; STOP;");
  EXPECT_EQ(minint.w[kMiNvar], 1);
  double x[1], dx[1];
  mtgeti(1, x, dx);
  EXPECT_EQ(x[0], 1.0);
}

// Vertices 0..n in the columns of psim; the best and worst vertex after the
// new point replaces vertex jh; ties go to the first.
TEST(Mtrazz, BestWorstAndDistance) {
  const int n = 2;
  double y[3] = {4.0, 4.0, 4.0};
  double psim[6] = {0, 0, 1, 0, 0, 1};
  const double p[2] = {0.5, 0.5};
  int jh = 1, jl = 0;
  mtrazz(n, 4.0, p, y, psim, jh, jl);
  EXPECT_EQ(jl, 0);
  EXPECT_EQ(jh, 0);
  EXPECT_EQ(psim[2], 0.5);
  EXPECT_EQ(psim[3], 0.5);
  EXPECT_EQ(mindbl.w[kMdEdm], 0.0);
  mtrazz(n, 1.0, p, y, psim, jh, jl);  // vertex 0 becomes the best
  EXPECT_EQ(jl, 0);
  EXPECT_EQ(jh, 1);
  EXPECT_EQ(mindbl.w[kMdPen], 1.0);
  EXPECT_EQ(mindbl.w[kMdEdm], 1.0);  // min(10 (4 - 1), 1)
  mtrazz(n, 9.0, p, y, psim, jh, jl);
  EXPECT_EQ(jh, 1);
  EXPECT_EQ(mindbl.w[kMdEdm], 1.0);
}

// Residual routines for lmdif: Rosenbrock as residuals, and a straight-line
// fit y = a + b t through points with known least-squares answer.
void rosen(int, int, const double* x, double* f, int& iflag) {
  f[0] = 10.0 * (x[1] - x[0] * x[0]);
  f[1] = 1.0 - x[0];
  iflag = 0;
}

const double kT[5] = {0, 1, 2, 3, 4};
const double kY[5] = {1.1, 2.9, 5.2, 6.8, 9.1};
void line_fit(int m, int, const double* x, double* f, int& iflag) {
  for (int i = 0; i < m; ++i) f[i] = x[0] + x[1] * kT[i] - kY[i];
  iflag = 0;
}

// Unstable everywhere but at the start point and its Jacobian point (the
// forward step is 1e-4 |x|).
double start0 = 0.0;
void unstable_trials(int m, int, const double* x, double* f, int& iflag) {
  for (int i = 0; i < m; ++i) f[i] = 1.0 + x[0];
  iflag = x[0] == start0 || x[0] == start0 + 1.0e-4 * std::fabs(start0) ? 0 : 1;
}

struct Fit {
  std::vector<double> fvec, diag, fjac, qtf, wa1, wa2, wa3, wa4;
  std::vector<int32_t> ipvt;
  Fit(int m, int n)
      : fvec(m), diag(n), fjac(size_t(m) * n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m), ipvt(n) {}
  void go(Mtfun f, int m, int n, double* x, double tol) {
    lmdif(f, m, n, x, fvec.data(), tol, diag.data(), 1.0, fjac.data(), m, ipvt.data(), qtf.data(),
          wa1.data(), wa2.data(), wa3.data(), wa4.data());
  }
};

std::string status_text() { return std::string(aatrim(minchr.status, 16)); }

class Lmdif : public Match {
 protected:
  void SetUp() override {
    Match::SetUp();
    minint.w[kMiLevel] = 0;
    minint.w[kMiCalls] = 0;
    minint.w[kMiLimit] = 1000;
  }
};

TEST_F(Lmdif, RosenbrockReachesOneOne) {
  double x[2] = {-1.2, 1.0};
  Fit w(2, 2);
  w.go(rosen, 2, 2, x, 1e-20);
  EXPECT_NEAR(x[0], 1.0, 1e-8);
  EXPECT_NEAR(x[1], 1.0, 1e-8);
  EXPECT_EQ(status_text(), "converged");
  EXPECT_GT(minint.w[kMiCalls], 3);
  EXPECT_LT(mindbl.w[kMdPen], 1e-16);
}

TEST_F(Lmdif, StraightLineLeastSquares) {
  // Normal equations: b = (n sum ty - sum t sum y)/(n sum t^2 - (sum t)^2).
  double st = 0, sy = 0, stt = 0, sty = 0;
  for (int i = 0; i < 5; ++i) {
    st += kT[i];
    sy += kY[i];
    stt += kT[i] * kT[i];
    sty += kT[i] * kY[i];
  }
  const double b = (5 * sty - st * sy) / (5 * stt - st * st), a = (sy - b * st) / 5;
  double x[2] = {0.0, 0.0};
  Fit w(5, 2);
  w.go(line_fit, 5, 2, x, 1e-12);
  EXPECT_NEAR(x[0], a, 1e-9);
  EXPECT_NEAR(x[1], b, 1e-9);
  EXPECT_EQ(status_text(), "converged");
}

TEST_F(Lmdif, Statuses) {
  {
    double x[2] = {1.0, 1.0};  // already at the minimum: one call
    Fit w(2, 2);
    w.go(rosen, 2, 2, x, 1e-8);
    EXPECT_EQ(minint.w[kMiCalls], 1);
    EXPECT_EQ(status_text(), "converged");
  }
  {
    minint.w[kMiCalls] = 0;
    minint.w[kMiLimit] = 3;  // 1 start, 2 Jacobian, 1 trial
    double x[2] = {-1.2, 1.0};
    Fit w(2, 2);
    w.go(rosen, 2, 2, x, 1e-20);
    EXPECT_EQ(minint.w[kMiCalls], 4);
    EXPECT_EQ(status_text(), "call limit");
  }
  {
    minint.w[kMiCalls] = 0;
    minint.w[kMiLimit] = 1000;
    double x[2] = {-1.2, 1.0};
    Fit w(1, 2);  // more variables than residuals
    w.go(rosen, 1, 2, x, 1e-8);
    EXPECT_EQ(minint.w[kMiCalls], 0);
    EXPECT_EQ(status_text(), "error");
  }
  {
    // Every trial fails: the radius shrinks until the step test ends the
    // fit, at the start point.
    minint.w[kMiCalls] = 0;
    minint.w[kMiLimit] = 100000;
    double x[1] = {0.5};
    start0 = 0.5;
    Fit w(2, 1);
    w.go(unstable_trials, 2, 1, x, 1e-8);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_LT(minint.w[kMiCalls], 1000);
    EXPECT_EQ(status_text(), "converged");
  }
}

// Positive quadratic as residuals: F = 4 (x1 - 1)^2 + (x2 + 2)^2
// + (x1 + x2 - 0.5)^2; its minimum solves the normal equations
// [[5, 1], [1, 2]] x = [4.5, -1.5], x = (7/6, -4/3) (computed by hand).
void quadratic(int, int, const double* x, double* f, int& iflag) {
  f[0] = 2.0 * (x[0] - 1.0);
  f[1] = x[1] + 2.0;
  f[2] = x[0] + x[1] - 0.5;
  iflag = 0;
}

class Minimisers : public Lmdif {};

// A zero-minimum quadratic: F = 4 (x1 - 1)^2 + (x2 + 2)^2.
void zero_quadratic(int, int, const double* x, double* f, int& iflag) {
  f[0] = 2.0 * (x[0] - 1.0);
  f[1] = x[1] + 2.0;
  iflag = 0;
}

// Strategy 1 builds V from the diagonal and updates it; strategy 2 takes a
// full Hessian at the start (differences of 1e-8 relative: started near the
// minimum, where the penalty is small enough for them).
TEST_F(Minimisers, MigradOnAPositiveQuadratic) {
  struct Case {
    int strategy;
    Mtfun f;
    int m;
    double x0[2], xm[2];
  } cases[] = {{1, quadratic, 3, {3.0, 3.0}, {7.0 / 6.0, -4.0 / 3.0}},
               {2, zero_quadratic, 2, {1.2, -1.9}, {1.0, -2.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strategy);
    minint.w[kMiStrat] = c.strategy;
    minint.w[kMiCovar] = 0;
    minint.w[kMiCalls] = 0;
    mindbl.w[kMdTol] = 1e-12;
    double x[2] = {c.x0[0], c.x0[1]}, dir[2] = {0.1, 0.1}, v[4] = {0, 0, 0, 0}, wa[14];
    std::vector<double> fvec(3);
    mtmig1(c.f, c.m, 2, x, dir, fvec.data(), v, wa);
    EXPECT_NEAR(x[0], c.xm[0], 1e-5);
    EXPECT_NEAR(x[1], c.xm[1], 1e-5);
    const std::string st = status_text();
    EXPECT_TRUE(st == "converged" || st == "uncertain") << st;
  }
}

// The quadratic above with each residual the difference of two numbers
// near 1e4, as a tune or beta residual is: rounding leaves noise of about
// 1e-12 in the residuals, far above the second differences of 1e-8 steps.
// The minimum is still (7/6, -4/3) (the offsets cancel exactly in the
// model); MIGRAD must find it from (3, 3) at both strategies, its
// derivative steps growing up to the variables' steps of 0.1.
void noisy_quadratic(int, int, const double* x, double* f, int& iflag) {
  const double big = 1.0e4;
  f[0] = (big + 2.0 * (x[0] - 1.0)) - big;
  f[1] = (big + x[1] + 2.0) - big;
  f[2] = (big + x[0] + x[1] - 0.5) - big;
  iflag = 0;
}

TEST_F(Minimisers, MigradWithANoisyPenalty) {
  for (int strategy : {1, 2}) {
    SCOPED_TRACE(strategy);
    minint.w[kMiStrat] = strategy;
    minint.w[kMiCovar] = 0;
    minint.w[kMiCalls] = 0;
    minint.w[kMiLimit] = 1000;
    mindbl.w[kMdTol] = 1e-12;
    double x[2] = {3.0, 3.0}, dir[2] = {0.1, 0.1}, v[4] = {0, 0, 0, 0}, wa[14];
    std::vector<double> fvec(3);
    mtmig1(noisy_quadratic, 3, 2, x, dir, fvec.data(), v, wa);
    EXPECT_NEAR(x[0], 7.0 / 6.0, 1e-6);
    EXPECT_NEAR(x[1], -4.0 / 3.0, 1e-6);
    const std::string st = status_text();
    EXPECT_TRUE(st == "converged" || st == "uncertain") << st;
    EXPECT_LT(minint.w[kMiCalls], 200);
  }
}

TEST_F(Minimisers, MigradCallLimitAndUnstableStart) {
  minint.w[kMiStrat] = 1;
  minint.w[kMiCovar] = 0;
  minint.w[kMiLimit] = 2;
  mindbl.w[kMdTol] = 1e-12;
  double x[2] = {3.0, 3.0}, dir[2] = {0.1, 0.1}, v[4] = {0, 0, 0, 0}, wa[14];
  std::vector<double> fvec(3);
  mtmig1(quadratic, 3, 2, x, dir, fvec.data(), v, wa);
  EXPECT_EQ(status_text(), "call limit");
  EXPECT_EQ(minint.w[kMiLimFlag], 1);
  minint.w[kMiLimit] = 1000;
  start0 = 0.5;
  double y[1] = {0.25}, d1[1] = {0.1}, v1[1] = {0}, w1[7];
  mtmig1(unstable_trials, 2, 1, y, d1, fvec.data(), v1, w1);
  EXPECT_EQ(status_text(), "unstable");
  EXPECT_EQ(y[0], 0.25);
}

TEST_F(Minimisers, SimplexOnAPositiveQuadratic) {
  minint.w[kMiCalls] = 0;
  minint.w[kMiLimit] = 5000;
  mindbl.w[kMdTol] = 1e-14;
  double x[2] = {3.0, 3.0}, dx[2] = {0.1, 0.1}, psim[6], fsim[3], wa[8];
  std::vector<double> fvec(3);
  mtsim1(quadratic, 3, 2, x, dx, fvec.data(), psim, fsim, wa);
  EXPECT_NEAR(x[0], 7.0 / 6.0, 1e-5);
  EXPECT_NEAR(x[1], -4.0 / 3.0, 1e-5);
  EXPECT_EQ(status_text(), "converged");
  // fsim(i) belongs to vertex i.
  for (int k = 0; k <= 2; ++k) {
    double f[3];
    int iflag = 0;
    quadratic(3, 2, psim + 2 * k, f, iflag);
    EXPECT_DOUBLE_EQ(fsim[k], f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) << k;
  }
  // A strict call limit: the pass ends once the counter exceeds it.
  minint.w[kMiCalls] = 0;
  minint.w[kMiLimit] = 20;
  double y[2] = {3.0, 3.0}, dy[2] = {0.1, 0.1};
  mtsim1(quadratic, 3, 2, y, dy, fvec.data(), psim, fsim, wa);
  EXPECT_EQ(status_text(), "call limit");
  EXPECT_GT(minint.w[kMiCalls], 20);
}

// mtbtin: rotation blocks [[cos mu, sin mu], [-sin mu, cos mu]] give
// beta 1, alpha 0 and no coupling; a block with |cos mu| < 1 but
// sin^2 mu <= 0 (not symplectic) counts as unstable, not as a division.
TEST(Mtbtin, RotationsAndDegenerateBlocks) {
  const double mux = 0.7, muy = 2.1;
  std::memset(maptrn.rt, 0, sizeof maptrn.rt);
  for (int k = 0; k < 6; ++k) maptrn.rt[k + 6 * k] = 1.0;
  auto block = [](int p, double mu) {
    maptrn.rt[p + 6 * p] = std::cos(mu);
    maptrn.rt[p + 6 * (p + 1)] = std::sin(mu);
    maptrn.rt[p + 1 + 6 * p] = -std::sin(mu);
    maptrn.rt[p + 1 + 6 * (p + 1)] = std::cos(mu);
  };
  block(0, mux);
  block(2, muy);
  int iflag = 1;
  mtbtin(iflag);
  EXPECT_EQ(iflag, 0);
  EXPECT_NEAR(optic0.w[kOwBetx], 1.0, 1e-14);
  EXPECT_NEAR(optic0.w[kOwAlfx], 0.0, 1e-14);
  EXPECT_NEAR(optic0.w[kOwBety], 1.0, 1e-14);
  EXPECT_NEAR(optic0.w[kOwAlfy], 0.0, 1e-14);
  EXPECT_EQ(optic0.w[kOwMux], 0.0);
  for (int k = kOwR11; k < kOwEnergy; ++k) EXPECT_EQ(optic0.w[k], 0.0);
  maptrn.rt[2 + 6 * 2] = maptrn.rt[3 + 6 * 3] = 0.5;
  maptrn.rt[2 + 6 * 3] = maptrn.rt[3 + 6 * 2] = 0.0;
  mtbtin(iflag);
  EXPECT_EQ(iflag, 1);
  EXPECT_TRUE(std::isfinite(optic0.w[kOwBety]));
}

}  // namespace
