// Monomial index tables (painit, pa6ini, pa3ini, paxind, ibin) and the
// polynomial operations pa6clr .. pa6prt, pa3dif.
//
// The tables are built once and never change; the operations keep no state
// and touch only the coefficients of the orders they are given. Zero
// coefficients (exactly 0.0) and zero matrix elements are skipped before
// the inner loops.
#include "lie/pa.h"

#include <cmath>
#include <vector>

#include "lie/lm.h"
#include "platform/fio.h"
#include "track/tr.h"

// Static storage starts at zero, so table entries the builders do not reach, such as products
// above order 6, read 0, the index of the constant. A polynomial has no slot for the constant (it
// would be f[-1]), so loops must stay inside the filled ranges.
Pa6lnk pa6lnk;
Pa3lnk pa3lnk;
Patab patab;

namespace {

// Set as the last step of painit. A later call returns before it looks at n, so the first n fixes
// the tables.
bool ipaflg = false;

// The thirteen columns limit the exponent sum that paxind can look up to 12; ibin itself does no
// range check.
constexpr int kIbin[5][13] = {
    {0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78},
    {0, 1, 4, 10, 20, 35, 56, 84, 120, 165, 220, 286, 364},
    {0, 1, 5, 15, 35, 70, 126, 210, 330, 495, 715, 1001, 1365},
    {0, 1, 6, 21, 56, 126, 252, 462, 792, 1287, 2002, 3003, 4368},
    {0, 1, 7, 28, 84, 210, 462, 924, 1716, 3003, 5005, 8008, 12376},
};

// Order of six-variable monomial i.
int order6(int i) {
  // Searches the ascending upper bounds, so pa6lnk must be filled first and i must lie in 1 to
  // 923.
  int k = 1;
  while (i > patop(k)) ++k;
  return k;
}

// Step the exponent vector e of p variables to the next monomial.
void next_monomial(int* e, int p) {
  // Takes the last exponent out, moves one unit from the rightmost other nonzero variable to its
  // right neighbour and adds the carry there. From x pt (1,0,0,0,0,1) the carry is 1 and the
  // result is px^2. If only the last variable is set, l stays 0 and the next order starts: pt
  // gives x^2, and all zeros give x.
  const int carry = e[p - 1];
  e[p - 1] = 0;
  int l = 0;
  for (int j = p - 1; j >= 1; --j)
    if (e[j - 1] > 0) {
      l = j;
      break;
    }
  if (l > 0) e[l - 1] -= 1;
  e[l] += carry + 1;
}

// Six-variable range of the order selector k (first, last), 1-based.
inline int lo(int k) { return pabot(k); }
inline int hi(int k) { return patop(k); }

}  // namespace

int ibin(int i, int j) { return kIbin[j - 1][i]; }

// Adds one binomial per trailing exponent sum, working from the last variable to the first. For x
// px the sums from the third variable on are 0, px gives ibin(1, 4) = 1 and x gives ibin(2, 5) =
// 7, so the index is 8. It uses only kIbin and therefore works before the other tables exist.
int paxind(const int* e, int p) {
  int index = e[p - 1];
  int s = e[p - 1];
  for (int j = p - 1; j >= 1; --j) {
    s += e[j - 1];
    index += ibin(s, p - j);
  }
  return index;
}

