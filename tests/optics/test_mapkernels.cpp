// The map kernels (products, division, concatenation, tracking with
// re-expansion, symplectification) against the plain loops of their
// definitions, bit for bit, on random dense and sparse maps with signed
// zeros, and with infinities and NaNs where the sparse paths must step back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "lang/aa.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tm.h"

namespace {

int r2(int i, int k) { return i + 6 * k; }
int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }

// ------------------------------------------------------------ plain loops
void plain_mpy(const double* a, const double* b, double* c) {
  double t[36];
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += a[r2(i, k)] * b[r2(k, j)];
      t[r2(i, j)] = s;
    }
  std::memcpy(c, t, sizeof t);
}

void plain_div(const double* a, const double* b, double* c, bool& eflag) {
  double aug[72];
  std::memcpy(aug, b, 36 * sizeof(double));
  std::memcpy(aug + 36, a, 36 * sizeof(double));
  int32_t irank = 0;
  solver(aug, 6, 6, irank);
  eflag = irank <= 5;
  if (!eflag) std::memcpy(c, aug + 36, 36 * sizeof(double));
}

void plain_symp(double* r) {
  double a[36], b[36], v[36], w[36], one[36], res[36];
  m66one(b);
  m66sub(b, r, a);
  m66add(b, r, b);
  bool ef = false;
  plain_div(a, b, v, ef);
  if (ef) return;
  m66inv(v, w);
  for (int k = 0; k < 36; ++k) a[k] = (w[k] - v[k]) / 2.0;
  m66one(b);
  m66sub(b, a, b);
  m66one(one);
  m66add(one, a, a);
  plain_div(a, b, res, ef);
  if (!ef) std::memcpy(r, res, sizeof res);
}

void plain_trak(const double* ek, double* re, const double* te, const double* orb1, double* orb2,
                bool symp) {
  double out[6];
  for (int i = 0; i < 6; ++i) {
    double sum2 = ek[i];
    for (int k = 0; k < 6; ++k) {
      double sum1 = 0.0;
      for (int l = 0; l < 6; ++l) sum1 += te[t3(i, k, l)] * orb1[l];
      sum2 += (re[r2(i, k)] + sum1) * orb1[k];
      re[r2(i, k)] += 2.0 * sum1;
    }
    out[i] = sum2;
  }
  std::memcpy(orb2, out, sizeof out);
  if (symp) plain_symp(re);
}

// ts(i, j, k) = sum over m of tb(i, j, m) ra(m, k).
void plain_tr(const double* tb, const double* ra, double* ts) {
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
        ts[t3(i, j, k)] = s;
      }
}

void plain_cat(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
               double* rd, double* td) {
  double rw[36], tw[216], ts[216];
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
      rw[r2(i, k)] = s;
    }
  if (fsec) {
    plain_tr(tb, ra, ts);
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j <= k; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += rb[r2(i, m)] * ta[t3(m, j, k)];
          for (int m = 0; m < 6; ++m) s += ts[t3(i, m, j)] * ra[r2(m, k)];
          tw[t3(i, j, k)] = tw[t3(i, k, j)] = s;
        }
  }
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}

void plain_cat1(bool fsec, const double* eb, const double* rb, const double* tb, const double* ea,
                const double* ra, const double* ta, double* ed, double* rd, double* td) {
  double ew[6], rw[36], tw[216], es[36], ts[216];
  if (fsec) {
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j) s += tb[t3(i, j, k)] * ea[j];
        es[r2(i, k)] = s;
      }
    plain_tr(tb, ra, ts);
    for (int k = 0; k < 6; ++k) {
      double s = eb[k];
      for (int m = 0; m < 6; ++m) s += (rb[r2(k, m)] + es[r2(k, m)]) * ea[m];
      ew[k] = s;
    }
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j) {
        double s = 0.0;
        for (int m = 0; m < 6; ++m) s += (rb[r2(j, m)] + 2.0 * es[r2(j, m)]) * ra[r2(m, k)];
        rw[r2(j, k)] = s;
      }
    for (int k = 0; k < 6; ++k)
      for (int j = k; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += (rb[r2(i, m)] + 2.0 * es[r2(i, m)]) * ta[t3(m, j, k)];
          for (int m = 0; m < 6; ++m) s += ts[t3(i, m, j)] * ra[r2(m, k)];
          tw[t3(i, j, k)] = tw[t3(i, k, j)] = s;
        }
  } else {
    for (int k = 0; k < 6; ++k) {
      double s = eb[k];
      for (int m = 0; m < 6; ++m) s += rb[r2(k, m)] * ea[m];
      ew[k] = s;
    }
    plain_cat(false, rb, tb, ra, ta, rw, tw);
  }
  std::memcpy(ed, ew, sizeof ew);
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}

// ------------------------------------------------------------ random maps
struct Map {
  double e[6], r[36], t[216];
};

