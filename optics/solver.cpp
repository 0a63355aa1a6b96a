// Gauss-Jordan solver with partial pivoting (the later of equal pivots wins).
#include "optics/solver.h"

#include <cmath>

// Each step turns one column into a unit column, clearing it above and below the pivot, so no back
// substitution follows. A column without a nonzero pivot ends the work with the array partly
// reduced.
void solver(double* a, int n, int m, int32_t& irank) {
  const int nc = n + m;
  auto A = [a, n](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
  irank = 0;
  for (int it = 1; it <= n; ++it) {
    double pivot = 0.0;
    int ip = it;
    for (int r = it; r <= n; ++r) {
      if (std::fabs(A(r, it)) >= std::fabs(pivot)) {
        pivot = A(r, it);
        ip = r;
      }
    }
    if (pivot == 0.0) return;
    irank = it;
    for (int c = 1; c <= nc; ++c) A(ip, c) /= pivot;
    if (ip != it)
      for (int c = 1; c <= nc; ++c) {
        double t = A(ip, c);
        A(ip, c) = A(it, c);
        A(it, c) = t;
      }
    for (int ir = 1; ir <= n; ++ir) {
      if (ir == it) continue;
      // Copied first, because the loop overwrites A(ir, it) when c reaches it.
      double h = A(ir, it);
      for (int c = 1; c <= nc; ++c) A(ir, c) -= h * A(it, c);
    }
  }
  irank = n;
}
