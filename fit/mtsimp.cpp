// SIMPLEX: the derivative-free minimiser of matching. mtsimp (the command)
// and mtsim1 (simplex building by a step search per variable, reflection,
// expansion with a parabolic step, contraction, restarts).
//
// The vertices are the columns 0..n of psim with their penalties in fsim;
// fsim(i) always belongs to vertex i. An unstable point counts as twice
// the penalty of the worst vertex.
#include "fit/mt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "optics/m66.h"

void mt_set_status(const char* method, const char* stat);

namespace {

void sstat(const char* s) { mt_set_status("SIMPLEX", s); }

}  // namespace

void mtsim1(Mtfun fcn, int m, int n, double* x, double* dx, double* fvec, double* psim,
            double* fsim, double* wa) {
  double* pbar = wa;
  double* pstar = wa + n;
  double* pstst = wa + 2 * n;
  double* prho = wa + 3 * n;
  const double tol = mindbl.w[kMdTol];
  const int plevel = minint.w[kMiLevel];
  int jh = 0, jl = 0, nrstrt = 0, ncycl = 0;
  double f = 0.0;
  auto vertex = [&](int k) { return psim + size_t(n) * k; };
  auto replace = [&](const double* p, double fp) { mtrazz(n, fp, p, fsim, psim, jh, jl); };
  auto centroid = [&]() {
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int k = 0; k <= n; ++k) s += vertex(k)[i];
      pbar[i] = (s - vertex(jh)[i]) / n;
    }
  };
  sstat("start");
  if (!mt_eval(fcn, m, n, x, fvec, f)) {
    mtmess('W', "MTSIM1", {"Matching stopped -- start point seems to be unstable,",
                           "(Maybe a \"LINE = ...\" condition is unstable)."});
    sstat("unstable");
    goto report;
  }
  mindbl.w[kMdPen] = mindbl.w[kMdEdm] = f;
  if (!mt_finite_start("MTSIM1", f)) {
    sstat("unstable");
    goto report;
  }
  nrstrt = 0;
