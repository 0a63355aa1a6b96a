// LMDIF: the least-squares minimiser of matching (mtlmdf, the command) and
// its Levenberg-Marquardt engine lmdif with fdjac2 (forward-difference
// Jacobian), qrfac (Householder QR with column pivoting), lmpar (the
// trust-region parameter) and qrsolv (the damped least-squares solve),
// after the published MINPACK algorithms.
//
// Differences from those: plain Euclidean norms, the machine precision
// fixed at 1e-16 and the smallest magnitude at 1e-35, a penalty at or below
// the tolerance counts as converged, an unstable trial point is a failed
// step, and the status, counters and reports go through the minimiser
// records. Matrices are column-major with leading dimension ld.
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

// Floors the relative difference step in fdjac2, decides in qrfac when a downdated column norm has
// lost its accuracy, and sets the "accuracy limit" tests of lmdif.
constexpr double kEpsmch = 1.0e-16;
constexpr double kDwarf = 1.0e-35;

// The column offset is computed in size_t, so a large ld * j does not overflow int.
inline double& at(double* a, int ld, int i, int j) { return a[i + size_t(ld) * j]; }

}  // namespace

// Fills fjac one column at a time by stepping a single variable and differencing against fvec,
// which must hold the residuals at the unstepped x. A nonzero iflag from fcn stops the work and
// leaves the remaining columns unset; wa needs m words.
void fdjac2(Mtfun fcn, int m, int n, double* x, const double* fvec, double* fjac, int ldfjac,
            int& iflag, double epsfcn, double* wa) {
  // The step is relative to the variable: lmdif passes epsfcn = 1e-8, so eps is 1e-4 and x = 2 is
  // moved by 2e-4. A variable at zero is moved by eps itself, which keeps the divisor h nonzero.
  const double eps = std::sqrt(std::max(epsfcn, kEpsmch));
  iflag = 0;
  for (int j = 0; j < n; ++j) {
    const double temp = x[j];
    double h = eps * std::fabs(temp);
    if (h == 0.0) h = eps;
    x[j] = temp + h;
    fcn(m, n, x, wa, iflag);
    // Restored before iflag is tested, so the caller gets its point back even when the stepped
    // point fails.
    x[j] = temp;
    if (iflag != 0) return;
    for (int i = 0; i < m; ++i) at(fjac, ldfjac, i, j) = (wa[i] - fvec[i]) / h;
  }
}

// Reduces a to R in place by one Householder reflection per column. On return the strict upper
// triangle holds R, rdiag holds its diagonal, and the diagonal and below hold the reflection
// vectors, which lmdif still needs to transform the residuals. acnorm keeps the original column
// norms in the original column order, while ipvt[j] names the original column now at place j.
void qrfac(int m, int n, double* a, int lda, bool pivot, int32_t* ipvt, int, double* rdiag,
           double* acnorm, double* wa) {
  for (int j = 0; j < n; ++j) {
    acnorm[j] = vmod(m, &at(a, lda, 0, j));
    rdiag[j] = wa[j] = acnorm[j];
    if (pivot) ipvt[j] = j;
  }
  const int minmn = std::min(m, n);
  for (int j = 0; j < minmn; ++j) {
    if (pivot) {
      // The remaining column with the largest norm comes next, so dependent columns gather at the
      // end; a tie keeps the lowest index. Entry j of rdiag and wa need not be saved, because
      // rdiag[j] is rewritten below and wa[j] is not read again.
      int kmax = j;
      for (int k = j; k < n; ++k)
        if (rdiag[k] > rdiag[kmax]) kmax = k;
      if (kmax != j) {
        for (int i = 0; i < m; ++i) std::swap(at(a, lda, i, j), at(a, lda, i, kmax));
        rdiag[kmax] = rdiag[j];
        wa[kmax] = wa[j];
        std::swap(ipvt[j], ipvt[kmax]);
      }
    }
    double ajnorm = vmod(m - j, &at(a, lda, j, j));
    if (ajnorm != 0.0) {
      // Giving the norm the sign of the diagonal makes the scaled diagonal nonnegative, so adding
      // 1 cannot cancel. A column (3, 4) has norm 5, scales to (0.6, 0.8), becomes (1.6, 0.8), and
      // leaves rdiag = -5.
      if (at(a, lda, j, j) < 0.0) ajnorm = -ajnorm;
      for (int i = j; i < m; ++i) at(a, lda, i, j) /= ajnorm;
      at(a, lda, j, j) += 1.0;
      for (int k = j + 1; k < n; ++k) {
        double sum = 0.0;
        for (int i = j; i < m; ++i) sum += at(a, lda, i, j) * at(a, lda, i, k);
        const double temp = sum / at(a, lda, j, j);
        for (int i = j; i < m; ++i) at(a, lda, i, k) -= temp * at(a, lda, i, j);
        // The norm of the rest of column k is updated from the element just moved into R instead
        // of being summed again. Repeated updates lose digits, so once the norm has shrunk far
        // below its last exact value in wa[k], it is recomputed.
        if (pivot && rdiag[k] != 0.0) {
          const double t = at(a, lda, j, k) / rdiag[k];
          rdiag[k] *= std::sqrt(std::max(0.0, 1.0 - t * t));
          const double q = rdiag[k] / wa[k];
          if (0.05 * q * q <= kEpsmch) {
            rdiag[k] = j + 1 < m ? vmod(m - j - 1, &at(a, lda, j + 1, k)) : 0.0;
            wa[k] = rdiag[k];
          }
        }
      }
    }
    rdiag[j] = -ajnorm;
  }
}

