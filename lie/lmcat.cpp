// The Lie-map algebra: lmone, lmcopy, lmexpo, lmg1mv, lmcat, lminv, lmrevf,
// lmsand, lmrefl, lmmask, lmprnt, and the work-stack scratch helpers.
//
// Scratch polynomials and matrices come from the work stack (doubles of the
// working space, which collections never move) and are given back before
// each routine returns; nothing here books or drops banks.
#include "lie/lm.h"

#include <cstring>

#include "lang/aa.h"
#include "lie/pa.h"
#include "optics/m66.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

// Joins, inverts and reflects maps held as a kick (order 1 of f), a matrix r and generators from
// order 3 up; order 2 of a joined map is zero because r carries the linear part. In lmcat, lmg1mv
// first moves the kick of the second map through the first, then the matrices are multiplied and
// the generators merged with bracket series from lmexpo. lmsand builds on lmcat and lminv, lmrefl
// on lminv. Routines open an LmStack before they call lmscratch. The flag here mutes repeated
// warnings until lmreset clears it.
bool expo_warned = false;

// (F, M) after a failed matrix exponential: M = R, warned once per command.
void expo_failed(const double* r, double* m) {
  std::memcpy(m, r, 36 * sizeof(double));
  if (expo_warned) return;
  expo_warned = true;
  aawarn("LMG1MV", "Matrix exponential of the orbit shift failed, its linear part is ignored.");
}

}  // namespace

// The doubles are not cleared. They stay reserved until an LmStack opened earlier goes out of
// scope and puts the old top back, so a caller without one would leave the stack raised.
double* lmscratch(int n) {
  const int32_t base = wstack.top;
  wsneed(base + n);
  wstack.top = base + n;
  double* p = reinterpret_cast<double*>(&IQ(2 * (base + 1) - 1));
  return p;
}

LmStack::LmStack() : top(wstack.top) {}
LmStack::~LmStack() { wstack.top = top; }

void lmreset() {
  expo_warned = false;
  lmreset_elements();
}

// M = exp(K(F2)) R, or M = R with a warning when the exponential fails.
void lmexpm(const double* f, const double* r, double* m) {
  double k[36], e[36];
  m66mak(f, k);
  bool eflag = false;
  m66exp(k, e, eflag);
  if (eflag) {
    expo_failed(r, m);
    return;
  }
  m66mpy(e, r, m);
}

void lmone(int n, double* f, double* r) {
  m66one(r);
  pa6clr(f, -n);
}

void lmcopy(int n, const double* f1, const double* r1, double* f2, double* r2) {
  if (r1 != r2) m66cpy(r1, r2);
  if (f1 != f2) pa6cpy(f1, -n, f2);
}

// Applies the exponential series of brackets with order kf of f to g, dropping results outside
// orders 1 to n. A negative kg means orders 1 to -kg of g. Each bracket shifts the order by kf -
// 2: kf = 3 climbs by one, kf = 1 falls by one. For kf = kg = 3 and n = 5, h receives g3, [f3, g3]
// at order 4 and half the double bracket at order 5.
void lmexpo(const double* f, int kf, const double* g, int kg, double* h, int n) {
  LmStack keep;
  double* a = lmscratch(patop(n > 0 ? n : 1));
  pa6clr(h, -n);
  pa6cpy(g, kg, h);
  const int m1 = kg > 0 ? kg : 1;
  const int m2 = kg > 0 ? kg : -kg;
  for (int m = m1; m <= m2; ++m) {
    pa6cpy(g, m, a);
    int o = m;
    double factor = 1.0;
    for (int j = 1; j <= n; ++j) {
      const int o2 = kf + o - 2;
      if (o2 < 1 || o2 > n) break;
      pa6brk(f, kf, a, o, a);
      factor /= j;
      pa6sum(factor, a, o2, h);
      o = o2;
    }
  }
}

