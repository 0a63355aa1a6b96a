// The last pass of the ring-parameter command: per-element beam sizes,
// divergences, synchrotron-radiation figures and orbit sensitivities of
// the listed elements (bmtall), and the Touschek lifetime from the loss
// rate integrated along every element (bmjvav, with the inner integral of
// bmjofs).
#include "beam/bm.h"

#include <algorithm>
#include <cmath>

#include "beam/bmrec.h"
#include "lang/aa.h"
#include "model/en.h"
#include "optics/tm.h"

using namespace bmr;

namespace {

// Touschek parameters: 1 gamma, 2 dispersion slope behind the entrance
// edge, 3 kappa, 4 sigE**2, 5 ex0, 6 Jx/Jy, 7 energy acceptance.
double tpar[7];

}  // namespace

// Inner Touschek integrand at x; par points to two doubles, the lower integration limit and the
// Gaussian width b. The factor exp(-x2/(b*b)) makes it die out at large x, which bmjvav relies on
// to find an upper limit. It divides by x*x, so x must not be zero.
double bmjofs(double x, void* par) {
  const double* p = static_cast<const double*>(par);
  const double e = p[0], b = p[1];
  const double x2 = x * x, a2 = 1.0 / x2 + 1.0, a = std::sqrt(a2), sa = a * e, s2 = e * e;
  const double f = (4.0 * x2 + 1.0) * s2 * std::log(sa) / (x2 * (x2 + 1.0)) +
                   (1.0 - sa) * (s2 / a2 + (1.0 / a2 + 1.0) * (1.0 / a2 + 1.0) * (sa + 1.0));
  return a * f * std::exp(-x2 / (b * b)) / (b * 3.544907701811);
}

// Outer Touschek integrand at distance s behind the element entrance. It carries the entrance
// optics to s, forms the beam sizes there and divides the inner integral by them. Apart from s its
// input is shared state, so bmeget must have loaded the element and bmtall must have set tpar.
double bmjvav(double s, void*) {
  const double theta = EL(kElAngle), el = EL(kElLength), q = EL(kElK1);
  const double h = theta * el != 0.0 ? theta / el : 0.0;
  const double* o = optic1.w;
  double ab[2][2];  // (alpha, beta) at s per plane
  double ds = 0.0, dps = 0.0;
  for (int pl = 0; pl < 2; ++pl) {
    const double alpha = pl == 0 ? o[kOwAlfx] : o[kOwAlfy],
                 beta = pl == 0 ? o[kOwBetx] : o[kOwBety];
    const double kk = pl == 0 ? h * h - q : q;
    const double hh = pl == 0 ? h : 0.0;
    double m11, m12, m13, m21, m23;
    // The general form divides by k and kk, so near zero strength its limits are used: (1 -
    // cos(k*s))*hh/kk tends to s*s*hh/2 and sin(k*s)*hh/k to s*hh.
    if (std::fabs(kk) < 1e-8) {
      m11 = 1.0;
      m12 = s;
      m13 = s * s * hh / 2.0;
      m21 = 0.0;
      m23 = s * hh;
    } else {
      const double k = std::sqrt(std::fabs(kk)), psi = k * s;
      const double cp = kk < 0.0 ? std::cosh(psi) : std::cos(psi);
      const double sp = kk < 0.0 ? std::sinh(psi) : std::sin(psi);
      m11 = cp;
      m12 = sp / k;
      m13 = (1.0 - cp) * hh / kk;
      m21 = kk > 0.0 ? -k * sp : k * sp;
      m23 = sp * hh / k;
    }
    const double m22 = m11;
    // Twiss transport with m22 = m11. For a drift of s = 2 from alpha 0 and beta 2, g is 0.5,
    // alpha becomes -1 and beta 0.5*4 + 2 = 4.
    const double g = (1.0 + alpha * alpha) / beta;
    ab[pl][0] = (m11 * m11 + m21 * m12) * alpha - m21 * beta * m11 - m11 * g * m12;
    ab[pl][1] = g * m12 * m12 + beta * m11 * m11 - 2.0 * m12 * alpha * m11;
    if (pl == 0) {
      ds = m13 + o[kOwDx] * m11 + m12 * tpar[1];
      dps = m23 + o[kOwDx] * m21 + m22 * tpar[1];
    }
  }
  const double kappa = tpar[2], sige2 = tpar[3], ex0 = tpar[4], jr = tpar[5];
  const double gxs = (1.0 + ab[0][0] * ab[0][0]) / ab[0][1];
  const double bb = kappa * kappa + 1.0;
  // Coupling splits ex0: the horizontal plane keeps 1/(1 + kappa**2) of it, the vertical takes
  // kappa**2/(1 + kappa**2) times Jx/Jy.
  const double sx = std::sqrt(std::fabs(ex0 * ab[0][1] / bb + sige2 * ds * ds));
  const double sy = kappa * std::sqrt(std::fabs(ex0 * ab[1][1] * jr)) / std::sqrt(bb);
  const double sxp = std::sqrt(std::fabs(ex0 * gxs / bb + sige2 * dps * dps));
  const double dm = tpar[6], gamma = tpar[0];
  double j;
  if (gamma * sxp / dm > 100.0) {
    const double d = std::sqrt(3.0) * gamma * sxp, w = std::sqrt(d * d + 1.0);
    j = (2.0 * std::log(w + d) / d + std::log(2.0 / dm) - 5.75 +
         0.5 * std::log((w - 1.0) / (w + 1.0))) /
            (2.0 * d) +
        w / d;
  } else {
    double p[2] = {dm, gamma * sxp};
    double a = 1.0, t = 1.0;
    int m = 0;
    // Searches for where the integrand drops to 1e-4: t doubles until it has, then m halvings move
    // a up to that point. If the drop is at 6.5, t ends at 8 with m = 3, the halvings try 5, 7 and
    // 6, and a stops at 6 with t back at 1.
    while (bmjofs(t + a, p) > 1e-4) {
      t *= 2.0;
      ++m;
    }
    for (int k = 0; k < m; ++k) {
      t /= 2.0;
      if (bmjofs(t + a, p) > 1e-4) a += t;
    }
    // The remaining step t is added so that the limit lies past the drop (7 in the case above);
    // the max keeps it above the lower limit dm.
    const double u = t + std::max(a, dm);
    int ierr = 0;
    j = bmgau2(bmjofs, p, dm, u, 1e-4, ierr);
  }
  return j / (sy * sx);
}

