// Line maps held row by row while a walk builds them (tmrone, tmrcat,
// tmrout) and the zero pattern of an element map that lets the products
// leave out its exact zeros (tmzero).
//
// Each sum is the sum of tmcat (or m66mpy) over the same terms in the same
// order, less terms that are exact zeros: a sum that starts at +0 is never
// -0 in round-to-nearest, so adding x*(+-0) with x finite changes no bit.
// Zeros of RB and TB are left out only while the held map is finite (its
// values are summed after every step); the plain loops run otherwise.
// Rows make the sums run two outputs (k, k+1) per register with one
// broadcast factor, so that a term left out saves a whole row's work.
//
// While no element couples the planes, the held map does not either, and
// its zeros are known without looking: R(i,k) and T(i,j,k) are zero unless
// k (and j, k) lie in the plane of i (x, px, t and pt count as one plane,
// y and py as the other; T(i,j,k) then wants j and k in one plane for a
// row of x, px, t or pt, in both planes for a row of y or py). Those
// products are left out too while the element is finite, and the words of
// those zeros are written as +0, which is what their sums give.
#include "optics/tm.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Tmrows holds two copies of the map; a.cur names the one in use, and
// tmrcat writes the product into the other and turns a.cur to it.
//
// r[cur], R by rows (0-based i, k; the usual layout holds R by columns):
//
//   word   0 ..... 5   6 ..... 11   ...   30 ..... 35
//        +-----------+------------+-----+------------+
//        | R(0,0..5) | R(1,0..5)  | ... | R(5,0..5)  |
//        +-----------+------------+-----+------------+
//
// t[cur], six rows of 24 words, row i at word 24i; in a row T(i,j,k) for
// k >= j, in pairs (k, k+1) with k even, so that one register takes a pair
// (word tword(j, k) = kBase[j] + k - kStart[j]):
//
//   word    0  1  2  3  4  5    6  7  8  9 10 11   12 13 14 15   16 17 18 19   20 21   22 23
//        +-------------------+-------------------+-------------+-------------+-------+-------+
//   j    |         0         |         1         |      2      |      3      |   4   |   5   |
//   k    |  0  1  2  3  4  5 |  0* 1  2  3  4  5 |  2  3  4  5 |  2* 3  4  5 |  4  5 |  4* 5 |
//        +-------------------+-------------------+-------------+-------------+-------+-------+
//   pair     0     1     2       3     4     5       6     7       8     9      10      11
//
// The words marked * (k < j) only fill out a pair: tmrout never reads
// them (the plain loops set them to +0, the paired sums leave what they
// summed there). T(i,k,j) with k > j is T(i,j,k).
//
// Pair p of a T row holds (T(i,j,k), T(i,j,k+1)), j = kJ[p], k = kK0[p].
constexpr int kPairs = 12;
constexpr int kJ[kPairs] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 5};
constexpr int kK0[kPairs] = {0, 2, 4, 0, 2, 4, 2, 4, 2, 4, 4, 4};
// Word of T(i,j,k) in row i, for k >= kStart[j].
constexpr int kBase[6] = {0, 6, 12, 16, 20, 22};
constexpr int kStart[6] = {0, 0, 2, 2, 4, 4};
constexpr int tword(int j, int k) { return kBase[j] + k - kStart[j]; }
// Without coupling: the pairs of a T row that may hold values, (x,x) and
// (y,y) terms for a row of x, px, t or pt (kPairsX), (x,y) terms for a row
// of y or py (kPairsY); the pairs of an R row, (R(i,0..1), R(i,4..5)) for a
// row of the first kind (kRowX), R(i,2..3) for the second (kRowY).
constexpr unsigned kPairsX = 0xd6d, kPairsY = 0x292, kRowX = 5, kRowY = 2;
static_assert((kPairsX | kPairsY) == 0xfff && (kPairsX & kPairsY) == 0);
constexpr unsigned kPlaneY = 0x0c;  // bits of y and py among six
inline bool in_y(int q) { return unsigned(q - 2) < 2u; }

inline int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }  // 0-based T(i,j,k)

// Bit i of the result set when value i of the six at x is not zero.
inline unsigned held(const double* x) {
  const __m128d z = _mm_setzero_pd();
  return unsigned(_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(x), z))) |
         unsigned(_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(x + 2), z))) << 2 |
         unsigned(_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(x + 4), z))) << 4;
}

// Transposes the 8x8 bit matrix whose row r is byte r (bit c column c).
inline uint64_t transpose8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00aa00aa00aa00aaULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000cccc0000ccccULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000f0f0f0f0ULL;
  x ^= t ^ (t << 28);
  return x;
}

