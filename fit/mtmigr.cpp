// MIGRAD: the variable-metric minimiser of matching. mtmigr (the command),
// mtmig1 (the iterations: line search along -Vg, rank-two update of the
// inverse-Hessian estimate V), mtderi (gradient and diagonal second
// derivatives), mthess (full Hessian, inverted into V) and mtline (the
// parabolic line search).
//
// V is kept for the whole matching mode; it is meaningful while the
// covariance status (minint word 2) is not 0. An inversion that fails
// replaces V by the diagonal 1/|g2| with covariance status 0.
//
// The derivative step starts at 1e-8 of the variable. Where the second
// difference of the penalty is not clear of its noise, or the second
// derivative is not positive and finite, the step grows (at least tenfold
// each time) up to the variable's STEP, kept by mtmig1 in the seventh block
// of wa, and the pair is taken again.
#include "fit/mt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "optics/m66.h"
#include "optics/solver.h"

void mt_set_status(const char* method, const char* stat);

namespace {

std::vector<double> covariance;  // V of the mode, n x n

// The variables' steps while mtmig1 runs (the limit of the derivative
// step), else null: the derivatives then keep their first step.
const double* step_limit = nullptr;

// The penalty of a long line is good to about 1e-12 of its value (tunes and
// beta functions are sums over thousands of maps); a second difference is
// clear of that noise when it exceeds a thousand times it.
constexpr double kClear = 1.0e-9;

void mstat(const char* s) { mt_set_status("MIGRAD", s); }

// Estimated distance: half of g'Vg, at most the penalty; the penalty when
// g'Vg is NaN (the gradient of an infinite penalty).
double edm_of(double half_gvg) {
  const double pen = mindbl.w[kMdPen];
  return half_gvg < pen ? half_gvg : pen;
}

// V := inverse of V; on failure V := diag(1/|g2|) and covariance status 0.
void invert(double* v, int n, const double* g2) {
  bool eflag = false;
  symsol(v, n, eflag);
  if (!eflag) return;
  for (int i = 0; i < n * n; ++i) v[i] = 0.0;
  for (int i = 0; i < n; ++i) v[i + n * i] = 1.0 / std::fabs(g2[i]);
  minint.w[kMiCovar] = 0;
}

// One stable pair at x(i) +- h: the step is halved after an instability,
// at most ten times; false when every cycle was unstable. fa and fb (out)
// the penalties at x(i) + h and x(i) - h.
bool pair(Mtfun fcn, int m, int n, double* x, double* fvec, int i, double& h, double& fa,
          double& fb) {
  const double xsave = x[i];
  bool ok = false;
  for (int cycle = 0; cycle < 10 && !ok; ++cycle) {
    x[i] = xsave + h;
    if (mt_eval(fcn, m, n, x, fvec, fa)) {
      x[i] = xsave - h;
      if (mt_eval(fcn, m, n, x, fvec, fb)) ok = true;
    }
    if (!ok) h /= 2.0;
  }
  x[i] = xsave;
  return ok;
}

// Derivatives of variable i; step h (in) from the caller's rule, (out) the
// step of the pair used; f2 (out) the value at x(i) + h of that pair. A
// step that leaves the second difference in the noise is enlarged to the
// one at which a penalty with this value and slope and a zero minimum
// (curvature g^2/(2F)) would give ten times the clear level, and at least
// tenfold, up to the variable's step; non-finite penalties keep the first
// pair.
void derivative(Mtfun fcn, int m, int n, double* x, double* g, double* g2, double* fvec, int i,
                double& h, double& f2) {
  const double pen = mindbl.w[kMdPen];
  double f1 = pen;
  f2 = pen;
  if (pair(fcn, m, n, x, fvec, i, h, f2, f1)) {
    const double limit = step_limit != nullptr ? step_limit[i] : 0.0;
    while (h < limit && std::isfinite(pen) && std::isfinite(f1) && std::isfinite(f2)) {
      const double d2 = f2 + f1 - 2.0 * pen;
      const double scale = std::max({std::fabs(pen), std::fabs(f1), std::fabs(f2)});
      const double c = d2 / (h * h);
      if (std::fabs(d2) > kClear * scale && c > 0.0 && std::isfinite(c)) break;
      const double slope = (f2 - f1) / (2.0 * h);
      double next = 10.0 * h;
      if (slope != 0.0 && scale > 0.0) {
        const double want = std::sqrt(10.0 * kClear * scale * 2.0 * scale) / std::fabs(slope);
        if (want > next) next = want;
      }
      next = std::min(next, limit);
      double big = next, fa = 0.0, fb = 0.0;
      if (!pair(fcn, m, n, x, fvec, i, big, fa, fb) || big != next) break;
      h = next;
      f2 = fa;
      f1 = fb;
    }
  } else {
    f1 = f2 = pen;
  }
  g[i] = (f2 - f1) / (2.0 * h);
  g2[i] = (f2 + f1 - 2.0 * pen) / (h * h);
  if (g2[i] == 0.0) g2[i] = 1.0;
}

}  // namespace

