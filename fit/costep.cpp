// The correction step of one plane: colorb (orbit only) and coldis (orbit
// and weighted dispersion), with the chain walkers cogmon, cogdis, cogkik,
// the response matrices comorb and comdis, and coskik, which applies the
// kicks to the DCOR banks. Work arrays come from the work stack and are
// released on return; all printed lines go to the ECHO stream.
#include "fit/co.h"

#include <algorithm>
#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

int32_t line() { return refer[kRfLine]; }
int echo() { return zunit.w[kZuEcho]; }

// Doubles carved above the work-stack top. The working space begins on a
// double boundary of the 64-byte aligned store, and nothing is booked
// while the arrays are in use, so plain pointers stay valid.
struct Carver {
  int32_t saved = wstack.top;
  ~Carver() { wstack.top = saved; }
  int32_t reserve(int n) {
    const int32_t at = wstack.top;
    wsneed(at + std::max(n, 1));
    wstack.top = at + std::max(n, 1);
    return at;
  }
  static double* ptr(int32_t at) { return reinterpret_cast<double*>(&IQ(2 * (at + 1) - 1)); }
};

double cosecq(int plane) { return 0.5 / std::sin(codata.w[kCdHmux + plane - 1]); }

// cos(|p1 - p2| - halfq), plus the mirror term on a symmetric line.
double fterm(bool symm, double p1, double p2, double halfq) {
  double f = std::cos(std::fabs(p1 - p2) - halfq);
  if (symm) f += std::cos(p1 + p2 - halfq);
  return f;
}

// Real attribute k of element bank le (0 when absent).
double attr(int32_t le, int k) {
  return k <= IQ(le + kCmNval) ? double(QD(le + kCmCell * k + kCmVal)) : 0.0;
}

// The positions of chain sq with bit set, in chain order: value (orbit or
// kick) of the plane into a, dispersion into d (when given), beta, phase.
void gather(int sq, int bit, int plane, double* a, double* d, double* beta, double* phase, int& n) {
  n = 0;
  for (int32_t l = LQ(line() - sq); l != 0; l = LQ(l - kCbNext)) {
    if (!cobit(l, bit)) continue;
    coget(l);
    a[n] = codata.w[kCdX + plane - 1];
    if (d) d[n] = codata.w[kCdDx + plane - 1];
    beta[n] = codata.w[kCdBetx + plane - 1];
    phase[n] = codata.w[kCdMux + plane - 1];
    ++n;
  }
}

// Corrector and monitor counts ncd, nmd (out) of plane. False, with ok
// set, when either is zero: there is nothing to correct.
bool counts(int plane, int& ncd, int& nmd, bool& ok) {
  ncd = codata.n[kCnCorX + plane - 1];
  nmd = codata.n[kCnMonX + plane - 1];
  ok = ncd == 0 || nmd == 0;
  return !ok;
}

}  // namespace

void cogmon(int plane, double* orbit, double* beta, double* phase, int& n) {
  gather(kSqMon, kCoSet + plane - 1, plane, orbit, nullptr, beta, phase, n);
}

void cogdis(int plane, double* orbit, double* disp, double* beta, double* phase, int& n) {
  gather(kSqMon, kCoActive + plane - 1, plane, orbit, disp, beta, phase, n);
}

void cogkik(int plane, double* kick, double* beta, double* phase, int& n) {
  gather(kSqCor, kCoActive + plane - 1, plane, kick, nullptr, beta, phase, n);
}

void comorb(bool symm, int plane, double* a, int nm, int nc, const double* betm, const double* phim,
            const double* betc, const double* phic) {
  const double halfq = codata.w[kCdHmux + plane - 1], cq = cosecq(plane);
  for (int c = 0; c < nc; ++c)
    for (int m = 0; m < nm; ++m)
      a[m + size_t(c) * nm] = cq * std::sqrt(betc[c] * betm[m]) *
                              fterm(symm, phim[m], phic[c], halfq);
}

