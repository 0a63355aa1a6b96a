// The six-dimensional beam-beam kick beamint: the rays are boosted into the
// head-on frame, kicked by each longitudinal slice of the strong Gaussian
// bunch where they meet it (x, px, y, py and pt change), and boosted back;
// a vertical crossing turns the transverse planes by 90 degrees around it.
// The field of a slice comes from the complex error function, direct
// (cwerff) or from a table of cubic cells filled once (werff, seterf).
#include "track/tr.h"

#include <cmath>
#include <complex>

#include "lang/aa.h"
#include "optics/tm.h"

namespace {

// Size of the arrays in Slices and, plus one, of the border array in stsld. beamint clamps its
// slice count to this before calling stsld.
constexpr int kMaxSlices = 15;
constexpr double kPi = 3.141592653589793;

using cf = std::complex<float>;

// Slice i has its centre at (xs, ys, ts)[i]. The squared beam sizes at distance s from the centre
// are s11 + s22 s^2 horizontally and s33 + s44 s^2 vertically, common to the slices.
struct Slices {
  double xs[kMaxSlices], ys[kMaxSlices], ts[kMaxSlices];
  double s11, s22, s33, s44;
};

// Counted over the whole run and not reset by beamint, so the log gets at most ten skip warnings
// in total.
int warnings = 0;
bool table_ready = false;
// Nodes of w(x + iy) at steps of 0.1, x from 0 to 3.9 and y from 0 to 3.0, with the linear,
// quadratic and cubic coefficients of the cell above and to the right of each node. The
// coefficients in the last row and column stay unset, as those nodes start no cell.
cf erfc0[40][31], erfc1[40][31], erfc2[40][31], erfc3[40][31];

void skip_warning(const char* text) {
  ++warnings;
  if (warnings <= 10) aawarn("beamint", text);
}

// Normal quantile for 0 < p < 1.
double gauinv(double p) {
  static constexpr double a[4] = {2.505024, 2.7724523, 2.1635544, 45.585614};
  static constexpr double b[5] = {2.2157257, -14.946512, 79.731883, -277.13713, 403.14354};
  static constexpr double c[5] = {2.4335936, -24.719139, 246.48581, -1558.5873, 4139.4487};
  static constexpr double d[5] = {2.6346872, -41.028898, 749.42805, -8540.0893, 40895.693};
  static constexpr double e[5] = {2.8224654, -68.317697, 2256.6998, -46004.775, 393991.34};
  static constexpr double f[3] = {-0.081807613, -2.8358733, 1.4902469};
  const double aa = p - 0.5;
  if (std::fabs(aa) < 0.334624883253) {
    const double a2 = aa * aa;
    return aa * (a[0] + a[1] * a2 + a[2] * a2 * a2 + a[3] * a2 * a2 * a2);
  }
  // q is the tail probability on the nearer side; the sign is put back at the end. With at most 15
  // slices q is no smaller than 1/15 = 0.0667, which selects the c polynomial, so stsld never gets
  // to the smaller-q branches.
  const double q = 0.5 - std::fabs(aa);
  auto poly = [q](const double* k) {
    return k[0] + k[1] * q + k[2] * q * q + k[3] * q * q * q + k[4] * q * q * q * q;
  };
  double v;
  if (q > 0.090230446775) {
    v = poly(b);
  } else if (q > 0.049905685242) {
    v = poly(c);
  } else if (q > 0.027852994157) {
    v = poly(d);
  } else if (q > 0.015645650215) {
    v = poly(e);
  } else {
    const double t = std::sqrt(-2.0 * std::log(q));
    v = f[1] / (t + f[2]) + t + f[0];
  }
  return aa < 0.0 ? -v : v;
}

// Cuts the strong bunch into n slices of equal charge, with borders at the normal quantiles i/n
// and +-8 sigma standing for infinity. Each centre is the charge's mean within its slice.
void stsld(double phi, double sigz, double sige, double ex, double bx, double etax, double etapx,
           double ey, double by, double etay, double etapy, int n, Slices& sl) {
  const double sigzc = sigz / std::cos(phi);
  double border[kMaxSlices + 1];
  border[0] = -8.0;
  for (int i = 2; i <= n; ++i) border[i - 1] = gauinv(double(i - 1) / n);
  border[n] = 8.0;
  auto g = [](double u) { return std::exp(-u * u / 2.0) / std::sqrt(2.0 * kPi); };
  for (int i = 0; i < n; ++i) {
    // The difference of densities times n is the mean of a unit Gaussian over a slice of
    // probability 1/n, signed so that ts falls with i. For n = 2 the borders are -8, 0, 8 and the
    // centres +0.798 and -0.798 sigzc; for n = 1 the centre is 0.
    sl.ts[i] = sigzc * n * (g(border[i + 1]) - g(border[i]));
    sl.xs[i] = sl.ts[i] * std::sin(phi);
    sl.ys[i] = 0.0;
  }
  const double c2 = std::cos(phi) * std::cos(phi);
  sl.s11 = ex * bx + (sige * etax) * (sige * etax);
  sl.s22 = (ex / bx + (sige * etapx) * (sige * etapx)) / c2;
  sl.s33 = ey * by + (sige * etay) * (sige * etay);
  sl.s44 = (ey / by + (sige * etapy) * (sige * etapy)) / c2;
}

// Momenta are transformed first, because hx, hy and hz must come from the boosted ones; h is taken
// before z[1] changes. With zero phi the map is the identity. The square roots need transverse
// momenta smaller than 1 + pt.
void boost(double s, double c, double tau, double* rays, int count) {
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double p1 = 1.0 + z[5];
    const double a = (z[1] * z[1] + z[3] * z[3]) / (p1 * p1);
    const double h = p1 * (1.0 - std::sqrt(1.0 - a));
    z[1] = (z[1] - h * tau) / c;
    z[3] = z[3] / c;
    z[5] = z[5] - s * z[1];
    const double q1 = 1.0 + z[5];
    const double r = std::sqrt(1.0 - (z[1] * z[1] + z[3] * z[3]) / (q1 * q1));
    const double hx = z[1] / (r * q1), hy = z[3] / (r * q1), hz = 1.0 - 1.0 / r;
    const double x = z[0], t = z[4];
    const double xn = x * (1.0 + s * hx) + tau * t;
    z[2] = z[2] + s * hy * x;
    z[4] = t / c - s * hz * x;
    z[0] = xn;
  }
}

