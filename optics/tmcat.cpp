// Concatenation of second-order maps, with and without kicks. The second
// order runs over the non-zero columns of the maps (element maps are
// sparse), two rows per register, with the results of the plain loops.
#include "optics/tm.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline int r2(int i, int k) { return i + 6 * k; }                  // 0-based R(i,k)
inline int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }  // 0-based T(i,j,k)

// A column of six values (rows 1..6), two per register.
struct Col {
  __m128d a, b, c;
};
inline Col load(const double* x) {
  return {_mm_loadu_pd(x), _mm_loadu_pd(x + 2), _mm_loadu_pd(x + 4)};
}
inline void store(const Col& v, double* x) {
  _mm_storeu_pd(x, v.a);
  _mm_storeu_pd(x + 2, v.b);
  _mm_storeu_pd(x + 4, v.c);
}
inline Col zeros() { return {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()}; }
// v += x * f, element by element.
inline void madd(Col& v, const double* x, double f) {
  const __m128d ff = _mm_set1_pd(f);
  v.a = _mm_add_pd(v.a, _mm_mul_pd(_mm_loadu_pd(x), ff));
  v.b = _mm_add_pd(v.b, _mm_mul_pd(_mm_loadu_pd(x + 2), ff));
  v.c = _mm_add_pd(v.c, _mm_mul_pd(_mm_loadu_pd(x + 4), ff));
}
// Lanes that are not finite.
inline __m128d unfinite(const Col& v) {
  const __m128d da = _mm_sub_pd(v.a, v.a), db = _mm_sub_pd(v.b, v.b), dc = _mm_sub_pd(v.c, v.c);
  return _mm_or_pd(_mm_or_pd(_mm_cmpunord_pd(da, da), _mm_cmpunord_pd(db, db)),
                   _mm_cmpunord_pd(dc, dc));
}

// True when the n columns (6 values each) at x are all finite.
bool finite(const double* x, int n) {
  __m128d bad = _mm_setzero_pd();
  for (int q = 0; q < n; ++q) bad = _mm_or_pd(bad, unfinite(load(x + 6 * q)));
  return _mm_movemask_pd(bad) == 0;
}

// Bit i of the result set when value i of the column is not zero.
inline unsigned held(const Col& v) {
  const __m128d z = _mm_setzero_pd();
  return unsigned(_mm_movemask_pd(_mm_cmpneq_pd(v.a, z))) |
         unsigned(_mm_movemask_pd(_mm_cmpneq_pd(v.b, z))) << 2 |
         unsigned(_mm_movemask_pd(_mm_cmpneq_pd(v.c, z))) << 4;
}

// The second-order concatenation of tmcat for a sparse map B (an element
// after a line), formed a column (i = 1..6) at a time: each sum runs over
// the same terms in the same order as the plain loops, less terms with a
// zero factor. A sum that starts at +0 is never -0 in round-to-nearest, so
// adding x*(+-0) with x finite changes no bit. The factors left out are
// zeros of TA, TB and TS, whose partners come from RB and RA (which must be
// finite: false, nothing written, otherwise), and zeros of RA where its
// partners (RB, TB, TS) are finite. For tmcat1 (kLower false) RB stands for
// RB + 2 ES and TD(i,j,k) is formed for j >= k instead of j <= k before it
// is mirrored.
template <bool kLower>
bool second_order(const double* rb, const double* tb, const double* ra, const double* ta,
                  double* rw, double* tw) {
  if (!finite(rb, 6) || !finite(ra, 6)) return false;
  constexpr unsigned kAll = 0x3f;
  // ra_m[k]: bit m when RA(m,k) != 0.
  unsigned ra_m[6];
  for (int k = 0; k < 6; ++k) ra_m[k] = held(load(ra + 6 * k));
  // RW(i,k) = sum over j of RB(i,j) RA(j,k).
  for (int k = 0; k < 6; ++k) {
    Col v = zeros();
    for (unsigned b = ra_m[k]; b != 0; b &= b - 1) {
      const int j = __builtin_ctz(b);
      madd(v, rb + 6 * j, ra[r2(j, k)]);
    }
    store(v, rw + 6 * k);
  }
  // tb_m[j]: bit m when the column TB(., j, m) holds a value.
  unsigned tb_m[6] = {};
  __m128d bad = _mm_setzero_pd();
  for (int m = 0; m < 6; ++m)
    for (int j = 0; j < 6; ++j) {
      const Col c = load(tb + t3(0, j, m));
      tb_m[j] |= unsigned(held(c) != 0) << m;
      bad = _mm_or_pd(bad, unfinite(c));
    }
  const bool tb_finite = _mm_movemask_pd(bad) == 0;
  // TS(i,j,k) = sum over m of TB(i,j,m) RA(m,k); ts_m[j]: bit m when the
  // column TS(., m, j) holds a value.
  double ts[216];
  unsigned ts_m[6] = {};
  bad = _mm_setzero_pd();
  for (int k = 0; k < 6; ++k) {
    const unsigned ra_k = tb_finite ? ra_m[k] : kAll;
    for (int j = 0; j < 6; ++j) {
      if (tb_m[j] == 0) continue;  // TS(., j, k) is zero and never read
      Col v = zeros();
      for (unsigned b = tb_m[j] & ra_k; b != 0; b &= b - 1) {
        const int m = __builtin_ctz(b);
        madd(v, tb + t3(0, j, m), ra[r2(m, k)]);
      }
      store(v, ts + t3(0, j, k));
      ts_m[k] |= unsigned(held(v) != 0) << j;
      bad = _mm_or_pd(bad, unfinite(v));
    }
  }
  const bool ts_finite = _mm_movemask_pd(bad) == 0;
  // TD(i,j,k) = sum over m of RB(i,m) TA(m,j,k) + sum over m of TS(i,m,j) RA(m,k).
  for (int k = 0; k < 6; ++k) {
    const unsigned ra_k = ts_finite ? ra_m[k] : kAll;
    for (int j = kLower ? 0 : k; j <= (kLower ? k : 5); ++j) {
      Col v = zeros();
      const double* taj = ta + t3(0, j, k);
      for (unsigned b = held(load(taj)); b != 0; b &= b - 1) {
        const int m = __builtin_ctz(b);
        madd(v, rb + 6 * m, taj[m]);
      }
      for (unsigned b = ts_m[j] & ra_k; b != 0; b &= b - 1) {
        const int m = __builtin_ctz(b);
        madd(v, ts + t3(0, m, j), ra[r2(m, k)]);
      }
      store(v, tw + t3(0, j, k));
      store(v, tw + t3(0, k, j));
    }
  }
  return true;
}

