// htlsq: the MICADO least-squares solver. Chooses correctors (columns) one
// at a time, each time the one that reduces the squared residual most, and
// solves the least-squares problem on the chosen columns by Householder
// reflections, in place on the caller's arrays. No store, no messages.
#include "fit/co.h"

#include <algorithm>
#include <cmath>

void htlsq(double* a_, double* b_, int m, int n, double tol, int& iter, double* x_, int32_t* ip_,
           double* r_, double* rho_, double* xi_) {
  // 1-based views: A(i, k) column-major with leading dimension m.
  auto A = [a_, m](int i, int k) -> double& { return a_[(i - 1) + size_t(k - 1) * m]; };
  auto b = [b_](int i) -> double& { return b_[i - 1]; };
  auto x = [x_](int i) -> double& { return x_[i - 1]; };
  auto ip = [ip_](int i) -> int32_t& { return ip_[i - 1]; };
  auto r = [r_](int i) -> double& { return r_[i - 1]; };
  auto rho = [rho_](int i) -> double& { return rho_[i - 1]; };
  auto xi = [xi_](int i) -> double& { return xi_[i - 1]; };

  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    ip(k) = k;
    double s = 0.0, p = 0.0;
    for (int i = 1; i <= m; ++i) {
      s += A(i, k) * A(i, k);
      p += A(i, k) * b(i);
    }
    rho(k) = s;
    xi(k) = p;
    sum += s;
  }
  // The single-precision value of 1.0E-8, applied to the mean squared norm.
  const double sqrmin = n > 0 ? sum * 9.99999993922529E-9 / n : 0.0;

  int itmax = std::min(iter, n);
  if (itmax == 0) itmax = n;
  // A reflection needs a row of its own: never more columns than rows.
  itmax = std::min(itmax, m);
  if (itmax < 1) {
    iter = std::max(itmax, 0);
  } else {
    for (int k = 1;; ++k) {
      double pivot = 0.0;
      int kpivot = 0;
      for (int j = k; j <= n; ++j) {
        if (rho(j) > sqrmin) {
          const double pivott = xi(j) * xi(j) / rho(j);
          if (pivott > pivot) {
            kpivot = j;
            pivot = pivott;
          }
        }
      }
      if (kpivot == 0) {
        iter = k - 1;
        break;
      }
      if (kpivot > k) {
        std::swap(rho(k), rho(kpivot));
        std::swap(xi(k), xi(kpivot));
        std::swap(ip(k), ip(kpivot));
        for (int i = 1; i <= m; ++i) std::swap(A(i, k), A(i, kpivot));
      }
      double hh = 0.0;
      for (int i = k; i <= m; ++i) hh += A(i, k) * A(i, k);
      const double sigma = std::copysign(std::sqrt(hh), A(k, k));
      rho(k) = -sigma;
      A(k, k) += sigma;
      const double beta = 1.0 / (A(k, k) * sigma);
      // The reflection over rows k..m, applied to the later columns and b;
      // the column being reflected never aliases the one it acts on.
      const double* __restrict u = &A(k, k);
      const int len = m - k + 1;
      auto reflect = [u, len, beta](double* __restrict v) {
        // Four partial sums keep the additions independent (the same order
        // in every build, so every build gets the same digits).
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = 0;
        for (; i + 4 <= len; i += 4) {
          s0 += u[i] * v[i];
          s1 += u[i + 1] * v[i + 1];
          s2 += u[i + 2] * v[i + 2];
          s3 += u[i + 3] * v[i + 3];
        }
        for (; i < len; ++i) s0 += u[i] * v[i];
        const double h = ((s0 + s1) + (s2 + s3)) * beta;
        i = 0;
        for (; i + 4 <= len; i += 4) {
          v[i] -= h * u[i];
          v[i + 1] -= h * u[i + 1];
          v[i + 2] -= h * u[i + 2];
          v[i + 3] -= h * u[i + 3];
        }
        for (; i < len; ++i) v[i] -= h * u[i];
      };
      for (int j = k + 1; j <= n; ++j) reflect(&A(k, j));
      reflect(&b(k));
      for (int j = k + 1; j <= n; ++j) {
        rho(j) -= A(k, j) * A(k, j);
        xi(j) -= b(k) * A(k, j);
      }
      x(k) = b(k) / rho(k);
      for (int i = k - 1; i >= 1; --i) {
        double s = b(i);
        for (int j = i + 1; j <= k; ++j) s -= x(j) * A(i, j);
        x(i) = s / rho(i);
      }
      for (int i = 1; i <= m; ++i) r(i) = b(i);
      for (int j = k; j >= 1; --j) {
        r(j) = 0.0;
        double h = 0.0;
        for (int i = j; i <= m; ++i) h += A(i, j) * r(i);
        h /= A(j, j) * rho(j);
        for (int i = j; i <= m; ++i) r(i) += h * A(i, j);
      }
      double ss = 0.0;
      for (int i = 1; i <= m; ++i) ss += r(i) * r(i);
      const double eps1 = std::sqrt(ss / std::max(m, 1));
      if (eps1 <= tol) {
        iter = k;
        break;
      }
      if (k == itmax) {
        iter = itmax;
        break;
      }
    }
  }
  if (iter <= 0) {
    for (int k = 1; k <= n; ++k) x(k) = 0.0;
    for (int i = 1; i <= m; ++i) r(i) = b(i);
    return;
  }
  for (int k = 1; k <= iter; ++k) rho(k) = x(k);
  for (int k = 1; k <= n; ++k) x(k) = 0.0;
  for (int k = 1; k <= iter; ++k) x(ip(k)) = rho(k);
}
