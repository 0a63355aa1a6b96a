// LIE3 and LIE4 tracking: lmelem, the element routine of the turn loop;
// lmtrak applies a Lie map to all rays symplectically through the mixed
// generating function F(q, P) of its nonlinear part (lmcanx) and a Newton
// solution of its implicit equations per ray (lmnewt).
//
// Element maps are rebuilt at every pass on the work stack (a bend caches
// its own map); scratch is given back before each routine returns. Rays
// are six doubles (x, px, y, py, t, pt) per slot. The generating function
// of a map of order 3 or 4 is kept across passes (see CanxSlot), with the
// pattern of its nonzero terms that a faster lmnewt runs over.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lie/lm.h"
#include "lie/lmint.h"
#include "lie/pa.h"
#include "optics/codata.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tm.h"
#include "track/tr.h"

using namespace lmi;

namespace {

double value_of(int32_t l, int k) {
  return k <= IQ(l + kCmNval) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
}
bool flag_of(int32_t l, int k) { return k <= IQ(l + kCmNval) && IQ(l + kCmCell * k + kCmVal) != 0; }

// The single-precision value of 1e-12.
constexpr double kNewtonTol = 9.999999960041972e-13;

}  // namespace

void lmcanx(int n, const double* f, double* df, int ndim) {
  LmStack keep;
  double* ff = lmscratch(patop(n));
  double* t = lmscratch(patop(n));
  pa6clr(ff, -n);
  ff[pamono(1, 1, 0, 0, 0, 0) - 1] = 1.0;
  ff[pamono(0, 0, 1, 1, 0, 0) - 1] = 1.0;
  ff[pamono(0, 0, 0, 0, 1, 1) - 1] = 1.0;
  for (int k = 3; k <= n; ++k) pa6scl(-1.0, f, k, ff);
  auto d = [&](int i) { return df + (i - 1) * ndim; };
  if (n >= 4) {
    // dF_i := derivatives of f3 .. f(n-1) by variable i.
    for (int i = 1; i <= 6; ++i) {
      pa6clr(d(i), -(n - 1));
      for (int k = 3; k <= n - 1; ++k) pa6dif(f, i, k, d(i));
    }
    // T4 = sum_j f3_qj f3_pj.
    pa6clr(t, -n);
    for (int j = 1; j <= 3; ++j) pa6prd(d(2 * j - 1), 2, d(2 * j), 2, t);
    pa6sum(0.5, t, 4, ff);
    if (n >= 5) {
      // T4_pi (order 3) and U_i = sum_j f3_qiqj f3_pj (order 3).
      double tp[3][83], u[3][83], q2[3][3][6];
      for (int i = 1; i <= 3; ++i) {
        std::fill(tp[i - 1], tp[i - 1] + 83, 0.0);
        pa6dif(t, 2 * i, 4, tp[i - 1]);
        for (int j = 1; j <= 3; ++j) {
          double w[27] = {0};
          pa6dif(d(2 * i - 1), 2 * j - 1, 2, w);
          std::copy(w, w + 6, q2[i - 1][j - 1]);
        }
        std::fill(u[i - 1], u[i - 1] + 83, 0.0);
        for (int j = 1; j <= 3; ++j) pa6prd(q2[i - 1][j - 1], 1, d(2 * j), 2, u[i - 1]);
      }
      // T5 into t's order 5.
      pa6clr(t, 5);
      for (int i = 1; i <= 3; ++i) {
        pa6prd(d(2 * i - 1), 2, tp[i - 1], 3, t);
        pa6prd(u[i - 1], 3, d(2 * i), 2, t);
      }
      for (int j = 1; j <= 3; ++j) pa6prd(d(2 * j - 1), 3, d(2 * j), 2, ff);
      pa6sum(-1.0 / 6.0, t, 5, ff);
      if (n >= 6) {
        double g6[923];
        std::fill(g6, g6 + 923, 0.0);
        for (int j = 1; j <= 3; ++j) {
          pa6prd(d(2 * j - 1), 4, d(2 * j), 2, g6);  // f5_qj f3_pj
        }
        double h6[923];
        std::fill(h6, h6 + 923, 0.0);
        for (int j = 1; j <= 3; ++j) pa6prd(d(2 * j - 1), 3, d(2 * j), 3, h6);  // f4_qj f4_pj
        pa6sum(0.5, h6, 6, g6);
        // V_i = sum_j f4_qiqj f3_pj (order 4); W_i (order 4).
        std::fill(h6, h6 + 923, 0.0);
        double k6[923];
        std::fill(k6, k6 + 923, 0.0);
        for (int i = 1; i <= 3; ++i) {
          double v[209], w[209], t5p[209];
          std::fill(v, v + 209, 0.0);
          std::fill(w, w + 209, 0.0);
          std::fill(t5p, t5p + 209, 0.0);
          for (int j = 1; j <= 3; ++j) {
            double q4[83] = {0};
            pa6dif(d(2 * i - 1), 2 * j - 1, 3, q4);  // f4_qiqj, order 2
            pa6prd(q4, 2, d(2 * j), 2, v);
            double s2[27] = {0};
            for (int k = 1; k <= 3; ++k) {
              // f3_qiqjqk is a constant.
              const double c = q2[i - 1][j - 1][2 * k - 2];
              pa6sum(c, d(2 * k), 2, s2);
            }
            pa6prd(s2, 2, d(2 * j), 2, w);
            pa6prd(q2[i - 1][j - 1], 1, tp[j - 1], 3, t5p);
          }
          pa6sum(3.0, t5p, 4, w);
          // -(f4_qi T4_pi + V_i f3_pi) / 2.
          pa6prd(d(2 * i - 1), 3, tp[i - 1], 3, h6);
          pa6prd(v, 4, d(2 * i), 2, h6);
          // (f3_qi T5_pi + W_i f3_pi) / 24.
          double t5d[209];
          std::fill(t5d, t5d + 209, 0.0);
          pa6dif(t, 2 * i, 5, t5d);
          pa6prd(d(2 * i - 1), 2, t5d, 4, k6);
          pa6prd(w, 4, d(2 * i), 2, k6);
        }
        pa6sum(-0.5, h6, 6, g6);
        pa6sum(1.0 / 24.0, k6, 6, g6);
        pa6sum(1.0, g6, 6, ff);
      }
    }
  }
  for (int i = 1; i <= 6; ++i) {
    pa6clr(d(i), -(n - 1));
    pa6dif(ff, i, -n, d(i));
  }
}

