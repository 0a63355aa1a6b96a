// hachcl, hachrm, hadtun, ha_tune_sums: the chromaticities of the HARMON
// range with thick-element terms, their print command, and the second and
// third tune derivatives as simple, double and triple harmonic sums over
// the elements (running sums keep the cost linear in the number of
// elements).
#include "fit/ha.h"

#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// Computes the first, second and third order tune derivatives from the tabulated optics and the
// current strengths. hachcl integrates over each element from its entry and exit rows, and hachrm
// prints the result. hadtun works instead with the element means in the HARM-SHT copy and needs
// the dispersion derivatives that haddsp writes there, so haddsp has to run first. ha_tune_sums
// adds the partial sums of hadtun into the value array.
constexpr double kPi = 3.141592653589793;

inline double gam(double b, double a) { return (1.0 + a * a) / b; }

}  // namespace

void hachcl(double& qx, double& qy) {
  qx = qy = 0.0;
  // An element at the first position counts when its entry row exists.
  const int from = hatabs.first > 1 ? hatabs.first : hatabs.first + 1;
  for (int i : hatabs.elems) {
    if (i < from) continue;
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    const double* r1 = hatabs.row(i - 1);
    const double* r2 = hatabs.row(i);
    const double bx1 = r1[kLBetx], ax1 = r1[kLAlfx], by1 = r1[kLBety], ay1 = r1[kLAlfy];
    const double bx2 = r2[kLBetx], ax2 = r2[kLAlfx], by2 = r2[kLBety], ay2 = r2[kLAlfy];
    const double d1 = r1[kLDx], d2 = r2[kLDx], dp1 = r1[kLDpx], dp2 = r2[kLDpx];
    const double gx1 = gam(bx1, ax1), gx2 = gam(bx2, ax2), gy1 = gam(by1, ay1);
    const double k1l = k[1], k2l = k[2];
    double el = r2[kLS] - r1[kLS];
    // Mean of beta times dispersion over the element: the trapezoid rule corrected with the end
    // slopes, where (b d)' = b dp - 2 a d. el is captured by reference, so the arc length set
    // further down for an RBEND is the one used here.
    auto mean = [&](double b1, double a1, double b2, double a2) {
      return 0.5 *
             (b1 * d1 + b2 * d2 - (el / 6.0) * (b2 * dp2 - b1 * dp1 - 2.0 * (a2 * d2 - a1 * d1)));
    };
    switch (cls) {
      case kEcQuadrupole:
        // In a uniform element gamma + K beta is constant and alpha' = K beta - gamma. Adding the
        // two integrals gives twice the integral of K beta as el * gamma1 + k1l * beta1 + alpha2 -
        // alpha1, with no approximation. The vertical line is the same with the sign of k1l
        // turned.
        qx += -(el * gx1 + bx1 * k1l + ax2 - ax1) / 2.0;
        qy += -(el * gy1 - by1 * k1l + ay2 - ay1) / 2.0;
        break;
      case kEcSextupole:
        qx += k2l * mean(bx1, ax1, bx2, ax2);
        qy += -k2l * mean(by1, ay1, by2, ay2);
        break;
      case kEcMultipole:
        // Treated as a thin kick, so the entry values alone are used.
        qx += k2l * bx1 * d1 - k1l * bx1;
        qy += -k2l * by1 * d1 + k1l * by1;
        break;
      case kEcRbend:
      case kEcSbend: {
        const double angle = k[0];
        if (cls == kEcRbend && angle != 0.0 && optlog.w[kOptRbarc])
          el = el * (angle / 2.0) / std::sin(angle / 2.0);
        // A bend of no length has no body to integrate over.
        if (el == 0.0) break;
        const double mx = mean(bx1, ax1, bx2, ax2), my = mean(by1, ay1, by2, ay2);
        const double h = angle / el, kx = k1l / el + h * h, ky = -k1l / el, k2 = k2l / el;
        const double bbx = gx1 + bx1 * kx, bby = gy1 + by1 * ky;
        const double ix = el * mx, iy = -el * my;
        // Integral of the dispersion over the body, again a trapezoid with end-slope correction.
        const double id = (el / 2.0) * (d1 + d2 - (el / 6.0) * (dp2 - dp1));
        qx += id * h * bbx - (el * bbx + ax2 - ax1) / 2.0 + ix * (h * kx + k2 - 2.0 * h * h * h) -
              h * el *
                  (ax2 * dp2 + ax1 * dp1 -
                   (el / 6.0) * (kx * (bx2 * dp2 - bx1 * dp1 - ax2 * d2 + ax1 * d1) +
                                 h * (ax2 - ax1) - gx2 * dp2 + gx1 * dp1));
        qy += id * h * bby - (el * bby + ay2 - ay1) / 2.0 + iy * k2 - h * (by2 * dp2 - by1 * dp1);
        break;
      }
      default: break;
    }
  }
  // The sums cover one superperiod, or half of one with symmetry, hence the doubled factor: for
  // one superperiod 1/(4 pi) = 0.0796 becomes 1/(2 pi) = 0.159.
  const double f = hatabs.nsup / ((hatabs.symm ? 2.0 : 4.0) * kPi);
  qx *= f;
  qy *= f;
}

