// Normal forms in the static resonance basis: the conversions lasc2r and
// lasr2c, the linear normalisation laspu2 and the purification steps
// laspur with their wrappers laspuc (order-3 chromatic pairs), laspug
// (order-3 geometric pairs) and laspu4 (order-4 pairs without t).
//
// Basis: modes 1 and 2 complex (h+ = q - i p, h- = q + i p), pt a real
// factor; a term with t stays a Cartesian monomial. Labels "abcdm": the
// exponents of h1+, h1-, h2+, h2- and pt; a pair takes two indices, Re M
// then -Im M. The conversion matrices are generated once from the labels
// (their coefficients are small rationals, rounded to exact eighths).
#include <cmath>
#include <complex>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "lang/aa.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "optics/ladeig.h"
#include "optics/m66.h"
#include "platform/fio.h"

namespace {

// Entry kinds of the basis.
enum Kind : int8_t { kInv, kPairR, kPairI, kCart };

// The label lists by order: "P" marks a pair, "I" an invariant, "C" a
// Cartesian term with t (six exponents).
constexpr const char* kSln[] = {
    // order 1
    "I00001", "P10000", "P00100", "C000010",
    // order 2
    "I11000", "I00110", "I00002", "P10001", "P00101", "P20000", "P00200", "P10100", "P10010",
    "C100010", "C010010", "C001010", "C000110", "C000020", "C000011",
    // order 3
    "I11001", "I00111", "I00003", "P10002", "P00102", "P20001", "P00201", "P10101", "P10011",
    "P21000", "P00210", "P10110", "P11100", "P30000", "P00300", "P20100", "P10200", "P20010",
    "P01200", "C200010", "C110010", "C101010", "C100110", "C100020", "C100011", "C020010",
    "C011010", "C010110", "C010020", "C010011", "C002010", "C001110", "C001020", "C001011",
    "C000210", "C000120", "C000111", "C000030", "C000021", "C000012",
    // order 4
    "I11002", "I00112", "I00004", "I22000", "I00220", "I11110", "P10003", "P00103", "P20002",
    "P00202", "P10102", "P10012", "P21001", "P00211", "P10111", "P11101", "P30001", "P00301",
    "P20101", "P10201", "P20011", "P01201", "P31000", "P00310", "P20110", "P11200", "P21100",
    "P10210", "P21010", "P01210", "P40000", "P00400", "P30100", "P10300", "P30010", "P01300",
    "P20200", "P20020", "C300010", "C210010", "C201010", "C200110", "C200020", "C200011",
    "C120010", "C111010", "C110110", "C110020", "C110011", "C102010", "C101110", "C101020",
    "C101011", "C100210", "C100120", "C100111", "C100030", "C100021", "C100012", "C030010",
    "C021010", "C020110", "C020020", "C020011", "C012010", "C011110", "C011020", "C011011",
    "C010210", "C010120", "C010111", "C010030", "C010021", "C010012", "C003010", "C002110",
    "C002020", "C002011", "C001210", "C001120", "C001111", "C001030", "C001021", "C001012",
    "C000310", "C000220", "C000211", "C000130", "C000121", "C000112", "C000040", "C000031",
    "C000022", "C000013"};

struct Basis {
  bool built = false;
  Kind kind[210];
  int8_t nx[210], ny[210];  // harmonic numbers of an "R" entry
  // Nonzero entries (resonance index, Cartesian index, value) of both maps.
  struct Nz {
    int16_t k, m;
    double v;
  };
  std::vector<Nz> r2c, c2r;
};
Basis sb;

using cplx = std::complex<double>;

// Expansion of (x - i px)^a (x + i px)^b (y - i py)^c (y + i py)^d pt^m into
// Cartesian coefficients (index -> value) of one order.
void expand(int a, int b, int c, int d, int m, std::vector<cplx>& out) {
  // Terms as exponent vectors with complex coefficients.
  struct T {
    int e[6];
    cplx v;
  };
  std::vector<T> terms = {{{0, 0, 0, 0, 0, m}, cplx(1.0, 0.0)}};
  auto mul = [&](int q, int p, cplx cp, int times) {
    for (int n = 0; n < times; ++n) {
      std::vector<T> next;
      for (const T& t : terms) {
        T u = t;
        u.e[q] += 1;
        next.push_back(u);
        T w = t;
        w.e[p] += 1;
        w.v *= cp;
        next.push_back(w);
      }
      terms.swap(next);
    }
  };
  mul(0, 1, cplx(0.0, -1.0), a);
  mul(0, 1, cplx(0.0, 1.0), b);
  mul(2, 3, cplx(0.0, -1.0), c);
  mul(2, 3, cplx(0.0, 1.0), d);
  out.assign(924, cplx(0.0, 0.0));
  for (const T& t : terms) out[paxind(t.e, 6)] += t.v;
}

void build() {
  if (sb.built) return;
  std::vector<std::vector<double>> col(210, std::vector<double>(210, 0.0));
  int k = 1;
  for (const char* lab : kSln) {
    const std::string_view s(lab);
    std::vector<cplx> e;
    if (s[0] == 'C') {
      int ex[6];
      for (int i = 0; i < 6; ++i) ex[i] = s[1 + i] - '0';
      sb.kind[k] = kCart;
      sb.nx[k] = sb.ny[k] = 0;
      col[k][paxind(ex, 6)] = 1.0;
      ++k;
      continue;
    }
    const int a = s[1] - '0', b = s[2] - '0', c = s[3] - '0', d = s[4] - '0', m = s[5] - '0';
    expand(a, b, c, d, m, e);
    if (s[0] == 'I') {
      sb.kind[k] = kInv;
      sb.nx[k] = sb.ny[k] = 0;
      for (int i = 1; i <= 209; ++i) col[k][i] = e[i].real();
      ++k;
    } else {
      sb.kind[k] = kPairR;
      sb.nx[k] = int8_t(a - b);
      sb.ny[k] = int8_t(c - d);
      sb.kind[k + 1] = kPairI;
      sb.nx[k + 1] = sb.ny[k + 1] = 0;
      for (int i = 1; i <= 209; ++i) {
        col[k][i] = e[i].real();
        col[k + 1][i] = -e[i].imag();
      }
      k += 2;
    }
  }
  // Per order: B (Cartesian m, resonance k) = col[k][m]; its inverse.
  for (int ord = 1; ord <= 4; ++ord) {
    const int lo = pabot(ord), hi = patop(ord), n = hi - lo + 1;
    std::vector<double> a(size_t(n) * 2 * n, 0.0);  // rows m, columns k | unit
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a[size_t(i) * 2 * n + j] = col[lo + j][lo + i];
      a[size_t(i) * 2 * n + n + i] = 1.0;
    }
    for (int c = 0; c < n; ++c) {
      int piv = c;
      for (int i = c + 1; i < n; ++i)
        if (std::fabs(a[size_t(i) * 2 * n + c]) > std::fabs(a[size_t(piv) * 2 * n + c])) piv = i;
      if (piv != c)
        for (int j = 0; j < 2 * n; ++j) std::swap(a[size_t(c) * 2 * n + j], a[size_t(piv) * 2 * n + j]);
      const double p = a[size_t(c) * 2 * n + c];
      for (int j = 0; j < 2 * n; ++j) a[size_t(c) * 2 * n + j] /= p;
      for (int i = 0; i < n; ++i) {
        if (i == c) continue;
        const double q = a[size_t(i) * 2 * n + c];
        if (q == 0.0) continue;
        for (int j = 0; j < 2 * n; ++j) a[size_t(i) * 2 * n + j] -= q * a[size_t(c) * 2 * n + j];
      }
    }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double v = col[lo + j][lo + i];
        if (v != 0.0) sb.r2c.push_back({int16_t(lo + j), int16_t(lo + i), v});
      }
    // Inverse rows are resonance indices, columns Cartesian ones.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double v = a[size_t(i) * 2 * n + n + j];
        v = std::round(v * 64.0) / 64.0;
        if (v != 0.0) sb.c2r.push_back({int16_t(lo + i), int16_t(lo + j), v});
      }
  }
  sb.built = true;
}