// Moves the kick g, which follows the map (f, r), through that map. The higher generators feed
// down into lower orders on the way, so ff gets new generators and m differs from r. ff must not
// share storage with f or g, as it is cleared before they are read.
void lmg1mv(int n, const double* f, const double* r, const double* g, double* ff, double* m) {
  bool zero = true;
  for (int i = 0; i < 6; ++i)
    if (g[i] != 0.0) zero = false;
  if (zero) {
    pa6cpy(f, -n, ff);
    m66cpy(r, m);
    return;
  }
  if (n <= 2) {
    pa6xfm(g, 1, r, ff);
    for (int i = 0; i < 6; ++i) ff[i] += f[i];
    // Order 2 must be zero here too, since r already holds the linear part.
    if (n == 2) pa6clr(ff, 2);
    m66cpy(r, m);
    return;
  }
  LmStack keep;
  const int nt = patop(n);
  double* a = lmscratch(nt);
  double* b = lmscratch(nt);
  double* p2 = lmscratch(nt);
  double* p3 = lmscratch(nt);
  double* p4 = lmscratch(nt);
  double u[6];
  pa6clr(ff, -n);
  for (int i = 0; i < 6; ++i) {
    ff[i] = g[i];
    u[i] = -g[i];
  }
  if (n >= 6) {
    lmexpo(u, 1, f, 6, a, 6);
    pa6sum(1.0, a, -6, ff);
  }
  if (n >= 5) {
    lmexpo(u, 1, f, 5, a, 5);
    pa6sum(1.0, a, -5, ff);
  }
  if (n >= 4) {
    lmexpo(u, 1, f, 4, a, 4);
    pa6sum(1.0, a, -4, ff);
  }
  if (n >= 6) {
    for (int k = 1; k <= 3; ++k)
      for (int j = k + 1; j <= 4; ++j) {
        pa6brk(a, j, a, k, p2);
        pa6sum(0.5, p2, j + k - 2, ff);
      }
  }
  // The feed-down from orders 4 to 6 has changed the first order of ff, so the shift applied to
  // the cubic part is taken again from there and not from g.
  for (int i = 0; i < 6; ++i) u[i] = -ff[i];
  lmexpo(u, 1, f, 3, a, 3);
  pa6cpy(a, -3, b);
  // One bracket, two or three nested ones, each level in its own scratch.
  auto br1 = [&](const double* x, int kx, const double* y, int ky, double* out) {
    pa6brk(x, kx, y, ky, out);
    return kx + ky - 2;
  };
  if (n >= 4) {
    // Scratch starts with leftovers and the sums below add to it, so orders 4 and 5 of b are
    // cleared before use. Brackets nest one level deeper for each order of n: single at 4, double
    // at 5, triple at 6.
    pa6clr(b, 4);
    br1(a, 2, a, 1, p2);
    pa6sum(0.5, p2, 1, b);
    br1(a, 3, a, 1, p2);
    pa6sum(0.5, p2, 2, b);
    br1(a, 3, a, 2, p2);
    pa6sum(0.5, p2, 3, b);
    if (n >= 5) {
      // [A3, A2] is of order 3, [A3, A1] of order 2, [A2, A1] of order 1.
      pa6clr(b, 5);
      br1(a, 3, a, 2, p2);
      br1(a, 2, p2, 3, p3);
      pa6sum(-1.0 / 6.0, p3, 3, b);
      br1(a, 3, p2, 3, p3);
      pa6sum(-1.0 / 12.0, p3, 4, b);
      if (n >= 6) {
        br1(a, 2, p2, 3, p3);
        br1(a, 2, p3, 3, p4);
        pa6sum(1.0 / 24.0, p4, 3, b);
        br1(a, 3, p3, 3, p4);
        pa6sum(1.0 / 24.0, p4, 4, b);
        br1(a, 3, p2, 3, p3);
        br1(a, 3, p3, 4, p4);
        pa6sum(1.0 / 24.0, p4, 5, b);
      }
      br1(a, 3, a, 1, p2);
      br1(a, 1, p2, 2, p3);
      pa6sum(-1.0 / 6.0, p3, 1, b);
      br1(a, 2, p2, 2, p3);
      pa6sum(-1.0 / 12.0, p3, 2, b);
      br1(a, 3, p2, 2, p3);
      pa6sum(1.0 / 6.0, p3, 3, b);
      if (n >= 6) {
        br1(a, 1, p2, 2, p3);
        br1(a, 2, p3, 1, p4);
        pa6sum(-1.0 / 24.0, p4, 1, b);
        br1(a, 3, p3, 1, p4);
        pa6sum(-1.0 / 24.0, p4, 2, b);
        br1(a, 2, p2, 2, p3);
        br1(a, 3, p3, 2, p4);
        pa6sum(1.0 / 24.0, p4, 3, b);
        br1(a, 3, p2, 2, p3);
        br1(a, 2, p3, 3, p4);
        pa6sum(-1.0 / 8.0, p4, 3, b);
        br1(a, 3, p3, 3, p4);
        pa6sum(-1.0 / 24.0, p4, 4, b);
      }
      br1(a, 2, a, 1, p2);
      br1(a, 2, p2, 1, p3);
      pa6sum(1.0 / 6.0, p3, 1, b);
      br1(a, 3, p2, 1, p3);
      pa6sum(1.0 / 6.0, p3, 2, b);
      if (n >= 6) {
        br1(a, 2, p2, 1, p3);
        br1(a, 2, p3, 1, p4);
        pa6sum(1.0 / 24.0, p4, 1, b);
        br1(a, 3, p3, 1, p4);
        pa6sum(1.0 / 24.0, p4, 2, b);
        br1(a, 3, p2, 1, p3);
        br1(a, 1, p3, 2, p4);
        pa6sum(-1.0 / 8.0, p4, 1, b);
        br1(a, 2, p3, 2, p4);
        pa6sum(-1.0 / 24.0, p4, 2, b);
        br1(a, 3, p3, 2, p4);
        pa6sum(1.0 / 24.0, p4, 3, b);
      }
    }
  }
  if (n >= 5) {
    double* q = p2;  // Q = [B2, F2], order 2
    br1(b, 2, ff, 2, q);
    pa6sum(0.5, q, 2, ff);
    br1(b, 3, ff, 2, p3);
    pa6sum(1.0, p3, 3, ff);
    br1(b, 3, ff, 3, p3);
    pa6sum(0.5, p3, 4, ff);
    if (n >= 6) {
      br1(b, 2, q, 2, p3);
      pa6sum(1.0 / 12.0, p3, 2, ff);
      br1(b, 3, ff, 3, p3);
      br1(b, 3, p3, 4, p4);
      pa6sum(-1.0 / 6.0, p4, 5, ff);
    }
  }
  pa6sum(1.0, b, -(n < 5 ? n : 5), ff);
  double t1[6];
  pa6xfm(ff, 1, r, t1);
  for (int i = 0; i < 6; ++i) ff[i] = f[i] + t1[i];
  // lmexpm folds the order-2 part left by the feed-down into m, which is why lmcat then clears
  // order 2 of its result.
  lmexpm(ff, r, m);
}

