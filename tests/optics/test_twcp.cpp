// Chromatic and coupled lattice functions and sector maps on small rings of
// thin lenses read through the command loop, against plain matrix code:
// numerical momentum derivatives of the periodic solution, the thin-lens
// chromaticity sum, complex eigenvectors of the one-turn matrix, and
// products of closed-form second-order drift and lens maps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "tests/support/langrun.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A ring of four cells QF D QD D with thin lenses of unequal strengths, so
// that the two tunes differ; RINGC adds a thin skew quadrupole.
constexpr double kF = 0.21, kD = -0.19, kL = 5.0, kSkew = 0.02;
const char* const kRings =
    "BEAM, PARTICLE=ELECTRON, ENERGY=3.0;\n"
    "QF: MULTIPOLE, K1L=0.21;\n"
    "QD: MULTIPOLE, K1L=-0.19;\n"
    "SK: MULTIPOLE, K1L=0.02, T1=0.7853981633974483;\n"
    "D: DRIFT, L=5;\n"
    "CELL: LINE=(QF,D,QD,D);\n"
    "RING: LINE=(4*CELL);\n"
    "RINGC: LINE=(SK,4*CELL);\n";

// Statements through the command loop, one per line, up to a final STOP.
void run(const std::string& text, bool) { zoqtest::run(text + "STOP;", true); }

class Twfam : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    run(kRings, true);
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

// ------------------------------------------------------------ 2x2 and 4x4 plain code
using M4 = std::array<double, 16>;  // row-major
M4 one4() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m[i * 5] = 1.0;
  return m;
}
M4 mul4(const M4& a, const M4& b) {
  M4 c{};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) c[i * 4 + k] += a[i * 4 + j] * b[j * 4 + k];
  return c;
}
// Drift in canonical momenta: x' = x + L px/(1 + delta).
M4 drift4(double l, double delta) {
  M4 m = one4();
  m[1] = m[11] = l / (1.0 + delta);
  return m;
}
// Thin quadrupole of integrated gradient k, rotated by tilt about s.
M4 lens4(double k, double tilt) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  M4 rot = one4(), back = one4(), q = one4();
  rot[0] = rot[5] = rot[10] = rot[15] = c;
  rot[2] = rot[7] = s;
  rot[8] = rot[13] = -s;
  back = rot;
  back[2] = back[7] = -s;
  back[8] = back[13] = s;
  q[4] = -k;
  q[14] = k;
  return mul4(back, mul4(q, rot));
}
// One-turn matrix from the ring's start (thin lens first) at delta.
M4 ring4(bool skew, double delta) {
  M4 m = one4();
  if (skew) m = lens4(kSkew, kPi / 4);
  for (int c = 0; c < 4; ++c) {
    m = mul4(lens4(kF, 0), m);
    m = mul4(drift4(kL, delta), m);
    m = mul4(lens4(kD, 0), m);
    m = mul4(drift4(kL, delta), m);
  }
  return m;
}
// Periodic beta and alpha of plane p (0 or 2) of an uncoupled matrix.
void periodic(const M4& m, int p, double& beta, double& alpha) {
  const double a = m[p * 5], b = m[p * 5 + 1], c = m[p * 5 + 4], d = m[p * 5 + 5];
  const double cosmu = (a + d) / 2, sinmu = std::copysign(std::sqrt(1 - cosmu * cosmu), b);
  beta = b / sinmu;
  alpha = (a - d) / (2 * sinmu);
  (void)c;
}

