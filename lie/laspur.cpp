// Normal forms in the static and dynamic resonance bases: the conversions
// lasc2r, lasr2c, ladc2r, ladr2c, the linear normalisations laspu2 and
// ladpu2, the purification steps laspur and ladpur with their wrappers.
// Static wrappers: laspuc (order-3 chromatic pairs), laspug (order-3
// geometric pairs), laspu4 (order-4 pairs without t); dynamic: ladpu3
// (order 3), ladpu4 (order 4 without invariants); lmdprt prints dynamic
// coefficients with their labels.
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
    "P20200", "P20020", "C300010", "C210010", "C201010", "C200110", "C200020", "C200011", "C120010",
    "C111010", "C110110", "C110020", "C110011", "C102010", "C101110", "C101020", "C101011",
    "C100210", "C100120", "C100111", "C100030", "C100021", "C100012", "C030010", "C021010",
    "C020110", "C020020", "C020011", "C012010", "C011110", "C011020", "C011011", "C010210",
    "C010120", "C010111", "C010030", "C010021", "C010012", "C003010", "C002110", "C002020",
    "C002011", "C001210", "C001120", "C001111", "C001030", "C001021", "C001012", "C000310",
    "C000220", "C000211", "C000130", "C000121", "C000112", "C000040", "C000031", "C000022",
    "C000013"};

// Position in this list fixes the coefficient indices: an "I" label takes one, a "P" label two,
// counted from 1. The labels must stay grouped by order, and the groups must fill 1-6, 7-27, 28-83
// and 84-209, because build inverts one order at a time over those ranges. ladpu3 and ladpu4 also
// name their ranges by these indices, so reordering labels changes what they remove.
constexpr const char* kDln[] = {
    "DP100000", "DP001000", "DP000010", "DI110000", "DI001100", "DI000011", "DP000020", "DP100010",
    "DP100001", "DP001010", "DP001001", "DP200000", "DP002000", "DP101000", "DP100100", "DP110010",
    "DP001110", "DP000030", "DP000021", "DP100011", "DP001011", "DP100020", "DP100002", "DP001020",
    "DP001002", "DP200010", "DP200001", "DP002010", "DP002001", "DP101010", "DP101001", "DP100110",
    "DP100101", "DP210000", "DP002100", "DP101100", "DP111000", "DP300000", "DP003000", "DP201000",
    "DP102000", "DP200100", "DP100200", "DI220000", "DI002200", "DI000022", "DI111100", "DI110011",
    "DI001111", "DP110020", "DP001120", "DP000040", "DP000031", "DP100030", "DP100003", "DP001030",
    "DP001003", "DP100021", "DP100012", "DP001021", "DP001012", "DP200011", "DP002011", "DP200020",
    "DP200002", "DP002020", "DP002002", "DP101011", "DP100111", "DP101020", "DP101002", "DP100120",
    "DP100102", "DP210010", "DP210001", "DP002110", "DP002101", "DP101110", "DP101101", "DP111010",
    "DP111001", "DP300010", "DP300001", "DP003010", "DP003001", "DP201010", "DP201001", "DP102010",
    "DP102001", "DP200110", "DP200101", "DP100201", "DP100210", "DP310000", "DP003100", "DP201100",
    "DP112000", "DP211000", "DP102100", "DP210100", "DP101200", "DP400000", "DP004000", "DP301000",
    "DP103000", "DP300100", "DP100300", "DP202000", "DP200200",
};

// Conversion tables of one basis, filled by build on first use. Indices run from 1 to 209 as in
// the labels, so element 0 of the arrays is unused and the coefficient arrays are addressed with
// index - 1.
struct Basis {
  bool built = false;
  Kind kind[210];
  int8_t nx[210], ny[210], nt[210];  // harmonic numbers of an "R" entry
  // Nonzero entries (resonance index, Cartesian index, value) of both maps.
  struct Nz {
    int16_t k, m;
    double v;
  };
  std::vector<Nz> r2c, c2r;
};
Basis sb, db;

using cplx = std::complex<double>;