// Works in the opposite order to boost: positions first, while z[1], z[3] and z[5] still hold the
// boosted momenta that hx, hy and hz need. Then z[5] must take s z[1] before z[1] itself is
// rescaled.
void boosti(double s, double c, double* rays, int count) {
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double p1 = 1.0 + z[5];
    const double r = std::sqrt(1.0 - (z[1] * z[1] + z[3] * z[3]) / (p1 * p1));
    const double h = p1 * (1.0 - r);
    const double hx = z[1] / (r * p1), hy = z[3] / (r * p1), hz = 1.0 - 1.0 / r;
    const double det = 1.0 + s * (hx - s * hz);
    const double x = z[0], t = z[4];
    const double xn = (x - s * t) / det;
    z[4] = c * ((1.0 + s * hx) * t - s * hz * x) / det;
    z[2] = z[2] - s * hy * xn;
    z[0] = xn;
    z[5] = z[5] + s * z[1];
    z[1] = c * (z[1] + s * h);
    z[3] = c * z[3];
  }
}

// w(x + iy), x, y >= 0, by Gautschi's algorithm, rounded to single precision.
cf cwerff(double x, double y) {
  double h, lambda, lambda0 = 0.0;
  int nc, nu;
  // Near the origin a Taylor sum is combined with the continued fraction, and more terms are used
  // the closer the point lies: s = 1 at the origin gives nc = 29 and nu = 30. Outside, h = 0 and
  // nine steps of the fraction alone are enough.
  const bool inner = y < 4.29 && x < 5.33;
  if (inner) {
    const double s = (1.0 - y / 4.29) * std::sqrt(1.0 - x * x / 28.41);
    h = 1.6 * s;
    nc = 6 + int(23.0 * s);
    nu = 9 + int(21.0 * s);
    lambda = 1.0;
    for (int k = 0; k < nc; ++k) lambda *= 2.0 * h;
    lambda0 = lambda;
  } else {
    h = 0.0;
    nc = 0;
    nu = 8;
    lambda = 0.0;
  }
  double rr = 0.0, ri = 0.0, sr = 0.0, si = 0.0;
  for (int m = nu; m >= 0; --m) {
    const double t1 = y + h + (m + 1) * rr;
    const double t2 = x - (m + 1) * ri;
    const double d = 2.0 * (t1 * t1 + t2 * t2);
    rr = t1 / d;
    ri = t2 / d;
    // lambda starts as (2h)^nc and loses one factor 2h per step, giving each Taylor term its
    // power. nr and ni are both formed from the old sr and si before these are replaced.
    if (h > 0.0 && m <= nc) {
      const double ar = lambda + sr;
      const double nr = rr * ar - ri * si;
      const double ni = rr * si + ri * ar;
      sr = nr;
      si = ni;
      lambda /= 2.0 * h;
    }
  }
  constexpr double k = 1.12837916709551;
  // Close to the edge of the inner region h is tiny and (2h)^nc can underflow to zero; the sum
  // would then vanish, so the continued fraction is used.
  const bool sum = inner && lambda0 != 0.0;
  double wr = k * (sum ? sr : rr), wi = k * (sum ? si : ri);
  // On the real axis the real part of w is exactly exp(-x^2).
  if (y == 0.0) wr = std::exp(-x * x);
  return cf(float(wr), float(wi));
}