// ------------------------------------------------------------ complex eigenvectors
using C = std::complex<double>;
// Null vector of (m - lambda) with component fix set to 1.
std::array<C, 4> nullvec(const M4& m, C lambda, int fix) {
  C a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) a[i][k] = m[i * 4 + k] - (i == k ? lambda : C(0));
  int cols[3], rows[3], n = 0, r = 0;
  for (int k = 0; k < 4; ++k)
    if (k != fix) cols[n++] = k;
  for (int i = 0; i < 4; ++i)
    if (i != fix) rows[r++] = i;
  C s[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) s[i][k] = a[rows[i]][cols[k]];
    s[i][3] = -a[rows[i]][fix];
  }
  for (int p = 0; p < 3; ++p) {
    int best = p;
    for (int i = p + 1; i < 3; ++i)
      if (std::abs(s[i][p]) > std::abs(s[best][p])) best = i;
    for (int k = 0; k < 4; ++k) std::swap(s[p][k], s[best][k]);
    for (int i = 0; i < 3; ++i) {
      if (i == p) continue;
      const C f = s[i][p] / s[p][p];
      for (int k = 0; k < 4; ++k) s[i][k] -= f * s[p][k];
    }
  }
  std::array<C, 4> v;
  v[fix] = 1.0;
  for (int k = 0; k < 3; ++k) v[cols[k]] = s[k][3] / s[k][k];
  return v;
}

// Mode of a one-turn matrix from its eigenvector: beta, alpha of the block
// (u1, u2) of the mode's own plane, coupling matrix from the other block.
struct Mode {
  double cosmu, beta, alpha;
  double r[4];  // R11 R12 R21 R22 (mode 1 only)
};
Mode mode_of(const M4& m, double cosmu, int own) {
  const C lambda(cosmu, std::sqrt(1 - cosmu * cosmu));
  const auto v = nullvec(m, lambda, own);
  const C q = v[own + 1] / v[own];
  Mode md{cosmu, 1.0 / std::fabs(q.imag()), 0, {0, 0, 0, 0}};
  md.alpha = -q.real() * md.beta;
  if (own == 0) {
    // [b b*] = -R [a a*] with a = (v0, v1), b = (v2, v3).
    const C a1 = v[0], a2 = v[1], b1 = v[2], b2 = v[3];
    const C det = a1 * std::conj(a2) - std::conj(a1) * a2;
    // Inverse of [[a1, a1*], [a2, a2*]].
    const C i11 = std::conj(a2) / det, i12 = -std::conj(a1) / det, i21 = -a2 / det, i22 = a1 / det;
    md.r[0] = -(b1 * i11 + std::conj(b1) * i21).real();
    md.r[1] = -(b1 * i12 + std::conj(b1) * i22).real();
    md.r[2] = -(b2 * i11 + std::conj(b2) * i21).real();
    md.r[3] = -(b2 * i12 + std::conj(b2) * i22).real();
  }
  return md;
}

// Both modes: cos mu from the characteristic polynomial of a symplectic
// 4x4 matrix (lambda + 1/lambda = x solves x^2 - tr x + (m2 - 2) = 0, m2 the
// sum of the principal 2x2 minors); the mode whose eigenvector lies mostly
// in x, px is mode 1.
void modes(const M4& m, Mode& m1, Mode& m2) {
  double tr = 0, minors = 0;
  for (int i = 0; i < 4; ++i) tr += m[i * 5];
  for (int i = 0; i < 4; ++i)
    for (int k = i + 1; k < 4; ++k) minors += m[i * 5] * m[k * 5] - m[i * 4 + k] * m[k * 4 + i];
  const double disc = std::sqrt(tr * tr - 4 * (minors - 2));
  const double c1 = (tr + disc) / 4, c2 = (tr - disc) / 4;
  const auto v = nullvec(m, C(c1, std::sqrt(1 - c1 * c1)), 0);
  const bool first_horizontal = std::norm(v[2]) + std::norm(v[3]) <
                                std::norm(v[0]) + std::norm(v[1]);
  m1 = mode_of(m, first_horizontal ? c1 : c2, 0);
  m2 = mode_of(m, first_horizontal ? c2 : c1, 2);
}

double frac_cos(double q) { return std::cos(2 * kPi * q); }

