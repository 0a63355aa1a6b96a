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

// One SIMPLEX minimisation: the problem, the vertices with their penalties
// and the work points carved from wa.
struct Simplex {
  Mtfun fcn;
  int m, n;
  double *x, *dx, *fvec, *psim, *fsim;
  double *pbar, *pstar, *pstst, *prho;
  double tol;
  int plevel;
  int jh = 0, jl = 0;  // highest and lowest vertex
  int nrstrt = 0;      // 1 after a restart, until a cycle lowers the lowest vertex
};

double* vertex(const Simplex& s, int k) { return s.psim + size_t(s.n) * k; }

bool eval(const Simplex& s, const double* p, double& f) {
  return mt_eval(s.fcn, s.m, s.n, p, s.fvec, f);
}

void replace(Simplex& s, const double* p, double fp) {
  mtrazz(s.n, fp, p, s.fsim, s.psim, s.jh, s.jl);
}

// Centroid of all vertices but the highest into pbar.
void centroid(const Simplex& s) {
  const int n = s.n;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = 0; k <= n; ++k) sum += vertex(s, k)[i];
    s.pbar[i] = (sum - vertex(s, s.jh)[i]) / n;
  }
}

// The simplex around x: vertex 0 at x, vertex i+1 from a step search along
// variable i (alternating direction, shrinking every second try), then up
// to three expansions by 3 while the penalty falls.
void build(Simplex& s) {
  const int n = s.n;
  double* x = s.x;
  if (s.plevel > 0) mtprnt(n, x);
  const double fbar = mindbl.w[kMdPen];
  double f = 0.0;
  for (int i = 0; i < n; ++i) {
    s.pbar[i] = x[i];
    double pbest = x[i], fbest = mindbl.w[kMdPen], step = s.dx[i];
    bool found = false, stable = false;
    for (int idir = 1; idir <= 12; ++idir) {
      x[i] = pbest + step;
      stable = eval(s, x, f);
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
        if (!eval(s, x, fe) || fe > fbest) {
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
    s.fsim[i + 1] = f;
    for (int k = 0; k < n; ++k) vertex(s, i + 1)[k] = x[k];
  }
  s.jh = 0;
  replace(s, s.pbar, fbar);
  for (int i = 0; i < n; ++i) x[i] = vertex(s, s.jl)[i];
  if (s.plevel > 1) {
    sstat("progress");
    mtprnt(n, x);
  }
}

// After a reflection pstar better than the lowest vertex: the doubled step
// pstst, or the parabolic step prho along the line when it lies far out.
void expand(Simplex& s, double fstar) {
  const int n = s.n;
  const double* ph = vertex(s, s.jh);
  for (int i = 0; i < n; ++i) s.pstst[i] = s.pbar[i] + 2.0 * (s.pstar[i] - s.pbar[i]);
  double fstst = 0.0, rho = 0.0;
  if (!eval(s, s.pstst, fstst)) {
    fstst = 2.0 * s.fsim[s.jh];
    rho = 0.0;
  } else {
    const double f1 = 4.0 * (fstar - s.fsim[s.jh]), f2 = 2.0 * (fstst - s.fsim[s.jh]);
    rho = (4.0 * f1 - 2.0 * f2) / (2.0 * (f1 - f2));
  }
  if (rho < 4.0) {
    if (fstst < s.fsim[s.jl])
      replace(s, s.pstst, fstst);
    else
      replace(s, s.pstar, fstar);
    return;
  }
  rho = std::min(rho, 8.0);
  for (int i = 0; i < n; ++i) s.prho[i] = ph[i] + rho * (s.pbar[i] - ph[i]);
  double frho = 0.0;
  if (!eval(s, s.prho, frho)) frho = 2.0 * s.fsim[s.jh];
  if (frho < s.fsim[s.jl] && frho < fstst)
    replace(s, s.prho, frho);
  else if (fstst < s.fsim[s.jl])
    replace(s, s.pstst, fstst);
  else
    replace(s, s.pstar, fstar);
}

// The highest vertex moved half way to the centroid; false when that is
// worse still.
bool contract(Simplex& s) {
  const int n = s.n;
  for (int i = 0; i < n; ++i) s.pstst[i] = s.pbar[i] + 0.5 * (vertex(s, s.jh)[i] - s.pbar[i]);
  double fstst = 0.0;
  if (!eval(s, s.pstst, fstst)) fstst = 2.0 * s.fsim[s.jh];
  if (fstst > s.fsim[s.jh]) return false;
  replace(s, s.pstst, fstst);
  return true;
}

enum class Pass { kEnd, kRestart };

// Reflection cycles until convergence, the call limit or a failed
// contraction; kRestart when that failure asks for a new simplex at the
// lowest vertex.
Pass iterate(Simplex& s) {
  const int n = s.n;
  int ncycl = 0;
  for (;;) {
    if (mindbl.w[kMdEdm] < s.tol) {
      sstat("converged");
      return Pass::kEnd;
    }
    if (minint.w[kMiCalls] > minint.w[kMiLimit]) {
      sstat("call limit");
      minint.w[kMiLimFlag] = 1;
      return Pass::kEnd;
    }
    centroid(s);
    for (int i = 0; i < n; ++i) s.pstar[i] = s.pbar[i] + (s.pbar[i] - vertex(s, s.jh)[i]);
    double fstar = 0.0;
    if (!eval(s, s.pstar, fstar)) fstar = 2.0 * s.fsim[s.jh];
    const int jhold = s.jh;
    if (fstar < s.fsim[s.jl]) {
      expand(s, fstar);
    } else {
      if (fstar < s.fsim[s.jh]) replace(s, s.pstar, fstar);
      if (s.jh == jhold && !contract(s)) {
        sstat("failed");
        if (s.nrstrt != 0) return Pass::kEnd;
        s.nrstrt = 1;
        sstat("restart");
        for (int i = 0; i < n; ++i) s.x[i] = vertex(s, s.jl)[i];
        return Pass::kRestart;
      }
    }
    if (s.jl == jhold) {
      s.nrstrt = 0;
      ++ncycl;
      const int level = ncycl % 10 == 0 ? 2 : 3;
      if (s.plevel >= level) {
        sstat("progress");
        for (int i = 0; i < n; ++i) s.x[i] = vertex(s, s.jl)[i];
        mtprnt(n, s.x);
      }
    }
  }
}

// End of a pass: try the centroid, then the extents become the steps and
// the lowest vertex the variables.
void end_pass(Simplex& s) {
  const int n = s.n;
  double f = 0.0;
  centroid(s);
  if (eval(s, s.pbar, f) && f < s.fsim[s.jl]) replace(s, s.pbar, f);
  for (int i = 0; i < n; ++i) {
    double lo = vertex(s, 0)[i], hi = lo;
    for (int k = 1; k <= n; ++k) {
      lo = std::min(lo, vertex(s, k)[i]);
      hi = std::max(hi, vertex(s, k)[i]);
    }
    s.dx[i] = hi - lo;
    s.x[i] = vertex(s, s.jl)[i];
  }
  mindbl.w[kMdPen] = s.fsim[s.jl];
  mtputi(n, s.x);
}

}  // namespace

void mtsim1(Mtfun fcn, int m, int n, double* x, double* dx, double* fvec, double* psim,
            double* fsim, double* wa) {
  Simplex s{fcn,
            m,
            n,
            x,
            dx,
            fvec,
            psim,
            fsim,
            wa,
            wa + n,
            wa + 2 * n,
            wa + 3 * n,
            mindbl.w[kMdTol],
            minint.w[kMiLevel]};
  sstat("start");
  double f = 0.0;
  if (!mt_start_point("MTSIM1", fcn, m, n, x, fvec, f)) {
    sstat("unstable");
  } else {
    for (;;) {
      build(s);
      if (iterate(s) == Pass::kRestart) continue;
      end_pass(s);
      // A pass that ends above the tolerance with calls to spare starts
      // once more from its best point.
      if (minint.w[kMiCalls] + 3 * n < minint.w[kMiLimit] && s.nrstrt == 0 &&
          mindbl.w[kMdPen] > 2.0 * (s.tol + 1.0e-16)) {
        s.nrstrt = 1;
        sstat("restart");
        continue;
      }
      break;
    }
  }
  if (s.plevel > 0) mtprnt(n, x);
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
           {"More variables than constraints seen,",
            "SIMPLEX may not converge to optimal solution."});
  const size_t nn = size_t(n), mm = size_t(m);
  std::vector<double> x(nn), dx(nn), fvec(mm), psim(nn * (nn + 1)), fsim(nn + 1), wa(4 * nn);
  mt_allow_calls(calls);
  mtgeti(n, x.data(), dx.data());
  mtsim1(mtfcn, m, n, x.data(), dx.data(), fvec.data(), psim.data(), fsim.data(), wa.data());
}