int top_of(int n) { return patop(n < 4 ? (n < 1 ? 1 : n) : 4); }

}  // namespace

void lasc2r(int n, const double* f, double* c) {
  build();
  const int top = top_of(n);
  for (int i = 0; i < top; ++i) c[i] = 0.0;
  for (const auto& z : sb.c2r)
    if (z.k <= top) c[z.k - 1] += z.v * f[z.m - 1];
}

void lasr2c(int n, const double* c, double* f) {
  build();
  const int top = top_of(n);
  for (int i = 0; i < top; ++i) f[i] = 0.0;
  for (const auto& z : sb.r2c)
    if (z.k <= top) f[z.m - 1] += z.v * c[z.k - 1];
}

void laspu2(int n, const double* f, const double* r, double* fn, double* rn, double* fa,
            double* ra) {
  double re[6], ai[6];
  for (int i = 0; i < 6; ++i) re[i] = ai[i] = 0.0;
  double em[36];
  laseig(r, re, ai, em);
  if (status.w[kStErr]) return;
  std::memcpy(ra, em, sizeof em);
  pa6clr(fa, -n);
  lmsand(n, fa, ra, f, r, fn, rn);
  bool off = false;
  for (int i = 0; i < 4; ++i)
    if (std::fabs(re[i] * re[i] + ai[i] * ai[i] - 1.0) > 1e-8) off = true;
  if (off) {
    fio::swrite(std::span<char>(message.l[0], 240),
                "('Eigenvalues not on unit circle:'/6x,'Real',12x,'Imaginary',5x,'Error')", {},
                120);
    for (int i = 0; i < 6; ++i)
      fio::swrite(std::span<char>(message.l[2 + i], 120), "(2f16.8,1p,e18.6)",
                  {re[i], ai[i], std::sqrt(re[i] * re[i] + ai[i] * ai[i]) - 1.0});
    aawarn("LASPU2", 8, message.l[0], 120);
  }
}