// Six masks (bit i of mask q) turned into six (bit q of mask i).
inline void flip(const unsigned* in, uint8_t* out) {
  uint64_t x = 0;
  for (int q = 0; q < 6; ++q) x |= uint64_t(in[q]) << (8 * q);
  x = transpose8(x);
  for (int i = 0; i < 6; ++i) out[i] = uint8_t(x >> (8 * i));
}

inline __m128d bcast(double x) { return _mm_set1_pd(x); }
inline __m128d madd(__m128d s, __m128d b, const double* x) {
  return _mm_add_pd(s, _mm_mul_pd(b, _mm_load_pd(x)));
}

// True when the n values at x (n even) are finite.
bool all_finite(const double* x, int n) {
  __m128d d = _mm_setzero_pd();
  for (int q = 0; q < n; q += 2) {
    const __m128d v = _mm_loadu_pd(x + q);
    d = _mm_or_pd(d, _mm_cmpunord_pd(_mm_sub_pd(v, v), _mm_sub_pd(v, v)));
  }
  return _mm_movemask_pd(d) == 0;
}

// True when the sum of the pairs' lanes is finite (a sum that overflows
// counts as not finite: the plain loops then run, with the same result).
inline bool finite(__m128d sum) {
  const __m128d d = _mm_sub_pd(sum, sum);
  return _mm_movemask_pd(_mm_cmpunord_pd(d, d)) == 0;
}

// w += f x for the pairs q of mask Q among the three.
template <unsigned Q>
[[gnu::always_inline]] inline void add3(__m128d* w, __m128d f, const double* x) {
  if (Q & 1) w[0] = madd(w[0], f, x);
  if (Q & 2) w[1] = madd(w[1], f, x + 2);
  if (Q & 4) w[2] = madd(w[2], f, x + 4);
}

