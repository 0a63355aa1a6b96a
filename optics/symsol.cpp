// Inversion of a symmetric positive matrix by exchange steps, and the
// eigenvalues of a symmetric matrix by Householder reduction and QL
// iteration. Scratch vectors come from the work stack of the working space.
#include "optics/solver.h"

#include <algorithm>
#include <cmath>

#include "store/mz.h"

namespace {

// A scratch vector of doubles above the work-stack top (double k at QD(2k-1)).
struct Scratch {
  // With first at 10, element 1 is work-stack position 11, read at QD(21).
  int32_t first;  // work-stack position of element 1, less one
  QDRef operator()(int i) const { return QD(2 * (first + i) - 1); }
};

// Saves the work-stack top and restores it when the scope ends.
struct StackMark {
  int32_t saved;
  StackMark() : saved(wstack.top) {}
  ~StackMark() { wstack.top = saved; }
  Scratch carve(int n) {
    Scratch s{wstack.top};
    wsneed(wstack.top + n);
    wstack.top += n;
    return s;
  }
};

}  // namespace

// Works in place on the upper triangle alone and mirrors the inverse into the lower one at the
// end. eflag turns false only after the last step; a zero pivot leaves a_ scaled and partly
// exchanged.
void symsol(double* a_, int n, bool& eflag) {
  auto a = [a_, n](int i, int j) -> double& { return a_[(j - 1) * n + (i - 1)]; };
  eflag = true;
  StackMark mark;
  Scratch s = mark.carve(n), p = mark.carve(n), w = mark.carve(n);
  for (int i = 1; i <= n; ++i) {
    if (a(i, i) <= 0.0) return;
    s(i) = 1.0 / std::sqrt(a(i, i));
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) a(i, j) = a(i, j) * s(i) * s(j);
  for (int i = 1; i <= n; ++i) {
    if (a(i, i) == 0.0) return;
    p(i) = 1.0;
    w(i) = 1.0 / a(i, i);
    // Row and column i are cleared once copied to p, because the update below adds w(k) p(j)
    // everywhere and so writes their new values; the pivot becomes 1/a(i,i).
    a(i, i) = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (j < i) {
        p(j) = a(j, i);
        w(j) = w(i) * p(j);
        a(j, i) = 0.0;
      } else if (j > i) {
        p(j) = a(i, j);
        w(j) = -p(j) * w(i);
        a(i, j) = 0.0;
      }
    }
    for (int j = 1; j <= n; ++j)
      for (int k = j; k <= n; ++k) a(j, k) = a(j, k) + w(k) * p(j);
  }
  // The inverse of the scaled matrix takes the same factors again, not their reciprocals: for the
  // single element 4, s is 0.5, the scaled value 1 and the result 0.25.
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      a(i, j) = a(i, j) * s(i) * s(j);
      a(j, i) = a(i, j);
    }
  eflag = false;
}

// Reads only the lower triangle, and overwrites it when n > 2. nd is the column stride, at least
// n. The first nval values of eig_ are valid, in ascending order.
void symeig(double* a_, int nd, int n, double* eig_, int32_t& nval) {
  auto a = [a_, nd](int i, int j) -> double& { return a_[(j - 1) * nd + (i - 1)]; };
  auto eigen = [eig_](int i) -> double& { return eig_[i - 1]; };
  nval = n;
  if (n <= 0) return;
  if (n == 1) {
    eigen(1) = a(1, 1);
    return;
  }
  if (n == 2) {
    const double f = a(1, 1) + a(2, 2);
    // For diagonal 2, 2 and off-diagonal 1, f is 4 and g is 2, giving 1 and 3.
    const double g = std::sqrt(4.0 * a(2, 1) * a(2, 1) + (a(1, 1) - a(2, 2)) * (a(1, 1) - a(2, 2)));
    eigen(1) = (f - g) / 2.0;
    eigen(2) = (f + g) / 2.0;
    return;
  }
  StackMark mark;
  Scratch e = mark.carve(nd);
  // Householder reduction of the lower triangle to tridiagonal form.
  for (int i = n; i >= 3; --i) {
    double g = 0.0;
    for (int k = 1; k <= i - 2; ++k) g += a(i, k) * a(i, k);
    eigen(i) = a(i, i);
    // The row is already tridiagonal; skipping it also avoids dividing by an h that may be zero.
    if (g == 0.0) {
      e(i) = a(i, i - 1);
      continue;
    }
    double h = g + a(i, i - 1) * a(i, i - 1);
    // Taking the sign of a(i, i-1) makes the sums below add magnitudes, so nothing cancels.
    e(i) = std::copysign(std::sqrt(h), a(i, i - 1));
    h += a(i, i - 1) * e(i);
    a(i, i - 1) = a(i, i - 1) + e(i);
    double f = 0.0;
    for (int j = 1; j <= i - 1; ++j) {
      double s = 0.0;
      for (int k = 1; k <= i - 1; ++k) s += a(std::max(j, k), std::min(j, k)) * a(i, k);
      e(j) = s / h;
      f += e(j) * a(i, j);
    }
    for (int j = 1; j <= i - 1; ++j) {
      // Only e(1..j) is used in row j, so each e(j) can be corrected just before its row.
      e(j) = e(j) - (f / (2.0 * h)) * a(i, j);
      for (int k = 1; k <= j; ++k) a(j, k) = a(j, k) - e(k) * a(i, j) - a(i, k) * e(j);
    }
  }
  e(2) = a(2, 1);
  e(1) = 0.0;
  eigen(2) = a(2, 2);
  eigen(1) = a(1, 1);
  // From here e(i) couples i and i+1, and the zero in e(n) ends the search for m.
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0;
  // QL iteration with implicit shifts.
  double f = 0.0, b = 0.0;
  for (int l = 1; l <= n; ++l) {
    b = std::max(b, 1e-20 * (std::fabs(eigen(l)) + std::fabs(double(e(l)))));
    int m = l;
    for (; m <= n; ++m)
      if (std::fabs(double(e(m))) <= b) break;
    if (m > n) m = n;
    if (m != l) {
      int sweep = 0;
      for (;;) {
        // After 15 sweeps without convergence only the l-1 values already found and sorted count.
        if (sweep == 15) {
          nval = l - 1;
          return;
        }
        ++sweep;
        double p = (eigen(l + 1) - eigen(l)) / (2.0 * e(l));
        // Beyond 1e10 the 1 is lost to rounding, and p * p could overflow.
        double r = std::fabs(p) > 1e10 ? std::fabs(p) : std::sqrt(1.0 + p * p);
        double h = eigen(l) - e(l) / (p + std::copysign(r, p));
        for (int i = l; i <= n; ++i) eigen(i) -= h;
        f += h;
        p = eigen(m);
        double c = 1.0, s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          const double g = c * e(i);
          h = c * p;
          r = std::sqrt(p * p + e(i) * e(i));
          e(i + 1) = s * r;
          s = e(i) / r;
          c = p / r;
          p = c * eigen(i) - s * g;
          eigen(i + 1) = h + s * (c * g + s * eigen(i));
        }
        e(l) = s * p;
        eigen(l) = c * p;
        if (std::fabs(double(e(l))) <= b) break;
      }
    }
    // f restores the sum of all shifts. Insertion then keeps the found values sorted: 5 after 3, 7
    // gives 3, 5, 7.
    const double p = eigen(l) + f;
    int i = l;
    while (i > 1 && eigen(i - 1) > p) {
      eigen(i) = eigen(i - 1);
      --i;
    }
    eigen(i) = p;
  }
}