// The order of the steps matters: the bounds come first because patop limits every later loop,
// then the exponents, from which the product and divisor tables are computed.
void pa6ini(int n) {
  pa6lnk.bottom[6] = 1;
  pa6lnk.top[6] = 0;
  int count = 1;
  for (int k = 1; k <= 6; ++k) {
    // Number of monomials of order k: 6, 21, 56, 126, 252, 462. Multiplying before dividing keeps
    // the integer division exact. The running sums give the upper bounds 6, 27, 83, 209, 461 and
    // 923.
    count = count * (k + 5) / k;
    pa6lnk.bottom[k + 6] = pa6lnk.top[k + 5] + 1;
    pa6lnk.top[k + 6] = pa6lnk.top[k + 5] + count;
    pa6lnk.bottom[6 - k] = 1;
    pa6lnk.top[6 - k] = pa6lnk.top[k + 6];
  }
  int e[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= patop(n); ++i) {
    next_monomial(e, 6);
    for (int v = 0; v < 6; ++v) patab.exp6[v][i] = int8_t(e[v]);
  }
  for (int j = 1; j <= patop(n / 2); ++j) {
    const int kj = order6(j);
    // Only products up to order 6 are entered: a row of order 1 is filled to column 461, order 2
    // to 209 and order 3 to 83.
    for (int i = 1; i <= patop(6 - kj); ++i) {
      int s[6];
      for (int v = 0; v < 6; ++v) s[v] = patab.exp6[v][j] + patab.exp6[v][i];
      patab.prd6[j][i] = int16_t(paxind(s, 6));
    }
  }
  // Splits each monomial from order 2 up into its first variable present and the rest. For x px
  // (8) this gives id61 = 1 and id62 = 2. Starting above order 1 keeps the rest from being the
  // constant.
  for (int i = patop(1) + 1; i <= patop(n - 1); ++i) {
    int s[6];
    for (int v = 0; v < 6; ++v) s[v] = patab.exp6[v][i];
    int v = 0;
    while (s[v] == 0) ++v;
    s[v] -= 1;
    patab.id61[i] = int16_t(v + 1);
    patab.id62[i] = int16_t(paxind(s, 6));
  }
}

// Same construction as pa6ini with three variables, but the bounds are filled only up to order n
// and the products only up to total order n. For n = 6 the upper bounds are 3, 9, 19, 34, 55 and
// 83.
void pa3ini(int n) {
  pa3lnk.bottom[6] = 1;
  pa3lnk.top[6] = 0;
  int count = 1;
  for (int k = 1; k <= n; ++k) {
    count = count * (k + 2) / k;
    pa3lnk.bottom[k + 6] = pa3lnk.top[k + 5] + 1;
    pa3lnk.top[k + 6] = pa3lnk.top[k + 5] + count;
    pa3lnk.bottom[6 - k] = 1;
    pa3lnk.top[6 - k] = pa3lnk.top[k + 6];
  }
  int e[3] = {0, 0, 0};
  for (int i = 1; i <= pa3top(n); ++i) {
    next_monomial(e, 3);
    for (int v = 0; v < 3; ++v) patab.exp3[v][i] = int8_t(e[v]);
  }
  for (int j = 1; j <= pa3top(n / 2); ++j) {
    int kj = 1;
    while (j > pa3top(kj)) ++kj;
    for (int i = 1; i <= pa3top(n - kj); ++i) {
      int s[3];
      for (int v = 0; v < 3; ++v) s[v] = patab.exp3[v][j] + patab.exp3[v][i];
      patab.prd3[j][i] = int16_t(paxind(s, 3));
    }
  }
  for (int i = pa3top(1) + 1; i <= pa3top(n - 1); ++i) {
    int s[3];
    for (int v = 0; v < 3; ++v) s[v] = patab.exp3[v][i];
    int v = 0;
    while (s[v] == 0) ++v;
    s[v] -= 1;
    patab.id31[i] = int16_t(v + 1);
    patab.id32[i] = int16_t(paxind(s, 3));
  }
}

void painit(int n) {
  if (ipaflg) return;
  pa3ini(n);
  pa6ini(n);
  // Needs the exponents from pa6ini. Each monomial is split into its coordinate and momentum
  // parts; x px gives 1 in both tables, while x alone gives arrp = 0, the constant.
  for (int i = 1; i <= patop(n - 1); ++i) {
    const int q[3] = {patab.exp6[0][i], patab.exp6[2][i], patab.exp6[4][i]};
    const int p[3] = {patab.exp6[1][i], patab.exp6[3][i], patab.exp6[5][i]};
    patab.arrq[i] = int16_t(paxind(q, 3));
    patab.arrp[i] = int16_t(paxind(p, 3));
  }
  ipaflg = true;
  // The element routine of the LIE3 and LIE4 tracking methods.
  trlmel = lmelem;
}