// RW = RB RA, row i, terms of the zeros of RB left out (and with kPlane,
// those of the zeros of an uncoupled RA); adds the row to chk.
template <bool kPlane>
inline void r_row(int i, const double* rb, const Tmzero& z, const double* ra, double* rw,
                  __m128d& chk) {
  __m128d w[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  for (unsigned b = z.r[i]; b != 0; b &= b - 1) {
    const int m = __builtin_ctz(b);
    const __m128d f = bcast(rb[i + 6 * m]);
    const double* x = ra + 6 * m;
    if (!kPlane)
      add3<7>(w, f, x);
    else if (in_y(m))
      add3<kRowY>(w, f, x);
    else
      add3<kRowX>(w, f, x);
  }
  _mm_store_pd(rw + 6 * i, w[0]);
  _mm_store_pd(rw + 6 * i + 2, w[1]);
  _mm_store_pd(rw + 6 * i + 4, w[2]);
  chk = _mm_add_pd(chk, _mm_add_pd(_mm_add_pd(w[0], w[1]), w[2]));
}

// a[p] += f x[p] for the pairs p of mask M (a row of TA times RB(i,m)).
template <unsigned M, size_t... P>
[[gnu::always_inline]] inline void add_ta(__m128d* a, __m128d f, const double* x,
                                          std::index_sequence<P...>) {
  ((M >> P & 1 ? void(a[P] = madd(a[P], f, x + 2 * P)) : void()), ...);
}
template <unsigned M>
[[gnu::always_inline]] inline void add_ta(__m128d* a, __m128d f, const double* x) {
  add_ta<M>(a, f, x, std::make_index_sequence<kPairs>{});
}

// a[p] += TS(i,m,j(p)) (RA(m,k0(p)), RA(m,k0(p)+1)) for the pairs p of mask
// M whose RA pair is in mask Q (bit k0/2); s holds TS(i,m,.), x row m of RA.
template <unsigned M, unsigned Q, size_t... P>
[[gnu::always_inline]] inline void add_ts(__m128d* a, const double* s, const double* x,
                                          std::index_sequence<P...>) {
  ((M >> P & 1 && Q >> (kK0[P] / 2) & 1 ? void(a[P] = madd(a[P], bcast(s[kJ[P]]), x + kK0[P]))
                                        : void()),
   ...);
}
template <unsigned M, unsigned Q>
[[gnu::always_inline]] inline void add_ts(__m128d* a, const double* s, const double* x) {
  add_ts<M, Q>(a, s, x, std::make_index_sequence<kPairs>{});
}

// TD row i = sum over m of RB(i,m) TA(m,j,k) + sum over m of TS(i,m,j)
// RA(m,k), TS(i,m,j) = sum over n of TB(i,m,n) RA(n,j): the terms of the
// zeros of RB and TB left out (TS(i,m,.) is then +0 when TB(i,m,.) is).
// kPlane: A and B are finite and uncoupled, row i of the plane of kRowY
// (y, py) or not; kPtFree: A's row of pt is (0, ..., 0, R(6,6)) and zero in T.
template <bool kPlane, bool kRowYs, bool kPtFree>
inline void t_row(int i, const double* rb, const double* tb, const Tmzero& z, const double* ra,
                  const double* ta, double* tw, __m128d& chk) {
  constexpr unsigned kOut = !kPlane ? 0xfff : kRowYs ? kPairsY : kPairsX;
  alignas(16) double ts[6][6];
  for (unsigned bm = z.tm[i]; bm != 0; bm &= bm - 1) {
    const int m = __builtin_ctz(bm);
    __m128d s[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    // Without coupling every n of TB(i,m,n) lies in one plane.
    const bool ny = in_y(m) != kRowYs;
    for (unsigned bn = z.tn[i][m]; bn != 0; bn &= bn - 1) {
      const int n = __builtin_ctz(bn);
      const __m128d f = bcast(tb[t3(i, m, n)]);
      const double* x = ra + 6 * n;
      if (!kPlane)
        add3<7>(s, f, x);
      else if (ny)
        add3<kRowY>(s, f, x);
      else
        add3<kRowX>(s, f, x);
    }
    _mm_store_pd(ts[m], s[0]);
    _mm_store_pd(ts[m] + 2, s[1]);
    _mm_store_pd(ts[m] + 4, s[2]);
  }
  __m128d a[kPairs];
#pragma GCC unroll 12
  for (int p = 0; p < kPairs; ++p) a[p] = _mm_setzero_pd();
  for (unsigned b = z.r[i]; b != 0; b &= b - 1) {
    const int m = __builtin_ctz(b);
    if (kPtFree && m == 5) continue;  // row pt of TA is zero
    add_ta<kOut>(a, bcast(rb[i + 6 * m]), ta + 24 * m);
  }
  for (unsigned bm = z.tm[i]; bm != 0; bm &= bm - 1) {
    const int m = __builtin_ctz(bm);
    const double* x = ra + 6 * m;
    if (!kPlane)
      add_ts<kOut, 7>(a, ts[m], x);
    else if (in_y(m))
      add_ts<kOut, kRowY>(a, ts[m], x);
    else
      add_ts<kOut, kRowX>(a, ts[m], x);
  }
  double* y = tw + 24 * i;
  __m128d sum = _mm_setzero_pd();
#pragma GCC unroll 12
  for (int p = 0; p < kPairs; ++p) {
    _mm_store_pd(y + 2 * p, a[p]);
    if (kOut >> p & 1) sum = _mm_add_pd(sum, a[p]);
  }
  chk = _mm_add_pd(chk, sum);
}

template <bool kPlane, bool kPtFree>
void t_rows(const double* rb, const double* tb, const Tmzero& z, const double* ra, const double* ta,
            double* tw, __m128d& chk) {
  for (int i = 0; i < 6; ++i) {
    if (kPlane && in_y(i))
      t_row<kPlane, true, kPtFree>(i, rb, tb, z, ra, ta, tw, chk);
    else
      t_row<kPlane, false, kPtFree>(i, rb, tb, z, ra, ta, tw, chk);
  }
}

// The plain loops in the row layout: every term, for held maps that are
// not finite. The words below j = k are set to zero.
void plain(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
           double* rw, double* tw) {
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += rb[i + 6 * j] * ra[6 * j + k];
      rw[6 * i + k] = s;
    }
  if (!fsec) return;
  double ts[216];  // TS(i,m,j) at 36 i + 6 m + j
  for (int i = 0; i < 6; ++i)
    for (int m = 0; m < 6; ++m)
      for (int j = 0; j < 6; ++j) {
        double s = 0.0;
        for (int n = 0; n < 6; ++n) s += tb[t3(i, m, n)] * ra[6 * n + j];
        ts[36 * i + 6 * m + j] = s;
      }
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      for (int k = kStart[j]; k < j; ++k) tw[24 * i + tword(j, k)] = 0.0;
      for (int k = j; k < 6; ++k) {
        double s = 0.0;
        for (int m = 0; m < 6; ++m) s += rb[i + 6 * m] * ta[24 * m + tword(j, k)];
        for (int m = 0; m < 6; ++m) s += ts[36 * i + 6 * m + j] * ra[6 * m + k];
        tw[24 * i + tword(j, k)] = s;
      }
    }
}