void lmcat(int n, const double* f1, const double* r1, const double* f2, const double* r2,
           double* f3, double* r3) {
  LmStack keep;
  const int nt = patop(n);
  double* w1 = lmscratch(36);
  double* w2 = lmscratch(36);
  double* ff = lmscratch(nt);
  double* x = lmscratch(nt);
  double* t = lmscratch(nt);
  double* g = lmscratch(nt);
  double* h = lmscratch(nt);
  double* z = lmscratch(nt);
  lmg1mv(n, f1, r1, f2, ff, w1);
  for (int i = 0; i < 6; ++i) z[i] = ff[i];
  m66mpy(r2, w1, w2);
  if (n >= 2) pa6clr(z, 2);
  if (n >= 3) {
    double v[36];
    // The generators of the first map are rewritten in the coordinates behind r2, hence its
    // inverse, before they can be added to those of f2.
    m66inv(r2, v);
    for (int k = 3; k <= n; ++k) {
      pa6xfm(ff, k, v, x);
      pa6add(x, f2, k, z);
    }
  }
  const double* a = x;
  const double* b = f2;
  if (n >= 4) {
    lmexpo(a, 3, b, 3, g, n);
    pa6sum(0.5, g, 4, z);
  }
  if (n >= 5) {
    lmexpo(b, 3, a, 3, h, n);
    pa6brk(b, 3, a, 4, t);  // P = [B3, A4], order 5 of t
    pa6sum(-1.0, t, 5, z);
    // lmexpo has already put 1/2 on the double brackets in g and h, so they enter order 5 with
    // -1/3 * 1/2 = -1/6 and 2/3 * 1/2 = 1/3.
    pa6sum(-1.0 / 3.0, g, 5, z);
    pa6sum(2.0 / 3.0, h, 5, z);
  }
  if (n >= 6) {
    pa6brk(b, 3, a, 5, t);
    pa6sum(-1.0, t, 6, z);
    pa6brk(b, 3, t, 5, t);
    pa6sum(0.5, t, 6, z);
    pa6brk(a, 4, b, 4, t);
    pa6sum(0.5, t, 6, z);
    pa6add(a, b, 4, t);
    pa6brk(t, 4, g, 4, t);
    pa6sum(-0.25, t, 6, z);
    pa6sum(0.25, g, 6, z);
    pa6sum(-0.75, h, 6, z);
    pa6brk(a, 3, h, 5, t);
    pa6sum(-0.25, t, 6, z);
  }
  lmcopy(n, z, w2, f3, r3);
}

