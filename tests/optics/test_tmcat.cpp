// Map algebra against direct evaluation of the composed polynomial maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "optics/m66.h"
#include "optics/tm.h"

namespace {

struct Map {
  double e[6] = {0};
  double r[36] = {0};
  double t[216] = {0};
};
int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
int t3(int i, int j, int k) { return (i - 1) + 6 * (j - 1) + 36 * (k - 1); }

void apply(const Map& m, const double* z, double* out) {
  for (int i = 1; i <= 6; ++i) {
    double s = m.e[i - 1];
    for (int k = 1; k <= 6; ++k) s += m.r[r2(i, k)] * z[k - 1];
    for (int j = 1; j <= 6; ++j)
      for (int k = 1; k <= 6; ++k) s += m.t[t3(i, j, k)] * z[j - 1] * z[k - 1];
    out[i - 1] = s;
  }
}

// Drift of length l with the second-order path-length terms, thin sextupole
// kick of strength k: both are symplectic to second order.
Map drift(double l) {
  Map m;
  m66one(m.r);
  m.r[r2(1, 2)] = m.r[r2(3, 4)] = l;
  m.t[t3(5, 2, 2)] = m.t[t3(5, 4, 4)] = -l / 2;
  return m;
}
Map sext(double k) {
  Map m;
  m66one(m.r);
  m.t[t3(2, 1, 1)] = -k;
  m.t[t3(2, 3, 3)] = k;
  m.t[t3(4, 1, 3)] = m.t[t3(4, 3, 1)] = k;
  return m;
}
Map quad(double kl) {
  Map m;
  m66one(m.r);
  m.r[r2(2, 1)] = -kl;
  m.r[r2(4, 3)] = kl;
  return m;
}

TEST(tmcat, SecondOrderCompositionMatchesEvaluation) {
  Map a = sext(3.0), b = drift(2.0), d;
  a.r[r2(2, 1)] = -0.4;
  tmcat(true, b.r, b.t, a.r, a.t, d.r, d.t);
  const double z[6] = {1e-3, -2e-3, 0.5e-3, 1e-3, 0, 1e-3};
  double za[6], zb[6], zd[6];
  apply(a, z, za);
  apply(b, za, zb);
  apply(d, z, zd);
  // Third-order remainder ~ |T|^2 |z|^3.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(zd[i], zb[i], 1e-7) << i;
  // The unit map on either side changes nothing.
  Map one;
  m66one(one.r);
  tmcat(true, one.r, one.t, a.r, a.t, d.r, d.t);
  EXPECT_EQ(std::memcmp(d.r, a.r, sizeof d.r), 0);
  EXPECT_EQ(std::memcmp(d.t, a.t, sizeof d.t), 0);
  tmcat(true, b.r, b.t, one.r, one.t, d.r, d.t);
  EXPECT_EQ(std::memcmp(d.t, b.t, sizeof d.t), 0);
  // Without fsec TD stays untouched even when it is TA; accumulation in place.
  Map acc = a;
  tmcat(false, b.r, b.t, acc.r, acc.t, acc.r, acc.t);
  EXPECT_EQ(std::memcmp(acc.t, a.t, sizeof acc.t), 0);
}

// The plain sums of a concatenation, B after A in place: every term, in the
// order of the formulas (RW = RB RA; TS = TB RA; TD = RB TA + TS RA).
void plain_cat(bool fsec, const Map& b, Map& a) {
  Map d;
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) {
      double s = 0.0;
      for (int j = 1; j <= 6; ++j) s += b.r[r2(i, j)] * a.r[r2(j, k)];
      d.r[r2(i, k)] = s;
    }
  if (fsec) {
    Map ts;
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 6; ++k) {
          double s = 0.0;
          for (int m = 1; m <= 6; ++m) s += b.t[t3(i, j, m)] * a.r[r2(m, k)];
          ts.t[t3(i, j, k)] = s;
        }
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k)
        for (int j = 1; j <= k; ++j) {
          double s = 0.0;
          for (int m = 1; m <= 6; ++m) s += b.r[r2(i, m)] * a.t[t3(m, j, k)];
          for (int m = 1; m <= 6; ++m) s += ts.t[t3(i, m, j)] * a.r[r2(m, k)];
          d.t[t3(i, j, k)] = d.t[t3(i, k, j)] = s;
        }
  }
  std::memcpy(a.r, d.r, sizeof d.r);
  if (fsec) std::memcpy(a.t, d.t, sizeof d.t);
}