// ------------------------------------------------------------ element-wise
void pa6clr(double* f, int k) {
  for (int i = lo(k); i <= hi(k); ++i) f[i - 1] = 0.0;
}
void pa6cpy(const double* f, int k, double* g) {
  for (int i = lo(k); i <= hi(k); ++i) g[i - 1] = f[i - 1];
}
// Each step reads and writes the same index only, so h may be the same array as f or g. This also
// holds for pa6sub and pa6scl.
void pa6add(const double* f, const double* g, int k, double* h) {
  for (int i = lo(k); i <= hi(k); ++i) h[i - 1] = f[i - 1] + g[i - 1];
}
void pa6sub(const double* f, const double* g, int k, double* h) {
  for (int i = lo(k); i <= hi(k); ++i) h[i - 1] = f[i - 1] - g[i - 1];
}
void pa6scl(double s, const double* f, int k, double* g) {
  for (int i = lo(k); i <= hi(k); ++i) g[i - 1] = s * f[i - 1];
}
// Adds to g, unlike pa6scl, so g must already hold valid values in the range of k.
void pa6sum(double s, const double* f, int k, double* g) {
  for (int i = lo(k); i <= hi(k); ++i) g[i - 1] += s * f[i - 1];
}
double pa6nrm(const double* f, int k) {
  double s = 0.0;
  for (int i = lo(k); i <= hi(k); ++i) s += std::fabs(f[i - 1]);
  return s;
}

// ------------------------------------------------------------ derivatives
void pa6dif(const double* f, int v, int k, double* g) {
  // The derivative of order 1 is a constant and has no slot, so k = 1 and k = -1 give an empty
  // range and leave g untouched.
  const int first = k > 0 ? pabot(k - 1) : 1;
  const int last = k > 0 ? patop(k - 1) : patop(-k - 1);
  const int16_t* pv = patab.prd6[v];
  const int8_t* ev = patab.exp6[v - 1];
  // Monomial i comes from monomial i times z_v, whose exponent of v is one higher: for x^2 and v =
  // 1, g[0] = 2 * f[6]. Since pv[i] is greater than i, the ascending loop reads ahead of what it
  // writes.
  for (int i = first; i <= last; ++i) g[i - 1] = double(ev[i] + 1) * f[pv[i] - 1];
}

void pa3dif(const double* f, int v, int k, double* g) {
  const int first = k > 0 ? pa3bot(k - 1) : 1;
  const int last = k > 0 ? pa3top(k - 1) : pa3top(-k - 1);
  const int16_t* pv = patab.prd3[v];
  const int8_t* ev = patab.exp3[v - 1];
  for (int i = first; i <= last; ++i) g[i - 1] = double(ev[i] + 1) * f[pv[i] - 1];
}

// ------------------------------------------------------------ products
void pa6prd(const double* f, int kf, const double* g, int kg, double* h) {
  // The lower order must drive the outer loop because prd6 has rows only for orders 1 to 3. The
  // result is added to h, so the caller clears h when a plain product is wanted.
  const bool outer_f = kf < kg;
  const double* a = outer_f ? f : g;
  const double* b = outer_f ? g : f;
  const int ka = outer_f ? kf : kg;
  const int kb = outer_f ? kg : kf;
  for (int i = pabot(ka); i <= patop(ka); ++i) {
    const double c = a[i - 1];
    if (c == 0.0) continue;
    const int16_t* pi = patab.prd6[i];
    for (int j = pabot(kb); j <= patop(kb); ++j) h[pi[j] - 1] += c * b[j - 1];
  }
}

namespace {

// Derivative of order k of f by variable v, for the monomials of order
// k - 1 (k >= 2), into d (indexed like a polynomial).
inline void dif_order(const double* f, int v, int k, double* d) {
  const int16_t* pv = patab.prd6[v];
  const int8_t* ev = patab.exp6[v - 1];
  for (int i = pabot(k - 1); i <= patop(k - 1); ++i) d[i - 1] = double(ev[i] + 1) * f[pv[i] - 1];
}

}  // namespace

