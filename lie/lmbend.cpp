// Bending-magnet Lie maps: lmbend assembles entrance fringe, body and exit
// fringe at order 4, turns the result by the tilt and caches it; lmsect is
// the sector body, lmfrg1 and lmfrg2 the fringe maps.
//
// TMAP cache bank at link -(nattr + 2) of the bend (division 2, doubles):
//   words   1- 72  R
//   words  73-490  coefficients 1-209 (orders 1 to 4)
//   words 491-544  key: the beam quantities, switches and attributes the
//                  map depends on (27 doubles)
// The cached map is used only while its key equals the present one, so a
// change of momentum, beam, sextupole scale or attribute rebuilds it.
// Maps built with field errors are never cached.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "lie/lmint.h"
#include "optics/tm.h"

using namespace lmi;

namespace {

// Turns the bend that refer points to into one truncated Lie map, a 6x6 matrix and a polynomial,
// and keeps it in a bank hung on the element. lmbend gathers attributes and field errors, gets the
// body from lmsect or tmgsec, joins the fringe maps on both sides with lmcat, tilts the whole and
// stores it. make_key and key_matches decide whether a stored map may be used again; lmbend_kept
// asks the same question without building anything.
constexpr int kKey = 27;
// Bend cache: the Lie-map layout (lm.h) to order 4, then the key of kKey doubles.
constexpr int kKeyWord = kLfF + 2 * 209;  // data word 491
constexpr int kCacheWords = kKeyWord - 1 + 2 * kKey;

// Single-precision constants of the series thresholds.
constexpr double kSmall = 0.009999999776482582;

// Whatever lmbend reads to build a map without field errors has to enter this key, or a change to
// it would leave an old map in use. Attributes beyond the element's count n enter as 0, as value()
// in lmbend reads them.
void make_key(int32_t l, double* key) {
  key[0] = deltap();
  key[1] = dtbyds();
  key[2] = betas();
  key[3] = gammas();
  key[4] = arad();
  key[5] = sign();
  key[6] = ordfac(1);
  key[7] = ordfac(2);
  key[8] = tmcomm.sextscale;
  key[9] = radiate() ? 1.0 : 0.0;
  key[10] = optlog.w[kOptRbarc] ? 1.0 : 0.0;
  key[11] = charge();
  const int n = IQ(l + kCmNval);
  for (int k = kAtL; k <= kBnBv; ++k) {
    // Raw value words (reals, integers and logicals alike).
    key[10 + k] = k <= n ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
  }
}

bool key_matches(int32_t lt, const double* key) {
  // The size is tested first so that a bank of another length is not read with this layout.
  if (IQ(lt + kBkNd) != kCacheWords) return false;
  for (int k = 0; k < kKey; ++k) {
    const double v = QD(lt + kKeyWord + 2 * k);
    // Two NaNs count as equal here although == denies it; otherwise an undefined attribute would
    // force a rebuild on each call.
    if (!(v == key[k]) && !(std::isnan(v) && std::isnan(key[k]))) return false;
  }
  return true;
}

}  // namespace

// Answers whether lmbend would use its stored map for the current element. The key is filled only
// after the first test passes, so the caller must not read it after an early false.
bool lmbend_kept(double* key) {
  const int32_t l = refer[kRfElem];
  const int n = IQ(l + kCmNval);
  if (refer[kRfField] != 0 || n < kAtL || QD(l + kCmCell * kAtL + kCmVal) == 0.0) return false;
  make_key(l, key);
  const int32_t lt = LQ(l - (n + kElLmap));
  return lt != 0 && key_matches(lt, key);
}