void lmnewt(int n, const double* df, int ndim, const double* z, double* ray) {
  for (int i = 0; i < 6; ++i) ray[i] = z[i];
  const int m = n - 1;  // highest order of dF
  const int t3 = pa3top(m);
  // Monomial values of the fixed q (three variables, index 0 the constant).
  double qv[84];
  qv[0] = 1.0;
  qv[1] = z[0];
  qv[2] = z[2];
  qv[3] = z[4];
  for (int i = 4; i <= t3; ++i) qv[i] = qv[patab.id31[i]] * qv[patab.id32[i]];
  // e_i(P) = dF_(2i-1) at q; J(i, j) = de_i / dP_j.
  double e[3][56];
  double jac[3][3][35];
  const int t6 = patop(m);
  for (int i = 0; i < 3; ++i) {
    std::fill(e[i], e[i] + 56, 0.0);
    const double* g = df + (2 * i) * ndim;
    for (int j = 1; j <= t6; ++j) {
      const double c = g[j - 1];
      if (c == 0.0) continue;
      e[i][patab.arrp[j]] += c * qv[patab.arrq[j]];
    }
    for (int j = 0; j < 3; ++j) {
      std::fill(jac[i][j], jac[i][j] + 35, 0.0);
      if (m >= 2) pa3dif(&e[i][1], j + 1, -m, &jac[i][j][1]);
    }
  }
  const int tj = pa3top(m - 1);
  double p[3] = {z[1], z[3], z[5]};
  double pv[84];
  bool converged = false;
  for (int step = 1; step <= 12; ++step) {
    pv[0] = 1.0;
    pv[1] = p[0];
    pv[2] = p[1];
    pv[3] = p[2];
    for (int i = 4; i <= t3; ++i) pv[i] = pv[patab.id31[i]] * pv[patab.id32[i]];
    double a[12];
    for (int i = 0; i < 3; ++i) {
      double r = 0.0;
      for (int k = 0; k <= t3; ++k) r += e[i][k] * pv[k];
      a[9 + i] = r - z[2 * i + 1];
      for (int j = 0; j < 3; ++j) {
        double s = e[j][i + 1];  // order 0: the coefficient of P_i in e_j
        for (int k = 1; k <= tj; ++k) s += jac[i][j][k] * pv[k];
        a[j * 3 + i] = s;
      }
    }
    int32_t rank = 0;
    solver(a, 3, 1, rank);
    if (rank <= 2) {
      aawarn("LMNEWT", "Problems with matrix inversion for tracking.");
      return;
    }
    double dn = 0.0;
    for (int i = 0; i < 3; ++i) {
      p[i] -= a[9 + i];
      ray[2 * i + 1] = p[i];
      dn += a[9 + i] * a[9 + i];
    }
    if (std::sqrt(dn) < kNewtonTol) {
      converged = true;
      break;
    }
  }
  if (!converged) aawarn("LMNEWT", "Newton search did not converge.");
  // New positions from dF_(2i) at (q, P).
  double v[462];
  v[0] = z[0];
  v[1] = p[0];
  v[2] = z[2];
  v[3] = p[1];
  v[4] = z[4];
  v[5] = p[2];
  for (int k = 2; k <= m; ++k)
    for (int i = pabot(k); i <= patop(k); ++i)
      v[i - 1] = v[patab.id61[i] - 1] * v[patab.id62[i] - 1];
  for (int i = 0; i < 3; ++i) {
    const double* g = df + (2 * i + 1) * ndim;
    double s = 0.0;
    for (int j = pabot(2); j <= t6; ++j) s += g[j - 1] * v[j - 1];
    ray[2 * i] = z[2 * i] + s;
  }
}