void comdis(bool symm, int plane, double* a, int nm, int nc, const double* betm, const double* phim,
            const double* betc, const double* phic) {
  const int ld = 2 * nm;
  const double halfq = codata.w[kCdHmux + plane - 1], cq = cosecq(plane);
  const double w = codata.w[kCdWx + plane - 1];
  for (int c = 0; c < nc; ++c) {
    for (int m = 0; m < nm; ++m) {
      a[m + size_t(c) * ld] = cq * std::sqrt(betc[c] * betm[m]) *
                              fterm(symm, phim[m], phic[c], halfq);
      a[nm + m + size_t(c) * ld] = 0.0;
    }
  }
  // Two scratch vectors for the lattice-element terms.
  Carver carve;
  const int32_t ju = carve.reserve(nc), jv = carve.reserve(nm);
  double* u = Carver::ptr(ju);
  double* v = Carver::ptr(jv);
  for (int32_t l = LQ(line() - kSqElm); l != 0; l = LQ(l - kCbNext)) {
    coget(l);
    const int32_t le = LQ(l - kCbElem);
    if (le == 0) continue;
    const int isp = IQ(le + kCmSub);
    double k = 0.0;
    if (isp == kEcQuadrupole) {
      if (attr(le, kPlTilt) == 0.0) k = attr(le, kAtL) * attr(le, kPlK);
    } else if (isp == kEcSextupole) {
      if (attr(le, kPlTilt) == 0.0) k = -(attr(le, kAtL) * codata.w[kCdDx] * attr(le, kPlK));
    } else if (isp == kEcMultipole) {
      if (attr(le, multtl(1)) == 0.0) k = attr(le, multkl(1));
      if (attr(le, multtl(2)) == 0.0) k -= codata.w[kCdDx] * attr(le, multkl(2));
    }
    codata.w[kCdK] = k;
    if (k == 0.0) continue;
    const double force = plane == 1 ? k * codata.w[kCdBetx] : -k * codata.w[kCdBety];
    const double mue = plane == 1 ? codata.w[kCdMux] : codata.w[kCdMuy];
    for (int c = 0; c < nc; ++c) u[c] = force * cq * fterm(symm, phic[c], mue, halfq);
    for (int m = 0; m < nm; ++m) v[m] = cq * fterm(symm, mue, phim[m], halfq);
    for (int c = 0; c < nc; ++c) {
      double* col = a + size_t(c) * ld + nm;
      for (int m = 0; m < nm; ++m) col[m] += u[c] * v[m];
    }
  }
  for (int c = 0; c < nc; ++c)
    for (int m = 0; m < nm; ++m) {
      double& e = a[nm + m + size_t(c) * ld];
      e = (e * std::sqrt(betc[c] * betm[m]) - a[m + size_t(c) * ld]) * w;
    }
}

void coskik(int plane, const double* x) {
  int j = 0;
  for (int32_t l = LQ(line() - kSqCor); l != 0; l = LQ(l - kCbNext)) {
    if (!cobit(l, kCoActive + plane - 1)) continue;
    QD(l + 2 * plane - 1) -= x[j++];  // codata word plane
    cosetb(l, kCoSet + plane - 1, true);
  }
  if (LQ(line() - kSqTmap)) {
    if (optlog.w[kOptDebug]) aainfo("COSKIK", "Dropping TRANSPORT map for main beam line.");
    mzdrop(0, LQ(line() - kSqTmap), "L");
  }
  if (LQ(line() - kSqLmap)) {
    if (optlog.w[kOptDebug]) aainfo("COSKIK", "Dropping Lie algebraic map for main beam line.");
    mzdrop(0, LQ(line() - kSqLmap), "L");
  }
}

void colorb(int nkick, int plane, bool& ok) {
  int ncd = 0, nmd = 0;
  if (!counts(plane, ncd, nmd, ok)) return;
  const bool symm = IQ(line() + kSqSymm) != 0;
  int iter = 0;
  double rrms = 0.0;
  {
    Carver carve;
    const int32_t ja = carve.reserve(nmd * ncd), jb = carve.reserve(nmd), jbm = carve.reserve(nmd),
                  jpm = carve.reserve(nmd), jx = carve.reserve(ncd), jbc = carve.reserve(ncd),
                  jpc = carve.reserve(ncd), jip = carve.reserve((ncd + 1) / 2),
                  jr = carve.reserve(nmd), jrho = carve.reserve(ncd), jxi = carve.reserve(ncd);
    double *a = Carver::ptr(ja), *b = Carver::ptr(jb), *betm = Carver::ptr(jbm),
           *phim = Carver::ptr(jpm), *x = Carver::ptr(jx), *betc = Carver::ptr(jbc),
           *phic = Carver::ptr(jpc), *r = Carver::ptr(jr), *rho = Carver::ptr(jrho),
           *xi = Carver::ptr(jxi);
    int32_t* ip = reinterpret_cast<int32_t*>(Carver::ptr(jip));
    int nm = 0, nc = 0;
    cogmon(plane, b, betm, phim, nm);
    double ss = 0.0;
    for (int i = 0; i < nm; ++i) ss += b[i] * b[i];
    rrms = std::sqrt(ss / std::max(nm, 1));
    fio::write(echo(), "(t11,'R.m.s. orbit errors before correction:',t61,f12.6,' mm')",
               {rrms * 1000.0});
    if (rrms <= codata.w[kCdTol]) {
      fio::write(echo(), "(t11,'No correction made.'/' ')");
      ok = true;
      return;
    }
    cogkik(plane, x, betc, phic, nc);
    comorb(symm, plane, a, nm, nc, betm, phim, betc, phic);
    iter = nkick;
    htlsq(a, b, nm, nc, codata.w[kCdTol], iter, x, ip, r, rho, xi);
    coskik(plane, x);
    ss = 0.0;
    for (int i = 0; i < nm; ++i) ss += r[i] * r[i];
    rrms = std::sqrt(ss / std::max(nm, 1));
  }
  fio::write(echo(), "(t11,'Expected r.m.s. orbit error after MICADO:',t61,f12.6,' mm'/' ')",
             {rrms * 1000.0});
}