void mtderi(Mtfun fcn, int m, int n, double* x, double* g, double* g2, double* fvec) {
  for (int i = 0; i < n; ++i) {
    double h = x[i] == 0.0 ? 1.0e-8 : 1.0e-8 * std::fabs(x[i]);
    double f2 = 0.0;
    derivative(fcn, m, n, x, g, g2, fvec, i, h, f2);
  }
  mtputi(n, x);
}

void mthess(Mtfun fcn, int m, int n, double* v, double* x, double* g, double* g2, double* fvec,
            double* scratch) {
  double* hs = scratch;
  double* f2s = scratch + n;
  const double pen = mindbl.w[kMdPen];
  for (int i = 0; i < n; ++i) {
    hs[i] = 1.0e-8 * std::max(std::fabs(x[i]), 1.0);
    derivative(fcn, m, n, x, g, g2, fvec, i, hs[i], f2s[i]);
    v[i + n * i] = g2[i];
  }
  for (int i = 0; i + 1 < n; ++i) {
    const double xi = x[i];
    x[i] = xi + hs[i];
    for (int j = i + 1; j < n; ++j) {
      const double xj = x[j];
      x[j] = xj + hs[j];
      double f = 0.0;
      const double e = mt_eval(fcn, m, n, x, fvec, f)
                           ? (f + pen - f2s[i] - f2s[j]) / (hs[i] * hs[j])
                           : 0.0;
      v[i + n * j] = v[j + n * i] = e;
      x[j] = xj;
    }
    x[i] = xi;
  }
  mtputi(n, x);
  mtpsdf(v, n);
  invert(v, n, g2);
}