// Solves the least-squares system of R extended by the diagonal rows diag, without a new
// factorisation. The work is done on a transposed copy in the lower triangle, so the upper
// triangle survives and lmpar can call this repeatedly with other dampings. The triangular factor
// of the damped system is left in the strict lower triangle, with its diagonal in sdiag.
void qrsolv(int n, double* r, int ldr, const int32_t* ipvt, const double* diag, const double* qtb,
            double* x, double* sdiag, double* wa) {
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) at(r, ldr, i, j) = at(r, ldr, j, i);
    // x serves as storage for the diagonal of R until each element is put back at the end of its
    // elimination pass.
    x[j] = at(r, ldr, j, j);
    wa[j] = qtb[j];
  }
  for (int j = 0; j < n; ++j) {
    const int l = ipvt[j];
    if (diag[l] != 0.0) {
      for (int k = j; k < n; ++k) sdiag[k] = 0.0;
      sdiag[j] = diag[l];
      // Rotating the diagonal row into R fills in elements to its right, so the row is carried in
      // sdiag and rotated away column by column. qtbpj is its right-hand side, which starts at
      // zero.
      double qtbpj = 0.0;
      for (int k = j; k < n; ++k) {
        if (sdiag[k] == 0.0) continue;
        double sn, cs;
        const double rkk = at(r, ldr, k, k);
        // Dividing the smaller magnitude by the larger keeps the ratio at or below 1 in size. With
        // rkk = 3 and sdiag = 4, cotan is 0.75, sn is 0.8, cs is 0.6, and the new diagonal is 5.
        if (std::fabs(rkk) < std::fabs(sdiag[k])) {
          const double cotan = rkk / sdiag[k];
          sn = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
          cs = sn * cotan;
        } else {
          const double tn = sdiag[k] / rkk;
          cs = 0.5 / std::sqrt(0.25 + 0.25 * tn * tn);
          sn = cs * tn;
        }
        at(r, ldr, k, k) = cs * rkk + sn * sdiag[k];
        const double temp = cs * wa[k] + sn * qtbpj;
        qtbpj = -sn * wa[k] + cs * qtbpj;
        wa[k] = temp;
        for (int i = k + 1; i < n; ++i) {
          const double t = cs * at(r, ldr, i, k) + sn * sdiag[i];
          sdiag[i] = -sn * at(r, ldr, i, k) + cs * sdiag[i];
          at(r, ldr, i, k) = t;
        }
      }
    }
    sdiag[j] = at(r, ldr, j, j);
    at(r, ldr, j, j) = x[j];
  }
  // From the first zero diagonal on, the solution components are set to zero and back substitution
  // covers only the leading block, so there is no division by zero.
  int nsing = n;
  for (int j = 0; j < n; ++j) {
    if (sdiag[j] == 0.0 && nsing == n) nsing = j;
    if (nsing < n) wa[j] = 0.0;
  }
  for (int k = 0; k < nsing; ++k) {
    const int j = nsing - 1 - k;
    double sum = 0.0;
    for (int i = j + 1; i < nsing; ++i) sum += at(r, ldr, i, j) * wa[i];
    wa[j] = (wa[j] - sum) / sdiag[j];
  }
  // Undoes the column pivoting, so x is in the order of the original variables.
  for (int j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// Finds the damping par for which the scaled step diag * x has a length within 10% of delta. The
// undamped step is tried first; if it is too long, par is refined by a Newton iteration kept
// between parl and paru. The incoming par is the first guess. Elements of diag must be nonzero,
// which lmdif ensures.
void lmpar(int n, double* r, int ldr, const int32_t* ipvt, const double* diag, const double* qtb,
           double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2) {
  int nsing = n;
  for (int j = 0; j < n; ++j) {
    wa1[j] = qtb[j];
    if (at(r, ldr, j, j) == 0.0 && nsing == n) nsing = j;
    if (nsing < n) wa1[j] = 0.0;
  }
  for (int k = 0; k < nsing; ++k) {
    const int j = nsing - 1 - k;
    wa1[j] /= at(r, ldr, j, j);
    const double temp = wa1[j];
    for (int i = 0; i < j; ++i) wa1[i] -= at(r, ldr, i, j) * temp;
  }
  for (int j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];
  int iter = 0;
  for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
  double dxnorm = vmod(n, wa2);
  double fp = dxnorm - delta;
  // An undamped step up to 10% too long is accepted: with delta = 2 and length 2.15, fp is 0.15,
  // not above 0.2. iter then stays 0 and par is set to zero at the end.
  if (fp > 0.1 * delta) {
    double parl = 0.0;
    // The Newton lower bound divides by the diagonal of R, so it exists only at full rank;
    // otherwise parl stays zero.
    if (nsing >= n) {
      for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        wa1[j] = diag[l] * (wa2[l] / dxnorm);
      }
      for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < j; ++i) sum += at(r, ldr, i, j) * wa1[i];
        wa1[j] = (wa1[j] - sum) / at(r, ldr, j, j);
      }
      const double temp = vmod(n, wa1);
      parl = ((fp / delta) / temp) / temp;
    }
    // The scaled gradient length over delta bounds par from above.
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int i = 0; i <= j; ++i) sum += at(r, ldr, i, j) * qtb[i];
      wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = vmod(n, wa1);
    double paru = gnorm / delta;
    if (paru == 0.0) paru = kDwarf / std::min(delta, 0.1);
    par = std::max(par, parl);
    par = std::min(par, paru);
    if (par == 0.0) par = gnorm / dxnorm;
    for (;;) {
      ++iter;
      if (par == 0.0) par = std::max(kDwarf, 0.001 * paru);
      const double sp = std::sqrt(par);
      // The damping acts on squared lengths, so the rows handed to qrsolv carry the square root of
      // par.
      for (int j = 0; j < n; ++j) wa1[j] = sp * diag[j];
      qrsolv(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
      for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
      dxnorm = vmod(n, wa2);
      const double temp = fp;
      fp = dxnorm - delta;
      // Besides the 10% match, the loop ends when there is no positive lower bound and the step,
      // already too short, has not grown, or after ten rounds.
      if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= temp && temp < 0.0) || iter == 10)
        break;
      for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        wa1[j] = diag[l] * (wa2[l] / dxnorm);
      }
      // Forward substitution with the damped factor that qrsolv has just left in sdiag and the
      // strict lower triangle; it gives the slope for the Newton correction parc.
      for (int j = 0; j < n; ++j) {
        wa1[j] /= sdiag[j];
        const double t = wa1[j];
        for (int i = j + 1; i < n; ++i) wa1[i] -= at(r, ldr, i, j) * t;
      }
      const double tn = vmod(n, wa1);
      const double parc = ((fp / delta) / tn) / tn;
      // A step still too long means par is too small and raises the lower bound; a step too short
      // lowers the upper one.
      if (fp > 0.0) parl = std::max(parl, par);
      if (fp < 0.0) paru = std::min(paru, par);
      par = std::max(parl, par + parc);
    }
  }
  if (iter == 0) par = 0.0;
}

