// Beam matrix conversions: eigenvectors and emittances to the internal
// sigma matrix (emce2i), internal to table form (emci2t) and back (emct2i),
// and emssig, which stores orbit, dispersion and table form into the SIGMA0
// banks tied to a position (values 1-6, 7-12, 13-33; the upper triangle
// row by row, the ENVELOPE table's order). While walking the SIGMA0 chain
// the current bank is held in twlink link 2.
#include "beam/em.h"

#include <cmath>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "optics/tw.h"
#include "store/mz.h"

void emce2i(const double* em, double ex, double ey, double et, double* sigma) {
  const bool l3 = status.w[kStStabL] != 0;
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j) {
      const double* e = em;
      double s = ex * (e[j] * e[k] + e[6 + j] * e[6 + k]) +
                 ey * (e[12 + j] * e[12 + k] + e[18 + j] * e[18 + k]);
      if (l3) s += et * (e[24 + j] * e[24 + k] + e[30 + j] * e[30 + k]);
      sigma[j + 6 * k] = s;
    }
}

void emci2t(const double* sigma, double* c) {
  for (int j = 0; j < 6; ++j) c[j + 6 * j] = std::sqrt(std::fabs(sigma[j + 6 * j]));
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < j; ++k) {
      const double p = c[k + 6 * k] * c[j + 6 * j];
      const double v = p > 1e-24 ? sigma[k + 6 * j] / p : 0.0;
      c[k + 6 * j] = c[j + 6 * k] = v;
    }
}

void emct2i(const double* c, double* sigma) {
  for (int j = 0; j < 6; ++j) {
    sigma[j + 6 * j] = c[j + 6 * j] * c[j + 6 * j];
    for (int k = 0; k < j; ++k)
      sigma[k + 6 * j] = sigma[j + 6 * k] = c[j + 6 * k] * c[j + 6 * j] * c[k + 6 * k];
  }
}

void emssig(int ipos, const double* orbit, const double* disp, const double* sigma) {
  int n = 0;
  int32_t lkey = 0;
  difind(kDirKey, "SIGMA0", n, lkey);
  if (lkey == 0) return;
  double c[36], tab[21];
  emci2t(sigma, c);
  int p = 0;
  for (int j = 0; j < 6; ++j)
    for (int k = j; k < 6; ++k) tab[p++] = c[j + 6 * k];
  twlkin();
  for (twlink[kTwBeta0] = LQ(lkey - kKwChain); twlink[kTwBeta0] != 0;
       twlink[kTwBeta0] = LQ(twlink[kTwBeta0])) {
    const int32_t l = twlink[kTwBeta0];
    if (IQ(l + kBkIdn) != ipos) continue;
    utpflt(l, 1, 6, orbit);
    utpflt(twlink[kTwBeta0], 7, 12, disp);
    utpflt(twlink[kTwBeta0], 13, 33, tab);
  }
}