void pa6brk(const double* f, int kf, const double* g, int kg, double* h) {
  const int ko = kf + kg - 2;
  // h is cleared before f and g are read. With kg = 2 the result has the order of f, so h must not
  // be f then, and likewise for g with kf = 2.
  if (ko >= 1) pa6clr(h, ko);
  // The bracket of two linear polynomials is a constant, which has no slot; h is left unchanged.
  if (kf == 1 && kg == 1) return;
  // Derivatives have at most order 5, whose last index is 461. Only the order being differentiated
  // to is filled; the rest stays uninitialised.
  double dqf[461], dpf[461], dqg[461], dpg[461];
  // Sums df/dq dg/dp - df/dp dg/dq over the three variable pairs. For f = x^2 and g = px the first
  // pair gives h[0] = 2, that is 2 x.
  for (int pair = 0; pair < 3; ++pair) {
    const int q = 2 * pair + 1;
    const int p = q + 1;
    if (kf < kg) {
      dif_order(g, q, kg, dqg);
      dif_order(g, p, kg, dpg);
      if (kf == 1) {
        // The derivative of a linear f is just its coefficient, so the product table is not
        // needed.
        if (f[q - 1] != 0.0) {
          const double c = f[q - 1];
          for (int i = pabot(kg - 1); i <= patop(kg - 1); ++i) h[i - 1] += c * dpg[i - 1];
        }
        if (f[p - 1] != 0.0) {
          const double c = f[p - 1];
          for (int i = pabot(kg - 1); i <= patop(kg - 1); ++i) h[i - 1] -= c * dqg[i - 1];
        }
      } else {
        dif_order(f, q, kf, dqf);
        dif_order(f, p, kf, dpf);
        // The derivative of the lower-order factor picks the table row, which keeps the row within
        // order 3.
        for (int a = pabot(kf - 1); a <= patop(kf - 1); ++a) {
          const int16_t* pa = patab.prd6[a];
          double c = dqf[a - 1];
          if (c != 0.0)
            for (int b = pabot(kg - 1); b <= patop(kg - 1); ++b) h[pa[b] - 1] += c * dpg[b - 1];
          c = dpf[a - 1];
          if (c != 0.0)
            for (int b = pabot(kg - 1); b <= patop(kg - 1); ++b) h[pa[b] - 1] -= c * dqg[b - 1];
        }
      }
    } else {
      dif_order(f, q, kf, dqf);
      dif_order(f, p, kf, dpf);
      if (kg == 1) {
        if (g[p - 1] != 0.0) {
          const double c = g[p - 1];
          for (int i = pabot(kf - 1); i <= patop(kf - 1); ++i) h[i - 1] += c * dqf[i - 1];
        }
        if (g[q - 1] != 0.0) {
          const double c = g[q - 1];
          for (int i = pabot(kf - 1); i <= patop(kf - 1); ++i) h[i - 1] -= c * dpf[i - 1];
        }
      } else {
        dif_order(g, q, kg, dqg);
        dif_order(g, p, kg, dpg);
        for (int b = pabot(kg - 1); b <= patop(kg - 1); ++b) {
          const int16_t* pb = patab.prd6[b];
          double c = dpg[b - 1];
          if (c != 0.0)
            for (int a = pabot(kf - 1); a <= patop(kf - 1); ++a) h[pb[a] - 1] += dqf[a - 1] * c;
          c = dqg[b - 1];
          if (c != 0.0)
            for (int a = pabot(kf - 1); a <= patop(kf - 1); ++a) h[pb[a] - 1] -= dpf[a - 1] * c;
        }
      }
    }
  }
}