// el is an output: for an RBEND it can be the arc length and not the stored value. The map is
// built to order 4 whatever nord is, because the bank has to serve later calls of other orders.
void lmbend(int nord, double& el, double* f, double* r) {
  LmStack keep;
  double* rb = lmscratch(36);
  double* rf = lmscratch(36);
  double* fb = lmscratch(209);
  double* ff = lmscratch(209);
  int32_t l = refer[kRfElem];
  const int n = IQ(l + kCmNval);
  // Values as stored: a dictionary default (FINTX) carries no type code.
  auto value = [&](int k) { return k <= n ? double(QD(l + kCmCell * k + kCmVal)) : 0.0; };
  el = value(kAtL);
  if (el == 0.0) {
    lmone(nord, f, r);
    return;
  }
  const int isub = IQ(l + kCmSub);
  double a[kBnCsr + 1] = {0};
  for (int k = kBnAngle; k <= kBnCsr; ++k) a[k] = value(k);
  const bool sflag = n >= kBnBv && IQ(l + kCmCell * kBnBv + kCmVal) != 0;
  double an = a[kBnAngle];
  if (sflag) an = sign() * an;
  double e1x = a[kBnE1], e2x = a[kBnE2];
  const double tilt = a[kBnTilt];
  double sk1 = a[kBnK1];
  double sk2 = isub == kEcGbend ? 0.0 : a[kBnK2];
  double sks = isub == kEcGbend ? a[kBnK1s] : 0.0;
  double sk3 = isub == kEcGbend ? 0.0 : a[kBnK3];
  const double h1 = a[kBnH1], h2 = a[kBnH2], hgap = a[kBnHgap], fint = a[kBnFint],
               fintx = a[kBnFintx];
  if (isub == kEcRbend) {
    const double an2 = an / 2.0;
    // The RBEND length is taken as the chord and stretched to the arc: length 1 and angle 0.2 give
    // 0.1 / sin(0.1) = 1.00167. The test on an2 avoids 0 / 0 for a straight magnet.
    if (an2 != 0.0 && optlog.w[kOptRbarc]) el = el * an2 / std::sin(an2);
    e1x += an2;
    e2x += an2;
  }
  const bool errors = refer[kRfField] != 0;
  double key[kKey];
  make_key(l, key);
  const int top = patop(nord < 4 ? nord : 4);
  const int32_t lt = LQ(l - (n + kElLmap));
  if (lt != 0 && !errors && key_matches(lt, key)) {
    for (int k = 0; k < 36; ++k) r[k] = QD(lt + kLfR + 2 * k);
    for (int k = 0; k < top; ++k) f[k] = QD(lt + kLfF + 2 * k);
  } else {
    const double h = an / el;
    const double dp1 = 1.0 + deltap();
    // The fringes see the curvature of the particle of momentum 1 + delta.
    const double he = h / dp1;
    // The gap correction acts on the vertical face angle only. With fint 0.5, he 0.1 and hgap
    // 0.025, corr is 0.0025; a face with e1x = 0 gets e1y = -0.0025, and lmfrg1 then sets R43 =
    // -0.1 * tan(-0.0025) = 0.00025.
    double corr = fint * 2.0 * he * hgap;
    const double e1y = e1x - (1.0 + std::sin(e1x) * std::sin(e1x)) * corr / std::cos(e1x);
    // A negative fintx makes the exit use the entrance value; zero is a real value and switches
    // the exit correction off.
    corr = (fintx >= 0.0 ? fintx : fint) * 2.0 * he * hgap;
    const double e2y = e2x - (1.0 + std::sin(e2x) * std::sin(e2x)) * corr / std::cos(e2x);
    double dh;
    if (errors) {
      double field[8] = {0};
      const int32_t lf = refer[kRfField];
      // At most eight doubles are read. A shorter bank leaves the other entries zero, and w + 2 <=
      // nw keeps an odd last word from being read as half a double.
      const int nw = IQ(lf + kBkNd) < 16 ? IQ(lf + kBkNd) : 16;
      for (int w = 0; w + 2 <= nw; w += 2) field[w / 2] = QD(lf + w + 1);
      if (sflag) field[0] = sign() * field[0];
      dh = (field[0] / el - deltap() * h) / dp1;
      sk1 = (field[2] / el + sk1) / dp1;
      sks = (field[3] / el + sks) / dp1;
      sk2 = tmcomm.sextscale * (field[4] / el + sk2) / dp1;
      sk3 = (field[6] / el + sk3) / dp1;
    } else {
      // h + dh is the curvature at momentum 1 + delta: h = 0.1 and delta = 0.01 give dh = -0.00099
      // and a sum of 0.09901, which is h / 1.01.
      dh = -h * deltap() / dp1;
      sk1 = sk1 / dp1;
      sks = sks / dp1;
      sk2 = tmcomm.sextscale * sk2 / dp1;
      sk3 = sk3 / dp1;
    }
    sk1 = ordfac(1) * sk1;
    sks = ordfac(1) * sks;
    sk2 = ordfac(2) * sk2;
    if (isub == kEcGbend) {
      double te[216];
      tmgsec(false, el, h, dh, sk1, sks, mapelm.ek, rb, te);
      // The body polynomial of a GBEND holds just the orbit kick. The coefficient of a coordinate
      // is the change of its momentum, and that of a momentum is minus the change of its
      // coordinate, hence the swapped and signed pairs.
      std::memset(fb, 0, 209 * sizeof(double));
      const double* ek = mapelm.ek;
      fb[kX] = ek[1];
      fb[kPx] = -ek[0];
      fb[kY] = ek[3];
      fb[kPy] = -ek[2];
      fb[kT] = ek[5];
      fb[kPt] = -ek[4];
    } else {
      lmsect(4, el, h, dh, sk1, sk2, sk3, fb, rb);
    }
    lmfrg1(4, he, e1x, e1y, sk1, h1, ff, rf);
    // lmcat applies its first map first, so the body follows the entrance fringe. Writing the
    // result over fb and rb is allowed because lmcat works in scratch and copies at the end.
    lmcat(4, ff, rf, fb, rb, fb, rb);
    lmfrg2(4, he, e2x, e2y, sk1, h2, ff, rf);
    lmcat(4, fb, rb, ff, rf, fb, rb);
    lmtilt(4, tilt, fb, rb);
    lmcopy(nord < 4 ? nord : 4, fb, rb, f, r);
    if (!errors) {
      // Banks can move when the store is compacted, so the element address is read afresh from
      // refer before the drop and again before the booking.
      l = refer[kRfElem];
      if (LQ(l - (n + kElLmap)) != 0) mzdrop(0, LQ(l - (n + kElLmap)), ".");
      int32_t lc = 0;
      l = refer[kRfElem];
      mzbook(2, lc, l, -(n + 2), "TMAP", 0, 0, kCacheWords, 4, 0);
      for (int k = 0; k < 36; ++k) QD(lc + kLfR + 2 * k) = rb[k];
      for (int k = 0; k < 209; ++k) QD(lc + kLfF + 2 * k) = fb[k];
      for (int k = 0; k < kKey; ++k) QD(lc + kKeyWord + 2 * k) = key[k];
    }
  }
  // For nord above 4 the higher coefficients are zeroed so that the caller reads no leftovers;
  // otherwise the loop does not run.
  for (int k = patop(4); k < patop(nord); ++k) f[k] = 0.0;
}