void mtline(Mtfun fcn, int m, int n, double* x, double* dir, double* fvec, double* xt, int& iflag) {
  double sval[3], fval[3];
  double overal = 1000.0, undral = -100.0;
  sval[0] = 0.0;
  fval[0] = mindbl.w[kMdPen];
  double svmin = 0.0, fvmin = mindbl.w[kMdPen];
  int npts = 0;
  for (int i = 0; i < n; ++i) xt[i] = x[i];
  double slamin = 0.0;
  for (int i = 0; i < n; ++i) {
    if (dir[i] == 0.0) continue;
    const double r = std::fabs(x[i] / dir[i]);
    if (slamin == 0.0 || r < slamin) slamin = r;
  }
  if (slamin == 0.0) slamin = 1.0e-16;
  slamin *= 1.0e-16;
  double slamax = 5.0;
  const double tol8 = 0.05;
  double slam = 1.0;
  auto at = [&](double s, double& f) {
    for (int i = 0; i < n; ++i) x[i] = xt[i] + s * dir[i];
    ++npts;
    return mt_eval(fcn, m, n, x, fvec, f);
  };
  double f = 0.0;
  for (;;) {
    sval[1] = slam;
    if (at(slam, f)) break;
    slam /= 2.0;
    if (!(slam > slamin)) goto finish;  // also ends on a NaN slamin
  }
  fval[1] = f;
  if (f < fvmin) {
    svmin = slam;
    fvmin = f;
  }
  if (slam < 1.0) goto finish;
  slam = 0.5;
  sval[2] = slam;
  if (!at(slam, f)) goto finish;
  fval[2] = f;
  if (f < fvmin) {
    svmin = slam;
    fvmin = f;
  }
  for (;;) {
    // Parabola through the three points.
    slamax = std::max(slamax, 2.0 * std::fabs(svmin));
    const double s21 = sval[1] - sval[0], s32 = sval[2] - sval[1], s13 = sval[0] - sval[2];
    const double den = s21 * s32 * s13;
    const double c2 = (s32 * fval[0] + s13 * fval[1] + s21 * fval[2]) / den;
    const double c1 = ((sval[2] + sval[1]) * s32 * fval[0] + (sval[0] + sval[2]) * s13 * fval[1] +
                       (sval[1] + sval[0]) * s21 * fval[2]) /
                      den;
    if (c2 >= 0.0) {
      slam = svmin + std::copysign(slamax, c1 - 2.0 * c2 * svmin);
    } else {
      slam = c1 / (2.0 * c2);
      if (slam > svmin + slamax) slam = svmin + slamax;
      if (slam <= svmin - slamax) slam = svmin - slamax;
    }
    slam = slam > 0.0 ? std::min(slam, overal) : std::max(slam, undral);
    double f3 = 0.0;
    for (;;) {
      const double tol9 = tol8 * std::max(slam, 1.0);
      for (int k = 0; k < 3; ++k)
        if (std::fabs(slam - sval[k]) < tol9) goto finish;
      if (!at(slam, f3)) goto finish;
      int nvmax = 0;
      if (fval[1] > fval[nvmax]) nvmax = 1;
      if (fval[2] > fval[nvmax]) nvmax = 2;
      if (f3 >= fval[nvmax]) {
        if (npts > 11) goto finish;
        if (slam > svmin) overal = std::min(overal, slam - tol8);
        if (slam <= svmin) undral = std::max(undral, slam + tol8);
        slam = (slam + svmin) / 2.0;
        continue;
      }
      sval[nvmax] = slam;
      fval[nvmax] = f3;
      if (f3 < fvmin) {
        svmin = slam;
        fvmin = f3;
      } else {
        if (slam > svmin) overal = std::min(overal, slam - tol8);
        if (slam < svmin) undral = std::max(undral, slam + tol8);
      }
      break;
    }
    if (npts > 11) break;
  }
finish:
  mindbl.w[kMdPen] = fvmin;
  for (int i = 0; i < n; ++i) {
    dir[i] *= svmin;
    x[i] = xt[i] + dir[i];
  }
  mtputi(n, x);
  iflag = svmin == 0.0 ? 2 : 0;
}

void mtmig1(Mtfun fcn, int m, int n, double* x, double* dir, double* fvec, double* v, double* wa) {
  double* g = wa;
  double* g2 = wa + n;
  double* vg = wa + 2 * n;
  double* nu = wa + 3 * n;
  double* gs = wa + 4 * n;
  double* xt = wa + 5 * n;
  const double tol = mindbl.w[kMdTol];
  const int plevel = minint.w[kMiLevel];
  double* steps = wa + 6 * n;
  for (int i = 0; i < n; ++i) steps[i] = std::fabs(dir[i]);
  step_limit = steps;
  int nrstrt = 0, npsdf = 0, improv = 0, iter = 0, iflag = 0;
  double f = 0.0, gdel = 0.0, gssq = 0.0, gvg = 0.0, delgam = 0.0;
  auto gvgv = [&](const double* a, const double* b) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) s += a[i] * v[i + n * j] * b[j];
    return s;
  };
  auto repair = [&]() {
    invert(v, n, g2);
    mtpsdf(v, n);
    invert(v, n, g2);
    npsdf = 1;
  };
  if (!mt_start_point("MTMIG1", fcn, m, n, x, fvec, f)) {
    mstat("unstable");
    goto end;
  }
  mstat("start");