cf cdiv(cf a, cf b) {
  // Scaled by the larger part of the denominator.
  const float br = b.real(), bi = b.imag();
  // Dividing by the larger part keeps |r| at or below 1 and avoids squaring the denominator, which
  // could overflow in single precision.
  if (std::fabs(br) >= std::fabs(bi)) {
    const float r = bi / br, d = br + bi * r;
    return cf((a.real() + a.imag() * r) / d, (a.imag() - a.real() * r) / d);
  }
  const float r = br / bi, d = bi + br * r;
  return cf((a.real() * r + a.imag()) / d, (a.imag() * r - a.real()) / d);
}

void seterf() {
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 31; ++j)
      erfc0[i][j] = cwerff(double(float(0.1 * i)), double(float(0.1 * j)));
  const cf I(0.0f, 1.0f);
  // The cubic in d passes through w at the four corners d = 0, 1, i and 1 + i. A cell needs its
  // right and upper neighbours, hence the loops stop one node short.
  for (int i = 0; i < 39; ++i) {
    for (int j = 0; j < 30; ++j) {
      const cf w00 = erfc0[i][j], w10 = erfc0[i + 1][j], w01 = erfc0[i][j + 1],
               w11 = erfc0[i + 1][j + 1];
      erfc1[i][j] = w01 - I * w10 + cf(-1.5f, 1.5f) * w00 + cf(0.5f, -0.5f) * w11;
      erfc2[i][j] = cf(0.0f, -2.0f) * w00 + cf(1.5f, 0.5f) * w10 + cf(-1.5f, 0.5f) * w01 + I * w11;
      erfc3[i][j] = cf(0.5f, -0.5f) * ((w01 - w10) + I * (w00 - w11));
    }
  }
  table_ready = true;
}

cf werff(float x, float y) {
  // The limits sit just below 3.9 and 3.0 so that ix is at most 38 and iy at most 29, the last
  // cells seterf fills. For x = 1.23, y = 0.47 the cell is (12, 4) and d = 0.3 + 0.7i. seterf must
  // have run before.
  if (x < 3.8999f && y < 2.9999f) {
    const float xx = 10.0f * x, yy = 10.0f * y;
    const int ix = int(xx), iy = int(yy);
    const cf d(xx - ix, yy - iy);
    return erfc0[ix][iy] + d * (erfc1[ix][iy] + d * (erfc2[ix][iy] + d * erfc3[ix][iy]));
  }
  // Beyond the table w is approximated by sums of simple poles in z^2, two terms from 6 upwards in
  // x or y and three in between.
  const cf z(x, y), z2 = z * z, iz = cf(0.0f, 1.0f) * z;
  if (x >= 6.0f || y >= 6.0f)
    return iz * (cdiv(cf(0.5124242f), z2 - 0.2752551f) + cdiv(cf(0.05176536f), z2 - 2.724745f));
  return iz * (cdiv(cf(0.4613135f), z2 - 0.1901635f) + cdiv(cf(0.09999216f), z2 - 1.7844927f) +
               cdiv(cf(0.002883894f), z2 - 5.525344f));
}

using Field = void (*)(double, double, double, double, double*);