// Expansion of (x - i px)^a (x + i px)^b (y - i py)^c (y + i py)^d pt^m into
// Cartesian coefficients (index -> value) of one order.
void expand(int a, int b, int c, int d, int e3, int f3, int m, std::vector<cplx>& out) {
  // Terms as exponent vectors with complex coefficients.
  struct T {
    // Exponents of x, px, y, py, t, pt in that order.
    int e[6];
    cplx v;
  };
  std::vector<T> terms = {{{0, 0, 0, 0, 0, m}, cplx(1.0, 0.0)}};
  // Multiplies the sum by (q + cp p), times times. Each pass doubles the number of terms; equal
  // monomials stay separate until they are added up in out.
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
  // For a = 2 and the rest zero this gives x^2 - 2i x px - px^2, so the pair of P20000 stands for
  // x^2 - px^2 and 2 x px.
  mul(0, 1, cplx(0.0, -1.0), a);
  mul(0, 1, cplx(0.0, 1.0), b);
  mul(2, 3, cplx(0.0, -1.0), c);
  mul(2, 3, cplx(0.0, 1.0), d);
  mul(4, 5, cplx(0.0, -1.0), e3);
  mul(4, 5, cplx(0.0, 1.0), f3);
  out.assign(924, cplx(0.0, 0.0));
  // Adding up equal monomials is what cancels the cross terms: for a = b = 1 the contributions -i
  // x px and +i x px vanish and x^2 + px^2 remains.
  for (const T& t : terms) out[paxind(t.e, 6)] += t.v;
}

// Build basis bs from its label list (static: "abcdm" labels with pt as a
// factor; dynamic: "D" then "abcdef" over three complex modes).
void build(Basis& bs, const char* const* list, int count) {
  if (bs.built) return;
  // This name hides the file-level sb, so the writes below go to whichever basis was passed in, db
  // included.
  Basis& sb = bs;
  // col[k][i] is the coefficient of Cartesian monomial i in basis function k.
  std::vector<std::vector<double>> col(210, std::vector<double>(210, 0.0));
  int k = 1;
  for (int li = 0; li < count; ++li) {
    const std::string_view s0(list[li]);
    const bool dyn = s0[0] == 'D';
    const std::string_view s = dyn ? s0.substr(1) : s0;
    std::vector<cplx> e;
    if (s[0] == 'C') {
      int ex[6];
      for (int i = 0; i < 6; ++i) ex[i] = s[1 + i] - '0';
      sb.kind[k] = kCart;
      sb.nx[k] = sb.ny[k] = sb.nt[k] = 0;
      col[k][paxind(ex, 6)] = 1.0;
      ++k;
      continue;
    }
    const int a = s[1] - '0', b = s[2] - '0', c = s[3] - '0', d = s[4] - '0';
    // The sixth character of a static label is the power of pt, that of a dynamic label the
    // exponent of the third mode's first factor; hence one of the two groups is zero.
    const int e3 = dyn ? s[5] - '0' : 0, f3 = dyn ? s[6] - '0' : 0, m = dyn ? 0 : s[5] - '0';
    expand(a, b, c, d, e3, f3, m, e);
    if (s[0] == 'I') {
      sb.kind[k] = kInv;
      sb.nx[k] = sb.ny[k] = sb.nt[k] = 0;
      // Equal exponents of both conjugate factors make the product real, so dropping the imaginary
      // part loses nothing.
      for (int i = 1; i <= 209; ++i) col[k][i] = e[i].real();
      ++k;
    } else {
      sb.kind[k] = kPairR;
      // Net harmonic of the pair in each mode: P21000 has nx = 2 - 1 = 1 and turns with the first
      // phase advance, just as P10000 does.
      sb.nx[k] = int8_t(a - b);
      sb.ny[k] = int8_t(c - d);
      sb.nt[k] = int8_t(e3 - f3);
      sb.kind[k + 1] = kPairI;
      // The second index carries no harmonics of its own; purify handles it together with the
      // first.
      sb.nx[k + 1] = sb.ny[k + 1] = sb.nt[k + 1] = 0;
      for (int i = 1; i <= 209; ++i) {
        col[k][i] = e[i].real();
        // With this sign a pair contributes Re((cR + i cI) M), so its two coefficients act as one
        // complex number.
        col[k + 1][i] = -e[i].imag();
      }
      k += 2;
    }
  }
  // Per order: B (Cartesian m, resonance k) = col[k][m]; its inverse.
  for (int ord = 1; ord <= 4; ++ord) {
    // The map is block diagonal by order, with blocks of 6, 21, 56 and 126, so four small
    // inversions replace one of size 209.
    const int lo = pabot(ord), hi = patop(ord), n = hi - lo + 1;
    std::vector<double> a(size_t(n) * 2 * n, 0.0);  // rows m, columns k | unit
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a[size_t(i) * 2 * n + j] = col[lo + j][lo + i];
      a[size_t(i) * 2 * n + n + i] = 1.0;
    }
    // Gauss-Jordan elimination with row pivoting: once the left half is the unit matrix, the right
    // half holds the inverse. It needs linearly independent labels within an order, as a dependent
    // set would leave a zero pivot to divide by.
    for (int c = 0; c < n; ++c) {
      int piv = c;
      for (int i = c + 1; i < n; ++i)
        if (std::fabs(a[size_t(i) * 2 * n + c]) > std::fabs(a[size_t(piv) * 2 * n + c])) piv = i;
      if (piv != c)
        for (int j = 0; j < 2 * n; ++j)
          std::swap(a[size_t(c) * 2 * n + j], a[size_t(piv) * 2 * n + j]);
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
        // Rounding to the nearest 1/64 clears the elimination error, and residues below 1/128
        // become exact zeros that the next test drops. For example x^2 = (x^2 + px^2)/2 + (x^2 -
        // px^2)/2 gives two entries of 0.5.
        v = std::round(v * 64.0) / 64.0;
        if (v != 0.0) sb.c2r.push_back({int16_t(lo + i), int16_t(lo + j), v});
      }
  }
  sb.built = true;
}

