// hacell, hafcn, haprnt: HCELL, the least-squares fit of the HVARY
// variables to the designs of the 21 HARMON quantities with LMDIF, its
// residual routine and the penalty listing printed before and after.
// The two first-order chromaticities enter with weight 1; the other
// residuals are scaled with the beam's momentum spread, its emittances or
// a fixed factor.
#include "fit/ha.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

// Fits variables to 21 target quantities by weighted least squares. hacell fills the effective
// weights in hafbad, checks that the penalty is finite, lists it and hands hafcn to LMDIF. hafcn
// puts a trial set of variables in place, reruns the analyses into the value part of hafbad and
// returns weight times (value - design). any, which counts quantities from 1, lets hafcn leave out
// an analysis none of whose quantities has a weight. haprnt evaluates everything again through
// hathin, so its listing does not depend on what hafcn left out.
bool any(int from, int to) {
  for (int k = from; k <= to; ++k)
    if (hafbad.w[kHfEff + k - 1] != 0.0) return true;
  return false;
}

}  // namespace

void hacell() {
  double tol = 1.0e-8;
  utgflt(refer[kRfCmd], 1, 1, &tol);
  // A smaller tolerance is raised to this floor, so 1e-12 on the command becomes 1e-8.
  tol = std::max(tol, 1.0e-8);
  mindbl.w[kMdTol] = tol;
  int32_t calls = 1000;
  utgint(refer[kRfCmd], 2, 2, &calls);
  double* design = &hafbad.w[kHfDesign];
  // The designs stay in hafbad between commands, so values of an earlier HCELL have to be cleared
  // before the new ones are read.
  for (int k = 0; k < 21; ++k) design[k] = 0.0;
  utgflt(refer[kRfCmd], 3, 23, design);
  const double* w = &hafbad.w[kHfWeight];
  double* eff = &hafbad.w[kHfEff];
  const double ex = beaflt.w[kBfEx], ey = beaflt.w[kBfEy], sp = beaflt.w[kBfSige];
  const double fx = harflt.w[kHrFx], fy = harflt.w[kHrFy], fp = harflt.w[kHrFp];
  const double p1 = fp * sp, p2 = p1 * p1, p3 = p2 * p1;
  const double fac[21] = {
      p1,   p1,   p2, p2, p3, p3, fx * fx * ex, fy * fy * ey, fx * fx * ex / 2.0, p1, p2, p1, p1,
      0.01, 0.01, p1, p2, p1, p1, 0.01,         0.01};
  // With fp = 1 and a momentum spread of 0.001, p2 is 1e-6, so a weight of 10 on quantity 3
  // becomes an effective weight of 1e-5.
  for (int k = 0; k < 21; ++k) eff[k] = w[k] * fac[k];
  // The chromaticities are fitted and listed with weight 1.
  eff[0] = eff[1] = 1.0;
  // Designs or weights so large that the penalty overflows cannot be fitted.
  hathin(0);
  double total = 0.0;
  for (int k = 0; k < 21; ++k) {
    // Skipped rather than multiplied by zero: an infinite value times a zero weight is NaN and
    // would spoil the total for a quantity that is not fitted.
    if (eff[k] == 0.0) continue;
    const double r = eff[k] * (hafbad.w[kHfValue + k] - design[k]);
    total += r * r;
  }
  if (!std::isfinite(total)) {
    aawarn("HACELL", "Unable to adjust multipoles --- penalty out of range.");
    return;
  }
  // The penalty reported when the minimiser takes no step (CALLS <= 0).
  mindbl.w[kMdPen] = mindbl.w[kMdEdm] = total;
  haprnt("before");
  const int u = zunit.w[kZuPrint];
  fio::write(u, "(' '/' Minimisation data')");
  fio::write(u, "(' ',14x,'Ex',14x,'Ey',8x,'sigma(p)'/' ',1p,3e16.6)", {ex, ey, sp});
  fio::write(u, "(' ',7x,'factor(x)',7x,'factor(y)',7x,'factor(p)'/' ',3f16.3)", {fx, fy, fp});
  minint.w[kMiNcon] = 21;
  const int n = minint.w[kMiNvar];
  // The values have been computed by now, so the derivative columns are still written back
  // although there is nothing to fit.
  if (n == 0) {
    aawarn("HACELL", "Unable to adjust multipoles --- Need at least one variable.");
    hasync();
    return;
  }
  if (status.w[kStErr] || status.w[kStScan]) return;
  const size_t nn = size_t(n), mm = 21;
  // fjac is the 21 by n Jacobian, one row per residual, which is why 21 is also passed to lmdif as
  // its leading dimension.
  std::vector<double> x(nn), steps(nn), fvec(mm), diag(nn), fjac(mm * nn), qtf(nn), wa1(nn),
      wa2(nn), wa3(nn), wa4(mm);
  std::vector<int32_t> ipvt(nn);
  minint.w[kMiLimit] = calls;
  minint.w[kMiCalls] = 0;
  mtgeti(n, x.data(), steps.data());
  lmdif(hafcn, 21, n, x.data(), fvec.data(), tol, diag.data(), 1.0, fjac.data(), 21, ipvt.data(),
        qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  haprnt("after");
  aainfo("HACELL",
         fio::sformat("('Last value of penalty function: ',1p,e14.6)", {mindbl.w[kMdPen]}));
  hasync();
}

// The residual routine for lmdif. haddsp runs on every call, whatever the weights, because hadtun
// reads the dispersion derivatives that it leaves in the HARM-SHT copy; it must therefore stay
// ahead of ha_tune_sums. A skipped analysis leaves old numbers in hafbad, but their zero weights
// make the residuals zero.
void hafcn(int m, int n, const double* x, double* fvec, int& iflag) {
  mtputi(n, x);
  for (int i = 0; i < m; ++i) fvec[i] = 0.0;
  double* v = &hafbad.w[kHfValue];
  hachcl(v[0], v[1]);
  haddsp(0, v[9], v[10], v[15], v[16]);
  if (any(12, 13) || any(18, 19)) hadbet(0, v[11], v[12], v[17], v[18]);
  if (any(14, 15) || any(20, 21)) hareso(0, v[13], v[14], v[19], v[20]);
  if (any(3, 6)) {
    double t2x[2], t2y[2], t3x[3], t3y[3];
    ha_tune_sums(t2x, t2y, t3x, t3y, v);
  }
  if (any(7, 9)) haatun(0, v[6], v[7], v[8]);
  for (int i = 0; i < std::min(m, 21); ++i)
    fvec[i] = hafbad.w[kHfEff + i] * (v[i] - hafbad.w[kHfDesign + i]);
  iflag = 0;
}

void haprnt(const char* title) {
  std::string t = std::string("HARMON ") + title + " matching.";
  // The titles come to 23 and 22 characters, and the padding gives both the same width.
  t.resize(24, ' ');
  int nline = 0;
  prhead("HCELL", t, 0.0, 0, nline, 1);
  hathin(1);
  prhead("HCELL", t, 0.0, 0, nline, 2);
  double rows[21][4];
  double total = 0.0;
  for (int i = 0; i < 21; ++i) {
    const double d = hafbad.w[kHfDesign + i], v = hafbad.w[kHfValue + i];
    const double e = hafbad.w[kHfEff + i];
    const double c = (e * (v - d)) * (e * (v - d));
    rows[i][0] = d;
    rows[i][1] = v;
    rows[i][2] = e;
    rows[i][3] = c;
    total += c;
  }
  const int u = zunit.w[kZuPrint];
  using K = fio::Kind;
  fio::write(u,
             "(' '/' Penalty:'/7x,'design',11x,'value',10x,'weight',4x,'contribution',t68,"
             "'meaning')");
  fio::write(u,
             "(' '/' Tune shifts:'/1p,' ',4e16.6,'  d(Qx)/d(delta)'/' ',4e16.6,"
             "'  d(Qy)/d(delta)'/' ',4e16.6,'  d**2(Qx)/d(delta)**2'/' ',4e16.6,"
             "'  d**2(Qy)/d(delta)**2'/' ',4e16.6,'  d**3(Qx)/d(delta)**3'/' ',4e16.6,"
             "'  d**3(Qy)/d(delta)**3'/' ',4e16.6,'  d(Qx)/d(Ex)'/' ',4e16.6,'  d(Qy)/d(Ey)'/"
             "' ',4e16.6,'  d(Qy)/d(Ex)')",
             {fio::Out(K::Double, &rows[0][0], 36)});
  const char* fmt =
      "(' '/' At ',a,' point:'/1p,' ',4e16.6,'  d(Dx)/d(delta)'/' ',4e16.6,"
      "'  d**2(Dx)/d(delta)**2'/' ',4e16.6,'  d(betax)/d(delta) / betax'/' ',4e16.6,"
      "'  d(betay)/d(delta) / betay'/' ',4e16.6,'  x resonances',/' ',4e16.6,'  y resonances')";
  fio::write(u, fmt, {"interaction", fio::Out(K::Double, &rows[9][0], 24)});
  // Without symmetry these six rows are not shown, yet their contributions are part of the total.
  if (hatabs.symm) fio::write(u, fmt, {"symmetry", fio::Out(K::Double, &rows[15][0], 24)});
  fio::write(u, "(' '/' Total penalty function: ',1p,e16.6/' ')", {total});
}