start:
  if (minint.w[kMiStrat] == 2 || (minint.w[kMiStrat] > 2 && minint.w[kMiCovar] <= 1)) {
    mthess(fcn, m, n, v, x, g, g2, fvec, vg);
    npsdf = 0;
  } else {
    mtderi(fcn, m, n, x, g, g2, fvec);
    if (minint.w[kMiCovar] <= 1) {
      for (int i = 0; i < n * n; ++i) v[i] = 0.0;
      for (int i = 0; i < n; ++i) v[i + n * i] = 1.0 / g2[i];
    }
  }
  improv = 0;
  mindbl.w[kMdEdm] = edm_of(gvgv(g, g) / 2.0);
  if (plevel > 0) mtprnt(n, x);
  iter = 0;
  for (;;) {
    if (minint.w[kMiCalls] >= minint.w[kMiLimit]) {
      mstat("call limit");
      minint.w[kMiLimFlag] = 1;
      goto end;
    }
    for (int i = 0; i < n; ++i) gs[i] = g[i];
    gssq = vdot(n, g, g);
    gdel = 0.0;
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j) s += v[i + n * j] * g[j];
      dir[i] = -s;
      gdel += dir[i] * g[i];
    }
    if (gssq == 0.0) goto converge;
    if (!(gdel < 0.0)) {  // not downhill, or NaN from an infinite penalty
      mstat("not posdef");
      if (npsdf == 0) {
        repair();
        continue;
      }
      if (++nrstrt > minint.w[kMiStrat]) goto end;
      goto start;
    }
    mtline(fcn, m, n, x, dir, fvec, xt, iflag);
    if (iflag != 0) {
      if (mindbl.w[kMdEdm] < 0.001 * tol) goto converge;
      mstat("accuracy limit");
      if (mindbl.w[kMdEdm] < 2.0e-16 * mindbl.w[kMdPen]) goto end;
      if (minint.w[kMiStrat] == 0 && nrstrt == 0) {
        minint.w[kMiStrat] = 1;
        nrstrt = 1;
        mstat("restart");
        goto start;
      }
      mstat("failed");
      goto end;
    }
    mtderi(fcn, m, n, x, g, g2, fvec);
    npsdf = 0;
    for (int i = 0; i < n; ++i) nu[i] = g[i] - gs[i];  // gamma, until the update
    for (;;) {
      for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += v[i + n * j] * nu[j];
        vg[i] = s;
      }
      gvg = vdot(n, nu, vg);
      delgam = vdot(n, dir, nu);
      mindbl.w[kMdEdm] = edm_of(gvgv(g, g) / 2.0);
      if (mindbl.w[kMdEdm] >= 0.0 && mindbl.w[kMdEdm] < 1.0e-4 * tol) goto converge;
      ++iter;
      const int level = iter % 10 == 0 ? 2 : 3;
      if (plevel >= level) {
        mstat("progress");
        mtprnt(n, x);
      }
      if (mindbl.w[kMdEdm] >= 0.0 && gvg > 0.0) break;
      mstat("not posdef");
      minint.w[kMiCovar] = 0;
      if (npsdf == 1) goto end;
      repair();
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) v[i + n * j] += dir[i] * dir[j] / delgam - vg[i] * vg[j] / gvg;
    if (delgam > gvg) {
      for (int i = 0; i < n; ++i) nu[i] = dir[i] / delgam - vg[i] / gvg;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) v[i + n * j] += 2.0 * gvg * nu[i] * nu[j];
    }
    ++improv;
    if (improv >= n) minint.w[kMiCovar] = 3;
  }
converge:
  if (minint.w[kMiStrat] > 1 || (minint.w[kMiStrat] == 1 && minint.w[kMiCovar] <= 2)) {
    mthess(fcn, m, n, v, x, g, g2, fvec, vg);
    npsdf = 0;
    mstat("restart");
    if (mindbl.w[kMdEdm] > 0.001 * tol) goto start;
  }
  mstat("converged");
  if (minint.w[kMiCovar] == 2) mstat("not posdef");
  if (minint.w[kMiCovar] <= 1) mstat("uncertain");
end:
  step_limit = nullptr;
  mtputi(n, x);
  if (plevel > 0) mtprnt(n, x);
}

void mtmigr() {
  mt_tol(1.0e-8);
  int32_t v[2] = {1000, 1};
  utgint(refer[kRfCmd], 2, 3, v);
  minint.w[kMiStrat] = v[1];
  const int m = minint.w[kMiNcon], n = minint.w[kMiNvar];
  bool stop = !mt_seen("MTMIGR", m, n);
  if (stop || status.w[kStErr] || status.w[kStScan]) return;
  if (n > m)
    mtmess('W', "MTMIGR",
           {"More variables than constraints seen,",
            "MIGRAD may not converge to optimal solution."});
  const size_t nn = size_t(n), mm = size_t(m);
  if (covariance.size() != nn * nn) {
    covariance.assign(nn * nn, 0.0);
    minint.w[kMiCovar] = 0;
  }
  std::vector<double> x(nn), dir(nn), fvec(mm), wa(7 * nn);
  mt_allow_calls(v[0]);
  mtgeti(n, x.data(), dir.data());
  mtmig1(mtfcn, m, n, x.data(), dir.data(), fvec.data(), covariance.data(), wa.data());
}
