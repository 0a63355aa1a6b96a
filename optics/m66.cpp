// 6x6 matrix kit: products, symplectic inverse, reflection, Cayley
// exponential, division by Gauss-Jordan elimination with partial pivoting.
#include "optics/m66.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "platform/fio.h"

namespace {

constexpr int ix(int i, int j) { return (j - 1) * 6 + (i - 1); }  // 1-based R(i,j)

// The Gauss-Jordan steps of solver() on the 6x12 augmented array [B | A],
// with the same pivots and the same operation on every element that is read
// again, held row by row (g[r][c]) so that row operations run two columns
// per register. Columns left of the pivot column are finished unit columns,
// never read again; a step may touch one of them to keep an even count of
// columns. C (out) receives columns 7-12 in column order; false on a zero
// pivot (rank below 6), C untouched.
bool gauss_jordan6(const double* a, const double* b, double* c) {
  alignas(16) double g[6][12];
  for (int col = 0; col < 6; ++col)
    for (int r = 0; r < 6; ++r) {
      g[r][col] = b[6 * col + r];
      g[r][col + 6] = a[6 * col + r];
    }
  for (int it = 0; it < 6; ++it) {
    double pivot = 0.0;
    int ip = it;
    for (int r = it; r < 6; ++r)
      if (std::fabs(g[r][it]) >= std::fabs(pivot)) {
        pivot = g[r][it];
        ip = r;
      }
    if (pivot == 0.0) return false;
    // Columns it+1..11 are live; start at the even column at or below it
    // (dead after this step) for aligned pairs.
    const int c0 = it & ~1;
    const __m128d pv = _mm_set1_pd(pivot);
    for (int col = c0; col < 12; col += 2)
      _mm_store_pd(&g[ip][col], _mm_div_pd(_mm_load_pd(&g[ip][col]), pv));
    if (ip != it)
      for (int col = c0; col < 12; col += 2) {
        const __m128d t = _mm_load_pd(&g[ip][col]);
        _mm_store_pd(&g[ip][col], _mm_load_pd(&g[it][col]));
        _mm_store_pd(&g[it][col], t);
      }
    for (int r = 0; r < 6; ++r) {
      if (r == it) continue;
      const __m128d h = _mm_set1_pd(g[r][it]);
      for (int col = c0; col < 12; col += 2)
        _mm_store_pd(&g[r][col],
                     _mm_sub_pd(_mm_load_pd(&g[r][col]), _mm_mul_pd(h, _mm_load_pd(&g[it][col]))));
    }
  }
  for (int col = 0; col < 6; ++col)
    for (int r = 0; r < 6; ++r) c[6 * col + r] = g[r][col + 6];
  return true;
}

}  // namespace

void m66add(const double* a, const double* b, double* c) {
  for (int k = 0; k < 36; ++k) c[k] = a[k] + b[k];
}

void m66sub(const double* a, const double* b, double* c) {
  for (int k = 0; k < 36; ++k) c[k] = a[k] - b[k];
}

void m66scl(double f, const double* a, double* b) {
  for (int k = 0; k < 36; ++k) b[k] = f * a[k];
}

void m66cpy(const double* a, double* b) {
  if (a != b) std::memmove(b, a, 36 * sizeof(double));
}

void m66one(double* a) {
  m66zro(a);
  for (int i = 1; i <= 6; ++i) a[ix(i, i)] = 1.0;
}

void m66zro(double* a) { std::memset(a, 0, 36 * sizeof(double)); }

void m66tp(const double* a, double* b) {
  double t[36];
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) t[ix(i, j)] = a[ix(j, i)];
  std::memcpy(b, t, sizeof t);
}

void m66mpy(const double* a, const double* b, double* c) {
  // Column j of C is the sum over k of column k of A times B(k,j), k
  // increasing: every element gets its sum in the plain order, two rows
  // per register.
  double t[36];
  for (int j = 0; j < 6; ++j) {
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd();
    for (int k = 0; k < 6; ++k) {
      const __m128d f = _mm_set1_pd(b[6 * j + k]);
      const double* ak = a + 6 * k;
      s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(ak), f));
      s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(ak + 2), f));
      s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(ak + 4), f));
    }
    _mm_storeu_pd(t + 6 * j, s0);
    _mm_storeu_pd(t + 6 * j + 2, s1);
    _mm_storeu_pd(t + 6 * j + 4, s2);
  }
  std::memcpy(c, t, sizeof t);
}

void m66mtr(const double* a, const double* b, double* c) {
  m66zro(c);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) c[ix(i, j)] += a[ix(i, k)] * b[ix(j, k)];
}

void m66trm(const double* a, const double* b, double* c) {
  m66zro(c);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) c[ix(i, j)] += a[ix(k, i)] * b[ix(k, j)];
}

