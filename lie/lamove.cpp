// Orbit shift and Taylor maps: lamove moves an element map to the orbit
// on which the particle enters, lafxfm transforms a phase-space function by
// a map, labrks turns the nonlinear part of a map into a Taylor map and
// latrns evaluates one.
#include <cstring>

#include "lie/lm.h"
#include "lie/lmint.h"
#include "lie/pa.h"
#include "optics/m66.h"

using namespace lmi;

void lamove(int n, const double* f, const double* r, double* orbit, double* ff, double* m) {
  LmStack keep;
  double* a = lmscratch(209);
  double* b = lmscratch(209);
  double u[6];
  u[0] = f[0] + orbit[1];
  u[1] = f[1] - orbit[0];
  u[2] = f[2] + orbit[3];
  u[3] = f[3] - orbit[2];
  u[4] = f[4] + orbit[5];
  u[5] = f[5] - orbit[4];
  pa6clr(ff, -n);
  double w[36];
  m66inv(r, w);
  double v[6];
  pa6xfm(u, 1, w, v);
  for (int i = 0; i < 6; ++i) ff[i] = v[i];
  if (n >= 3) {
    lmexpo(v, 1, f, 3, a, 3);
    pa6sum(1.0, a, -3, ff);
  }
  if (n >= 4) {
    lmexpo(v, 1, f, 4, b, 4);
    pa6sum(1.0, b, -4, ff);
    pa6brk(a, 1, a, 2, b);
    pa6brk(a, 1, a, 3, b);
    pa6brk(a, 3, a, 2, b);
    pa6sum(0.5, b, -3, ff);
  }
  lmexpm(ff, r, m);
  orbit[0] = -ff[1];
  orbit[1] = ff[0];
  orbit[2] = -ff[3];
  orbit[3] = ff[2];
  orbit[4] = -ff[5];
  orbit[5] = ff[4];
  pa6clr(ff, n < 2 ? -n : -2);
}

void lafxfm(int n, const double* f, const double* r, const double* g, double* h) {
  LmStack keep;
  double* t = lmscratch(209);
  double* u = lmscratch(209);
  double* w = lmscratch(209);
  pa6clr(h, 1);
  pa6xfm(g, 2, r, h);
  if (n >= 3) {
    pa6brk(f, 3, g, 2, t);
    pa6sum(1.0, g, 3, t);
    pa6xfm(t, 3, r, h);
  }
  if (n >= 4) {
    // Q = g4 + [f3, g3] + [f3, T]/2 + [f4, g2]; T is of order 3.
    pa6brk(f, 3, g, 3, u);
    pa6brk(f, 3, t, 3, w);
    pa6sum(0.5, w, 4, u);
    pa6brk(f, 4, g, 2, w);
    pa6sum(1.0, w, 4, u);
    pa6sum(1.0, g, 4, u);
    pa6xfm(u, 4, r, h);
  }
}

void labrks(int n, const double* f, double* t, int lda) {
  for (int j = 0; j < 6; ++j) {
    double* c = t + j * lda;
    pa6clr(c, -n);
    c[j] = 1.0;
  }
  if (n == 3) {
    for (int pair = 0; pair < 3; ++pair) {
      const int q = 2 * pair + 1, p = q + 1;
      double* cq = t + (q - 1) * lda;
      double* cp = t + (p - 1) * lda;
      pa6dif(f, p, 3, cq);
      pa6scl(-1.0, cq, 2, cq);
      pa6dif(f, q, 3, cp);
    }
    return;
  }
  if (n > 3) {
    LmStack keep;
    double* h = lmscratch(patop(n));
    for (int j = 0; j < 6; ++j) {
      double* c = t + j * lda;
      for (int k = n; k >= 3; --k) {
        lmexpo(f, k, c, -(n - 1), h, n - 1);
        pa6cpy(h, -(n - 1), c);
      }
    }
  }
}

void latrns(int n, const double* t, int lda, const double* zin, double* zout) {
  double v[923];
  for (int i = 0; i < 6; ++i) v[i] = zin[i];
  for (int k = 2; k <= n - 1; ++k)
    for (int i = pabot(k); i <= patop(k); ++i)
      v[i - 1] = v[patab.id61[i] - 1] * v[patab.id62[i] - 1];
  for (int j = 0; j < 6; ++j) {
    double s = 0.0;
    for (int i = 1; i <= patop(n - 1); ++i) s += t[j * lda + i - 1] * v[i - 1];
    zout[j] = s;
  }
}