namespace {

// The generating functions of the maps of orders 3 and 4, kept across
// passes. A slot holds the orders 3..n of the generator it was made from;
// a map whose orders 3..n equal them bit for bit has the same dF (lmcanx
// reads nothing else), so a hit is exactly a rebuild. The slot also holds
// the nonzero pattern of dF, over which fast_newt sums.
constexpr int kCxTop = 209;  // top(4): coefficients of orders 1 to 4
constexpr int kCxDim = 83;   // top(3): the derivatives' coefficients
constexpr int kCxQ = 20;     // three-variable monomials of orders 0 to 3
constexpr int kCxKey = 2 + kLmBendKey;
struct CanxSlot {
  int n;  // 0: empty
  // The values the whole map was made from (nkey of them, 0: none) and the
  // map made: f, R and the element length.
  int nkey;
  double key[kCxKey];
  double r[36], el;
  double f[kCxTop];
  double df[6 * kCxDim];
  // e_i: the nonzero coefficients of dF_(2i-1), with their three-variable
  // (P, q) monomials, in order.
  int ne[3];
  double ec[3][kCxDim];
  int16_t ep[3][kCxDim], eq[3][kCxDim];
  // The entries of e_i that can be nonzero (ascending), and for each P_j
  // those of de_i / dP_j (k with factor and source entry).
  int nk[3];
  int8_t ek[3][kCxQ];
  // ec's entries of e_i by their place in that list (epc), the sources of
  // de_i / dP_j the same way (jsc), and the place of the coefficient of P_i
  // in e_j (eb[j][i], -1 when it is zero).
  int8_t epc[3][kCxDim];
  int nj[3][3];
  int8_t jk[3][3][kCxQ], jsc[3][3][kCxQ];
  double jf[3][3][kCxQ];
  int8_t eb[3][3];
  // The nonzero coefficients of order 2 and up of dF_(2i), in order, and
  // the monomials of order 2 and up their sums need (ascending).
  int nx[3];
  int16_t xj[3][kCxDim];
  int nv;
  int16_t vj[kCxDim];
};
constexpr int kCxSlots = 256;  // a power of two; two ways per hint
CanxSlot canx_slots[kCxSlots];

// Fill the pattern of slot c from its dF.
void canx_pattern(CanxSlot& c) {
  const int n = c.n, ndim = patop(n - 1), m = n - 1;
  const int t6 = patop(m), t3 = pa3top(m), tj = pa3top(m - 1);
  for (int i = 0; i < 3; ++i) {
    const double* g = c.df + (2 * i) * ndim;
    bool live[kCxQ] = {false};
    int ne = 0;
    for (int j = 1; j <= t6; ++j) {
      if (g[j - 1] == 0.0) continue;
      c.ec[i][ne] = g[j - 1];
      c.ep[i][ne] = patab.arrp[j];
      c.eq[i][ne] = patab.arrq[j];
      live[patab.arrp[j]] = true;
      ++ne;
    }
    c.ne[i] = ne;
    int nk = 0;
    int8_t place[kCxQ];
    for (int k = 0; k <= t3; ++k) {
      place[k] = int8_t(live[k] ? nk : -1);
      if (live[k]) c.ek[i][nk++] = int8_t(k);
    }
    c.nk[i] = nk;
    for (int t = 0; t < ne; ++t) c.epc[i][t] = place[c.ep[i][t]];
    for (int j = 0; j < 3; ++j) c.eb[i][j] = place[j + 1];
    for (int j = 0; j < 3; ++j) {
      int nj = 0;
      for (int k = 1; k <= tj; ++k) {
        const int src = patab.prd3[j + 1][k];
        if (!live[src]) continue;
        c.jk[i][j][nj] = int8_t(k);
        c.jsc[i][j][nj] = place[src];
        c.jf[i][j][nj] = double(patab.exp3[j][k] + 1);
        ++nj;
      }
      c.nj[i][j] = nj;
    }
    const double* h = c.df + (2 * i + 1) * ndim;
    int nx = 0;
    for (int j = pabot(2); j <= t6; ++j)
      if (h[j - 1] != 0.0) c.xj[i][nx++] = int16_t(j);
    c.nx[i] = nx;
  }
  bool need[kCxDim + 1] = {false};
  for (int i = 0; i < 3; ++i)
    for (int t = 0; t < c.nx[i]; ++t) need[c.xj[i][t]] = true;
  for (int j = t6; j >= pabot(2); --j)
    if (need[j]) need[patab.id62[j]] = true;
  c.nv = 0;
  for (int j = pabot(2); j <= t6; ++j)
    if (need[j]) c.vj[c.nv++] = int16_t(j);
}

// The first of the pair of slots tried for hint (the element bank).
inline uint32_t canx_pair(uint32_t hint) { return ((hint * 0x9e3779b1u) >> 24) & (kCxSlots - 2); }

// The slot of the generator (n, f), made on a miss.
CanxSlot& canx_slot(int n, const double* f, uint32_t hint) {
  const int lo = pabot(3) - 1, cnt = patop(n) - lo;
  const uint32_t h = canx_pair(hint);
  for (int w = 0; w < 2; ++w) {
    CanxSlot& c = canx_slots[h + w];
    if (c.n == n && std::memcmp(c.f + lo, f + lo, sizeof(double) * cnt) == 0) return c;
  }
  // Replace the second way's map and move the first there.
  CanxSlot& c = canx_slots[h + 1];
  if (canx_slots[h].n != 0) std::memcpy(&c, &canx_slots[h], sizeof c);
  CanxSlot& d = canx_slots[h];
  d.n = n;
  d.nkey = 0;
  std::memcpy(d.f + lo, f + lo, sizeof(double) * cnt);
  lmcanx(n, f, d.df, patop(n - 1));
  canx_pattern(d);
  return d;
}

// The slot holding the map made from the nkey values key, or none.
const CanxSlot* keyed_slot(int n, const double* key, int nkey, uint32_t hint) {
  const uint32_t h = canx_pair(hint);
  for (int w = 0; w < 2; ++w) {
    const CanxSlot& c = canx_slots[h + w];
    if (c.n == n && c.nkey == nkey && std::memcmp(c.key, key, sizeof(double) * nkey) == 0)
      return &c;
  }
  return nullptr;
}

// solver(a, 3, 1, rank) for its last column, the same operations in the
// same order on the columns from the pivot's on: the columns before it are
// never read again, and the caller reads only the last one. Rows are
// swapped by their pointers.
inline void solve3(double* a, int32_t& irank) {
  double m[3][4];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = a[j * 3 + i];
  double* row[3] = {m[0], m[1], m[2]};
  irank = 0;
  for (int it = 0; it < 3; ++it) {
    double pivot = 0.0;
    int ip = it;
    for (int r = it; r < 3; ++r) {
      if (std::fabs(row[r][it]) >= std::fabs(pivot)) {
        pivot = row[r][it];
        ip = r;
      }
    }
    if (pivot == 0.0) return;
    irank = it + 1;
    for (int c = it; c < 4; ++c) row[ip][c] /= pivot;
    std::swap(row[ip], row[it]);
    const double* pr = row[it];
    for (int ir = 0; ir < 3; ++ir) {
      if (ir == it) continue;
      double* q = row[ir];
      const double h = q[it];
      for (int c = it; c < 4; ++c) q[c] -= h * pr[c];
    }
  }
  irank = 3;
  for (int i = 0; i < 3; ++i) a[9 + i] = row[i][3];
}

// Within this bound the monomials of order 3 and below are finite, so a
// product with a zero coefficient is a signed zero; a sum that starts at
// +0 never becomes -0, so leaving such a term out leaves the sum as it is.
inline bool tame(double v) { return std::fabs(v) <= 1e100; }

// lmnewt on the slot's pattern, the same operations on every term that is
// not a zero coefficient times a finite monomial; false (nothing done)
// when a P leaves the bound (lmnewt then takes the ray).
bool fast_newt(const CanxSlot& c, const double* z, double* ray) {
  const int n = c.n, ndim = patop(n - 1), m = n - 1;
  const int t3 = pa3top(m);
  double qv[kCxQ];
  qv[0] = 1.0;
  qv[1] = z[0];
  qv[2] = z[2];
  qv[3] = z[4];
  for (int i = 4; i <= t3; ++i) qv[i] = qv[patab.id31[i]] * qv[patab.id32[i]];
  // The entries of e_i at q that can be nonzero, packed as the pattern
  // lists them (er; the others are +0), de_i / dP_j the same way (jac),
  // and the coefficients of P_i in e_j (e1).
  double er[3][kCxQ];
  double jac[3][3][kCxQ];
  for (int i = 0; i < 3; ++i) {
    for (int t = 0; t < c.nk[i]; ++t) er[i][t] = 0.0;
    const int ne = c.ne[i];
    for (int t = 0; t < ne; ++t) er[i][c.epc[i][t]] += c.ec[i][t] * qv[c.eq[i][t]];
    for (int j = 0; j < 3; ++j) {
      const int nj = c.nj[i][j];
      for (int t = 0; t < nj; ++t) jac[i][j][t] = c.jf[i][j][t] * er[i][c.jsc[i][j][t]];
    }
  }
  double e1[3][3];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) e1[j][i] = c.eb[j][i] >= 0 ? er[j][c.eb[j][i]] : 0.0;
  double p[3] = {z[1], z[3], z[5]};
  if (!(tame(p[0]) && tame(p[1]) && tame(p[2]))) return false;
  double out[6];
  for (int i = 0; i < 6; ++i) out[i] = z[i];
  double pv[kCxQ];
  bool converged = false;
  for (int step = 1; step <= 12; ++step) {
    pv[0] = 1.0;
    pv[1] = p[0];
    pv[2] = p[1];
    pv[3] = p[2];
    for (int i = 4; i <= t3; ++i) pv[i] = pv[patab.id31[i]] * pv[patab.id32[i]];
    double a[12];
    for (int i = 0; i < 3; ++i) {
      double r = 0.0;
      const int nk = c.nk[i];
      for (int t = 0; t < nk; ++t) r += er[i][t] * pv[c.ek[i][t]];
      a[9 + i] = r - z[2 * i + 1];
      for (int j = 0; j < 3; ++j) {
        double s = e1[j][i];
        const int nj = c.nj[i][j];
        for (int t = 0; t < nj; ++t) s += jac[i][j][t] * pv[c.jk[i][j][t]];
        a[j * 3 + i] = s;
      }
    }
    int32_t rank = 0;
    solve3(a, rank);
    if (rank <= 2) {
      std::memcpy(ray, out, sizeof out);
      aawarn("LMNEWT", "Problems with matrix inversion for tracking.");
      return true;
    }
    double dn = 0.0;
    for (int i = 0; i < 3; ++i) {
      p[i] -= a[9 + i];
      out[2 * i + 1] = p[i];
      dn += a[9 + i] * a[9 + i];
    }
    if (std::sqrt(dn) < kNewtonTol) {
      converged = true;
      break;
    }
    if (!(tame(p[0]) && tame(p[1]) && tame(p[2]))) return false;
  }
  std::memcpy(ray, out, sizeof out);
  if (!converged) aawarn("LMNEWT", "Newton search did not converge.");
  const int t6 = patop(m);
  double v[kCxDim];
  v[0] = z[0];
  v[1] = p[0];
  v[2] = z[2];
  v[3] = p[1];
  v[4] = z[4];
  v[5] = p[2];
  bool finite = true;
  for (int i = 0; i < 6; ++i) finite &= tame(v[i]);
  // The monomials the sums read (each made as lmnewt makes it), or all.
  if (finite) {
    for (int t = 0; t < c.nv; ++t) {
      const int i = c.vj[t];
      v[i - 1] = v[patab.id61[i] - 1] * v[patab.id62[i] - 1];
    }
  } else {
    for (int k = 2; k <= m; ++k)
      for (int i = pabot(k); i <= patop(k); ++i)
        v[i - 1] = v[patab.id61[i] - 1] * v[patab.id62[i] - 1];
  }
  for (int i = 0; i < 3; ++i) {
    const double* g = c.df + (2 * i + 1) * ndim;
    double s = 0.0;
    if (finite) {
      const int nx = c.nx[i];
      for (int t = 0; t < nx; ++t) s += g[c.xj[i][t] - 1] * v[c.xj[i][t] - 1];
    } else {
      for (int j = pabot(2); j <= t6; ++j) s += g[j - 1] * v[j - 1];
    }
    ray[2 * i] = z[2 * i] + s;
  }
  return true;
}