void m66byv(const double* a, const double* x, double* y) {
  double t[6];
  for (int i = 1; i <= 6; ++i) {
    double s = 0.0;
    for (int k = 1; k <= 6; ++k) s += a[ix(i, k)] * x[k - 1];
    t[i - 1] = s;
  }
  std::memcpy(y, t, sizeof t);
}

void m66div(const double* a, const double* b, double* c, bool& eflag) {
  // Augmented 6x12 array: B in columns 1-6, A in columns 7-12.
  double res[36];
  eflag = !gauss_jordan6(a, b, res);
  if (!eflag) std::memcpy(c, res, sizeof res);
}

void m66exp(const double* a, double* e, bool& eflag) {
  double a2[36], a3[36], p[36], q[36];
  m66mpy(a, a, a2);
  m66mpy(a, a2, a3);
  for (int k = 0; k < 36; ++k) {
    double x = (a[k] - a3[k] / 12.0) / 2.0;
    p[k] = x;
    q[k] = -x;
  }
  for (int i = 1; i <= 6; ++i) {
    p[ix(i, i)] += 1.0;
    q[ix(i, i)] += 1.0;
  }
  m66div(p, q, e, eflag);
}

void m66inv(const double* a, double* b) {
  double t[36];
  for (int k = 1; k <= 3; ++k)
    for (int m = 1; m <= 3; ++m) {
      t[ix(2 * k - 1, 2 * m - 1)] = a[ix(2 * m, 2 * k)];
      t[ix(2 * k - 1, 2 * m)] = -a[ix(2 * m - 1, 2 * k)];
      t[ix(2 * k, 2 * m - 1)] = -a[ix(2 * m, 2 * k - 1)];
      t[ix(2 * k, 2 * m)] = a[ix(2 * m - 1, 2 * k - 1)];
    }
  std::memcpy(b, t, sizeof t);
}

void m66ref(const double* a, double* b) {
  static constexpr int sigma[7] = {0, 2, 1, 4, 3, 6, 5};
  static constexpr double sign[7] = {0, 1, 1, 1, 1, -1, -1};
  double t[36];
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) t[ix(i, j)] = sign[i] * sign[j] * a[ix(sigma[j], sigma[i])];
  std::memcpy(b, t, sizeof t);
}

// clang-format off
void m66mak(const double* c, double* m) {
  // c is 1-based in the monomial layout: c[k-1] is coefficient k.
  auto cc = [c](int k) { return c[k - 1]; };
  double h[7][7];
  h[1][1] = 2 * cc(7);  h[1][2] = cc(8);      h[1][3] = cc(9);      h[1][4] = cc(10);     h[1][5] = cc(11);     h[1][6] = cc(12);
  h[2][2] = 2 * cc(13); h[2][3] = cc(14);     h[2][4] = cc(15);     h[2][5] = cc(16);     h[2][6] = cc(17);
  h[3][3] = 2 * cc(18); h[3][4] = cc(19);     h[3][5] = cc(20);     h[3][6] = cc(21);
  h[4][4] = 2 * cc(22); h[4][5] = cc(23);     h[4][6] = cc(24);
  h[5][5] = 2 * cc(25); h[5][6] = cc(26);
  h[6][6] = 2 * cc(27);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j < i; ++j) h[i][j] = h[j][i];
  for (int j = 1; j <= 6; ++j) {
    m[ix(1, j)] = -h[2][j];
    m[ix(2, j)] = h[1][j];
    m[ix(3, j)] = -h[4][j];
    m[ix(4, j)] = h[3][j];
    m[ix(5, j)] = -h[6][j];
    m[ix(6, j)] = h[5][j];
  }
}
// clang-format on

bool m66sta(const double* a) {
  if (std::fabs(a[ix(6, 6)] - 1.0) > 1e-12) return false;
  for (int j = 1; j <= 5; ++j)
    if (std::fabs(a[ix(6, j)]) > 1e-12) return false;
  return true;
}

void m66nrm(const double* a, double& anorm) {
  anorm = 0.0;
  for (int j = 1; j <= 6; ++j) {
    double s = 0.0;
    for (int i = 1; i <= 6; ++i) s += std::fabs(a[ix(i, j)]);
    if (s > anorm) anorm = s;
  }
}

void m66prt(const double* a, int unit) {
  double rows[36];
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) rows[(i - 1) * 6 + (j - 1)] = a[ix(i, j)];
  static const fio::Format& f = fio::format("(' ',6f12.6)");
  const double* out = rows;
  fio::write(unit, f, {fio::arr(out, 36)});
}

double vdot(int n, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double vmod(int n, const double* a) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * a[i];
  return std::sqrt(s);
}