// ------------------------------------------------------------ substitution
namespace {

// Nested Horner evaluation of order k of f at R z: T_d (order k - d) lives
// in the order-(k - d) range of w; T_0 is g.
struct Xfm {
  const double* f;
  const double* r;
  double* g;
  double* w;
  int k;
  int j;  // next coefficient of f (1-based)
};

// Walks the variable sequences i1 <= i2 <= .. <= ik, which is exactly the numbering order of the
// monomials, so f is read straight through. For k = 2, i = 1 uses coefficients 7 to 12, i = 2 uses
// 13 to 17, and so on.
void xfm_level(Xfm& s, int d, int start) {
  const double* r = s.r;
  if (d == s.k) {
    double* t = s.w;  // T_(k-1), order 1
    for (int i = start; i <= 6; ++i) {
      const double c = s.f[s.j - 1];
      // Must advance before the zero test, or all later coefficients would be paired with the
      // wrong variables.
      ++s.j;
      if (c == 0.0) continue;
      for (int l = 1; l <= 6; ++l) t[l - 1] += r[(l - 1) * 6 + i - 1] * c;
    }
    return;
  }
  const int kt = s.k - d;
  double* td = s.w;
  // The levels can share w because each T_d has a different order and thus its own index range;
  // only the outermost level writes to g.
  double* tout = d == 1 ? s.g : s.w;
  for (int i = start; i <= 6; ++i) {
    // T_d is rebuilt for each i, and w starts uninitialised, so this must come before the
    // recursive call that adds into it.
    for (int m = pabot(kt); m <= patop(kt); ++m) td[m - 1] = 0.0;
    xfm_level(s, d + 1, i);
    for (int l = 1; l <= 6; ++l) {
      // Element (i, l) of R, stored by columns: variable i is replaced by the sum over l of R(i,
      // l) z_l.
      const double rl = r[(l - 1) * 6 + i - 1];
      if (rl == 0.0) continue;
      const int16_t* pl = patab.prd6[l];
      for (int m = pabot(kt); m <= patop(kt); ++m) {
        const double t = td[m - 1];
        if (t != 0.0) tout[pl[m] - 1] += rl * t;
      }
    }
  }
}

}  // namespace

void pa6xfm(const double* f, int k, const double* r, double* g) {
  pa6clr(g, k);
  // Order 1 is done directly, since the innermost level of the recursion writes to w and not to g.
  if (k == 1) {
    for (int i = 1; i <= 6; ++i) {
      const double c = f[i - 1];
      if (c == 0.0) continue;
      for (int l = 1; l <= 6; ++l) g[l - 1] += r[(l - 1) * 6 + i - 1] * c;
    }
    return;
  }
  bool any = false;
  for (int i = pabot(k); i <= patop(k); ++i)
    if (f[i - 1] != 0.0) {
      any = true;
      break;
    }
  if (!any) return;
  double w[461];
  Xfm s{f, r, g, w, k, pabot(k)};
  xfm_level(s, 1, 1);
}

// ------------------------------------------------------------ value, print
double pa6val(const double* f, int n, const double* z) {
  double v[923];
  for (int i = 0; i < 6; ++i) v[i] = z[i];
  // Orders must ascend: each monomial is its first variable times a monomial one order lower, for
  // example v[7] = v[0] * v[1] for x px.
  for (int k = 2; k <= n; ++k)
    for (int i = pabot(k); i <= patop(k); ++i)
      v[i - 1] = v[patab.id61[i] - 1] * v[patab.id62[i] - 1];
  double s = 0.0;
  for (int i = 1; i <= patop(n); ++i) s += v[i - 1] * f[i - 1];
  return s;
}

void pa6prt(const double* f, int n, int unit) {
  static const fio::Format& head = fio::format("(' Terms of order ',i1,':')");
  static const fio::Format& body = fio::format("(4(' C',6i1,' = ',1p,e14.6:5x))");
  std::vector<fio::Out> items;
  for (int k = 1; k <= n; ++k) {
    // Large enough for all 462 monomials of order 6.
    int terms[462];
    int nt = 0;
    for (int i = pabot(k); i <= patop(k); ++i)
      if (std::fabs(f[i - 1]) > 1.0e-8) terms[nt++] = i;
    if (nt == 0) continue;
    fio::write(unit, head, {k});
    // Four terms to a record, matching the repeat count in body; each supplies seven items, six
    // exponents and the coefficient.
    for (int t0 = 0; t0 < nt; t0 += 4) {
      items.clear();
      for (int t = t0; t < nt && t < t0 + 4; ++t) {
        const int i = terms[t];
        for (int v = 0; v < 6; ++v) items.emplace_back(int(patab.exp6[v][i]));
        items.emplace_back(f[i - 1]);
      }
      fio::write(unit, body, fio::OutSpan(items.data(), items.size()));
    }
  }
}