void build_static() { build(sb, kSln, int(sizeof kSln / sizeof kSln[0])); }
void build_dynamic() { build(db, kDln, int(sizeof kDln / sizeof kDln[0])); }

// Orders are limited to 1-4. The output is cleared before f is read, so the two arrays must not
// overlap. Testing z.k alone is enough, because k and m of an entry belong to the same order.
void c2r(Basis& bs, int n, const double* f, double* c) {
  const int top = patop(n < 4 ? (n < 1 ? 1 : n) : 4);
  for (int i = 0; i < top; ++i) c[i] = 0.0;
  for (const auto& z : bs.c2r)
    if (z.k <= top) c[z.k - 1] += z.v * f[z.m - 1];
}

// Inverse of c2r, with the same limits and the same ban on overlapping arrays; the sum now runs
// into the Cartesian index.
void r2c(Basis& bs, int n, const double* c, double* f) {
  const int top = patop(n < 4 ? (n < 1 ? 1 : n) : 4);
  for (int i = 0; i < top; ++i) f[i] = 0.0;
  for (const auto& z : bs.r2c)
    if (z.k <= top) f[z.m - 1] += z.v * c[z.k - 1];
}

// One purification step in basis bs (three modes when dynamic).
void purify(Basis& bs, bool dynamic, int n, const double* f, const double* r, double* fn,
            double* rn, double* ft, double* rt, int kfirst, int klast) {
  LmStack keep;
  double* c = lmscratch(209);
  double* g = lmscratch(209);
  // a[md][4 + k] and b[md][4 + k] are the cosine and sine of k times the phase advance of mode md,
  // for k from -4 to 4.
  double a[3][9], b[3][9];
  // Positions of R11, R33, R55 and of R12, R34, R56 in the matrix stored by columns. They are read
  // as cosine and sine, so r must already be normalised into rotation blocks by laspu2 or ladpu2.
  const int diag[3] = {0, 14, 28}, off[3] = {6, 20, 34};
  for (int md = 0; md < 3; ++md) {
    a[md][4] = 1.0;
    b[md][4] = 0.0;
    a[md][5] = md < 2 || dynamic ? r[diag[md]] : 1.0;
    b[md][5] = md < 2 || dynamic ? r[off[md]] : 0.0;
    for (int k = 2; k <= 4; ++k) {
      // Addition theorem: multiple k follows from multiple k - 1 without calling trigonometric
      // functions.
      a[md][4 + k] = a[md][5] * a[md][3 + k] - b[md][3 + k] * b[md][5];
      b[md][4 + k] = b[md][5] * a[md][3 + k] + a[md][5] * b[md][3 + k];
    }
    for (int k = 1; k <= 4; ++k) {
      a[md][4 - k] = a[md][4 + k];
      b[md][4 - k] = -b[md][4 + k];
    }
  }
  c2r(bs, n, f, c);
  pa6clr(g, -n);
  for (int k = kfirst; k <= klast; ++k) {
    // Invariants and Cartesian terms are passed over, so their generator coefficients stay zero.
    if (bs.kind[k] != kPairR) continue;
    const int hx = 4 + bs.nx[k], hy = 4 + bs.ny[k], ht = 4 + bs.nt[k];
    // Cosine and sine of the total angle nx θ1 + ny θ2, to which the dynamic case adds nt θ3.
    double cth = a[0][hx] * a[1][hy] - b[0][hx] * b[1][hy];
    double sth = a[0][hx] * b[1][hy] + b[0][hx] * a[1][hy];
    if (dynamic) {
      const double c3 = cth * a[2][ht] - sth * b[2][ht];
      const double s3 = cth * b[2][ht] + sth * a[2][ht];
      cth = c3;
      sth = s3;
    }
    // Determinant of the system below, (1 - cos)^2 + sin^2. It vanishes when the total angle is a
    // multiple of 2π, that is on a resonance, and the term then cannot be removed.
    const double det = 2.0 * (1.0 - cth);
    const int k1 = k, k2 = k + 1;
    if (std::fabs(det) > 1e-12) {
      // Solves (1 - cos) g1 - sin g2 = c1 and sin g1 + (1 - cos) g2 = c2. At an angle of 90
      // degrees with c1 = 1, c2 = 0, det is 2 and the result is g1 = 0.5, g2 = -0.5.
      g[k1 - 1] = ((1.0 - cth) * c[k1 - 1] + sth * c[k2 - 1]) / det;
      g[k2 - 1] = ((1.0 - cth) * c[k2 - 1] - sth * c[k1 - 1]) / det;
    } else {
      // The generator keeps its zero for this pair, so the term stays in the map and the step goes
      // on with the others.
      fio::swrite(std::span<char>(message.l[0], 120),
                  "('DET(',i3,',',i3,') = ',f16.8,' not removed.')", {k1, k2, det});
      aawarn("LADPUR", 1, message.l[0], 120);
    }
  }
  // The script of this step has a unit matrix; only its polynomial, filled in next, differs from
  // the identity.
  lmone(n, ft, rt);
  r2c(bs, n, g, ft);
  // Callers such as lastat pass the same map as input and result, so everything needed from f and
  // r has to be taken before this call.
  lmsand(n, ft, rt, f, r, fn, rn);
}