void coldis(int nkick, int plane, bool& ok) {
  int ncd = 0, nmd = 0;
  if (!counts(plane, ncd, nmd, ok)) return;
  const bool symm = IQ(line() + kSqSymm) != 0;
  const double w = codata.w[kCdWx + plane - 1];
  double drms = 0.0, rrms = 0.0;
  {
    Carver carve;
    const int32_t ja = carve.reserve(2 * nmd * ncd), jb = carve.reserve(2 * nmd),
                  jbm = carve.reserve(nmd), jpm = carve.reserve(nmd), jx = carve.reserve(ncd),
                  jbc = carve.reserve(ncd), jpc = carve.reserve(ncd),
                  jip = carve.reserve((ncd + 1) / 2), jr = carve.reserve(2 * nmd),
                  jrho = carve.reserve(ncd), jxi = carve.reserve(ncd), jd = carve.reserve(nmd);
    // Room for the two vectors comdis carves, so that its carving never
    // moves the working space while these arrays are in use.
    wsneed(wstack.top + std::max(ncd, 1) + std::max(nmd, 1));
    double *a = Carver::ptr(ja), *b = Carver::ptr(jb), *betm = Carver::ptr(jbm),
           *phim = Carver::ptr(jpm), *x = Carver::ptr(jx), *betc = Carver::ptr(jbc),
           *phic = Carver::ptr(jpc), *r = Carver::ptr(jr), *rho = Carver::ptr(jrho),
           *xi = Carver::ptr(jxi), *disp = Carver::ptr(jd);
    int32_t* ip = reinterpret_cast<int32_t*>(Carver::ptr(jip));
    int nm = 0, nc = 0;
    cogdis(plane, b, disp, betm, phim, nm);
    double sd = 0.0, so = 0.0;
    for (int i = 0; i < nm; ++i) {
      sd += disp[i] * disp[i];
      so += b[i] * b[i];
      b[nm + i] = w * disp[i];
    }
    const double nmax = std::max(nm, 1);
    const double rms = std::sqrt((w * w * sd + so) / nmax);
    drms = std::sqrt(sd / nmax);
    rrms = std::sqrt(so / nmax);
    fio::write(echo(),
               "(t45,'dispersion',t68,'orbit'/"
               "t11,'R.m.s. errors before MICADO:',t41,f12.6,' m',"
               "t61,f12.6,' mm')",
               {drms, rrms * 1000.0});
    if (rms <= codata.w[kCdTol]) {
      fio::write(echo(), "(t11,'No correction made.'/' ')");
      ok = true;
      return;
    }
    cogkik(plane, x, betc, phic, nc);
    comdis(symm, plane, a, nm, nc, betm, phim, betc, phic);
    int iter = nkick;
    htlsq(a, b, 2 * nm, nc, codata.w[kCdTol], iter, x, ip, r, rho, xi);
    coskik(plane, x);
    sd = so = 0.0;
    for (int i = 0; i < nm; ++i) {
      so += r[i] * r[i];
      sd += r[nm + i] * r[nm + i];
    }
    drms = std::sqrt(sd / nmax) / w;
    rrms = std::sqrt(so / nmax);
  }
  fio::write(echo(),
             "(t11,'Expected r.m.s. errors after:',t41,f12.6,' m',"
             "t61,f12.6,' mm'/' ')",
             {drms, rrms * 1000.0});
}