// ------------------------------------------------------------ coupled functions
TEST_F(Twfam, CoupledRingAgainstEigenvectors) {
  run("USE, RINGC;\nTWISS, COUPLE;\n", true);
  ASSERT_EQ(status.w[kStErr], 0);
  Mode m1, m2;
  modes(ring4(true, 0.0), m1, m2);
  const double* o = optic0.w;
  // Tunes: the phase advanced along the walk has the eigenvalues' cosines.
  EXPECT_NEAR(frac_cos(beaaux.w[kBaQx]), m1.cosmu, 1e-10);
  EXPECT_NEAR(frac_cos(beaaux.w[kBaQy]), m2.cosmu, 1e-10);
  EXPECT_GT(std::fabs(m1.cosmu - m2.cosmu), 1e-3);
  EXPECT_NEAR(o[kOwBetx], m1.beta, 1e-9 * m1.beta);
  EXPECT_NEAR(o[kOwAlfx], m1.alpha, 1e-9);
  EXPECT_NEAR(o[kOwBety], m2.beta, 1e-9 * m2.beta);
  EXPECT_NEAR(o[kOwAlfy], m2.alpha, 1e-9);
  // Coupling matrix (words R11 R21 R12 R22), not zero for this ring.
  EXPECT_NEAR(o[kOwR11], m1.r[0], 1e-10);
  EXPECT_NEAR(o[kOwR12], m1.r[1], 1e-10);
  EXPECT_NEAR(o[kOwR21], m1.r[2], 1e-10);
  EXPECT_NEAR(o[kOwR22], m1.r[3], 1e-10);
  EXPECT_GT(std::fabs(o[kOwR11]) + std::fabs(o[kOwR21]) + std::fabs(o[kOwR12]) +
                std::fabs(o[kOwR22]),
            1e-3);
  // The walk returns to the periodic values.
  for (int w : {0, 1, 3, 4, 31, 32, 33, 34}) EXPECT_NEAR(optic1.w[w], o[w], 1e-9) << w;
}

TEST_F(Twfam, CoupleOnUncoupledRingGivesUncoupledValues) {
  run("USE, RING;\nTWISS, COUPLE;\n", true);
  ASSERT_EQ(status.w[kStErr], 0);
  const M4 m = ring4(false, 0.0);
  double bx, ax, by, ay;
  periodic(m, 0, bx, ax);
  periodic(m, 2, by, ay);
  EXPECT_NEAR(optic0.w[kOwBetx], bx, 1e-9 * bx);
  EXPECT_NEAR(optic0.w[kOwAlfx], ax, 1e-9);
  EXPECT_NEAR(optic0.w[kOwBety], by, 1e-9 * by);
  EXPECT_NEAR(optic0.w[kOwAlfy], ay, 1e-9);
  for (int w = kOwR11; w < kOwEnergy; ++w) EXPECT_EQ(optic0.w[w], 0.0);
  EXPECT_NEAR(frac_cos(beaaux.w[kBaQx]), (m[0] + m[5]) / 2, 1e-12);
  EXPECT_NEAR(frac_cos(beaaux.w[kBaQy]), (m[10] + m[15]) / 2, 1e-12);
}

// The coupled walk's largest |DX| includes the start value also when it is
// negative: from DX = -2, DPX = 0.1 one 5 m drift ends at DX = -1.5, so the
// maximum is 2 and the r.m.s. over the one element 1.5.
TEST_F(Twfam, CoupledMaximaIncludeANegativeStart) {
  run("DL: LINE=(D);\nUSE, DL;\nTWISS, COUPLE, BETX=1, BETY=1, DX=-2, DPX=0.1;\n", true);
  ASSERT_EQ(status.w[kStErr], 0);
  EXPECT_NEAR(optic1.w[kOwDx], -1.5, 1e-12);
  EXPECT_EQ(beaaux.w[kBaDxMax], 2.0);
  EXPECT_NEAR(beaaux.w[kBaDxRms], 1.5, 1e-12);
}

// The periodic solution of given one-turn maps: block-diagonal ones and one
// built as V diag(E, F) V^-1 with V = [[I, conj(R)], [-R, I]].
struct Block {
  double mu, beta, alpha;
};
void twiss_block(const Block& b, double* e) {
  const double c = std::cos(b.mu), s = std::sin(b.mu), g = (1 + b.alpha * b.alpha) / b.beta;
  e[0] = c + b.alpha * s;
  e[1] = b.beta * s;
  e[2] = -g * s;
  e[3] = c - b.alpha * s;
}
void load_map(const M4& m) {
  std::fill(std::begin(maptrn.rt), std::end(maptrn.rt), 0.0);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) maptrn.rt[i + 6 * k] = m[i * 4 + k];
  maptrn.rt[28] = maptrn.rt[35] = 1.0;
}