// tmcat1 with second order: the kick and ES terms, then the sums of tmcat
// with RB + 2 ES in place of RB. ES leaves out the zero columns of TB when
// EA is finite (its sums start at +0); the kick sums start at EB and keep
// every term.
bool tmcat1_sparse(const double* eb, const double* rb, const double* tb, const double* ea,
                   const double* ra, const double* ta, double* ew, double* rw, double* tw) {
  bool ea_finite = true;
  for (int j = 0; j < 6; ++j) ea_finite &= ea[j] - ea[j] == 0.0;
  double es[36];
  for (int k = 0; k < 6; ++k) {
    Col v = zeros();
    for (int j = 0; j < 6; ++j) {
      const double* c = tb + t3(0, j, k);
      if (ea_finite && held(load(c)) == 0) continue;
      madd(v, c, ea[j]);
    }
    store(v, es + 6 * k);
  }
  for (int k = 0; k < 6; ++k) {
    double s = eb[k];
    for (int m = 0; m < 6; ++m) s += (rb[r2(k, m)] + es[r2(k, m)]) * ea[m];
    ew[k] = s;
  }
  double u[36];
  for (int p = 0; p < 36; ++p) u[p] = rb[p] + 2.0 * es[p];
  return second_order<false>(u, tb, ra, ta, rw, tw);
}

// The plain loops, for the first order alone and for maps that hold values
// that are not finite; inlined, so that the fast paths keep their frame.
// RW = RB RA.
[[gnu::always_inline]] inline void plain_rr(const double* rb, const double* ra, double* rw) {
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
      rw[r2(i, k)] = s;
    }
}

// TS(i,j,k) = sum over m of TB(i,j,m) RA(m,k).
[[gnu::always_inline]] inline void plain_tr(const double* tb, const double* ra, double* ts) {
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
        ts[t3(i, j, k)] = s;
      }
}

}  // namespace

void tmcat(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
           double* rd, double* td) {
  double rw[36];
  double tw[216];
  if (fsec && second_order<true>(rb, tb, ra, ta, rw, tw)) {
    std::memcpy(rd, rw, sizeof rw);
    std::memcpy(td, tw, sizeof tw);
    return;
  }
  plain_rr(rb, ra, rw);
  if (fsec) {
    double ts[216];
    plain_tr(tb, ra, ts);
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j <= k; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += rb[r2(i, m)] * ta[t3(m, j, k)];
          for (int m = 0; m < 6; ++m) s += ts[t3(i, m, j)] * ra[r2(m, k)];
          tw[t3(i, j, k)] = s;
          tw[t3(i, k, j)] = s;
        }
  }
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}

void tmcat1(bool fsec, const double* eb, const double* rb, const double* tb, const double* ea,
            const double* ra, const double* ta, double* ed, double* rd, double* td) {
  double ew[6], rw[36], tw[216];
  if (fsec && tmcat1_sparse(eb, rb, tb, ea, ra, ta, ew, rw, tw)) {
    std::memcpy(ed, ew, sizeof ew);
    std::memcpy(rd, rw, sizeof rw);
    std::memcpy(td, tw, sizeof tw);
    return;
  }
  if (fsec) {
    double es[36], ts[216];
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
          tw[t3(i, j, k)] = s;
          tw[t3(i, k, j)] = s;
        }
  } else {
    for (int k = 0; k < 6; ++k) {
      double s = eb[k];
      for (int m = 0; m < 6; ++m) s += rb[r2(k, m)] * ea[m];
      ew[k] = s;
    }
    plain_rr(rb, ra, rw);
  }
  std::memcpy(ed, ew, sizeof ew);
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}
