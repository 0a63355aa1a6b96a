// Collective kicks of the TRANSPORT method: the thin beam-beam kick ttbb
// of a Gaussian opposite bunch, with the closed-orbit kicks recorded once
// before tracking by bbstore and subtracted, and the coherent synchrotron
// radiation kick ttcsr of the bends.
#include "track/tr.h"

#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/cp.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "track/trint.h"

using namespace trel;

namespace {

// The field of the elliptic beam at the scaled distances a (along its wider
// axis, sigma sa) and b (sigma sb), tk the Gaussian's exponent: the real
// (pr) and imaginary (pi) parts of rk (w(a + ib) - exp(-tk)
// w(sb/sa a + i sa/sb b)), the second term left out where it is below the
// double precision.
void kick_parts(double a, double b, double sa, double sb, double tk, double rk, double& pr,
                double& pi) {
  double w1r, w1i;
  cperrf(a, b, w1r, w1i);
  if (tk > 150.0) {
    pr = rk * w1r;
    pi = rk * w1i;
    return;
  }
  double w2r, w2i;
  cperrf(sb / sa * a, sa / sb * b, w2r, w2i);
  const double e = std::exp(-tk);
  pr = rk * (w1r - e * w2r);
  pi = rk * (w1i - e * w2i);
}

}  // namespace

void ttbb(const double* pv, double* rays, int count) {
  const double fk = 2.0 * pv[kPvArad] * pv[kPvStrength] / pv[kPvGamma];
  if (fk == 0.0) return;
  // The kick the closed orbit received at this position, recorded by bbstore.
  double dpx = 0.0, dpy = 0.0;
  if (!optlog.w[kOptBbKick]) {
    for (int r = 0; r < bbcommi.w[kBbCount]; ++r) {
      if (bbcommi.w[kBbPos + r] == bbcommi.w[kBbCurrent]) {
        dpx = bbcommr.w[r][0];
        dpy = bbcommr.w[r][1];
        break;
      }
    }
  }
  const double sx2 = pv[kPvSigx] * pv[kPvSigx], sy2 = pv[kPvSigy] * pv[kPvSigy];
  const double sx = pv[kPvSigx], sy = pv[kPvSigy];
  const double sqpi = 1.7724538509055159;
  if (std::fabs(sx2 - sy2) <= 0.001 * (sx2 + sy2)) {
    for (int i = 0; i < count; ++i) {
      double* z = rays + 6 * i;
      const double xs = z[0] - pv[kPvX0], ys = z[2] - pv[kPvY0];
      const double rho2 = xs * xs + ys * ys;
      const double tk = rho2 / (2.0 * sx2);
      double phix = 0.0, phiy = 0.0;
      if (tk > 150.0) {
        phix = fk * xs / rho2;
        phiy = fk * ys / rho2;
      } else if (rho2 != 0.0) {
        const double g = 1.0 - std::exp(-tk);
        phix = fk * xs / rho2 * g;
        phiy = fk * ys / rho2 * g;
      }
      z[1] += phix - dpx;
      z[3] += phiy - dpy;
    }
    return;
  }
  const bool xwide = sx2 > sy2;
  const double r = std::sqrt(2.0 * (xwide ? sx2 - sy2 : sy2 - sx2));
  const double rk = sqpi * fk / r;
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double xs = z[0] - pv[kPvX0], ys = z[2] - pv[kPvY0];
    const double xr = std::fabs(xs) / r, yr = std::fabs(ys) / r;
    const double tk = (xs * xs / sx2 + ys * ys / sy2) / 2.0;
    double phix, phiy;
    if (xwide)
      kick_parts(xr, yr, sx, sy, tk, rk, phiy, phix);
    else
      kick_parts(yr, xr, sy, sx, tk, rk, phix, phiy);
    z[1] += (xs >= 0.0 ? phix : -phix) - dpx;
    z[3] += (ys >= 0.0 ? phiy : -phiy) - dpy;
  }
}

void bbstore() {
  // The walk's accelerating cavities raise the beam's energy: the tracking
  // that follows starts from the records as they were.
  const Beaflt fsave = beaflt;
  const Beaaux asave = beaaux;
  for (int k = 0; k < 6; ++k) optic1.w[kOwX + k] = optic0.w[kOwX + k];
  optic1.w[kOwS] = 0.0;
  bbcommi.w[kBbStore] = 1;
  bbcommi.w[kBbCount] = 0;
  double* orbit = &optic1.w[kOwX];
  for (int p = rngint.w[kRiFirst]; p <= rngint.w[kRiLast]; ++p) {
    bbcommi.w[kBbCurrent] = p;
    int32_t flag = 0;
    char name[16];
    int occ = 0, en = 0;
    utelem(refer[kRfLine], p, flag, name, occ, en);
    const int code = poscode(flag);
    if (code != kPosEnd && refer[kRfAli] != 0) tmali1(p, false, orbit, orbit, mapelm.re, mapelm.te);
    if (code == kPosElem) {
      // No orbit reaches beyond a cavity that stops the beam; tracking
      // loses the rays there.
      if (isp(elem()) == kEcLcavity && tmlstop(1.0, orbit)) break;
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, orbit, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      if (fmap) optic1.w[kOwS] += el;
    }
    if (code != kPosBegin && refer[kRfAli] != 0)
      tmali2(p, false, orbit, orbit, mapelm.re, mapelm.te);
  }
  bbcommi.w[kBbStore] = 0;
  beaflt = fsave;
  beaaux = asave;
}

void ttcsr(double factor, double length, double angle, double* rays, int count) {
  static constexpr double kF[11] = {8.665911471e-6, 7.2579493e-4, 0.021937545, 0.23617032,
                                    0.8770375,      1.0056349,    0.10747213,  -0.32493216,
                                    -0.23974231,    -0.1490668,   -0.10498946};
  const double nd = count > 1 ? count : 1;
  double st = 0.0, st2 = 0.0;
  for (int i = 0; i < count; ++i) {
    st += rays[6 * i + 4];
    st2 += rays[6 * i + 4] * rays[6 * i + 4];
  }
  const double tbar = st / nd;
  const double v2 = st2 / nd - tbar * tbar;
  const double sigma = std::sqrt(v2 > 0.0 ? v2 : 0.0);
  const double npart = beaflt.w[kBfNpart], gamma = beaflt.w[kBfGamma];
  // A bunch without length has no defined strength, nor has a magnet of
  // negative length (no real cube root): no kick, never NaN in the rays.
  const double c = sigma > 0.0
                       ? factor * (npart * double(1.55e-15f) / gamma) *
                             std::pow(length, 0.33333333) *
                             std::pow(std::fabs(angle), 0.666666667) / std::pow(sigma, 1.33333333)
                       : 0.0;
  if (sigma > 0.0 && std::isfinite(c)) {
    for (int i = 0; i < count; ++i) {
      const double u = (rays[6 * i + 4] - tbar) / sigma;
      double f;
      if (u <= -5.0) {
        f = 0.0;
      } else if (u >= 5.0) {
        f = kF[10];
      } else {
        const double v = u + 6.0;
        const int m = int(v);
        f = kF[m - 1] + (v - m) * (kF[m] - kF[m - 1]);
      }
      rays[6 * i + 5] += c * f;
    }
  }
  fio::write(6,
             "(' f_csr: ',1pg10.3,'  el,ang: ',2g13.4,"
             "'  avez,sigz: ',2g13.4,'  n,gamma: ',2g13.4)",
             {factor, length, angle, tbar, sigma, npart, gamma});
}