TEST_F(Twfam, PeriodicCoupledSolutionOfGivenMaps) {
  run("USE, RING;\n", true);
  struct Case {
    const char* name;
    Block m1, m2;
    double r[4];  // R11 R12 R21 R22
  } cases[] = {
      {"uncoupled", {1.1, 12.0, -0.7}, {2.3, 4.0, 0.4}, {0, 0, 0, 0}},
      {"coupled", {0.9, 8.0, 1.2}, {2.6, 3.0, -0.3}, {0.05, -0.4, 0.02, 0.03}},
  };
  for (const auto& cs : cases) {
    double e[4], f[4];
    twiss_block(cs.m1, e);
    twiss_block(cs.m2, f);
    const double* r = cs.r;
    const double det = 1 + (r[0] * r[3] - r[1] * r[2]);
    // V and its inverse: V^-1 = [[I, -conj(R)], [R, I]] / (1 + det R).
    M4 v{1, 0, r[3], -r[1], 0, 1, -r[2], r[0], -r[0], -r[1], 1, 0, -r[2], -r[3], 0, 1};
    M4 vi{1, 0, -r[3], r[1], 0, 1, r[2], -r[0], r[0], r[1], 1, 0, r[2], r[3], 0, 1};
    for (double& x : vi) x /= det;
    M4 w{e[0], e[1], 0, 0, e[2], e[3], 0, 0, 0, 0, f[0], f[1], 0, 0, f[2], f[3]};
    load_map(mul4(v, mul4(w, vi)));
    int eflag = -1;
    twcpin(refer[kRfLine], eflag);
    EXPECT_EQ(eflag, 0) << cs.name;
    EXPECT_NEAR(optic0.w[kOwBetx], cs.m1.beta, 1e-10) << cs.name;
    EXPECT_NEAR(optic0.w[kOwAlfx], cs.m1.alpha, 1e-10) << cs.name;
    EXPECT_NEAR(optic0.w[kOwBety], cs.m2.beta, 1e-10) << cs.name;
    EXPECT_NEAR(optic0.w[kOwAlfy], cs.m2.alpha, 1e-10) << cs.name;
    EXPECT_NEAR(optic0.w[kOwR11], r[0], 1e-12) << cs.name;
    EXPECT_NEAR(optic0.w[kOwR12], r[1], 1e-12) << cs.name;
    EXPECT_NEAR(optic0.w[kOwR21], r[2], 1e-12) << cs.name;
    EXPECT_NEAR(optic0.w[kOwR22], r[3], 1e-12) << cs.name;
    EXPECT_NEAR(beaaux.w[kBaCosx], std::cos(cs.m1.mu), 1e-12) << cs.name;
    EXPECT_NEAR(beaaux.w[kBaSinx], std::sin(cs.m1.mu), 1e-12) << cs.name;
    EXPECT_NEAR(beaaux.w[kBaCosy], std::cos(cs.m2.mu), 1e-12) << cs.name;
    EXPECT_NEAR(beaaux.w[kBaSiny], std::sin(cs.m2.mu), 1e-12) << cs.name;
    EXPECT_EQ(status.w[kStStabX], 1);
    EXPECT_EQ(status.w[kStStabY], 1);
  }
}