build:
  if (plevel > 0) mtprnt(n, x);
  {
    const double fbar = mindbl.w[kMdPen];
    for (int i = 0; i < n; ++i) {
      pbar[i] = x[i];
      double pbest = x[i], fbest = mindbl.w[kMdPen], step = dx[i];
      bool found = false, stable = false;
      for (int idir = 1; idir <= 12; ++idir) {
        x[i] = pbest + step;
        stable = mt_eval(fcn, m, n, x, fvec, f);
        if (stable && f <= fbest) {
          found = true;
          break;
        }
        if (idir % 2 == 0) step *= 0.10000000149011612;
        step = -step;
      }
      if (found) {
        for (int e = 0; e < 3; ++e) {
          pbest = x[i];
          fbest = f;
          step *= 3.0;
          x[i] += step;
          double fe = 0.0;
          if (!mt_eval(fcn, m, n, x, fvec, fe) || fe > fbest) {
            x[i] = pbest;
            f = fbest;
            break;
          }
          f = fe;
        }
      } else if (!stable) {
        // The vertex lies at the last trial, which was unstable.
        f = 2.0 * fbar;
      }
      fsim[i + 1] = f;
      for (int k = 0; k < n; ++k) vertex(i + 1)[k] = x[k];
    }
    jh = 0;
    replace(pbar, fbar);
  }
  for (int i = 0; i < n; ++i) x[i] = vertex(jl)[i];
  if (plevel > 1) {
    sstat("progress");
    mtprnt(n, x);
  }
  ncycl = 0;
  for (;;) {
    if (mindbl.w[kMdEdm] < tol) {
      sstat("converged");
      break;
    }
    if (minint.w[kMiCalls] > minint.w[kMiLimit]) {
      sstat("call limit");
      minint.w[kMiLimFlag] = 1;
      break;
    }
    centroid();
    for (int i = 0; i < n; ++i) pstar[i] = pbar[i] + (pbar[i] - vertex(jh)[i]);
    double fstar = 0.0;
    if (!mt_eval(fcn, m, n, pstar, fvec, fstar)) fstar = 2.0 * fsim[jh];
    const int jhold = jh;
    if (fstar < fsim[jl]) {
      for (int i = 0; i < n; ++i) pstst[i] = pbar[i] + 2.0 * (pstar[i] - pbar[i]);
      double fstst = 0.0, rho = 0.0;
      if (!mt_eval(fcn, m, n, pstst, fvec, fstst)) {
        fstst = 2.0 * fsim[jh];
        rho = 0.0;
      } else {
        const double f1 = 4.0 * (fstar - fsim[jh]), f2 = 2.0 * (fstst - fsim[jh]);
        rho = (4.0 * f1 - 2.0 * f2) / (2.0 * (f1 - f2));
      }
      if (rho < 4.0) {
        if (fstst < fsim[jl])
          replace(pstst, fstst);
        else
          replace(pstar, fstar);
      } else {
        rho = std::min(rho, 8.0);
        for (int i = 0; i < n; ++i) prho[i] = vertex(jh)[i] + rho * (pbar[i] - vertex(jh)[i]);
        double frho = 0.0;
        if (!mt_eval(fcn, m, n, prho, fvec, frho)) frho = 2.0 * fsim[jh];
        if (frho < fsim[jl] && frho < fstst)
          replace(prho, frho);
        else if (fstst < fsim[jl])
          replace(pstst, fstst);
        else
          replace(pstar, fstar);
      }
    } else {
      if (fstar < fsim[jh]) replace(pstar, fstar);
      if (jh == jhold) {
        for (int i = 0; i < n; ++i) pstst[i] = pbar[i] + 0.5 * (vertex(jh)[i] - pbar[i]);
        double fstst = 0.0;
        if (!mt_eval(fcn, m, n, pstst, fvec, fstst)) fstst = 2.0 * fsim[jh];
        if (fstst > fsim[jh]) {
          sstat("failed");
          if (nrstrt != 0) break;
          nrstrt = 1;
          sstat("restart");
          for (int i = 0; i < n; ++i) x[i] = vertex(jl)[i];
          goto build;
        }
        replace(pstst, fstst);
      }
    }
    if (jl == jhold) {
      nrstrt = 0;
      ++ncycl;
      const int level = ncycl % 10 == 0 ? 2 : 3;
      if (plevel >= level) {
        sstat("progress");
        for (int i = 0; i < n; ++i) x[i] = vertex(jl)[i];
        mtprnt(n, x);
      }
    }
  }
  // End of a pass: try the centroid, then the extents become the steps.
  centroid();
  if (mt_eval(fcn, m, n, pbar, fvec, f) && f < fsim[jl]) replace(pbar, f);
  for (int i = 0; i < n; ++i) {
    double lo = vertex(0)[i], hi = lo;
    for (int k = 1; k <= n; ++k) {
      lo = std::min(lo, vertex(k)[i]);
      hi = std::max(hi, vertex(k)[i]);
    }
    dx[i] = hi - lo;
    x[i] = vertex(jl)[i];
  }
  mindbl.w[kMdPen] = fsim[jl];
  mtputi(n, x);
  if (minint.w[kMiCalls] + 3 * n < minint.w[kMiLimit] && nrstrt == 0 &&
      mindbl.w[kMdPen] > 2.0 * (tol + 1.0e-16)) {
    nrstrt = 1;
    sstat("restart");
    goto build;
  }
report:
  if (plevel > 0) mtprnt(n, x);
}

void mtsimp() {
  mt_tol(1.0e-6);
  int32_t calls = 1000;
  utgint(refer[kRfCmd], 2, 2, &calls);
  const int m = minint.w[kMiNcon], n = minint.w[kMiNvar];
  bool stop = !mt_seen("MTSIMP", m, n);
  if (stop || status.w[kStErr] || status.w[kStScan]) return;
  if (n > m)
    mtmess('W', "MTSIMP",
           {"More variables than constraints seen,", "SIMPLEX may not converge to optimal solution."});
  const size_t nn = size_t(n), mm = size_t(m);
  std::vector<double> x(nn), dx(nn), fvec(mm), psim(nn * (nn + 1)), fsim(nn + 1), wa(4 * nn);
  mt_allow_calls(calls);
  mtgeti(n, x.data(), dx.data());
  mtsim1(mtfcn, m, n, x.data(), dx.data(), fvec.data(), psim.data(), fsim.data(), wa.data());
}
