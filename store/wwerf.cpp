// The complex error function w(z) = exp(-z^2) erfc(-iz) in double precision,
// by continued fraction far from the origin and by a truncated Taylor sum
// with continued-fraction coefficients near it. Fixed step counts, so the
// cost does not depend on z. Other quadrants follow from the first one.
#include "store/kernel.h"

#include <cmath>

namespace {

constexpr double kTwoOverSqrtPi = 1.1283791670955126;

}  // namespace

std::complex<double> wwerf(std::complex<double> z) {
  const double x = z.real(), y = z.imag();
  const double a = std::fabs(y), b = std::fabs(x);
  double vr, vi;
  if (a >= 7.4 || b >= 8.3) {
    double rr = 0.0, ri = 0.0;
    for (int k = 9; k >= 1; --k) {
      const double tr = a + k * rr;
      const double ti = b - k * ri;
      const double d = tr * tr + ti * ti;
      rr = 0.5 * tr / d;
      ri = 0.5 * ti / d;
    }
    vr = kTwoOverSqrtPi * rr;
    vi = kTwoOverSqrtPi * ri;
  } else {
    constexpr double h = 1.6;
    const double ah = a + h;
    double rr[38], ri[38];
    rr[37] = ri[37] = 0.0;
    for (int k = 36; k >= 1; --k) {
      const double tr = ah + k * rr[k + 1];
      const double ti = b - k * ri[k + 1];
      const double d = tr * tr + ti * ti;
      rr[k] = 0.5 * tr / d;
      ri[k] = 0.5 * ti / d;
    }
    double sr = 0.0, si = 0.0;
    double q = std::pow(2.0 * h, 33);  // (2h)^33, divided by 2h before each term
    for (int k = 33; k >= 1; --k) {
      q *= 0.3125;
      const double pr = q + sr;
      const double nr = rr[k] * pr - ri[k] * si;
      const double ni = rr[k] * si + ri[k] * pr;
      sr = nr;
      si = ni;
    }
    vr = kTwoOverSqrtPi * sr;
    vi = kTwoOverSqrtPi * si;
  }
  if (y == 0.0) vr = std::exp(-x * x);
  if (y < 0.0) {
    // w(z) = 2 exp(-z^2) - w(-z), taken through the first-quadrant value.
    const double m = std::exp(-(b * b - a * a));
    const double er = m * std::cos(-2.0 * a * b);
    const double ei = m * std::sin(-2.0 * a * b);
    vr = 2.0 * er - vr;
    vi = 2.0 * ei - vi;
    if (x > 0.0) vi = -vi;
  } else if (x < 0.0) {
    vi = -vi;
  }
  return {vr, vi};
}