// Element-like maps with their zero structure: a random value in each
// listed R and T slot (T mirrored), the rest exact zeros, some of them -0.
Map sparse(unsigned& seed, std::initializer_list<int> rslots, std::initializer_list<int> tslots) {
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) - 0.5;
  };
  Map m;
  for (int i = 1; i <= 6; ++i) m.r[r2(i, i)] = 1.0 + 0.1 * next();
  for (int q : rslots) m.r[q] = next();
  for (int q : tslots) {
    const int i = q % 6, j = q / 6 % 6, k = q / 36;
    m.t[q] = m.t[i + 6 * k + 36 * j] = next();
  }
  m.r[r2(3, 1)] = -0.0;
  m.t[t3(2, 3, 4)] = -0.0;
  return m;
}

// The walks' row-held line map against the plain sums, bit for bit, after
// every step: lines without and with coupling (the held map's zero pairs
// are then left out or not), a pt row with R(6,5) only, -0 entries, and an
// element that is not finite where the held map has zero pairs (the plain
// sums then carry the NaN and Inf on).
TEST(tmrows, EveryStepHasThePlainSumsBits) {
  unsigned seed = 12345u;
  const std::vector<Map> plane = {
      sparse(seed, {r2(1, 2), r2(3, 4), r2(5, 6)}, {t3(1, 2, 6), t3(3, 4, 6), t3(5, 2, 2)}),
      sparse(seed, {r2(1, 2), r2(2, 1), r2(3, 4), r2(4, 3)},
             {t3(1, 1, 6), t3(2, 2, 6), t3(3, 3, 6), t3(5, 1, 1), t3(5, 4, 4), t3(5, 6, 6)}),
      sparse(seed, {r2(1, 2), r2(1, 6), r2(2, 6), r2(5, 1), r2(5, 2), r2(3, 4)},
             {t3(1, 1, 1), t3(2, 1, 1), t3(2, 3, 3), t3(4, 1, 3), t3(1, 6, 6), t3(5, 2, 6)}),
      sparse(seed, {r2(1, 2)}, {t3(6, 5, 5)}),  // pt changes at second order
  };
  std::vector<Map> coupled = plane;
  coupled.push_back(sparse(seed, {r2(1, 3), r2(2, 4), r2(3, 1), r2(4, 2), r2(1, 2)},
                           {t3(1, 1, 3), t3(3, 2, 4), t3(4, 1, 1), t3(6, 5, 5)}));
  // Second, an element whose pt row holds R(6,5) alone (a MATRIX with
  // RM(6,5), a cavity at its zero crossing): the held map's pt row then
  // takes T from its t row before any element has T in pt's row.
  std::vector<Map> ptrow = plane;
  ptrow.insert(ptrow.begin() + 1, sparse(seed, {r2(6, 5)}, {}));
  const std::vector<Map>* lines[] = {&plane, &coupled, &ptrow};
  for (const std::vector<Map>* line : lines)
    for (bool fsec : {true, false}) {
      Map ref;
      m66one(ref.r);
      Tmrows acc;
      tmrone(fsec, acc);
      Map out;
      for (int step = 0; step < 24; ++step) {
        Map b = (*line)[step % line->size()];
        if (step == 13) b.r[r2(2, 4)] = INFINITY;  // row 4 of the held map has zeros
        if (step == 17) b.t[t3(3, 1, 5)] = NAN;
        Tmzero z;
        tmzero(fsec, b.r, b.t, z);
        tmrcat(b.r, b.t, z, acc);
        plain_cat(fsec, b, ref);
        tmrout(acc, out.r, out.t);
        ASSERT_EQ(std::memcmp(out.r, ref.r, sizeof out.r), 0) << fsec << " step " << step;
        if (fsec) {
          ASSERT_EQ(std::memcmp(out.t, ref.t, sizeof out.t), 0) << "step " << step;
        }
      }
      EXPECT_TRUE(std::isnan(out.r[r2(2, 1)]));
    }
}