// Linear normalisation with the eigenvectors of ladeig or laseig.
void normalise(bool dynamic, int n, const double* f, const double* r, double* fn, double* rn,
               double* fa, double* ra) {
  double re[6], ai[6];
  for (int i = 0; i < 6; ++i) re[i] = ai[i] = 0.0;
  double em[36];
  if (dynamic)
    ladeig(r, re, ai, em);
  else
    laseig(r, re, ai, em);
  // On an error the output arrays are left as they were, so callers must test the status before
  // using them.
  if (status.w[kStErr]) return;
  std::memcpy(ra, em, sizeof em);
  pa6clr(fa, -n);
  lmsand(n, fa, ra, f, r, fn, rn);
  bool off = false;
  // The static case tests four eigenvalues, leaving out the t, pt plane. The test is on the
  // squared modulus: a modulus of 1 + 1e-8 gives about 2e-8 and sets the flag.
  for (int i = 0; i < (dynamic ? 6 : 4); ++i)
    if (std::fabs(re[i] * re[i] + ai[i] * ai[i] - 1.0) > 1e-8) off = true;
  if (off) {
    fio::swrite(std::span<char>(message.l[0], 240),
                "('Eigenvalues not on unit circle:'/6x,'Real',12x,'Imaginary',5x,'Error')", {},
                120);
    for (int i = 0; i < 6; ++i)
      fio::swrite(std::span<char>(message.l[2 + i], 120), "(2f16.8,1p,e18.6)",
                  {re[i], ai[i], std::sqrt(re[i] * re[i] + ai[i] * ai[i]) - 1.0});
    aawarn(dynamic ? "LADPU2" : "LASPU2", 8, message.l[0], 120);
  }
}

}  // namespace

// c[k - 1] belongs to index k of kSln, and lastat relies on that: it reads c[27] for I11001 and
// c[86] for I22000. Reordering the labels would change its results.
void lasc2r(int n, const double* f, double* c) {
  build_static();
  c2r(sb, n, f, c);
}
void lasr2c(int n, const double* c, double* f) {
  build_static();
  r2c(sb, n, c, f);
}
void ladc2r(int n, const double* f, double* c) {
  build_dynamic();
  c2r(db, n, f, c);
}
void ladr2c(int n, const double* c, double* f) {
  build_dynamic();
  r2c(db, n, c, f);
}

void laspu2(int n, const double* f, const double* r, double* fn, double* rn, double* fa,
            double* ra) {
  normalise(false, n, f, r, fn, rn, fa, ra);
}
void ladpu2(int n, const double* f, const double* r, double* fn, double* rn, double* fa,
            double* ra) {
  normalise(true, n, f, r, fn, rn, fa, ra);
}

// The range is inclusive and counts first indices of pairs: a pair starting at klast is removed
// whole, and one whose second index is kfirst is skipped.
void laspur(int n, const double* f, const double* r, double* fn, double* rn, double* ft, double* rt,
            int kfirst, int klast) {
  build_static();
  purify(sb, false, n, f, r, fn, rn, ft, rt, kfirst, klast);
}
void ladpur(int n, const double* f, const double* r, double* fn, double* rn, double* ft, double* rt,
            int kfirst, int klast) {
  build_dynamic();
  purify(db, true, n, f, r, fn, rn, ft, rt, kfirst, klast);
}

