// Estimators of the dynamic-aperture search: the normalised amplitudes of a
// ray with the running W records (wmaxmin), the least-squares slope
// (slopexy), the Lyapunov exponent of the twin distance (fitlyap), the
// fractional tune of a turn-by-turn sample by an interpolated Fourier
// transform, plain (tuneabt) or windowed (tuneabt2), and the radix-2
// transform fft. Scratch comes from the work stack and goes back to it.
#include "track/tr.h"

#include <cmath>

#include "model/en.h"
#include "optics/tm.h"

namespace {

constexpr double kPi = 3.141592653589793;

double wprod(const double* a, const double* b) {
  return a[0] * b[1] - a[1] * b[0] + a[2] * b[3] - a[3] * b[2] + a[4] * b[5] - a[5] * b[4];
}

// n doubles of the work stack (pointer to the first); the caller restores
// the top.
double* scratch(int n) {
  const int32_t top = wstack.top;
  wsneed(top + n);
  wstack.top = top + n;
  return reinterpret_cast<double*>(&IQ(2 * top + 1));
}

// The peak bin K (1-based) of |F| and its neighbours, taken cyclically.
void peak(const double* f, int nn, int& k, double& c1, double& c2, double& c3) {
  auto mag = [f](int b) { return std::sqrt(f[2 * b] * f[2 * b] + f[2 * b + 1] * f[2 * b + 1]); };
  double best = 0.0;
  k = 1;
  for (int b = 1; b <= nn; ++b) {
    const double m = mag(b - 1);
    if (m > best) {
      best = m;
      k = b;
    }
  }
  c1 = mag((k - 2 + nn) % nn);
  c2 = mag(k - 1);
  c3 = mag(k % nn);
}

int pow2_below(int n) {
  int nn = 1;
  while (2 * nn <= n) nn *= 2;
  return nn;
}

double reduce(double q) {
  q -= std::floor(q);
  return q >= 1.0 ? 0.0 : q;
}

}  // namespace

void wmaxmin(const double* z) {
  double d[6];
  for (int k = 0; k < 6; ++k) d[k] = z[k] - optic0.w[kOwX + k];
  const double* e = troptc.w;
  const double q1 = wprod(d, e + 6), p1 = wprod(e, d);
  const double q2 = wprod(d, e + 18), p2 = wprod(e + 12, d);
  const double wx = q1 * q1 + p1 * p1, wy = q2 * q2 + p2 * p2;
  const double v[3] = {wx, wy, wx + wy};
  for (int k = 0; k < 3; ++k) {
    double& mx = trfdyn.w[kFdWxmax + 2 * k];
    double& mn = trfdyn.w[kFdWxmin + 2 * k];
    if (v[k] > mx)
      mx = v[k];
    else if (v[k] < mn)
      mn = v[k];
  }
}

double slopexy(const double* x, const double* y, int n) {
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  sx /= n;
  sy /= n;
  sxx /= n;
  sxy /= n;
  return (sxy - sx * sy) / (sxx - sx * sx);
}

double fitlyap(const double* d, int n) {
  // Three windows of at least two points are needed.
  if (n < 8) return 0.0;
  const int32_t top = wstack.top;
  double* ld = scratch(3 * n);
  double* k = ld + n;
  double* lk = k + n;
  for (int m = 1; m <= n; ++m) {
    ld[m - 1] = std::log(d[m - 1]);
    k[m - 1] = m;
    lk[m - 1] = std::log(double(m));
  }
  const int np = n / 4;
  double g[3], e[3];
  for (int i = 0; i < 3; ++i) {
    const int s = (i + 1) * np;
    g[i] = slopexy(lk + s, ld + s, np) - 1.0;
    e[i] = slopexy(k + s, ld + s, np);
  }
  double r = 0.0;
  if (!(g[0] < 0.1 && g[1] < 0.1 && g[2] < 0.1)) {
    r = e[0];
    if (e[1] > r) r = e[1];
    if (e[2] > r) r = e[2];
  }
  wstack.top = top;
  return r;
}

void fft(double* data, int nn, int sign) {
  for (int i = 0, j = 0; i < nn; ++i) {
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    int m = nn >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (int l = 2; l <= nn; l *= 2) {
    const double theta = 2.0 * kPi / (sign * l);
    const double s = std::sin(theta / 2.0);
    const double wpr = -2.0 * s * s, wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    const int half = l / 2;
    for (int m = 0; m < half; ++m) {
      for (int i = m; i < nn; i += l) {
        const int j = i + half;
        const double tr = wr * data[2 * j] - wi * data[2 * j + 1];
        const double ti = wr * data[2 * j + 1] + wi * data[2 * j];
        data[2 * j] = data[2 * i] - tr;
        data[2 * j + 1] = data[2 * i + 1] - ti;
        data[2 * i] += tr;
        data[2 * i + 1] += ti;
      }
      const double t = wr;
      wr += t * wpr - wi * wpi;
      wi += wi * wpr + t * wpi;
    }
  }
}

double tuneabt(const double* x, const double* px, int n) {
  if (n < 2) return 0.0;
  const int nn = pow2_below(n);
  const int32_t top = wstack.top;
  double* f = scratch(2 * nn);
  for (int m = 0; m < nn; ++m) {
    f[2 * m] = x[m];
    f[2 * m + 1] = px[m];
  }
  fft(f, nn, -1);
  int k;
  double c1, c2, c3;
  peak(f, nn, k, c1, c2, c3);
  // A sample without oscillation (on the closed orbit, a plane not
  // excited) has no peak: tune 0, not 0/0.
  if (!(c2 > 0.0) || !std::isfinite(c2)) {
    wstack.top = top;
    return 0.0;
  }
  const double a = kPi / nn;
  double s;
  if (c3 > c1)
    s = k + (nn / kPi) * std::atan(std::sin(a) / (std::cos(a) + c2 / c3));
  else
    s = (k - 1) + (nn / kPi) * std::atan(std::sin(a) / (std::cos(a) + c1 / c2));
  wstack.top = top;
  return reduce(1.0 - (s - 1.0) / nn);
}

double tuneabt2(const double* x, const double* px, int n) {
  if (n < 2) return 0.0;
  const int nn = pow2_below(n);
  const int32_t top = wstack.top;
  double* f = scratch(2 * nn);
  for (int m = 1; m <= nn; ++m) {
    const double w = std::sin(kPi * m / nn);
    f[2 * (m - 1)] = w * w * x[m - 1];
    f[2 * (m - 1) + 1] = w * w * px[m - 1];
  }
  fft(f, nn, -1);
  int k;
  double c1, c2, c3;
  peak(f, nn, k, c1, c2, c3);
  if (!(c2 > 0.0) || !std::isfinite(c2)) {
    wstack.top = top;
    return 0.0;
  }
  double p1, p2;
  int kk;
  if (c3 > c1) {
    p1 = c2;
    p2 = c3;
    kk = k;
  } else {
    p1 = c1;
    p2 = c2;
    kk = k - 1;
  }
  const double co = std::cos(2.0 * kPi / nn), si = std::sin(2.0 * kPi / nn);
  const double a = co * co * (p1 + p2) * (p1 + p2) - 2.0 * p1 * p2 * (2.0 * co * co - co - 1.0);
  const double b = (p1 - p2) * (p2 * co + p1);
  const double c = p1 * p1 + p2 * p2 + 2.0 * p1 * p2 * co;
  const double r = (std::sqrt(a) * p2 - b) / c;
  const double s = kk + (nn / (2.0 * kPi)) * std::asin(si * r);
  wstack.top = top;
  return reduce(1.0 - (s - 1.0) / nn);
}