void lmsect(int nord, double el, double h, double dh, double sk1, double sk2, double, double* f,
            double* r) {
  const double l = el;
  const double xksq = sk1 + h * h;
  const double xk = std::sqrt(std::fabs(xksq));
  const double xkl = xk * l;
  const double xklsq = xksq * l * l;
  double cx, sx, dx, fx, gx, hx;
  // The closed forms subtract nearly equal numbers and divide by up to the third power of xksq, so
  // they lose their digits near zero and fail at zero. In the series for cx the first term left
  // out is a^3 / 720, at most 1.4e-9 below the threshold.
  if (std::fabs(xklsq) < kSmall) {
    const double a = xklsq;
    cx = 1.0 - (0.5 - a / 24.0) * a;
    sx = l * (1.0 - (1.0 / 6.0 - a / 120.0) * a);
    dx = (0.5 - (1.0 / 24.0 - a / 720.0) * a) * l * l;
    fx = l * l * l * (1.0 / 6.0 - (1.0 / 120.0 - a / 5040.0) * a);
    gx = l * l * l * l * l * (1.0 / 20.0 - (1.0 / 168.0 - a / 2880.0) * a);
    hx = l * l * l * l * l * l * l * (1.0 / 56.0 - (1.0 / 288.0 - 7.0 * a / 21120.0) * a);
  } else {
    if (xklsq > 0.0) {
      cx = std::cos(xkl);
      sx = std::sin(xkl) / xk;
    } else {
      cx = std::cosh(xkl);
      sx = std::sinh(xkl) / xk;
    }
    dx = (1.0 - cx) / xksq;
    fx = (l - sx) / xksq;
    gx = (3.0 * l - sx * (4.0 - cx)) / (2.0 * xksq * xksq);
    hx = (15.0 * l - sx * (22.0 - 9.0 * cx + 2.0 * cx * cx)) / (6.0 * xksq * xksq * xksq);
  }
  const double yksq = -sk1;
  const double yk = std::sqrt(std::fabs(yksq));
  const double ykl = yk * l;
  const double yklsq = yksq * l * l;
  double cy, sy;
  if (std::fabs(yklsq) < kSmall) {
    const double b = yklsq;
    cy = 1.0 - (0.5 - b / 24.0) * b;
    sy = l * (1.0 - (1.0 / 6.0 - b / 120.0) * b);
  } else if (yklsq > 0.0) {
    cy = std::cos(ykl);
    sy = std::sin(ykl) / yk;
  } else {
    cy = std::cosh(ykl);
    sy = std::sinh(ykl) / yk;
  }
  const double b = betas(), g = gammas();
  lmone(nord, f, r);
  R(r, 1, 1) = R(r, 2, 2) = cx;
  R(r, 1, 2) = sx;
  R(r, 2, 1) = -xksq * sx;
  R(r, 1, 6) = h * dx / b;
  R(r, 2, 6) = h * sx / b;
  R(r, 3, 3) = R(r, 4, 4) = cy;
  R(r, 3, 4) = sy;
  R(r, 4, 3) = -yksq * sy;
  R(r, 5, 1) = -h * sx / b;
  R(r, 5, 2) = -h * dx / b;
  R(r, 5, 6) = l / (b * g * b * g) - fx * (h / b) * (h / b);
  f[kX] = -dh * sx;
  f[kPx] = -dh * dx;
  f[kPt] = -dh * fx * h / b - dtbyds() * l;
  if (radiate()) {
    const double dpt = -(2.0 * arad() * charge() * g * g * g * h * h * l) / 3.0;
    f[kX] += R(r, 2, 6) * dpt / 2.0;
    f[kPx] -= R(r, 1, 6) * dpt / 2.0;
    f[kT] = dpt;
    f[kPt] -= R(r, 5, 6) * dpt / 2.0;
  }
  if (nord <= 2) return;
  const double xs6 = (sk2 + 2.0 * h * sk1) / 6.0;
  const double bi = 1.0 / b;
  const double ys2 = (sk2 + h * sk1) / 2.0;
  const double yyksq = 4.0 * yksq;
  double cyy, syy, dyy, fyy;
  tmfoc(l, yyksq, cyy, syy, dyy, fyy);
  const double yyklsq = yyksq * l * l;
  // These are the differences cyy - cx, syy - sx, dyy - dx and fyy - fx, each over xksq - yyksq.
  // That divisor can vanish, so the branches compute the same quantities in forms that stay
  // finite.
  double zc, zs, zd, zf;
  if (std::max(std::fabs(xklsq), std::fabs(yyklsq)) <= kSmall) {
    const double y1 = xklsq + yyklsq;
    const double y2 = xklsq * xklsq + xklsq * yyklsq + yyklsq * yyklsq;
    zc = (1.0 - (y1 - y2 / 30.0) / 12.0) * l * l / 2.0;
    zs = (1.0 - (y1 - y2 / 42.0) / 20.0) * l * l * l / 6.0;
    zd = (1.0 - (y1 - y2 / 56.0) / 30.0) * l * l * l * l / 24.0;
    zf = (1.0 - (y1 - y2 / 72.0) / 42.0) * l * l * l * l * l / 120.0;
  } else if (xksq > 0.0 && yksq > 0.0) {
    // Here xksq may equal yyksq. Sum-to-product formulas turn the difference of cosines into sp *
    // sm / 2 without dividing by the difference of the strengths.
    const double sum = (yk + xk / 2.0) * (yk + xk / 2.0);
    const double dif = (xk / 2.0 - yk) * (xk / 2.0 - yk);
    double cp, sp, dp, fp, cm, sm, dm, fm;
    tmfoc(l, sum, cp, sp, dp, fp);
    tmfoc(l, dif, cm, sm, dm, fm);
    zc = sp * sm / 2.0;
    zs = (sp * cm - sm * cp) / (4.0 * xk * yk);
    // The divisor is the larger strength, which exceeds kSmall / l^2 because the series branch was
    // not taken.
    if (xksq > yyksq) {
      zd = (dyy - zc) / xksq;
      zf = (fyy - zs) / xksq;
    } else {
      zd = (dx - zc) / yyksq;
      zf = (fx - zs) / yyksq;
    }
  } else {
    // xksq < 0 needs sk1 < 0 and thus yksq > 0, so the strengths are not both negative here. They
    // differ in sign or one is zero, and dd cannot cancel.
    const double dd = xksq - yyksq;
    zc = (cyy - cx) / dd;
    zs = (syy - sx) / dd;
    zd = (dyy - dx) / dd;
    zf = (fyy - fx) / dd;
  }
  const double g2 = g * g;
  // With h = sk1 = 0 this reduces to -sk2 * l / 6, the x^3 term of lmsext, which gives a quick
  // check after a change.
  f[M(3, 0, 0, 0, 0, 0)] = -xs6 * sx * (2.0 + cx * cx) / 3.0 - h * xksq * xksq * sx * sx * sx / 6.0;
  f[M(2, 1, 0, 0, 0, 0)] = -xksq * h * sx * sx * cx / 2.0 + xs6 * dx * (1.0 + cx + cx * cx);
  f[M(1, 2, 0, 0, 0, 0)] = -sx * h * cx * cx / 2.0 - xs6 * sx * sx * sx;
  f[M(0, 3, 0, 0, 0, 0)] = h * (dx + sx * sx * cx) / 6.0 + xs6 * dx * dx * (2.0 + cx) / 3.0;
  f[M(2, 0, 0, 0, 0, 1)] = bi * (h * h * xksq * sx * sx * sx / 2.0 -
                                 (dx * cx * sx + xksq * gx) * h * xs6 + sk1 * (l - sx * cx) / 4.0);
  f[M(1, 1, 0, 0, 0, 1)] = bi * (dx * dx * xs6 * h * (1.0 + 2.0 * cx) + cx * h * h * sx * sx +
                                 sk1 * sx * sx / 2.0);
  f[M(0, 2, 0, 0, 0, 1)] = bi * (-(fx + sx * dx * (1.0 + 2.0 * cx)) * h * h / 4.0 -
                                 (gx + sx * dx * dx) * h * xs6 + (l + cx * sx) / 4.0);
  f[M(1, 0, 0, 0, 0, 2)] = h * bi * bi *
                           (-sx / (2.0 * g2) - h * h * sx * sx * sx / 2.0 -
                            (dx * dx * sx - 2.0 * gx) * h * xs6 - sk1 * (fx + sx * dx) / 2.0);
  f[M(0, 1, 0, 0, 0, 2)] = h * bi * bi *
                           (dx / (2.0 * g2) + h * xs6 * dx * dx * dx + h * h * sx * sx * dx / 2.0 -
                            sx * sx / 2.0);
  f[M(0, 0, 0, 0, 0, 3)] = l / (2.0 * b * b * b * g2) +
                           h * h * bi * bi * bi *
                               (-fx / (2.0 * g2) - h * h * (gx + dx * dx * sx) / 6.0 -
                                hx * h * xs6 + (sx * dx + fx) / 4.0);
  f[M(1, 0, 2, 0, 0, 0)] = sx * ys2 + sk1 * sk2 * (zs * cx + xksq * sx * zd);
  f[M(1, 0, 1, 1, 0, 0)] = -sk2 * (zc * cx + xksq * sx * zs);
  f[M(1, 0, 0, 2, 0, 0)] = -h * sx / 2.0 + sk2 * (zs * cx + xksq * sx * zd);
  f[M(0, 1, 2, 0, 0, 0)] = sk1 * sk2 * (cx * zd - zs * sx) - dx * ys2;
  f[M(0, 1, 1, 1, 0, 0)] = -sk2 * (cx * zs - zc * sx);
  f[M(0, 1, 0, 2, 0, 0)] = h * dx / 2.0 + sk2 * (cx * zd - zs * sx);
  f[M(0, 0, 2, 0, 0, 1)] = (h * sk2 * sk1 * (dx * zs + zf - zd * sx) + fx * h * ys2 -
                            sk1 * (l - cy * sy) / 4.0) /
                           b;
  f[M(0, 0, 1, 1, 0, 1)] = (-sy * sy * sk1 / 2.0 - (dx * zc + zd - zs * sx) * h * sk2) / b;
  f[M(0, 0, 0, 2, 0, 1)] = (h * sk2 * (dx * zs + zf - zd * sx) - h * h * fx / 2.0 +
                            (l + cy * sy) / 4.0) /
                           b;
}