TEST_F(Twfam, PeriodicCoupledEdgeCases) {
  run("USE, RING;\n", true);
  double e[4], f[4], h[4];
  // Equal tunes, no coupling: the coupling matrix is the unit matrix.
  twiss_block({1.0, 10.0, 0.0}, e);
  twiss_block({1.0, 5.0, 0.5}, f);
  load_map({e[0], e[1], 0, 0, e[2], e[3], 0, 0, 0, 0, f[0], f[1], 0, 0, f[2], f[3]});
  int eflag = -1;
  twcpin(refer[kRfLine], eflag);
  EXPECT_EQ(eflag, 0);
  EXPECT_EQ(optic0.w[kOwR11], 1.0);
  EXPECT_EQ(optic0.w[kOwR22], 1.0);
  EXPECT_EQ(optic0.w[kOwR21], 0.0);
  EXPECT_EQ(optic0.w[kOwR12], 0.0);
  // Equal tunes with dtr = -0 (quarter turns, A with negative zeros on its
  // diagonal) and H = C = 0.3 I: arg = 0.09, the root counts as positive,
  // den = -0.3 and R = H/den = -I; both modes keep beta 1.
  load_map({-0.0, 1, 0, 0, -1, -0.0, 0, 0, 0.3, 0, 0, 1, 0, 0.3, -1, 0});
  twcpin(refer[kRfLine], eflag);
  EXPECT_EQ(eflag, 0);
  EXPECT_NEAR(optic0.w[kOwR11], -1.0, 1e-12);
  EXPECT_NEAR(optic0.w[kOwR22], -1.0, 1e-12);
  EXPECT_NEAR(optic0.w[kOwBetx], 1.0, 1e-12);
  EXPECT_NEAR(optic0.w[kOwBety], 1.0, 1e-12);
  // Mode 2 unstable (trace 2.5): mode 1 kept, mode 2 zero, warning only.
  h[0] = 2.0, h[1] = 1.0, h[2] = 1.0, h[3] = 0.5;
  load_map({e[0], e[1], 0, 0, e[2], e[3], 0, 0, 0, 0, h[0], h[1], 0, 0, h[2], h[3]});
  twcpin(refer[kRfLine], eflag);
  EXPECT_EQ(eflag, 0);
  EXPECT_NEAR(optic0.w[kOwBetx], 10.0, 1e-12);
  EXPECT_EQ(optic0.w[kOwBety], 0.0);
  EXPECT_EQ(optic0.w[kOwAlfy], 0.0);
  EXPECT_EQ(status.w[kStStabX], 1);
  EXPECT_EQ(status.w[kStStabY], 0);
  // Both unstable; |cos mu| = 1 exactly counts as unstable.
  load_map({1, 3, 0, 0, 0, 1, 0, 0, 0, 0, h[0], h[1], 0, 0, h[2], h[3]});
  twcpin(refer[kRfLine], eflag);
  EXPECT_EQ(eflag, 1);
  EXPECT_EQ(status.w[kStStabX], 0);
  EXPECT_EQ(status.w[kStStabY], 0);
}

// ------------------------------------------------------------ chromatic functions
TEST_F(Twfam, ChromaticFunctionsOfThinLensRing) {
  run("USE, RING;\nTWISS, CHROM;\n", true);
  ASSERT_EQ(status.w[kStErr], 0);
  // W, PHI at the start from central differences of the periodic beta and
  // alpha in delta (= pt to 1/gamma^2 for 3 GeV electrons).
  const double h = 1e-6;
  for (int p : {0, 2}) {
    double bp, ap, bm, am, b0, a0;
    periodic(ring4(false, h), p, bp, ap);
    periodic(ring4(false, -h), p, bm, am);
    periodic(ring4(false, 0.0), p, b0, a0);
    const double bb = (bp - bm) / (2 * h) / b0;
    const double aa = (ap - am) / (2 * h) - a0 * bb;
    const int w = p == 0 ? 18 : 21;
    EXPECT_NEAR(optic0.w[w], std::hypot(aa, bb), 1e-6) << p;
    EXPECT_NEAR(optic0.w[w + 1], std::atan2(aa, bb), 1e-6) << p;
    // Periodic: the walk ends with the start's amplitude.
    EXPECT_NEAR(optic1.w[w], optic0.w[w], 1e-9) << p;
  }
  // dmu/ddelta over the ring: -1/2 sum K1L betax at the lenses (+ for y);
  // the functions are derivatives in pt = delta beta.
  const M4 cell = ring4(false, 0.0);
  double bfx, afx, bfy, afy;
  periodic(cell, 0, bfx, afx);
  periodic(cell, 2, bfy, afy);
  const M4 half = mul4(drift4(kL, 0), lens4(kF, 0));
  const double bdx = half[0] * half[0] * bfx - 2 * half[0] * half[1] * afx +
                     half[1] * half[1] * (1 + afx * afx) / bfx;
  const double bdy = half[10] * half[10] * bfy - 2 * half[10] * half[11] * afy +
                     half[11] * half[11] * (1 + afy * afy) / bfy;
  const double beta = beaaux.w[kBaBeta];
  EXPECT_NEAR(optic1.w[kOwDmux], -0.5 * 4 * (kF * bfx + kD * bdx) / beta, 1e-10);
  EXPECT_NEAR(optic1.w[kOwDmuy], 0.5 * 4 * (kF * bfy + kD * bdy) / beta, 1e-10);
  EXPECT_NEAR(beaaux.w[kBaQxp], optic1.w[kOwDmux] / (2 * kPi), 1e-8);
}

