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
#include "optics/tm.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace {

// Pair p of a T row holds (T(i,j,k), T(i,j,k+1)), j = kJ[p], k = kK0[p].
constexpr int kPairs = 12;
constexpr int kJ[kPairs] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 5};
constexpr int kK0[kPairs] = {0, 2, 4, 0, 2, 4, 2, 4, 2, 4, 4, 4};
// Word of T(i,j,k) in row i, for k >= kStart[j].
constexpr int kBase[6] = {0, 6, 12, 16, 20, 22};
constexpr int kStart[6] = {0, 0, 2, 2, 4, 4};
constexpr int tword(int j, int k) { return kBase[j] + k - kStart[j]; }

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

// True when the sum of the pairs' lanes is finite (a sum that overflows
// counts as not finite: the plain loops then run, with the same result).
inline bool finite(__m128d sum) {
  const __m128d d = _mm_sub_pd(sum, sum);
  return _mm_movemask_pd(_mm_cmpunord_pd(d, d)) == 0;
}

// RW = RB RA, row i, terms of the zeros of RB left out; adds the row to chk.
inline void r_row(int i, const double* rb, const Tmzero& z, const double* ra, double* rw,
                  __m128d& chk) {
  __m128d w0 = _mm_setzero_pd(), w1 = w0, w2 = w0;
  for (unsigned b = z.r[i]; b != 0; b &= b - 1) {
    const int m = __builtin_ctz(b);
    const __m128d f = bcast(rb[i + 6 * m]);
    const double* x = ra + 6 * m;
    w0 = madd(w0, f, x);
    w1 = madd(w1, f, x + 2);
    w2 = madd(w2, f, x + 4);
  }
  _mm_store_pd(rw + 6 * i, w0);
  _mm_store_pd(rw + 6 * i + 2, w1);
  _mm_store_pd(rw + 6 * i + 4, w2);
  chk = _mm_add_pd(chk, _mm_add_pd(_mm_add_pd(w0, w1), w2));
}

// TD row i = sum over m of RB(i,m) TA(m,j,k) + sum over m of TS(i,m,j)
// RA(m,k), TS(i,m,j) = sum over n of TB(i,m,n) RA(n,j): the terms of the
// zeros of RB and TB left out (TS(i,m,.) is then +0 when TB(i,m,.) is).
inline void t_row(int i, const double* rb, const double* tb, const Tmzero& z, const double* ra,
                  const double* ta, double* tw, __m128d& chk) {
  alignas(16) double ts[6][6];
  for (unsigned bm = z.tm[i]; bm != 0; bm &= bm - 1) {
    const int m = __builtin_ctz(bm);
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0;
    for (unsigned bn = z.tn[i][m]; bn != 0; bn &= bn - 1) {
      const int n = __builtin_ctz(bn);
      const __m128d f = bcast(tb[t3(i, m, n)]);
      const double* x = ra + 6 * n;
      s0 = madd(s0, f, x);
      s1 = madd(s1, f, x + 2);
      s2 = madd(s2, f, x + 4);
    }
    _mm_store_pd(ts[m], s0);
    _mm_store_pd(ts[m] + 2, s1);
    _mm_store_pd(ts[m] + 4, s2);
  }
  __m128d a[kPairs];
#pragma GCC unroll 12
  for (int p = 0; p < kPairs; ++p) a[p] = _mm_setzero_pd();
  for (unsigned b = z.r[i]; b != 0; b &= b - 1) {
    const int m = __builtin_ctz(b);
    const __m128d f = bcast(rb[i + 6 * m]);
    const double* x = ta + 24 * m;
#pragma GCC unroll 12
    for (int p = 0; p < kPairs; ++p) a[p] = madd(a[p], f, x + 2 * p);
  }
  for (unsigned bm = z.tm[i]; bm != 0; bm &= bm - 1) {
    const int m = __builtin_ctz(bm);
    const double* x = ra + 6 * m;
    const double* s = ts[m];
#pragma GCC unroll 12
    for (int p = 0; p < kPairs; ++p) a[p] = madd(a[p], bcast(s[kJ[p]]), x + kK0[p]);
  }
  double* y = tw + 24 * i;
  __m128d sum = _mm_setzero_pd();
#pragma GCC unroll 12
  for (int p = 0; p < kPairs; ++p) {
    _mm_store_pd(y + 2 * p, a[p]);
    sum = _mm_add_pd(sum, a[p]);
  }
  chk = _mm_add_pd(chk, sum);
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
    }
    z.tm[i] = uint8_t(bits);
  }
  for (int k = 0; k < 6; ++k) {
    unsigned bits = 0;
    for (int j = 0; j < 6; ++j) bits |= unsigned(cm[j][k] != 0) << j;
    z.tc[k] = uint8_t(bits);
  }
}

void tmrone(bool fsec, Tmrows& a) {
  a.cur = 0;
  a.fsec = fsec;
  a.finite = true;
  for (int q = 0; q < 36; ++q) a.r[0][q] = 0.0;
  for (int i = 0; i < 6; ++i) a.r[0][7 * i] = 1.0;
  if (fsec)
    for (int q = 0; q < 144; ++q) a.t[0][q] = 0.0;
}

void tmrcat(const double* rb, const double* tb, const Tmzero& z, Tmrows& a) {
  const double* ra = a.r[a.cur];
  const double* ta = a.t[a.cur];
  double* rw = a.r[1 - a.cur];
  double* tw = a.t[1 - a.cur];
  if (!a.finite) {
    plain(a.fsec, rb, tb, ra, ta, rw, tw);
    a.finite = plain_finite(a.fsec, rw, tw);
  } else {
    __m128d chk = _mm_setzero_pd();
    for (int i = 0; i < 6; ++i) r_row(i, rb, z, ra, rw, chk);
    if (a.fsec)
      for (int i = 0; i < 6; ++i) t_row(i, rb, tb, z, ra, ta, tw, chk);
    a.finite = finite(chk);
  }
  a.cur = 1 - a.cur;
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