// Each order is read and written before the next one, so f2 may be f1. Orders 1 and 2 end as zero,
// so neither this result nor the inverse from lminv carries a kick.
void lmrevf(const double* f1, const double* r1, int n, double* f2, double* r2) {
  LmStack keep;
  double* t = lmscratch(patop(n > 0 ? n : 1));
  if (r1 != r2) m66cpy(r1, r2);
  for (int k = 3; k <= n; ++k) {
    pa6xfm(f1, k, r1, t);
    pa6cpy(t, k, f2);
  }
  pa6clr(f2, n < 2 ? -n : -2);
}

void lminv(int n, const double* f1, const double* r1, double* f2, double* r2) {
  double r[36];
  m66cpy(r1, r);
  lmrevf(f1, r, n, f2, r2);
  m66inv(r2, r2);
  pa6scl(-1.0, f2, -n, f2);
}

void lmsand(int n, const double* f1, const double* r1, const double* f2, const double* r2,
            double* f3, double* r3) {
  LmStack keep;
  double* ti = lmscratch(36);
  double* tf = lmscratch(patop(n));
  // The inverse is taken before f3 and r3 are written, since these may be the storage of the first
  // map.
  lminv(n, f1, r1, tf, ti);
  lmcat(n, f1, r1, f2, r2, f3, r3);
  lmcat(n, f3, r3, tf, ti, f3, r3);
}

void lmrefl(const double* f1, const double* r1, int n, double* f2, double* r2) {
  lminv(n, f1, r1, f2, r2);
  static constexpr double d[6] = {1, -1, 1, -1, -1, 1};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) r2[j * 6 + i] *= d[i] * d[j];
  // px, py and t change sign under reflection, which also flips the sign of the brackets; terms
  // even in them are therefore negated once more. For a drift, lminv turns l / (2b) on px^2 * pt
  // into its negative, the exponent sum 2 is even, and the term comes back to l / (2b).
  for (int i = 1; i <= patop(n); ++i) {
    const int odd = patab.exp6[1][i] + patab.exp6[3][i] + patab.exp6[4][i];
    if (odd % 2 == 0) f2[i - 1] = -f2[i - 1];
  }
}

// A true mask[k - 1] removes order k of f; the matrix passes unmasked.
void lmmask(int n, const bool* mask, const double* f1, const double* r1, double* f2, double* r2) {
  if (r1 != r2) m66cpy(r1, r2);
  for (int k = 1; k <= n; ++k) {
    if (mask[k - 1])
      pa6clr(f2, k);
    else if (f1 != f2)
      pa6cpy(f1, k, f2);
  }
}

void lmprnt(int unit, int n, const double* f, const double* r) {
  fio::write(unit, "(' Matrix of map:')");
  m66prt(r, unit);
  pa6prt(f, n, unit);
}
