// In-place radix-2 complex FFT of 2^|m| single-precision points stored as
// (real, imaginary) pairs: bit reversal, then butterflies stage by stage with
// the twiddle obtained by half-angle steps. Unscaled; the sign of the
// exponent is the sign of m.
#include "store/kernel.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

namespace {

using C = std::complex<float>;

// Plain complex product (no NaN recovery): the same operations in both builds.
inline C mul(C p, C q) {
  return {p.real() * q.real() - p.imag() * q.imag(), p.real() * q.imag() + p.imag() * q.real()};
}

}  // namespace

void cfft(float* a, int m) {
  if (m == 0) return;
  const int mm = m < 0 ? -m : m;
  const int n = 1 << mm;
  static_assert(sizeof(C) == 2 * sizeof(float));
  C* const base = reinterpret_cast<C*>(a);
  auto x = [base](int i) -> C& { return base[i - 1]; };  // point i, from 1

  for (int i = 1, j = 1; i <= n - 1; ++i) {
    if (i < j) std::swap(x(i), x(j));
    int k = n / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  for (int i = 1; i <= n; i += 2) {
    const C t = x(i + 1);
    x(i + 1) = x(i) - t;
    x(i) = x(i) + t;
  }
  if (mm == 1) return;

  float c = 0.0f, s = m < 0 ? -1.0f : 1.0f;
  int span = 2;
  for (int l = 2; l <= mm; ++l) {
    const C w(c, s);
    c = std::sqrt(0.5f * c + 0.5f);
    s = s / (2.0f * c);
    const int h = span;
    span *= 2;
    for (int i = 1; i <= n; i += span) {
      const C t = x(i + h);
      x(i + h) = x(i) - t;
      x(i) = x(i) + t;
    }
    C u = w;
    for (int j = 2; j <= h; ++j) {
      for (int i = j; i <= n; i += span) {
        const C t = mul(x(i + h), u);
        x(i + h) = x(i) - t;
        x(i) = x(i) + t;
      }
      u = mul(u, w);
    }
  }
}