void hachrm() {
  double qx = 0.0, qy = 0.0;
  hachcl(qx, qy);
  const char* fmt = "(' '/' Chromaticity: Horizontal = ',f12.6,',  vertical = ',f12.6/' ')";
  // Avoids printing the line twice when both units are the same.
  if (zunit.w[kZuEcho] != zunit.w[kZuPrint]) fio::write(zunit.w[kZuEcho], fmt, {qx, qy});
  fio::write(zunit.w[kZuPrint], fmt, {qx, qy});
}

void hadtun(double* t2x, double* t2y, double* t3x, double* t3y) {
  const int n = hatabs.nsup;
  const double q[2] = {2.0 * kPi * hatabs.qx / n, 2.0 * kPi * hatabs.qy / n};
  const double cq[2] = {std::cos(q[0]), std::cos(q[1])}, sq[2] = {std::sin(q[0]), std::sin(q[1])};
  struct Sums {
    double s2, s3, c1, s1, a1, c2, sn2, a2, d3, cc, cs, ca, sc, ss, sa, ac, as, aa, t3;
  } u[2] = {};
  // Adds one element to the running sums of both planes. The nested sums depend on the visiting
  // order, so elements must come in order of rising phase. For a symmetric range the mirrored half
  // follows in reverse order, with the phase mu replaced by q - mu.
  auto visit = [&](int i, bool mirror) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0 && k[4] == 0.0) return;
    const double* s = hatabs.srow(i);
    const double d = s[kSDx], dp = s[kSDxp], dpp = s[kSDxpp];
    for (int p = 0; p < 2; ++p) {
      const double b = s[kSBx + p], mu = s[kSMux + p];
      // p1, p2 and p3 are the focusing errors of first, second and third order in the momentum
      // deviation, each built on the one before. Both planes use the horizontal sign; the vertical
      // sign is put in at the end.
      const double p1 = b * (k[1] - d * k[2]);
      const double p2 = -p1 - b * (k[2] * dp + 0.5 * k[3] * d * d);
      const double p3 = -p2 - b * (k[2] * dpp + k[3] * d * dp + k[4] * d * d * d / 6.0);
      const double phi = mirror ? 2.0 * (q[p] - mu) : 2.0 * mu;
      const double c = std::cos(phi), sn = std::sin(phi);
      Sums& w = u[p];
      w.s2 += p2;
      w.s3 += p3;
      // The single sums are updated before the products below, so that an element's own term is
      // included.
      w.c1 += p1 * c;
      w.s1 += p1 * sn;
      w.a1 += p1;
      w.c2 += p2 * c;
      w.sn2 += p2 * sn;
      w.a2 += p2;
      // Cosine and sine of phi - q, so that the products with the running sums give cos(phi - phi'
      // - q) for all earlier elements at once.
      const double cp = c * cq[p] + sq[p] * sn, spr = sn * cq[p] - sq[p] * c;
      w.d3 += p1 * (cp * w.c2 + spr * w.sn2 - cq[p] * w.a2) +
              p2 * (cp * w.c1 + spr * w.s1 - cq[p] * w.a1);
      w.cc += p1 * c * w.c1;
      w.cs += p1 * c * w.s1;
      w.ca += p1 * c * w.a1;
      w.sc += p1 * sn * w.c1;
      w.ss += p1 * sn * w.s1;
      w.sa += p1 * sn * w.a1;
      w.ac += p1 * w.c1;
      w.as += p1 * w.s1;
      w.aa += p1 * w.a1;
      w.t3 += p1 * ((w.cc + w.ss) * sq[p] + cq[p] * (w.cs - w.sc) +
                    (w.ca - w.ac) * (sq[p] * c - sn * cq[p]) +
                    (w.sa - w.as) * (cq[p] * c + sn * sq[p]) - w.aa * sq[p]);
    }
  };
  for (int i : hatabs.elems) visit(i, false);
  if (hatabs.symm)
    for (auto it = hatabs.elems.rbegin(); it != hatabs.elems.rend(); ++it) visit(*it, true);
  double d2[2];
  for (int p = 0; p < 2; ++p)
    d2[p] = sq[p] * (u[p].sc - u[p].cs) + (u[p].cc + u[p].ss - u[p].aa) * cq[p];
  const double f4 = 12.566370614359172, f8 = 25.132741228718345, f16 = 50.26548245743669;
  // The divisors are 4, 8 and 16 pi. Vertical focusing has the opposite sign, so terms with one or
  // three strength factors change sign between the planes, while the double sums keep it.
  t2x[0] = -n * u[0].s2 / f4;
  t2x[1] = -n * d2[0] / (f8 * sq[0]);
  t2y[0] = n * u[1].s2 / f4;
  t2y[1] = -n * d2[1] / (f8 * sq[1]);
  t3x[0] = -n * u[0].s3 / f4;
  t3x[1] = -n * u[0].d3 / (f8 * sq[0]);
  t3x[2] = -n * u[0].t3 / (f16 * sq[0]);
  t3y[0] = n * u[1].s3 / f4;
  t3y[1] = -n * u[1].d3 / (f8 * sq[1]);
  t3y[2] = n * u[1].t3 / (f16 * sq[1]);
}

void ha_tune_sums(double* t2x, double* t2y, double* t3x, double* t3y, double* v) {
  hadtun(t2x, t2y, t3x, t3y);
  v[2] = t2x[0] + t2x[1];
  v[3] = t2y[0] + t2y[1];
  v[4] = t3x[0] + t3x[1] + t3x[2];
  v[5] = t3y[0] + t3y[1] + t3y[2];
}