// ------------------------------------------------------------ sector maps
// Second-order maps in plain arrays: T(i,j,k) with no factor one half.
struct Map2 {
  double r[6][6] = {};
  double t[6][6][6] = {};
};
Map2 unit2() {
  Map2 m;
  for (int i = 0; i < 6; ++i) m.r[i][i] = 1;
  return m;
}
Map2 after(const Map2& b, const Map2& a) {
  Map2 c;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      for (int l = 0; l < 6; ++l) c.r[i][j] += b.r[i][l] * a.r[l][j];
      for (int k = 0; k < 6; ++k) {
        double s = 0;
        for (int l = 0; l < 6; ++l) {
          s += b.r[i][l] * a.t[l][j][k];
          for (int m = 0; m < 6; ++m) s += b.t[i][l][m] * a.r[l][j] * a.r[m][k];
        }
        c.t[i][j][k] = s;
      }
    }
  return c;
}
// Drift of length l to second order in (x, px, y, py, t, pt) from
// x' = x + l px/pz, t' = t + l (1/beta - (1/beta + pt)/pz),
// pz = sqrt(1 + 2 pt/beta + pt^2 - px^2 - py^2).
Map2 drift2(double l, double beta, double gamma) {
  Map2 m = unit2();
  const double g2 = 1 / (beta * beta * gamma * gamma);
  m.r[0][1] = m.r[2][3] = l;
  m.r[4][5] = l * g2;
  m.t[0][1][5] = m.t[0][5][1] = m.t[2][3][5] = m.t[2][5][3] = -l / (2 * beta);
  m.t[4][1][1] = m.t[4][3][3] = -l / (2 * beta);
  m.t[4][5][5] = -3 * l * g2 / (2 * beta);
  return m;
}
Map2 lens2(double k) {
  Map2 m = unit2();
  m.r[1][0] = -k;
  m.r[3][2] = k;
  return m;
}

// The numbers after the name record of each map in the file.
struct Sector {
  double s;
  std::string name;
  std::vector<double> v;  // EK, R, T in storage order
};
std::vector<Sector> read_maps(const std::string& file, std::string& head2) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  std::getline(in, head2);
  std::vector<Sector> maps;
  while (std::getline(in, line)) {
    Sector sec;
    std::istringstream nr(line);
    nr >> sec.s >> sec.name;
    for (int r = 0; r < 43 && std::getline(in, line); ++r) {
      std::istringstream vs(line);
      double x;
      while (vs >> x) sec.v.push_back(x);
    }
    maps.push_back(sec);
  }
  return maps;
}

// Half a unit of the last digit that e16.8 prints for x.
double printed(double x) {
  return x == 0 ? 1e-300 : 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) + 1 - 8);
}

void expect_map(const Sector& sec, const Map2& m) {
  ASSERT_EQ(sec.v.size(), 258u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sec.v[i], 0.0);
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(sec.v[6 + i + 6 * k], m.r[i][k], printed(m.r[i][k]))
          << sec.name << " R" << i + 1 << k + 1;
  for (int l = 0; l < 6; ++l)
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(sec.v[42 + i + 6 * k + 36 * l], m.t[i][k][l], printed(m.t[i][k][l]))
            << sec.name << " T" << i + 1 << k + 1 << l + 1;
}