// All rays through (n, f, R) with the generating function c (lmcanx at
// every call without one).
void rays_through(const CanxSlot* c, int n, const double* f, const double* r, double* rays,
                  int count) {
  LmStack keep;
  const int ndim = patop(n - 1 > 0 ? n - 1 : 1);
  double* df = nullptr;
  if (n > 2 && c == nullptr) {
    df = lmscratch(6 * ndim);
    lmcanx(n, f, df, ndim);
  }
  for (int k = 0; k < count; ++k) {
    double* ray = rays + 6 * k;
    const double zt[6] = {ray[0] - f[1], ray[1] + f[0], ray[2] - f[3],
                          ray[3] + f[2], ray[4] - f[5], ray[5] + f[4]};
    double z[6];
    m66byv(r, zt, z);
    if (n <= 2)
      std::memcpy(ray, z, sizeof z);
    else if (c == nullptr)
      lmnewt(n, df, ndim, z, ray);
    else if (!fast_newt(*c, z, ray))
      lmnewt(n, c->df, ndim, z, ray);
  }
}

// All rays through the map (n, f, R) of length el, the generating function
// of orders 3 and 4 from the slots (hint: the element bank); with nkey
// values, the slot then also holds the map under that key.
void track_rays(int n, const double* f, const double* r, double el, double* rays, int count,
                uint32_t hint, const double* key = nullptr, int nkey = 0) {
  CanxSlot* c = n == 3 || n == 4 ? &canx_slot(n, f, hint) : nullptr;
  if (c != nullptr && nkey > 0) {
    c->nkey = nkey;
    std::memcpy(c->key, key, sizeof(double) * nkey);
    std::memcpy(c->f, f, sizeof(double) * patop(n));
    std::memcpy(c->r, r, sizeof c->r);
    c->el = el;
  }
  rays_through(c, n, f, r, rays, count);
}

}  // namespace