bool plain_finite(bool fsec, const double* r, const double* t) {
  for (int q = 0; q < 36; ++q)
    if (!std::isfinite(r[q])) return false;
  if (fsec)
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = j; k < 6; ++k)
          if (!std::isfinite(t[24 * i + tword(j, k)])) return false;
  return true;
}

}  // namespace

void tmzero(bool fsec, const double* re, const double* te, Tmzero& z) {
  unsigned c[6];
  for (int k = 0; k < 6; ++k) c[k] = held(re + 6 * k);
  flip(c, z.r);
  z.finite = all_finite(re, 36) && (!fsec || all_finite(te, 216));
  // Uncoupled: each R row stays in its plane, each T(i,m,n) has n in the
  // plane of m for a row of x, px, t or pt, in the other one for y or py.
  z.plane = true;
  for (int i = 0; i < 6; ++i)
    z.plane = z.plane && (z.r[i] & (in_y(i) ? ~kPlaneY : kPlaneY) & 0x3f) == 0;
  z.ptfree = (z.r[5] & 0x1f) == 0;
  if (!fsec) {
    std::memset(z.tm, 0, sizeof z.tm);
    std::memset(z.tn, 0, sizeof z.tn);
    std::memset(z.tc, 0, sizeof z.tc);
    return;
  }
  unsigned cm[6][6];  // [m][n]: bit i when T(i,m,n) != 0
  for (int n = 0; n < 6; ++n)
    for (int m = 0; m < 6; ++m) cm[m][n] = held(te + t3(0, m, n));
  uint8_t tn[6][6];  // [m][i]: bit n
  for (int m = 0; m < 6; ++m) flip(cm[m], tn[m]);
  for (int i = 0; i < 6; ++i) {
    unsigned bits = 0;
    for (int m = 0; m < 6; ++m) {
      z.tn[i][m] = tn[m][i];
      bits |= unsigned(tn[m][i] != 0) << m;
      const unsigned off = in_y(m) != in_y(i) ? ~kPlaneY & 0x3f : kPlaneY;
      z.plane = z.plane && (tn[m][i] & off) == 0;
    }
    z.tm[i] = uint8_t(bits);
  }
  z.ptfree = z.ptfree && z.tm[5] == 0;
  for (int k = 0; k < 6; ++k) {
    unsigned bits = 0;
    for (int j = 0; j < 6; ++j) bits |= unsigned(cm[j][k] != 0) << j;
    z.tc[k] = uint8_t(bits);
  }
}

void tmrone(bool fsec, Tmrows& a) {
  a.cur = 0;
  a.fsec = fsec;
  a.finite = a.plane = a.ptfree = true;
  for (int q = 0; q < 36; ++q) a.r[0][q] = 0.0;
  for (int i = 0; i < 6; ++i) a.r[0][7 * i] = 1.0;
  if (fsec)
    for (int q = 0; q < 144; ++q) a.t[0][q] = 0.0;
}

void tmrcat(const double* rb, const double* tb, const Tmzero& z, Tmrows& a) {
  const int cur = a.cur, nxt = 1 - cur;
  const double* ra = a.r[cur];
  const double* ta = a.t[cur];
  double* rw = a.r[nxt];
  double* tw = a.t[nxt];
  a.cur = nxt;
  if (!a.finite) {
    plain(a.fsec, rb, tb, ra, ta, rw, tw);
    a.finite = plain_finite(a.fsec, rw, tw);
    a.plane = false;
    return;
  }
  // Only an uncoupled, finite B keeps the held map uncoupled.
  const bool plane = a.plane && z.plane && z.finite;
  const bool ptfree = a.ptfree && plane;
  a.plane = plane;
  a.ptfree = ptfree && z.ptfree;
  __m128d chk = _mm_setzero_pd();
  for (int i = 0; i < 6; ++i) {
    if (plane)
      r_row<true>(i, rb, z, ra, rw, chk);
    else
      r_row<false>(i, rb, z, ra, rw, chk);
  }
  if (a.fsec) {
    if (ptfree)
      t_rows<true, true>(rb, tb, z, ra, ta, tw, chk);
    else if (plane)
      t_rows<true, false>(rb, tb, z, ra, ta, tw, chk);
    else
      t_rows<false, false>(rb, tb, z, ra, ta, tw, chk);
  }
  a.finite = finite(chk);
}

void tmrout(const Tmrows& a, double* rt, double* tt) {
  const double* r = a.r[a.cur];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) rt[i + 6 * k] = r[6 * i + k];
  if (!a.fsec) return;
  const double* t = a.t[a.cur];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = j; k < 6; ++k) tt[t3(i, j, k)] = tt[t3(i, k, j)] = t[24 * i + tword(j, k)];
}