TEST(tmcat1, KicksComposeAndZeroKickReducesToTmcat) {
  Map a = sext(1.5), b = drift(1.0), d1, d2;
  tmcat1(true, b.e, b.r, b.t, a.e, a.r, a.t, d1.e, d1.r, d1.t);
  tmcat(true, b.r, b.t, a.r, a.t, d2.r, d2.t);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(d1.r[i], d2.r[i]);
  for (int i = 0; i < 216; ++i) EXPECT_EQ(d1.t[i], d2.t[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d1.e[i], b.e[i]);
  // With a kick: compare against evaluation about z = 0 and a small offset.
  a.e[0] = 1e-3;
  a.e[1] = -5e-4;
  b.e[2] = 2e-4;
  tmcat1(true, b.e, b.r, b.t, a.e, a.r, a.t, d1.e, d1.r, d1.t);
  const double z[6] = {2e-4, 1e-4, -3e-4, 0, 0, 1e-4};
  double za[6], zb[6], zd[6];
  apply(a, z, za);
  apply(b, za, zb);
  apply(d1, z, zd);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(zd[i], zb[i], 1e-9) << i;
}

TEST(tminv, InverseThenMapIsUnitToSecondOrder) {
  Map a = sext(2.0), b = drift(1.5), q = quad(0.3), m, mi, u;
  tmcat(true, b.r, b.t, a.r, a.t, m.r, m.t);
  tmcat(true, q.r, q.t, m.r, m.t, m.r, m.t);
  tminv(m.r, m.t, mi.r, mi.t);
  tmcat(true, mi.r, mi.t, m.r, m.t, u.r, u.t);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(u.r[r2(i, k)], i == k ? 1.0 : 0.0, 1e-14);
  for (int i = 0; i < 216; ++i) EXPECT_NEAR(u.t[i], 0.0, 1e-13);
}

TEST(tmrefl, DriftIsItsOwnReflectionAndSymmetricCellCompletes) {
  Map d = drift(2.5), r;
  tmrefl(d.r, d.t, r.r, r.t);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(r.r[i], d.r[i], 1e-15);
  for (int i = 0; i < 216; ++i) EXPECT_NEAR(r.t[i], d.t[i], 1e-15);
  // Half cell: half quad, then drift with a sextupole; the full cell is the
  // half cell followed by the same elements in reverse order.
  Map q = quad(0.2), s = sext(0.8), dr = drift(3.0), half, full;
  tmcat(true, s.r, s.t, q.r, q.t, half.r, half.t);
  tmcat(true, dr.r, dr.t, half.r, half.t, half.r, half.t);
  tmcat(true, dr.r, dr.t, half.r, half.t, full.r, full.t);
  tmcat(true, s.r, s.t, full.r, full.t, full.r, full.t);
  tmcat(true, q.r, q.t, full.r, full.t, full.r, full.t);
  std::memcpy(maptrn.rt, half.r, sizeof half.r);
  std::memcpy(maptrn.tt, half.t, sizeof half.t);
  optic1.w[kOwS] = 3.0;
  tmmksm(true);
  EXPECT_EQ(optic1.w[kOwS], 6.0);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(maptrn.rt[i], full.r[i], 1e-13);
  for (int i = 0; i < 216; ++i) EXPECT_NEAR(maptrn.tt[i], full.t[i], 1e-12);
  // Linear completion only.
  std::memcpy(maptrn.rt, half.r, sizeof half.r);
  tmmksm(false);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(maptrn.rt[i], full.r[i], 1e-13);
}

TEST(tmderi, DerivativeOfTheMap) {
  Map s = sext(1.0);
  const double d[6] = {2.0, 0.1, 0, 0, 0, 1};
  double dr[36];
  tmderi(s.t, d, dr);
  // dR(2,1) = 2 T(2,1,1) D(1) = -4; dR(4,3) = 2 T(4,1,3) D(1) = 4.
  EXPECT_EQ(dr[r2(2, 1)], -4.0);
  EXPECT_EQ(dr[r2(4, 3)], 4.0);
  EXPECT_EQ(dr[r2(2, 3)], 0.0);
}

}  // namespace