void lmtrak(int n, const double* f, const double* r, double* rays, int count) {
  track_rays(n, f, r, 0.0, rays, count, 0);
}

// ORDER ELEMENT-CLASSES: the classes of lmmap, with maps kept by key.
void lmelem(int turn, int order, int super, int pos, double& s, double* rays, int32_t* numbers,
            int& count) {
  const int32_t l = refer[kRfElem];
  const int isub = IQ(l + kCmSub);
  const int n = isub == kEcLump ? lmlump_order(l) : order;
  LmStack keep;
  double* r = lmscratch(36);
  double* f = lmscratch(923);
  double field[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (refer[kRfField] != 0) {
    const int32_t lf = refer[kRfField];
    const int nw = std::min<int>(IQ(lf + kBkNd), 16);
    for (int w = 0; w + 2 <= nw; w += 2) field[w / 2] = QD(lf + w + 1);
  }
  const double dp1 = 1.0 + deltap();
  double el = 0.0;
  bool track = true;
  // Maps of orders 3 and 4 of the kinds below are kept in the slots under
  // every value they are made from (bit for bit): a slot found is the map
  // the routine would make again.
  const bool kept = n == 3 || n == 4;
  const uint32_t hint = uint32_t(l);
  // The key: the keyword's subtype, the order, then the values.
  double key[kCxKey] = {double(isub), double(n)};
  int nkey = 2;
  const CanxSlot* hit = nullptr;
  switch (isub) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend:
      // Only a map lmbend would read back from the element: a rebuild
      // books its bank.
      if (kept && lmbend_kept(key + 2)) {
        nkey = kCxKey;
        if ((hit = keyed_slot(n, key, nkey, hint)) != nullptr) {
          el = hit->el;
          break;
        }
      }
      lmbend(n, el, f, r);
      break;
    case kEcMatrix:
    case kEcBeambeam:
      // The arbitrary matrix and the beam-beam kicks as TRANSPORT tracks them.
      ttelem(turn, order, super, pos, s, rays, numbers, count);
      return;
    case kEcQuadrupole:
    case kEcSextupole:
    case kEcOctupole: {
      el = value_of(l, kAtL);
      if (el == 0.0) {
        track = false;  // no defined map for a zero length: the identity
        break;
      }
      const double k = (value_of(l, kPlK) + field[2 * (isub - kEcQuadrupole) + 2] / el) / dp1 *
                       clsfac(isub);
      const double tilt = value_of(l, kPlTilt);
      if (kept) {
        for (const double v : {el, k, tilt, betas(), gammas(), dtbyds(), tmcomm.sextscale})
          key[nkey++] = v;
        if ((hit = keyed_slot(n, key, nkey, hint)) != nullptr) break;
      }
      if (isub == kEcQuadrupole) lmquad(n, el, k, tilt, f, r);
      if (isub == kEcSextupole) lmsext(n, el, k, tilt, f, r);
      if (isub == kEcOctupole) lmoct(n, el, k, tilt, f, r);
      break;
    }
    case kEcSolenoid:
      el = value_of(l, kAtL);
      lmsol(n, el, value_of(l, kSoKs) / dp1 * clsfac(kEcSolenoid), f, r);
      break;
    case kEcRfcavity:
      el = value_of(l, kAtL);
      lmrf(n, el, value_of(l, kRcVolt), value_of(l, kRcLag), value_of(l, kRcFreq), f, r);
      break;
    case kEcElseparator:
      el = value_of(l, kAtL);
      lmsep(n, el, value_of(l, kSeE), value_of(l, kSeTilt), f, r);
      break;
    case kEcSrot:
      ttsrot(rays, count);
      track = false;
      break;
    case kEcYrot:
      ttyrot(rays, count);
      track = false;
      break;
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker: {
      el = value_of(l, kAtL);
      double kx = isub != kEcVkicker ? value_of(l, kKcKick) : 0.0;
      double ky = isub == kEcVkicker  ? value_of(l, kKcKick)
                  : isub == kEcKicker ? value_of(l, kKcVkick)
                                      : 0.0;
      const bool fl = flag_of(l, isub == kEcKicker ? kKcBvBoth : kKcBv);
      const int32_t lc = refer[kRfCorr];
      if (lc != 0 && IQ(lc + kBkNd) >= 4) {
        kx += QD(lc + kCbX);
        ky += QD(lc + kCbY);
      }
      kx += field[0];
      ky += field[1];
      if (fl) {
        kx *= sign();
        ky *= sign();
      }
      if (kept) {
        for (const double v : {el, kx, ky, deltap(), betas(), gammas(), dtbyds(),
                               radiate() ? 1.0 : 0.0, arad(), charge()})
          key[nkey++] = v;
        if ((hit = keyed_slot(n, key, nkey, hint)) != nullptr) break;
      }
      lmcorr(n, el, kx, ky, f, r);
      break;
    }
    case kEcEcollimator:
    case kEcRcollimator:
      trkill(isub == kEcEcollimator ? 1 : 2, turn, super, pos, s, el, rays, numbers, count);
      track = false;
      break;
    case kEcLump: lmmap(n, el, f, r); break;
    case kEcLcavity:
      el = value_of(l, kAtL);
      lmlcav(n, el, value_of(l, kLcE0), value_of(l, kLcDeltae), value_of(l, kLcLag), f, r);
      track = false;
      break;
    case kEcIdent1:
    case kEcIdent2:
    case kEcIdent3: track = false; break;
    default:
      if (elclass_user(isub)) {
        lmuser(n, isub, el, f, r);
      } else {
        ttdrf(el, rays, count);
        track = false;
      }
      break;
  }
  if (hit != nullptr) {
    if (count > 0) rays_through(hit, n, hit->f, hit->r, rays, count);
  } else if (track && count > 0) {
    track_rays(n, f, r, el, rays, count, hint, key, nkey > 2 ? nkey : 0);
  }
  s += el;
}