// Each outer pass builds and factors one Jacobian; the inner loop then tries steps from it,
// shrinking the radius delta until one is accepted or a stopping test holds. x and fvec change
// only together, on acceptance. Work arrays are reused: wa1 goes from R's diagonal to the step,
// wa2 from column norms to the trial point, and wa4 holds trial residuals.
void lmdif(Mtfun fcn, int m, int n, double* x, double* fvec, double ftol, double* diag,
           double factor, double* fjac, int ldfjac, int32_t* ipvt, double* qtf, double* wa1,
           double* wa2, double* wa3, double* wa4) {
  int info = 0;
  const double xtol = 1.0e-8, gtol = 1.0e-8;
  mt_set_status("LMDIF", "start");
  const int plevel = minint.w[kMiLevel];
  int iflag = 0;
  // Declared before the first goto, since C++ forbids a jump past an initialisation into its
  // scope.
  double fnorm = 0.0, fnorm1 = 0.0, delta = 0.0, par = 0.0, xnorm = 0.0, pnorm = 0.0;
  double gnorm = 0.0, actred = 0.0, prered = 0.0, dirder = 0.0, ratio = 0.0;
  int iter = 0;
  if (n <= 0 || m < n || ldfjac < m || ftol < 0.0 || minint.w[kMiLimit] <= 0 || factor <= 0.0)
    goto done;
  fcn(m, n, x, fvec, iflag);
  minint.w[kMiCalls] += 1;
  if (iflag != 0) {
    mtmess('W', "LMDIF",
           {"Matching stopped, start point seems to be unstable,",
            "(Maybe a \"LINE = ...\" condition is unstable)."});
    info = -1;
    goto done;
  }
  fnorm = vmod(m, fvec);
  mindbl.w[kMdPen] = mindbl.w[kMdEdm] = fnorm * fnorm;
  if (!mt_finite_start("LMDIF", mindbl.w[kMdPen])) {
    info = -1;
    goto done;
  }
  if (mindbl.w[kMdPen] <= ftol) {
    info = 4;
    goto done;
  }
  if (plevel > 0) mtprnt(n, x);
  par = 0.0;
  iter = 1;
  for (;;) {
    fdjac2(fcn, m, n, x, fvec, fjac, ldfjac, iflag, xtol, wa4);
    minint.w[kMiCalls] += n;
    if (iflag != 0) {
      info = -1;
      goto done;
    }
    qrfac(m, n, fjac, ldfjac, true, ipvt, n, wa1, wa2, wa3);
    if (iter == 1) {
      for (int j = 0; j < n; ++j) {
        // A variable with no effect on the residuals gets scale 1, so that divisions by diag stay
        // defined.
        diag[j] = wa2[j] == 0.0 ? 1.0 : wa2[j];
        wa3[j] = diag[j] * x[j];
      }
      xnorm = vmod(n, wa3);
      delta = factor * xnorm;
      if (delta == 0.0) delta = factor;
    }
    // Applies the stored reflections to a copy of the residuals and keeps the first n results in
    // qtf. Each diagonal element belongs to its reflection until that has been applied; only then
    // may R's diagonal from wa1 replace it.
    for (int i = 0; i < m; ++i) wa4[i] = fvec[i];
    for (int j = 0; j < n; ++j) {
      const double ajj = at(fjac, ldfjac, j, j);
      if (ajj != 0.0) {
        double sum = 0.0;
        for (int i = j; i < m; ++i) sum += at(fjac, ldfjac, i, j) * wa4[i];
        const double temp = -sum / ajj;
        for (int i = j; i < m; ++i) wa4[i] += at(fjac, ldfjac, i, j) * temp;
      }
      at(fjac, ldfjac, j, j) = wa1[j];
      qtf[j] = wa4[j];
    }
    // gnorm is the largest cosine between the residual vector and a Jacobian column. Near zero, no
    // variable can reduce the penalty to first order.
    gnorm = 0.0;
    if (fnorm != 0.0) {
      for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        if (wa2[l] == 0.0) continue;
        double sum = 0.0;
        for (int i = 0; i <= j; ++i) sum += at(fjac, ldfjac, i, j) * (qtf[i] / fnorm);
        gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
      }
    }
    if (gnorm <= gtol) {
      info = 4;
      goto done;
    }
    // The scales can only grow, so a column that becomes small does not suddenly allow long steps.
    for (int j = 0; j < n; ++j) diag[j] = std::max(diag[j], wa2[j]);
    do {
      lmpar(n, fjac, ldfjac, ipvt, diag, qtf, delta, par, wa1, wa2, wa3, wa4);
      for (int j = 0; j < n; ++j) {
        // lmpar solves for the residuals themselves, so the step that reduces them is its
        // negative.
        wa1[j] = -wa1[j];
        wa2[j] = x[j] + wa1[j];
        wa3[j] = diag[j] * wa1[j];
      }
      pnorm = vmod(n, wa3);
      if (iter == 1) delta = std::min(delta, pnorm);
      fcn(m, n, wa2, wa4, iflag);
      minint.w[kMiCalls] += 1;
      // An unstable trial counts as twice the old norm, which makes actred 1 - 4 = -3, so the step
      // is rejected and the radius reduced.
      fnorm1 = iflag != 0 ? 2.0 * fnorm : vmod(m, wa4);
      actred = -1.0;
      if (0.1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
      // R times the permuted step has the same length as the Jacobian times the step, so the
      // linear prediction needs no further function call.
      for (int j = 0; j < n; ++j) {
        wa3[j] = 0.0;
        const double temp = wa1[ipvt[j]];
        for (int i = 0; i <= j; ++i) wa3[i] += at(fjac, ldfjac, i, j) * temp;
      }
      const double temp1 = vmod(n, wa3) / fnorm;
      const double temp2 = std::sqrt(par) * pnorm / fnorm;
      prered = temp1 * temp1 + temp2 * temp2 / 0.5;
      dirder = -(temp1 * temp1 + temp2 * temp2);
      ratio = prered != 0.0 ? actred / prered : 0.0;
      // Poor agreement with the prediction cuts the radius by a factor between 0.1 and 0.5 and
      // raises par to match. Good agreement, or an undamped step, sets the radius to twice the
      // step length and halves par; between the two both stay.
      if (ratio <= 0.25) {
        double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
        delta = temp * std::min(delta, pnorm / 0.1);
        par = par / temp;
      } else if (par == 0.0 || ratio >= 0.75) {
        delta = pnorm / 0.5;
        par = 0.5 * par;
      }
      if (ratio >= 1.0e-4) {
        for (int j = 0; j < n; ++j) {
          x[j] = wa2[j];
          wa2[j] = diag[j] * x[j];
        }
        for (int i = 0; i < m; ++i) fvec[i] = wa4[i];
        xnorm = vmod(n, wa2);
        fnorm = fnorm1;
        ++iter;
        mindbl.w[kMdPen] = fnorm * fnorm;
        mindbl.w[kMdEdm] = mindbl.w[kMdPen] * gnorm;
        mt_set_status("LMDIF", "progress");
        const int level = iter % 10 == 0 ? 2 : 3;
        if (plevel >= level) mtprnt(n, x);
      }
      const bool reduced = std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0;
      if (reduced) info = 1;
      if (delta <= xtol * xnorm) info = 2;
      if (reduced && info == 2) info = 3;
      if (mindbl.w[kMdPen] <= ftol) info = 4;
      if (info != 0) goto done;
      // The limit is tested only after a trial step, so the call count can end above it. Later
      // assignments win, so an accuracy limit replaces the call limit in the reported status.
      if (minint.w[kMiCalls] >= minint.w[kMiLimit]) info = 5;
      if (std::fabs(actred) <= kEpsmch && prered <= kEpsmch && 0.5 * ratio <= 1.0) info = 6;
      if (delta <= kEpsmch * xnorm) info = 7;
      if (gnorm <= kEpsmch) info = 8;
      if (info != 0) goto done;
    } while (ratio < 1.0e-4);
  }
done:
  // Every exit stores x, which is the last accepted point, or the start point if no step was
  // accepted.
  mtputi(n, x);
  switch (info) {
    case -1: mt_set_status("LMDIF", "unstable"); break;
    case 0: mt_set_status("LMDIF", "error"); break;
    case 5: mt_set_status("LMDIF", "call limit"); break;
    case 6:
    case 7:
    case 8: mt_set_status("LMDIF", "accuracy limit"); break;
    default: mt_set_status("LMDIF", "converged"); break;
  }
  if (plevel > 0) mtprnt(n, x);
}

void mtlmdf() {
  const double tol = mt_tol(1.0e-8);
  int32_t calls = 1000;
  utgint(refer[kRfCmd], 2, 2, &calls);
  const int m = minint.w[kMiNcon], n = minint.w[kMiNvar];
  bool stop = !mt_seen("MTLMDF", m, n);
  if (n > m) {
    aawarn("MTLMDF", "LMDIF command cannot handle problems with more parameters than constraints.");
    stop = true;
  }
  if (stop || status.w[kStErr] || status.w[kStScan]) return;
  const size_t nn = size_t(n), mm = size_t(m);
  // fvec and wa4 hold residuals and need m words; fjac has m rows, passed below as its leading
  // dimension. steps only receives what mtgeti returns, since fdjac2 picks its own steps.
  std::vector<double> x(nn), steps(nn), fvec(mm), diag(nn), fjac(mm * nn), qtf(nn), wa1(nn),
      wa2(nn), wa3(nn), wa4(mm);
  std::vector<int32_t> ipvt(nn);
  mt_allow_calls(calls);
  mtgeti(n, x.data(), steps.data());
  lmdif(mtfcn, m, n, x.data(), fvec.data(), tol, diag.data(), 1.0, fjac.data(), m, ipvt.data(),
        qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
}
