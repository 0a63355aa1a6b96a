// hatune and hacfit: HTUNE, the two first-order chromaticities set to their
// targets by Newton steps of least norm in the HVARY variables, with the
// Jacobian from forward differences of hachcl. The minimiser records of
// matching serve during the fit and are restored afterwards.
#include "fit/ha.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "platform/fio.h"

namespace {

// Drives two chromaticities to requested targets by adjusting the matching variables. hatune
// decodes the targets and tolerance and hands them to hacfit, which repeats a cycle: store the
// variables with mtputi, evaluate with hachcl, test the penalty, build the Jacobian, update.
// hachcl receives no variables, so mtputi has to come before each evaluation. Progress travels
// through the shared minint, mindbl and minchr records, which mtprnt reports from.
void set_text(char* dst, int len, const char* text) {
  std::memset(dst, ' ', size_t(len));
  std::memcpy(dst, text, std::min<size_t>(std::strlen(text), size_t(len)));
}

void chrom_line(double qx, double qy) {
  const char* fmt = "(' '/' Chromaticity: Horizontal = ',f12.6,',  vertical = ',f12.6/' ')";
  fio::write(zunit.w[kZuPrint], fmt, {qx, qy});
  if (zunit.w[kZuEcho] != zunit.w[kZuPrint]) fio::write(zunit.w[kZuEcho], fmt, {qx, qy});
}

}  // namespace

void hatune() {
  double v[3] = {0.0, 0.0, 0.0};
  utgflt(refer[kRfCmd], 1, 3, v);
  // A zero tolerance becomes 1e-16. It is compared with a sum of squared errors, so that floor
  // corresponds to errors near 1e-8.
  const double prec = std::max(v[2], 1.0e-16);
  if (minint.w[kMiNvar] < 2) {
    aawarn("HTUNE", "Cannot tune chromaticities, need at least 2 variables.");
    return;
  }
  const int u = zunit.w[kZuPrint];
  prpage(u);
  prline(u);
  fio::write(u, "(' '/' Tuning sextupoles for Qx'' = ',f12.6,', Qy'' = ',f12.6,'.')", {v[0], v[1]});
  hacfit(1, v[0], v[1], prec);
}