// A face has no length: R only adds momentum in proportion to position. With e, ey and hh all zero
// a single cubic term is left, -h / 2 on px * y^2.
void lmfrg1(int nord, double h, double e, double ey, double sk1, double hh, double* f, double* r) {
  lmone(nord, f, r);
  const double tanx = std::tan(e), tany = std::tan(ey), secx = 1.0 / std::cos(e);
  R(r, 2, 1) = h * tanx;
  R(r, 4, 3) = -h * tany;
  if (nord > 2) {
    const double ss = 2.0 * sk1 * tanx + h * hh * secx * secx * secx;
    f[M(3, 0, 0, 0, 0, 0)] = (-2.0 * h * h * tanx * tanx * tanx + ss) / 6.0;
    f[M(2, 1, 0, 0, 0, 0)] = h * tanx * tanx / 2.0;
    f[M(1, 0, 2, 0, 0, 0)] = (h * h * tanx * (secx * secx - tany * tany) - ss) / 2.0;
    f[M(1, 0, 1, 1, 0, 0)] = -h * tanx * tany;
    f[M(0, 1, 2, 0, 0, 0)] = -h * secx * secx / 2.0;
  }
}

// The matrix is formed as in lmfrg1, but the cubic terms that contain a momentum have the opposite
// sign, so a square face gives +h / 2 on px * y^2.
void lmfrg2(int nord, double h, double e, double ey, double sk1, double hh, double* f, double* r) {
  lmone(nord, f, r);
  const double tanx = std::tan(e), tany = std::tan(ey), secx = 1.0 / std::cos(e);
  R(r, 2, 1) = h * tanx;
  R(r, 4, 3) = -h * tany;
  if (nord > 2) {
    const double ss = 2.0 * sk1 * tanx + h * hh * secx * secx * secx;
    f[M(3, 0, 0, 0, 0, 0)] = (h * h * tanx * tanx * tanx + ss) / 6.0;
    f[M(2, 1, 0, 0, 0, 0)] = -h * tanx * tanx / 2.0;
    f[M(1, 0, 2, 0, 0, 0)] = (h * h * tanx * tany * tany - ss) / 2.0;
    f[M(1, 0, 1, 1, 0, 0)] = h * tanx * tany;
    f[M(0, 1, 2, 0, 0, 0)] = h * secx * secx / 2.0;
  }
}