void bmtall() {
  const double gamma = R(kRGamma), sige = V(kVSige), ex0 = V(kVEx0), jx = V(kVJx), jy = V(kVJy);
  tpar[0] = gamma;
  tpar[2] = R(kRCoup);
  tpar[3] = sige * sige;
  tpar[4] = ex0;
  tpar[5] = jx / jy;
  tpar[6] = V(kVSigBucket);
  int err = 0, n = 0;
  double sum = 0.0;
  const double nsup = I(kINsup);
  const double qx = beaaux.w[kBaQx], qy = beaaux.w[kBaQy];
  // The sine takes the sign of the tune's position in its half-integer interval; the fabs calls
  // where these factors are used remove it.
  const double fqx = std::sqrt(nsup * V(kVSqx)) / std::sin(kPi * qx);
  const double fqy = std::sqrt(nsup * V(kVSqy)) / std::sin(kPi * qy);
  const double fbx = std::sqrt(nsup * V(kVSbx)) / std::sin(kPi * qx);
  const double fby = std::sqrt(nsup * V(kVSby)) / std::sin(kPi * qy);
  const double r = beaaux.w[kBaArad], m = R(kRMassEv);
  for (int i = 1; i <= I(kINelem); ++i) {
    bmeget(i);
    if (status.w[kStErr]) return;
    const bool sel = bmusrg(i, I(kIElFirst), I(kIElLast), I(kIFlag));
    // n is the slot in the BMRS arrays. print_elements counts with the same bmusrg test, so both
    // loops must select alike or values land on the wrong element.
    if (sel) ++n;
    const double el = EL(kElLength), theta = EL(kElAngle), q = EL(kElK1), e1 = EL(kElE1);
    const double* o = optic1.w;
    const double bx = o[kOwBetx], ax = o[kOwAlfx], by = o[kOwBety], ay = o[kOwAlfy], d = o[kOwDx],
                 dp = o[kOwDpx];
    if (el > 0.0 && L(kLTousch)) {
      // The entrance edge angle: a sector bend has e1 alone, other bends add half the bending
      // angle, so theta 0.1 with e1 = 0 gives 0.05. The edge changes the dispersion slope by
      // d*tan(f)*theta/el.
      const double f = sector() ? e1 : e1 + theta / 2.0;
      tpar[1] = d * std::tan(f) * theta / el + dp;
      int ierr = 0;
      sum += bmgau1(bmjvav, nullptr, 0.0, el, 1e-4, ierr);
      err = std::max(err, ierr);
    }
    const double sx2 = sige * sige * d * d + ex0 * bx;
    const double sy2 = by * ex0 * 0.5 * jx / jy;
    const double sx2d = sige * sige * dp * dp + sx2 * (1.0 + ax * ax) / (bx * bx);
    const double sy2d = sy2 * (1.0 + ay * ay) / (by * by);
    if (sel && has_arrays()) {
      arrset(kBradX, n, R(kRFx) * std::sqrt(sx2));
      arrset(kBradY, n, R(kRFy) * std::sqrt(sy2));
      arrset(kSigX, n, std::sqrt(sx2d));
      arrset(kSigY, n, std::sqrt(sy2d));
    }
    if (L(kLRad)) {
      double rb = 0, ec = 0, pw = 0, nph = 0;
      // A bend has radius el/|theta|; a pure quadrupole gets the radius its gradient gives at the
      // rms beam size. With neither, the four values stay 0, and the listing takes a zero radius
      // as no data.
      if (theta != 0.0 || q != 0.0) {
        double kf;
        if (theta == 0.0) {
          rb = 1.0 / (std::fabs(q) * std::sqrt(sy2 + sx2));
          kf = 1.9884825895039266e21;
        } else {
          rb = el / std::fabs(theta);
          kf = 2.521819597172437e21;
        }
        ec = gamma * gamma * gamma * phys::kCritEnergyKeV / rb;
        pw = gamma * gamma * gamma * gamma * (2.0 / 3.0) * r * m * std::min(V(kVIx), V(kVIy)) /
             (rb * rb);
        nph = kf * pw * 1e-6 / (ec * ec);
      }
      if (sel && has_arrays()) {
        arrset(kRhob, n, rb);
        arrset(kEc, n, ec);
        arrset(kPw, n, pw);
        arrset(kPhot, n, nph);
      }
    }
    if (L(kLOrbit) && sel && has_arrays() && (theta != 0.0 || q != 0.0)) {
      const double mx = arrget(kBetaX, n), my = arrget(kBetaY, n), nx = arrget(kBbarX, n),
                   ny = arrget(kBbarY, n);
      // Quadrupole: the gradient means; pure bend: the bend means; gradient
      // bend: gradient means for PQ, bend means for PB.
      const bool quad = theta == 0.0, bend = q == 0.0;
      const double px = bend ? nx : mx, py = bend ? ny : my;
      const double pbx = quad ? mx : nx, pby = quad ? my : ny;
      arrset(kPqx, n, std::fabs(std::sqrt(px) * fqx));
      arrset(kPqy, n, std::fabs(std::sqrt(py) * fqy));
      arrset(kPbx, n, std::fabs(std::sqrt(pbx) * fbx));
      arrset(kPby, n, std::fabs(std::sqrt(pby) * fby));
    }
  }
  // Runs after the walk because sum needs every element; err holds the worst integration status,
  // so there is one warning at most.
  if (L(kLTousch)) {
    if (err) aawarn("BMTALL", "Touschek integral - too high accuray, approximation taken.");
    const double t = nsup * sum / (optic0.w[kOwS] * V(kVSigz) * 14.179630807244127);
    V(kVTousch) = (V(kVSigBucket) * gamma) * (V(kVSigBucket) * gamma) * beaflt.w[kBfKbunch] /
                  (t * r * r * 4.0 * kClight * std::min(V(kVNx), V(kVNy)));
  }
}
