// Shared set-up of the Lie-map tests: the language started once (which
// builds the polynomial tables), beam quantities of a given particle, and
// a reference action of a Lie map on a point through its Taylor map.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lie/lm.h"
#include "lie/pa.h"
#include "model/en.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace lietest {

inline void start() {
  static bool started = false;
  if (!started) {
    zoqtest::start_language(ZOQ_DICT);
    started = true;
  }
}

// The place (from 0) of the monomial x^a px^b y^c py^d t^e pt^g in a
// polynomial's coefficients.
inline int ix(int a, int b, int c, int d, int e, int g) { return pamono(a, b, c, d, e, g) - 1; }

// Beam records of a particle of relativistic factors beta, gamma at zero
// momentum deviation; all beam factors 1.
inline void beam(double beta, double gamma) {
  beaaux.w[kBaDeltap] = 0.0;
  beaaux.w[kBaDpEta] = 0.0;
  beaaux.w[kBaBeta] = beta;
  beaaux.w[kBaBetaDp] = beta;
  beaaux.w[kBaGammaDp] = gamma;
  beaaux.w[kBaArad] = 0.0;
  beaaux.w[kBaSign] = 1.0;
  for (int k = 0; k < 71; ++k) beaaux.w[kBaElFac + k] = 1.0;
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfPc] = 1.0;
  stflag.w[kSfRadiate] = 0;
}

// Fixture of the map tests: the language started, the beam of a particle
// of beta 1 and the given gamma set before each test, and the work stack
// back where it was after it.
class MapTest : public ::testing::Test {
 protected:
  explicit MapTest(double gamma) : gamma_(gamma) {}
  static void SetUpTestSuite() { start(); }
  void SetUp() override {
    beam(1.0, gamma_);
    top0_ = wstack.top;
  }
  void TearDown() override { EXPECT_EQ(wstack.top, top0_); }

 private:
  double gamma_;
  int top0_ = 0;
};

// A Lie map of order n held in plain vectors.
struct Map {
  int n;
  std::vector<double> f;
  double r[36];
  explicit Map(int order) : n(order), f(923, 0.0) { lmone(n, f.data(), r); }
};

// The map applied to z (translation, matrix, then the nonlinear part as a
// Taylor map of order n - 1 = 4 when n = 5).
inline void apply(const Map& m, const double* z, double* out, int torder = 5) {
  double a[6] = {z[0] - m.f[1], z[1] + m.f[0], z[2] - m.f[3],
                 z[3] + m.f[2], z[4] - m.f[5], z[5] + m.f[4]};
  double b[6];
  for (int i = 0; i < 6; ++i) {
    b[i] = 0.0;
    for (int j = 0; j < 6; ++j) b[i] += m.r[j * 6 + i] * a[j];
  }
  const int n = m.n < torder ? m.n : torder;
  if (n < 3) {
    for (int i = 0; i < 6; ++i) out[i] = b[i];
    return;
  }
  std::vector<double> t(923 * 6, 0.0);
  // Only the generators up to the Taylor order's reach enter.
  std::vector<double> f(m.f);
  for (int i = patop(n); i < 923; ++i) f[i] = 0.0;
  labrks(n, f.data(), t.data(), 923);
  latrns(n, t.data(), 923, b, out);
}

// Largest |transpose(R) J R - J|.
inline double symp_error(const double* r) {
  auto J = [](int i, int j) {
    if (i % 2 == 0 && j == i + 1) return 1.0;
    if (i % 2 == 1 && j == i - 1) return -1.0;
    return 0.0;
  };
  double err = 0.0;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k)
        for (int l = 0; l < 6; ++l) s += r[i * 6 + k] * J(k, l) * r[j * 6 + l];
      err = std::fmax(err, std::fabs(s - J(i, j)));
    }
  return err;
}

}  // namespace lietest