// Values in [-1, 1] on a fraction `density` of the places; the others are
// +0 or -0. With `wild`, a few places hold an infinity or a NaN.
struct Maker {
  std::mt19937_64 rng;
  explicit Maker(uint64_t seed) : rng(seed) {}
  double u() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }
  void fill(double* x, int n, double density, bool wild) {
    for (int p = 0; p < n; ++p) {
      const double c = 0.5 * (u() + 1.0);
      x[p] = c < density ? u() : (u() < 0 ? -0.0 : 0.0);
    }
    if (wild) spoil(x, n);
  }
  // One place of x[0..n) becomes an infinity or a NaN.
  void spoil(double* x, int n) {
    const double odd[3] = {std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
    x[rng() % n] = odd[rng() % 3];
  }
  // An element-like map: unit diagonal plus a sparse R, sparse symmetric T.
  Map map(double density, bool wild = false) {
    Map m;
    fill(m.e, 6, density, false);
    fill(m.r, 36, density, false);
    if (density < 1.0)
      for (int i = 0; i < 6; ++i) m.r[r2(i, i)] = 1.0 + 0.1 * u();
    fill(m.t, 216, density, false);
    tmsymm_like(m.t);
    if (wild) {
      if (rng() % 2)
        spoil(m.r, 36);
      else
        spoil(m.t, 216);
    }
    return m;
  }
  static void tmsymm_like(double* t) {
    for (int k = 0; k < 6; ++k)
      for (int j = k + 1; j < 6; ++j)
        for (int i = 0; i < 6; ++i) t[t3(i, k, j)] = t[t3(i, j, k)];
  }
};

// Same bits, or both NaN (the payload of a NaN is not printed).
::testing::AssertionResult same(const double* a, const double* b, int n) {
  for (int p = 0; p < n; ++p) {
    if (std::isnan(a[p]) && std::isnan(b[p])) continue;
    if (std::memcmp(a + p, b + p, sizeof(double)) != 0)
      return ::testing::AssertionFailure()
             << "word " << p << ": " << a[p] << " vs " << b[p]
             << (std::signbit(a[p]) != std::signbit(b[p]) ? " (sign)" : "");
  }
  return ::testing::AssertionSuccess();
}

constexpr double kDensities[] = {1.0, 0.5, 0.15, 0.03, 0.0};

TEST(MapKernels, ProductsAndConcatenationsMatchThePlainLoops) {
  for (uint64_t seed = 1; seed <= 60; ++seed)
    for (double db : kDensities)
      for (double da : kDensities) {
        Maker mk(seed * 977 + uint64_t(db * 100) * 13 + uint64_t(da * 100));
        const bool wild = seed % 7 == 0;
        const Map b = mk.map(db, wild && seed % 2), a = mk.map(da, wild && !(seed % 2));
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " densities " << db << " " << da);
        double c1[36], c2[36];
        m66mpy(b.r, a.r, c1);
        plain_mpy(b.r, a.r, c2);
        EXPECT_TRUE(same(c1, c2, 36));
        for (bool fsec : {true, false}) {
          Map d1 = a, d2 = a;
          tmcat(fsec, b.r, b.t, a.r, a.t, d1.r, d1.t);
          plain_cat(fsec, b.r, b.t, a.r, a.t, d2.r, d2.t);
          EXPECT_TRUE(same(d1.r, d2.r, 36));
          EXPECT_TRUE(same(d1.t, d2.t, 216));
          // In place, as the walkers accumulate.
          Map acc = a;
          tmcat(fsec, b.r, b.t, acc.r, acc.t, acc.r, acc.t);
          EXPECT_TRUE(same(acc.r, d2.r, 36));
          EXPECT_TRUE(same(acc.t, d2.t, 216));
          tmcat1(fsec, b.e, b.r, b.t, a.e, a.r, a.t, d1.e, d1.r, d1.t);
          plain_cat1(fsec, b.e, b.r, b.t, a.e, a.r, a.t, d2.e, d2.r, d2.t);
          EXPECT_TRUE(same(d1.e, d2.e, 6));
          EXPECT_TRUE(same(d1.r, d2.r, 36));
          EXPECT_TRUE(same(d1.t, d2.t, 216));
        }
      }
}

// A second-order map applied to a point: e + R x + x T x.
void apply(const Map& m, const double* x, double* y) {
  for (int i = 0; i < 6; ++i) {
    double s = m.e[i];
    for (int k = 0; k < 6; ++k) {
      s += m.r[r2(i, k)] * x[k];
      for (int l = 0; l < 6; ++l) s += m.t[t3(i, k, l)] * x[k] * x[l];
    }
    y[i] = s;
  }
}

