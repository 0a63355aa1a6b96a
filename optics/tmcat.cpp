// Concatenation of second-order maps, with and without kicks.
#include "optics/tm.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline int r2(int i, int k) { return i + 6 * k; }                 // 0-based R(i,k)
inline int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }  // 0-based T(i,j,k)

// True when none of a[0..n) is an infinity or a NaN (n even).
bool finite(const double* a, int n) {
  __m128d bad = _mm_setzero_pd();
  for (int p = 0; p < n; p += 2) {
    const __m128d x = _mm_loadu_pd(a + p);
    const __m128d d = _mm_sub_pd(x, x);  // NaN exactly when x is not finite
    bad = _mm_or_pd(bad, _mm_cmpunord_pd(d, d));
  }
  return _mm_movemask_pd(bad) == 0;
}

// True when a[0..n) are all zero, of either sign (n even).
bool zero(const double* a, int n) {
  __m128d nz = _mm_setzero_pd();
  for (int p = 0; p < n; p += 2) nz = _mm_or_pd(nz, _mm_cmpneq_pd(_mm_loadu_pd(a + p), _mm_setzero_pd()));
  return _mm_movemask_pd(nz) == 0;
}

// y[0..n) += x[0..n) * f, element by element (n even).
template <int n>
inline void axpy(double f, const double* x, double* y) {
  const __m128d ff = _mm_set1_pd(f);
  for (int p = 0; p < n; p += 2)
    _mm_storeu_pd(y + p, _mm_add_pd(_mm_loadu_pd(y + p), _mm_mul_pd(_mm_loadu_pd(x + p), ff)));
}

// The second-order concatenation of tmcat, each sum over the same terms in
// the same order as the plain loops but formed a whole column at a time;
// a term with a zero factor is left out: a sum that starts at +0 is never
// -0 in round-to-nearest, so adding x*(+-0) with x finite changes no bit.
// False (nothing written) when a factor is not finite and terms may not be
// left out.
bool tmcat_columns(const double* rb, const double* tb, const double* ra, const double* ta,
                   double* rw, double* tw) {
  if (!finite(rb, 36) || !finite(tb, 216) || !finite(ra, 36) || !finite(ta, 216)) return false;
  bool tb_slab[6];
  for (int m = 0; m < 6; ++m) tb_slab[m] = !zero(tb + 36 * m, 36);
  // TS(i,j,k) = sum over m of TB(i,j,m) RA(m,k), 36 values (i,j) at a time.
  double ts[216] = {};
  for (int k = 0; k < 6; ++k)
    for (int m = 0; m < 6; ++m)
      if (tb_slab[m] && ra[r2(m, k)] != 0.0) axpy<36>(ra[r2(m, k)], tb + 36 * m, ts + 36 * k);
  if (!finite(ts, 216)) return false;
  // Columns (i = 1..6) of TS(., m, j) that hold a value.
  bool ts_col[36];
  for (int q = 0; q < 36; ++q) ts_col[q] = !zero(ts + 6 * q, 6);
  for (int k = 0; k < 6; ++k) {
    double v[6] = {};
    for (int j = 0; j < 6; ++j)
      if (ra[r2(j, k)] != 0.0) axpy<6>(ra[r2(j, k)], rb + 6 * j, v);
    std::memcpy(rw + 6 * k, v, sizeof v);
  }
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j <= k; ++j) {
      double v[6] = {};
      for (int m = 0; m < 6; ++m)
        if (ta[t3(m, j, k)] != 0.0) axpy<6>(ta[t3(m, j, k)], rb + 6 * m, v);
      for (int m = 0; m < 6; ++m)
        if (ts_col[m + 6 * j] && ra[r2(m, k)] != 0.0) axpy<6>(ra[r2(m, k)], ts + t3(0, m, j), v);
      std::memcpy(tw + t3(0, j, k), v, sizeof v);
      std::memcpy(tw + t3(0, k, j), v, sizeof v);
    }
  return true;
}

}  // namespace

void tmcat(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
           double* rd, double* td) {
  double rw[36];
  double tw[216];
  if (fsec && tmcat_columns(rb, tb, ra, ta, rw, tw)) {
    std::memcpy(rd, rw, sizeof rw);
    std::memcpy(td, tw, sizeof tw);
    return;
  }
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
      rw[r2(i, k)] = s;
    }
  if (fsec) {
    double ts[216];
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
          ts[t3(i, j, k)] = s;
        }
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
  if (fsec) {
    double es[36], ts[216];
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j) s += tb[t3(i, j, k)] * ea[j];
        es[r2(i, k)] = s;
      }
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
          ts[t3(i, j, k)] = s;
        }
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
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
        rw[r2(i, k)] = s;
      }
  }
  std::memcpy(ed, ew, sizeof ew);
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}