// Field of one slice for (d1, d2, A, B), A > B: F1, F2, G1, G2 into out.
template <bool kTable>
void bbfield(double d1, double d2, double a, double b, double* out) {
  // a and b are squared sizes. They must differ, since dd divides below; sbc ensures this and
  // passes the larger one first.
  const double rho = d1 * d1 / a + d2 * d2 / b;
  const double dd = 2.0 * std::fabs(a - b);
  const double d = std::sqrt(dd);
  const double c = 3.544907701811032 / d;
  const double r = std::sqrt(a / b);
  const float a1 = float(std::fabs(d1) / d), b1 = float(std::fabs(d2) / d);
  auto w = [](float x, float y) {
    if (kTable) return werff(x, y);
    return cwerff(double(x), double(y));
  };
  const cf w1 = w(a1, b1);
  double f1, f2, e = 0.0;
  // At rho = 100 the factor exp(-rho/2) is about 2e-22, below double precision against 1, so the
  // second w is not evaluated.
  if (rho < 100.0) {
    e = std::exp(-rho / 2.0);
    const cf w2 = w(float(a1 / r), float(b1 * r));
    f1 = c * (w1.imag() - e * w2.imag());
    f2 = c * (w1.real() - e * w2.real());
  } else {
    f1 = c * w1.imag();
    f2 = c * w1.real();
  }
  // w was taken at |d1| and |d2|, so the quadrant is restored here: each field component is odd in
  // its own distance. This must precede k, which needs the signed values.
  if (d1 < 0.0) f1 = -f1;
  if (d2 < 0.0) f2 = -f2;
  const double k = d1 * f1 + d2 * f2;
  double g1, g2;
  if (rho < 100.0) {
    g1 = -(2.0 * (e / r - 1.0) + k) / dd;
    g2 = (2.0 * (e * r - 1.0) + k) / dd;
  } else {
    g1 = -(k - 2.0) / dd;
    g2 = (k - 2.0) / dd;
  }
  out[0] = f1;
  out[1] = f2;
  out[2] = g1;
  out[3] = g2;
}

// Slices form the outer loop, so each ray meets a slice with the momenta and positions the earlier
// slices left it.
void sbc(const Slices& sl, int n, double f, Field field, double* rays, int count) {
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < count; ++k) {
      double* z = rays + 6 * k;
      // Ray and slice move towards each other, so they meet halfway between their longitudinal
      // positions. z[4] is not changed by the kicks.
      const double s = (z[4] - sl.ts[i]) / 2.0;
      double sx = sl.s11 + sl.s22 * s * s, sy = sl.s33 + sl.s44 * s * s;
      if (std::fabs(sx - sy) / (sx + sy) < 0.001) {
        // Nearly round beams would make the field formula divide by almost zero, so they are split
        // by 0.1 percent around the same sum: sizes 1 and 1 become 1.001 and 0.999. u is kept
        // because sx is overwritten first.
        const double u = sx + sy;
        sx = double(0.5005f) * u;
        sy = double(0.4995f) * u;
      }
      const double dx = z[0] + s * z[1] - sl.xs[i], dy = z[2] + s * z[3] - sl.ys[i];
      double o[4];
      double fx, fy, gx, gy;
      if (sx > sy) {
        field(dx, dy, sx, sy, o);
        fx = o[0], fy = o[1], gx = o[2], gy = o[3];
      } else {
        // The field routine wants the wider axis first, so for a taller beam the distances, the
        // sizes and the results are exchanged.
        field(dy, dx, sy, sx, o);
        fy = o[0], fx = o[1], gy = o[2], gx = o[3];
      }
      fx *= f;
      fy *= f;
      gx *= f;
      gy *= f;
      const double g = s * (sl.s22 * gx + sl.s44 * gy);
      // Uses the momenta from before the kick, so it must come ahead of the z[1] and z[3] updates.
      z[5] = z[5] - (fx / 2.0) * (z[1] - fx / 2.0) - (fy / 2.0) * (z[3] - fy / 2.0) - g;
      // The shift by s fx offsets the changed slope: z[0] + s z[1], the position at the meeting
      // point, is the same before and after the kick.
      z[0] += s * fx;
      z[1] -= fx;
      z[2] += s * fy;
      z[3] -= fy;
    }
  }
}

// Forward maps (x, y) to (y, -x) and back maps (x, y) to (-y, x), momenta alike, so the two
// cancel. t and pt are untouched.
void rotate(double* rays, int count, bool back) {
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double x = z[0], px = z[1], y = z[2], py = z[3];
    if (!back) {
      z[0] = y, z[1] = py, z[2] = -x, z[3] = -px;
    } else {
      z[0] = -y, z[1] = -py, z[2] = x, z[3] = px;
    }
  }
}

}  // namespace