void hacfit(int iprint, double tx, double ty, double prec) {
  const int n = minint.w[kMiNvar];
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> x(nn), jx(nn), jy(nn);
  // jx only receives the variables' steps here; the Jacobian loop overwrites them before they are
  // read.
  mtgeti(n, x.data(), jx.data());
  const Minchr saved = minchr;
  const int32_t calls = minint.w[kMiCalls];
  const double edm = mindbl.w[kMdEdm], pen = mindbl.w[kMdPen];
  set_text(minchr.method, 8, "HTUNE");
  set_text(minchr.status, 16, "start");
  minint.w[kMiCalls] = 0;
  // Relative difference step: with prec 1e-6, a variable at 2.0 moves by 2e-6, and one at zero by
  // 1e-6.
  const double eps = std::max(prec, 1.0e-8);
  double xix0 = 0.0, xiy0 = 0.0;
  // True while xix0 and xiy0 belong to the current x; a Newton update clears it.
  bool evaluated = false;
  // The last point whose chromaticities and penalty are finite.
  std::vector<double> good;
  auto restore = [&]() {
    minchr = saved;
    minint.w[kMiCalls] = calls;
    mindbl.w[kMdEdm] = edm;
    mindbl.w[kMdPen] = pen;
  };
  for (int step = 1; step <= 10; ++step) {
    mtputi(n, x.data());
    hachcl(xix0, xiy0);
    evaluated = true;
    minint.w[kMiCalls] += 1;
    const double errx = xix0 - tx, erry = xiy0 - ty;
    mindbl.w[kMdPen] = mindbl.w[kMdEdm] = errx * errx + erry * erry;
    if (!std::isfinite(mindbl.w[kMdPen])) {
      aawarn("HACFIT", "Unable to tune chromaticity, penalty out of range.");
      // Empty only on the first step, when x still holds the start values, so restoring the
      // records is enough.
      if (good.empty()) {
        restore();
        return;
      }
      // Back to the last finite point.
      x = good;
      mtputi(n, x.data());
      hachcl(xix0, xiy0);
      minint.w[kMiCalls] += 1;
      const double gx = xix0 - tx, gy = xiy0 - ty;
      mindbl.w[kMdPen] = mindbl.w[kMdEdm] = gx * gx + gy * gy;
      set_text(minchr.status, 16, "failed");
      break;
    }
    good = x;
    if (prec >= mindbl.w[kMdPen]) {
      set_text(minchr.status, 16, "converged");
      break;
    }
    if (iprint) {
      if ((step == 1 && minint.w[kMiLevel] >= 1) || minint.w[kMiLevel] >= 2) mtprnt(n, x.data());
      set_text(minchr.status, 16, "progress");
    }
    // Counts the n evaluations of the loop below in advance.
    minint.w[kMiCalls] += n;
    for (int i = 0; i < n; ++i) {
      double h = eps * std::fabs(x[size_t(i)]);
      if (h == 0.0) h = eps;
      const double keep = x[size_t(i)];
      x[size_t(i)] += h;
      // Stores the displaced point. Resetting x[i] afterwards changes only the local array, so the
      // last displacement stays in the attributes until the next mtputi.
      mtputi(n, x.data());
      double qx = 0.0, qy = 0.0;
      hachcl(qx, qy);
      jx[size_t(i)] = (qx - xix0) / h;
      jy[size_t(i)] = (qy - xiy0) / h;
      x[size_t(i)] = keep;
    }
    double cxx = 0.0, cxy = 0.0, cyy = 0.0;
    for (int i = 0; i < n; ++i) {
      cxx += jx[size_t(i)] * jx[size_t(i)];
      cxy += jx[size_t(i)] * jy[size_t(i)];
      cyy += jy[size_t(i)] * jy[size_t(i)];
    }
    // Vanishes when the two Jacobian rows are parallel, as when the variables shift both
    // chromaticities in one fixed ratio.
    const double det = cxx * cyy - cxy * cxy;
    if (std::fabs(det) < 9.99999993922529e-9) {
      aawarn("HACFIT", "Unable to tune chromaticity, variables have no effect.");
      set_text(minchr.status, 16, "failed");
      // Back to the point whose chromaticities are printed.
      mtputi(n, x.data());
      evaluated = true;
      break;
    }
    // Multipliers of the 2x2 normal system. With jx = (2, 0), jy = (0, 4) and errors 1 and 2, det
    // is 64, the multipliers are 0.25 and 0.125, and both variables drop by 0.5.
    const double alamx = (cyy * errx - erry * cxy) / det;
    const double alamy = (cxx * erry - errx * cxy) / det;
    for (int i = 0; i < n; ++i) x[size_t(i)] -= alamx * jx[size_t(i)] + alamy * jy[size_t(i)];
    evaluated = false;
  }
  if (!evaluated) {
    // Ten steps done: the last update is stored and evaluated.
    mtputi(n, x.data());
    hachcl(xix0, xiy0);
    minint.w[kMiCalls] += 1;
    double errx = xix0 - tx, erry = xiy0 - ty;
    mindbl.w[kMdPen] = mindbl.w[kMdEdm] = errx * errx + erry * erry;
    if (!std::isfinite(mindbl.w[kMdPen])) {
      aawarn("HACFIT", "Unable to tune chromaticity, penalty out of range.");
      // Never empty here, since each completed step recorded its point.
      x = good;
      mtputi(n, x.data());
      hachcl(xix0, xiy0);
      minint.w[kMiCalls] += 1;
      errx = xix0 - tx;
      erry = xiy0 - ty;
      mindbl.w[kMdPen] = mindbl.w[kMdEdm] = errx * errx + erry * erry;
      set_text(minchr.status, 16, "failed");
    }
  }
  if (iprint) {
    if (minint.w[kMiLevel] > 0) mtprnt(n, x.data());
    chrom_line(xix0, xiy0);
  }
  // Must follow mtprnt, which reports from these records. The fitted variables stay stored.
  restore();
}
