// Thin multipole map: orders 0 to 20 (orders 0 to 9 from the element, every
// order from the field-error bank), expanded about the orbit when tracking.
#include "optics/tm.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "lang/ut.h"
#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

// cos and sin of a; a zero angle (either sign) gives 1 and a itself, the
// values the library returns for it, without calling it.
inline void cos_sin(double a, double& c, double& s) {
  if (a == 0.0) {
    c = 1.0;
    s = a;
  } else {
    c = std::cos(a);
    s = std::sin(a);
  }
}

}  // namespace

void tmmult(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te) {
  using cplx = std::complex<double>;
  constexpr int kMaxOrd = 20;
  const int32_t l = elem();
  std::memset(ek, 0, 6 * sizeof(double));
  bool bvflag = false;
  double elrad = 0.0;
  if (nattr(l) >= kMuLrad) utgflt(l, kMuLrad, kMuLrad, &elrad);
  fmap = true;
  const double bi = 1.0 / betas();
  // Strengths and tilts of orders 0 to kMultMaxOrder only: the values that
  // follow them (aperture, BV) are no strengths.
  double vals[2 * (kMaxOrd + 1)] = {0};
  const int last = std::min<int>(nattr(l), multtl(kMultMaxOrder));
  if (last >= multkl(0)) utgflt(l, multkl(0), last, vals);
  if (nattr(l) >= kMuBv) utglog(l, kMuBv, kMuBv, &bvflag);
  double err[2 * (kMaxOrd + 1)] = {0};
  const int32_t lf = refer[kRfField];
  if (lf != 0) {
    const int nw = std::min<int>(IQ(lf + kBkNd), 4 * (kMaxOrd + 1));
    for (int w = 0; w + 2 <= nw; w += 2) err[w / 2] = QD(lf + w + kEfNorm);
  }
  const double dp1 = 1.0 + deltap();
  const double f0 = ordfac(0);
  const double dbr = f0 * err[0] / dp1, dbi = f0 * err[1] / dp1;
  double c0 = 0.0, s0 = 0.0;
  cos_sin(-vals[1], c0, s0);
  double dipr = f0 * vals[0] * c0 / dp1;
  double dipi = f0 * vals[0] * s0 / dp1;
  if (bvflag) {
    dipr *= sign();
    dipi *= sign();
  }
  // Most orders are absent: a zero over dp1 is the zero times 1/dp1 (the
  // same signed zero, or NaN), a product instead of a division, as long as
  // 1/dp1 is finite.
  const double inv = 1.0 / dp1;
  const bool by_inverse = inv - inv == 0.0;
  auto over = [&](double x) { return x == 0.0 && by_inverse ? x * inv : x / dp1; };
  cplx f[kMaxOrd + 1];
  int nord = 0;
  for (int n = 1; n <= kMaxOrd; ++n) {
    const double kn = vals[2 * n], tn = vals[2 * n + 1];
    double ca = 0.0, sa = 0.0;
    cos_sin(-(n + 1) * tn, ca, sa);
    f[n] = cplx(over(kn * ca + err[2 * n]), over(kn * sa + err[2 * n + 1]));
    if (f[n] != cplx(0.0, 0.0)) nord = n;
  }
  for (int n = 1; n <= nord; ++n) {
    f[n] *= ordfac(n);
    if (n == 2) f[n] *= tmcomm.sextscale;
  }
  double x = 0.0, y = 0.0;
  if (!ftrk) {
    nord = std::min(nord, 2);
  } else {
    x = orbit[0];
    y = orbit[2];
    const cplx z(x, y);
    cplx d(0.0, 0.0);
    for (int n = nord; n >= 1; --n) d = f[n] + z * d / double(n + 1);
    const cplx zd = z * d;
    const double dpx = dbr + zd.real(), dpy = dbi + zd.imag();
    const bool rad = stflag.w[kSfRadiate] != 0 && elrad != 0.0;
    double rfac = 0.0;
    if (rad) {
      const double g3 = gammas() * gammas() * gammas();
      rfac = arad() * g3 * ((dipr + dpx) * (dipr + dpx) + (dipi + dpy) * (dipi + dpy)) /
             (3.0 * elrad);
      halfkick(rfac, orbit);
    }
    orbit[1] = orbit[1] - dpx + dipr * (orbit[5] * bi + deltap());
    orbit[3] = orbit[3] + dpy - dipi * (orbit[5] * bi + deltap());
    orbit[4] = orbit[4] - bi * (dipr * x - dipi * y);
    if (rad) halfkick(rfac, orbit);
  }
  // Map at the entrance orbit.
  m66one(re);
  const cplx z(x, y);
  if (nord > 0) {
    cplx d(0.0, 0.0);
    for (int n = nord; n >= 1; --n) d = f[n] + z * d / double(n);
    re[r2(2, 1)] = -d.real();
    re[r2(2, 3)] = d.imag();
    re[r2(4, 1)] = d.imag();
    re[r2(4, 3)] = d.real();
    if (d.imag() != 0.0) stflag.w[kSfCoupled] = 1;
  }
  re[r2(2, 6)] = bi * dipr;
  re[r2(4, 6)] = -bi * dipi;
  re[r2(5, 1)] = -re[r2(2, 6)];
  re[r2(5, 3)] = -re[r2(4, 6)];
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    if (nord > 1) {
      cplx d(0.0, 0.0);
      for (int n = nord; n >= 2; --n) d = f[n] + z * d / double(n - 1);
      d /= 2.0;
      te[t3(2, 1, 1)] = -d.real();
      te[t3(2, 1, 3)] = te[t3(2, 3, 1)] = d.imag();
      te[t3(2, 3, 3)] = d.real();
      te[t3(4, 1, 1)] = d.imag();
      te[t3(4, 1, 3)] = te[t3(4, 3, 1)] = d.real();
      te[t3(4, 3, 3)] = -d.imag();
    }
  }
}