void beamint(const double* w, double* rays, int count) {
  const double phi = w[kPvPhi];
  // Counts beyond any int (or NaN) are clamped before they are truncated.
  const double ns = w[kPvSlices];
  // NaN fails both comparisons and gives 1 slice; 0.4 also gives 1, and 20 becomes 16, which
  // triggers the warning below and then 15.
  int n = ns >= kMaxSlices + 1.0 ? kMaxSlices + 1 : (ns >= 1.0 ? int(ns) : 1);
  if (n > kMaxSlices) {
    // The slice tables hold 15 slices.
    aawarn("beamint", "Slice count above 15 --- 15 slices used.");
    n = kMaxSlices;
  }
  // A form beyond any int is no known form (no slice kick).
  int form = std::fabs(w[kPvForm]) < 1e6 ? int(w[kPvForm]) : -1;
  // Leaves before the rotation, so nothing has to be undone.
  if (w[kPvStrength] == 0.0) return;
  const double g = w[kPvGamma];
  const double betar = std::sqrt(1.0 - 1.0 / (g * g));
  const double enx = 4.0 * betar * g * w[kPvEx], eny = 4.0 * betar * g * w[kPvEy];
  const bool vertical = form >= 3;
  double sX, eX, etaX, etapX, sY, eY, etaY, etapY, x0, px0, y0, py0;
  if (!vertical) {
    sX = w[kPvSigx], eX = w[kPvEx], etaX = w[kPvDx], etapX = w[kPvDpx];
    sY = w[kPvSigy], eY = w[kPvEy], etaY = w[kPvDy], etapY = w[kPvDpy];
    x0 = w[kPvX0] + w[kPvX1], px0 = w[kPvPx0], y0 = w[kPvY0] + w[kPvY1], py0 = w[kPvPy0];
  } else {
    // Forms 10 and 11 become 0 (table) and 1 (direct). Another value, such as 3, which becomes -7,
    // gets the boosts but no slice kick.
    form -= 10;
    rotate(rays, count, false);
    // The strong beam's parameters and offsets follow the same turn as the rays: y takes the place
    // of x, and -x that of y.
    sX = w[kPvSigy], eX = w[kPvEy], etaX = w[kPvDy], etapX = w[kPvDpy];
    sY = w[kPvSigx], eY = w[kPvEx], etaY = w[kPvDx], etapY = w[kPvDpx];
    x0 = w[kPvY0] + w[kPvY1], px0 = w[kPvPy0], y0 = -(w[kPvX0] + w[kPvX1]), py0 = -w[kPvPx0];
  }
  const double t0 = w[kPvT0], pt0 = w[kPvPt0];
  const double xi = -w[kPvArad] * w[kPvStrength] / (kPi * (vertical ? eny : enx));
  if (std::fabs(eX) < 1e-16 || std::fabs(eY) < 1e-16) {
    skip_warning("emitxs or emitys = 0.");
    // From here on an early return must turn the rays back first, or the caller would get
    // exchanged planes.
    if (vertical) rotate(rays, count, true);
    return;
  }
  const double bX = sX * sX / eX, bY = sY * sY / eY;
  if (std::fabs(eX - eY) / (eX + eY) < 0.001) eY = double(0.4995f) * (eX + eY);
  Slices sl;
  stsld(phi, w[kPvSigz], w[kPvSige], eX, bX, etaX, etapX, eY, bY, etaY, etapY, n, sl);
  if (std::fabs(bY) < 1e-16) {
    skip_warning("betays = 0.");
    if (vertical) rotate(rays, count, true);
    return;
  }
  // Strength per slice: the division by n shares the bunch's charge equally, matching the
  // equal-charge borders of stsld.
  const double f = 2.0 * kPi * xi * std::sqrt(bY * eY) * (std::sqrt(bX * eX) + std::sqrt(bY * eY)) /
                   (bY * n);
  // Coordinates relative to the strong beam's centre, in the turned axes if vertical. The same
  // offsets are added again after boosti and before the final rotation.
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    z[0] -= x0, z[1] -= px0, z[2] -= y0, z[3] -= py0, z[4] -= t0, z[5] -= pt0;
  }
  const double s = std::sin(phi), c = std::cos(phi), tau = std::tan(phi);
  boost(s, c, tau, rays, count);
  if (form == 0) {
    if (!table_ready) seterf();
    sbc(sl, n, f, bbfield<true>, rays, count);
  } else if (form == 1) {
    sbc(sl, n, f, bbfield<false>, rays, count);
  }
  boosti(s, c, rays, count);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    z[0] += x0, z[1] += px0, z[2] += y0, z[3] += py0, z[4] += t0, z[5] += pt0;
  }
  if (vertical) rotate(rays, count, true);
}