TEST_F(Twfam, SectorMapsAreProductsOfElementMaps) {
  std::remove("sectors.map");
  run("USE, RING;\nSELECT, OPTICS, CLEAR;\nSELECT, OPTICS, RANGE=QD[1];\n"
      "SELECT, OPTICS, RANGE=#E;\nSECTORMAP, FILENAME=\"sectors.map\";\n",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  std::string head2;
  const auto maps = read_maps("sectors.map", head2);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_NE(head2.find("0.0000000000E+00"), std::string::npos) << head2;
  const double beta = beaaux.w[kBaBeta], gamma = beaflt.w[kBfGamma];
  const Map2 d = drift2(kL, beta, gamma), qf = lens2(kF), qd = lens2(kD);
  // QF D QD, then D and three further cells.
  const Map2 first = after(qd, after(d, qf));
  Map2 rest = d;
  for (int c = 0; c < 3; ++c) rest = after(d, after(qd, after(d, after(qf, rest))));
  EXPECT_DOUBLE_EQ(maps[0].s, 5.0);
  EXPECT_EQ(maps[0].name, "QD");
  EXPECT_DOUBLE_EQ(maps[1].s, 40.0);
  EXPECT_EQ(maps[1].name, "RING");
  expect_map(maps[0], first);
  expect_map(maps[1], rest);
  std::remove("sectors.map");
}

TEST_F(Twfam, SectorMapAboutZeroFromMapAboutOrbit) {
  // One sector: R, T about orb1 re-expanded about zero.
  double r[36], t[216] = {}, orb1[6] = {1e-3, -2e-4, 5e-4, 1e-4, 0, 2e-3},
                orb2[6] = {2e-3, 1e-4, -3e-4, 0, 1e-5, 2e-3};
  for (int k = 0; k < 36; ++k) r[k] = (k % 7 == 0) ? 1.0 : 0.01 * (k % 5);
  t[0 + 6 * 0 + 36 * 5] = t[0 + 6 * 5 + 36 * 0] = 0.5;  // T(1,1,6)
  t[1 + 6 * 1 + 36 * 1] = -2.0;                         // T(2,2,2)
  t[4 + 6 * 5 + 36 * 5] = 3.0;                          // T(5,6,6)
  double ek[6], rz[36];
  for (int i = 0; i < 6; ++i) {
    ek[i] = orb2[i];
    for (int k = 0; k < 6; ++k) {
      double tk = 0;
      for (int l = 0; l < 6; ++l) tk += t[i + 6 * k + 36 * l] * orb1[l];
      rz[i + 6 * k] = r[i + 6 * k] - 2 * tk;
      ek[i] += -r[i + 6 * k] * orb1[k] + tk * orb1[k];
    }
  }
  int32_t unit = 0, e = 0;
  flopen("onemap.txt", "SWFD", 0, 0, unit, e);
  ASSERT_EQ(e, 0);
  fio::write(unit, "('head'/'head')");
  char name[16];
  std::memcpy(name, "SEC1            ", 16);
  twwmap(unit, 12.5, name, 1, r, t, orb1, orb2);
  flclos(unit, e);
  std::string head2;
  const auto maps = read_maps("onemap.txt", head2);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].name, "SEC1");
  const auto& v = maps[0].v;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], ek[i], printed(ek[i])) << i;
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(v[6 + k], rz[k], printed(rz[k])) << k;
  EXPECT_DOUBLE_EQ(v[42 + 0 + 6 * 5], 0.5);
  // Restarted: unit R, zero T, orb1 = orb2.
  for (int k = 0; k < 36; ++k) EXPECT_EQ(r[k], k % 7 == 0 ? 1.0 : 0.0);
  for (double x : t) EXPECT_EQ(x, 0.0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(orb1[i], orb2[i]);
  std::remove("onemap.txt");
}

}  // namespace