// The concatenation is the Taylor expansion of "a, then b" to second order:
// on rays of size h it misses b(a(x)) by O(h^3), so halving h divides the
// miss by 8 (a wrong first- or second-order term leaves 2 or 4). Without
// second order the maps are linear and the two agree to rounding. This
// does not use the plain loops, which copy the dense code.
TEST(MapKernels, ConcatenationIsTheCompositionOfTheMaps) {
  for (uint64_t seed = 1; seed <= 40; ++seed)
    for (double d : {1.0, 0.5, 0.15}) {
      Maker mk(seed * 7919 + uint64_t(d * 100));
      Map b = mk.map(d), a = mk.map(d);
      for (double& x : a.e) x *= 0.1;
      double v[6];
      mk.fill(v, 6, 1.0, false);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " density " << d);
      Map c;
      tmcat1(true, b.e, b.r, b.t, a.e, a.r, a.t, c.e, c.r, c.t);
      double miss[2];
      for (int n = 0; n < 2; ++n) {
        const double h = n == 0 ? 1e-2 : 5e-3;
        double x[6], ya[6], yb[6], yc[6];
        for (int i = 0; i < 6; ++i) x[i] = h * v[i];
        apply(a, x, ya);
        apply(b, ya, yb);
        apply(c, x, yc);
        miss[n] = 0.0;
        for (int i = 0; i < 6; ++i) miss[n] = std::max(miss[n], std::fabs(yb[i] - yc[i]));
      }
      EXPECT_LT(miss[0], 1e-3);
      EXPECT_GT(miss[0] / miss[1], 6.0) << miss[0] << " " << miss[1];
      EXPECT_LT(miss[0] / miss[1], 10.0) << miss[0] << " " << miss[1];
      // First order only: T is not read and not written.
      for (double& x : a.t) x = 0.0;
      for (double& x : b.t) x = 0.0;
      Map l;
      for (double& x : l.t) x = 5.0;
      tmcat1(false, b.e, b.r, b.t, a.e, a.r, a.t, l.e, l.r, l.t);
      for (double x : l.t) ASSERT_EQ(x, 5.0);
      for (double& x : l.t) x = 0.0;
      double x[6], ya[6], yb[6], yl[6];
      for (int i = 0; i < 6; ++i) x[i] = 1e-2 * v[i];
      apply(a, x, ya);
      apply(b, ya, yb);
      apply(l, x, yl);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(yl[i], yb[i], 1e-13) << i;
    }
}

TEST(MapKernels, TrackingAndSymplectificationMatchThePlainLoops) {
  const bool saved = optlog.w[kOptSymplec];
  for (uint64_t seed = 1; seed <= 80; ++seed)
    for (double d : kDensities) {
      Maker mk(seed * 31 + uint64_t(d * 100));
      Map m = mk.map(d, seed % 9 == 0);
      for (double& x : m.r) x *= 0.2;  // keep I + R regular
      for (int i = 0; i < 6; ++i) m.r[r2(i, i)] = 1.0;
      double orbit[6];
      mk.fill(orbit, 6, seed % 3 == 0 ? 0.0 : 0.6, seed % 11 == 0);
      for (double& x : orbit) x *= 1e-3;
      for (bool symp : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << " density " << d << " symplec " << symp);
        optlog.w[kOptSymplec] = symp;
        double r1[36], r2v[36], o1[6], o2[6];
        std::memcpy(r1, m.r, sizeof r1);
        std::memcpy(r2v, m.r, sizeof r2v);
        tmtrak(m.e, r1, m.t, orbit, o1);
        plain_trak(m.e, r2v, m.t, orbit, o2, symp);
        EXPECT_TRUE(same(o1, o2, 6));
        EXPECT_TRUE(same(r1, r2v, 36));
        // The same matrix again (from the memo) and after another one.
        std::memcpy(r1, m.r, sizeof r1);
        tmtrak(m.e, r1, m.t, orbit, o1);
        EXPECT_TRUE(same(r1, r2v, 36));
      }
    }
  optlog.w[kOptSymplec] = saved;
}

TEST(MapKernels, DivisionMatchesTheSolver) {
  Maker mk(4242);
  for (int n = 0; n < 400; ++n) {
    double a[36], b[36], c1[36], c2[36];
    mk.fill(a, 36, 0.7, n % 50 == 0);
    mk.fill(b, 36, n % 4 == 0 ? 0.2 : 1.0, false);
    if (n % 3 == 0)
      for (int i = 0; i < 6; ++i) b[r2(i, i)] = 2.0;
    if (n % 5 == 0)  // equal pivot candidates: the later one wins
      for (int i = 0; i < 6; ++i) b[r2(i, 0)] = i % 2 ? -0.5 : 0.5;
    if (n % 17 == 0)  // singular: a zero column
      for (int i = 0; i < 6; ++i) b[r2(i, 3)] = 0.0;
    for (int p = 0; p < 36; ++p) c1[p] = c2[p] = 7.0;
    bool e1 = false, e2 = false;
    m66div(a, b, c1, e1);
    plain_div(a, b, c2, e2);
    SCOPED_TRACE(n);
    EXPECT_EQ(e1, e2);
    EXPECT_TRUE(same(c1, c2, 36));
  }
}

}  // namespace