// Indices 31-42 are the pairs P10002 to P10011. For n below 3 nothing is written, neither the new
// map nor the script; laspug, laspu4, ladpu3 and ladpu4 return in the same way below their order.
void laspuc(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 2) laspur(n, f, r, fn, rn, ft, rt, 31, 42);
}
void laspug(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 2) laspur(n, f, r, fn, rn, ft, rt, 43, 62);
}
// Indices 90-153 are P10003 to P20020. This step belongs after the order-3 ones, because removing
// order-3 terms generates new terms of order 4.
void laspu4(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 3) laspur(n, f, r, fn, rn, ft, rt, 90, 153);
}
// The whole of order 3: an odd order cannot have equal exponents in all three modes, so it holds
// no invariants.
void ladpu3(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 2) ladpur(n, f, r, fn, rn, ft, rt, 28, 83);
}
// Starts after the six invariants at 84-89; 208 is the first index of the last pair, whose second
// is 209.
void ladpu4(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt) {
  if (n > 3) ladpur(n, f, r, fn, rn, ft, rt, 90, 208);
}

void lmdprt(int unit, int n, const double* c) {
  build_dynamic();
  // Labels: "R" or "I" and the six digits of the entry's pair or invariant.
  char labels[210][8];
  {
    // This walk must advance k exactly as build does, or values would print under the wrong
    // labels. DP100010 becomes R100010 at 12 and I100010 at 13.
    int k = 1;
    for (const char* lab : kDln) {
      const std::string_view s(lab + 1);
      std::memcpy(labels[k] + 1, s.data() + 1, 6);
      labels[k][0] = 'R';
      labels[k][7] = '\0';
      if (s[0] == 'P') {
        std::memcpy(labels[k + 1], labels[k], 8);
        labels[k + 1][0] = 'I';
        k += 2;
      } else {
        ++k;
      }
    }
  }
  static const fio::Format& head = fio::format("(' Terms of order ',i1,':')");
  static const fio::Format& body = fio::format("(4(' ',a7,' = ',1pe14.6:,5x))");
  std::vector<fio::Out> items;
  for (int j = 1; j <= (n < 4 ? n : 4); ++j) {
    items.clear();
    // Coefficients up to 1e-8 in size are left out, and an order with none larger prints no
    // heading either.
    for (int k = pabot(j); k <= patop(j); ++k)
      if (std::fabs(c[k - 1]) > 1e-8) {
        items.emplace_back(std::string_view(labels[k], 7));
        items.emplace_back(c[k - 1]);
      }
    if (items.empty()) continue;
    fio::write(unit, head, {j});
    fio::write(unit, body, fio::OutSpan(items.data(), items.size()));
  }
}

void lmsprt(int unit, int n, const double* c) {
  build_static();
  char labels[210][7];
  {
    int k = 1;
    for (const char* lab : kSln) {
      const std::string_view s(lab);
      // A Cartesian term keeps its six exponents without a letter, while the others get a letter
      // and five digits, so all labels are six characters wide: C000010 prints as 000010, P10002
      // as R10002 and I10002.
      if (s[0] == 'C') {
        std::memcpy(labels[k], s.data() + 1, 6);
        labels[k][6] = '\0';
        ++k;
        continue;
      }
      labels[k][0] = 'R';
      std::memcpy(labels[k] + 1, s.data() + 1, 5);
      labels[k][6] = '\0';
      if (s[0] == 'P') {
        std::memcpy(labels[k + 1], labels[k], 7);
        labels[k + 1][0] = 'I';
        k += 2;
      } else {
        ++k;
      }
    }
  }
  static const fio::Format& head = fio::format("(' Terms of order ',i1,':')");
  static const fio::Format& body = fio::format("(4(' ',a6,'  = ',1pe14.6:,5x))");
  std::vector<fio::Out> items;
  for (int j = 1; j <= (n < 4 ? n : 4); ++j) {
    items.clear();
    for (int k = pabot(j); k <= patop(j); ++k)
      if (std::fabs(c[k - 1]) > 1e-8) {
        items.emplace_back(std::string_view(labels[k], 6));
        items.emplace_back(c[k - 1]);
      }
    if (items.empty()) continue;
    fio::write(unit, head, {j});
    fio::write(unit, body, fio::OutSpan(items.data(), items.size()));
  }
}