void laspur(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt, int kfirst, int klast) {
  build();
  LmStack keep;
  double* c = lmscratch(209);
  double* g = lmscratch(209);
  double ax[9], bx[9], ay[9], by[9];
  ax[4] = 1.0;
  bx[4] = 0.0;
  ax[5] = r[0];
  bx[5] = r[6];
  ay[4] = 1.0;
  by[4] = 0.0;
  ay[5] = r[14];
  by[5] = r[20];
  for (int k = 2; k <= 4; ++k) {
    ax[4 + k] = ax[5] * ax[3 + k] - bx[3 + k] * bx[5];
    bx[4 + k] = bx[5] * ax[3 + k] + ax[5] * bx[3 + k];
    ay[4 + k] = ay[5] * ay[3 + k] - by[3 + k] * by[5];
    by[4 + k] = by[5] * ay[3 + k] + ay[5] * by[3 + k];
  }
  for (int k = 1; k <= 4; ++k) {
    ax[4 - k] = ax[4 + k];
    bx[4 - k] = -bx[4 + k];
    ay[4 - k] = ay[4 + k];
    by[4 - k] = -by[4 + k];
  }
  lasc2r(n, f, c);
  pa6clr(g, -n);
  for (int k = kfirst; k <= klast; ++k) {
    if (sb.kind[k] != kPairR) continue;
    const int nx = sb.nx[k], ny = sb.ny[k];
    const double cth = ax[4 + nx] * ay[4 + ny] - bx[4 + nx] * by[4 + ny];
    const double sth = ax[4 + nx] * by[4 + ny] + bx[4 + nx] * ay[4 + ny];
    const double det = 2.0 * (1.0 - cth);
    const int k1 = k, k2 = k + 1;
    if (std::fabs(det) > 1e-12) {
      g[k1 - 1] = ((1.0 - cth) * c[k1 - 1] + sth * c[k2 - 1]) / det;
      g[k2 - 1] = ((1.0 - cth) * c[k2 - 1] - sth * c[k1 - 1]) / det;
    } else {
      fio::swrite(std::span<char>(message.l[0], 120), "('DET(',i3,',',i3,') = ',f16.8,' not removed.')",
                  {k1, k2, det});
      aawarn("LADPUR", 1, message.l[0], 120);
    }
  }
  lmone(n, ft, rt);
  lasr2c(n, g, ft);
  lmsand(n, ft, rt, f, r, fn, rn);
}

void laspuc(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 2) laspur(n, f, r, fn, rn, ft, rt, 31, 42);
}
void laspug(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 2) laspur(n, f, r, fn, rn, ft, rt, 43, 62);
}
void laspu4(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 3) laspur(n, f, r, fn, rn, ft, rt, 90, 153);
}
