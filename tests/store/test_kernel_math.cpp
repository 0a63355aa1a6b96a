// Kernel random numbers, the complex error function and the FFT, checked
// against hand computations and independent references.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// The uniform generator's recurrence, written out for the expected values.
uint32_t next_seed(uint32_t s) { return uint32_t(uint64_t(s) * 69069u % 4294967296u); }
double uniform_of(uint32_t seed) {
  const uint32_t v = seed >> 8;
  return v ? v / 16777216.0 : 1.0 / 33554432.0;
}

TEST(KernelRandom, FirstNumbersFromTheSeed) {
  mcgn = 12345;
  // 12345 x 69069 = 852656805 < 2^32; >> 8 = 3330690; x 2^-24.
  EXPECT_EQ(rndm(), float(3330690.0 / 16777216.0));
  EXPECT_NEAR(3330690.0 / 16777216.0, 0.1985, 1e-4);
  EXPECT_EQ(mcgn, 852656805u);
  uint32_t s = 852656805u;
  for (int i = 0; i < 5; ++i) {
    s = next_seed(s);
    EXPECT_EQ(rndm(), float(uniform_of(s)));
  }
  mcgn = 0;  // top 24 bits 0: 2^-25, never 0
  EXPECT_EQ(rndm(), 0x1p-25f);
  mcgn = 62183u;  // 62183 x 69069 mod 2^32 = 4294917627, just below 2^32
  const float u = rndm();
  EXPECT_GT(u, 0.0f);
  EXPECT_LT(u, 1.0f);
}

TEST(KernelRandom, RannorBoxMuller) {
  mcgn = 12345;
  const uint32_t s1 = next_seed(12345), s2 = next_seed(s1);
  const double r = std::sqrt(-2.0 * std::log(uniform_of(s1)));
  const double angle = 6.283185 * uniform_of(s2);
  float a, b;
  rannor(a, b);
  EXPECT_NEAR(a, r * std::sin(angle), 1e-5);
  EXPECT_NEAR(b, r * std::cos(angle), 1e-5);
  EXPECT_EQ(mcgn, s2);

  double sum = 0, sum2 = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    rannor(a, b);
    sum += a + b;
    sum2 += double(a) * a + double(b) * b;
  }
  EXPECT_NEAR(sum / (2 * n), 0.0, 0.03);
  EXPECT_NEAR(sum2 / (2 * n), 1.0, 0.03);
}

TEST(KernelRandom, PoissonBranches) {
  int32_t n = 99, flag = 99;
  mcgn = 777;
  for (float mean : {0.0f, -3.0f}) {
    poissn(mean, n, flag);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(flag, 1);
  }
  EXPECT_EQ(mcgn, 777u);  // no draws

  // Above 88: the normal approximation from exactly two draws.
  mcgn = 12345;
  const uint32_t s1 = next_seed(12345), s2 = next_seed(s1);
  const double g = std::sqrt(-2.0 * std::log(uniform_of(s1))) * std::sin(6.283185 * uniform_of(s2));
  poissn(100.0f, n, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(n, int(100.0 + 10.0 * g + 0.5));
  EXPECT_EQ(mcgn, s2);

  // At or below 88: the product of n + 1 uniforms falls to exp(-mean).
  mcgn = 4242;
  uint32_t s = 4242;
  poissn(5.0f, n, flag);
  EXPECT_EQ(flag, 0);
  double p = 1.0;
  int expect = -1;
  do {
    ++expect;
    s = next_seed(s);
    p *= uniform_of(s);
  } while (p > std::exp(-5.0));
  EXPECT_EQ(n, expect);
  EXPECT_EQ(mcgn, s);

  // Very small means give 0 from a single draw.
  int nonzero = 0;
  for (int i = 0; i < 10000; ++i) {
    poissn(1.0e-6f, n, flag);
    nonzero += n != 0;
  }
  EXPECT_EQ(nonzero, 0);

  // Moments of the two branches.
  for (float mean : {3.0f, 60.0f, 200.0f}) {
    double sum = 0, sum2 = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
      poissn(mean, n, flag);
      sum += n;
      sum2 += double(n) * n;
    }
    const double m = sum / draws, var = sum2 / draws - m * m;
    EXPECT_NEAR(m, mean, 4 * std::sqrt(mean / draws)) << mean;
    EXPECT_NEAR(var, mean, 0.05 * mean + 0.1) << mean;
  }
}

TEST(KernelRandom, PoisetMovesTheSwitch) {
  testing::internal::CaptureStdout();
  poiset(50.0f);
  fio::flush(6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " POISSON RANDOM NUMBER GENERATOR TO SWITCH TO NORMAL APPROXIMATION ABOVE AMU = "
            "       50.00\n");
  mcgn = 99;
  int32_t n, flag;
  poissn(60.0f, n, flag);
  EXPECT_EQ(mcgn, next_seed(next_seed(99)));  // normal branch: two draws
  testing::internal::CaptureStdout();
  poiset(88.0f);
  fio::flush(6);
  testing::internal::GetCapturedStdout();
  mcgn = 99;
  poissn(60.0f, n, flag);
  EXPECT_NE(mcgn, next_seed(next_seed(99)));
}

using CD = std::complex<double>;
using CL = std::complex<long double>;

// w(z) = (i/pi) integral exp(-t^2) / (z - t) dt for Im z > 0, by the
// trapezoidal rule in long double: the integrand is analytic in a strip of
// half-width Im z, so the error falls like exp(-2 pi Im z / h).
CD w_reference(CD z) {
  const long double h = 0.002L, L = 7.5L;
  const CL zl(z.real(), z.imag());
  CL sum = 0;
  for (long double t = -L; t <= L + h / 2; t += h) sum += std::exp(-t * t) / (zl - t);
  sum *= h;
  const CL w = CL(0, 1) * sum / 3.14159265358979323846264338327950288L;
  return {double(w.real()), double(w.imag())};
}

// Dawson's integral by its series in long double (x <= 3).
long double dawson(long double x) {
  long double term = x, sum = x;
  for (int n = 1; n < 200; ++n) {
    term *= -2 * x * x / (2 * n + 1);
    sum += term;
  }
  return sum;
}

double rel_err(CD got, CD want) { return std::abs(got - want) / std::abs(want); }

// The fixed step counts give about 12 significant digits next to the origin
// (errors relative to |w| peak near 3e-12 on the real axis and 1.6e-12 at
// small Im z in a scan of the first quadrant) and 13 or more elsewhere.
constexpr double kTol = 5e-12;

TEST(KernelWwerf, Origin) {
  const CD w = wwerf({0, 0});
  EXPECT_NEAR(w.real(), 1.0, 1e-15);
  EXPECT_EQ(w.imag(), 0.0);
}

TEST(KernelWwerf, RealAxis) {
  for (double x : {0.1, 0.5, 1.0, 2.0, 3.0, -1.5, 8.5, -9.0}) {
    const CD w = wwerf({x, 0});
    EXPECT_EQ(w.real(), std::exp(-x * x)) << x;
    if (std::fabs(x) <= 3) {
      const double im = double(1.12837916709551257389615890312154517L * dawson(x));
      EXPECT_NEAR(w.imag(), im, kTol * std::abs(w)) << x;
    } else {
      // Far out Im w(x) ~ 1 / (sqrt(pi) x) (1 + 1/(2x^2) + 3/(4x^4) + 15/(8x^6)).
      const double u = 1 / (x * x);
      const double im = 1 / (std::sqrt(M_PI) * x) *
                        (1 + u / 2 + 3 * u * u / 4 + 15 * u * u * u / 8);
      EXPECT_NEAR(w.imag(), im, 2e-5 * std::fabs(im)) << x;
    }
  }
}

TEST(KernelWwerf, ImaginaryAxis) {
  for (double y : {0.05, 0.5, 1.0, 3.0, 7.0, 7.5, 20.0}) {
    const CD w = wwerf({0, y});
    const double want = std::exp(y * y) * std::erfc(y);
    EXPECT_NEAR(w.real(), want, kTol * want) << y;
    EXPECT_EQ(w.imag(), 0.0) << y;
  }
  for (double y : {0.5, 2.0, 5.0}) {
    const CD w = wwerf({0, -y});
    const double want = std::exp(y * y) * (2 - std::erfc(y));
    EXPECT_NEAR(w.real(), want, kTol * want) << y;
  }
}

// Just past the switch to the continued fraction (Im z >= 7.4 or
// Re z >= 8.3) it is good to 13 digits; references by 40-digit arithmetic.
TEST(KernelWwerf, ContinuedFractionAtItsEdge) {
  const struct {
    CD z, want;
  } cases[] = {{{0.5, 7.4}, {0.075235121984749147, 0.0049949586115364439}},
               {{8.3, 0.01}, {8.3748488709024833e-5, 0.068479055141601662}},
               {{8.3, 1.0}, {0.0082486267551818854, 0.067462770946549482}}};
  for (const auto& c : cases) EXPECT_LT(rel_err(wwerf(c.z), c.want), 2e-13) << c.z;
}

TEST(KernelWwerf, QuadrantsAgainstIntegral) {
  const CD points[] = {{1, 1},     {0.5, 2}, {3, 0.5}, {6, 0.2}, {0.1, 0.1}, {2.5, 5},
                       {8.0, 3.0}, {2, 7.5}, {9, 0.3}, {7, 7},   {0.3, 7.3}, {8.2, 0.05}};
  for (CD z : points) {
    const CD ref = w_reference(z);
    EXPECT_LT(rel_err(wwerf(z), ref), kTol) << z;
    // w(-conj z) = conj w(z) takes the upper left quadrant.
    EXPECT_LT(rel_err(wwerf(-std::conj(z)), std::conj(ref)), kTol) << z;
    // Lower half: w(z) = 2 exp(-z^2) - w(-z).
    const CD lower = -z;
    const CD want = 2.0 * std::exp(-lower * lower) - ref;
    EXPECT_LT(rel_err(wwerf(lower), want), kTol) << lower;
    EXPECT_LT(rel_err(wwerf(std::conj(z)), std::conj(want)), kTol) << std::conj(z);
  }
}

std::vector<std::complex<double>> dft(const std::vector<float>& a, int sign) {
  const size_t n = a.size() / 2;
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t p = 0; p < n; ++p)
      out[k] += std::complex<double>(a[2 * p], a[2 * p + 1]) *
                std::polar(1.0, sign * 2 * M_PI * double(p * k % n) / double(n));
  return out;
}

TEST(KernelFft, SmallCases) {
  float a[4] = {1.5f, -2.0f, 0.25f, 3.0f};
  cfft(a, 1);
  EXPECT_EQ(a[0], 1.75f);
  EXPECT_EQ(a[1], 1.0f);
  EXPECT_EQ(a[2], 1.25f);
  EXPECT_EQ(a[3], -5.0f);

  for (int m : {2, -2}) {
    float d[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    cfft(d, m);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(d[2 * k], 1.0f) << m;
      EXPECT_EQ(d[2 * k + 1], 0.0f) << m;
    }
  }

  float z[4] = {1, 2, 3, 4};
  cfft(z, 0);
  EXPECT_EQ(z[3], 4.0f);
}

TEST(KernelFft, DirectTransformAndInverse) {
  uint32_t s = 7;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return float(int32_t(s >> 8) % 2001 - 1000) / 250.0f;
  };
  for (int m : {2, 3, 4, 7}) {
    const int n = 1 << m;
    std::vector<float> a(2 * n);
    for (float& v : a) v = next();
    for (int sign : {1, -1}) {
      std::vector<float> t = a;
      cfft(t.data(), sign * m);
      const auto ref = dft(a, sign);
      double scale = 0;
      for (const auto& r : ref) scale = std::max(scale, std::abs(r));
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(t[2 * k], ref[k].real(), 1e-5 * scale) << m << " " << sign << " " << k;
        EXPECT_NEAR(t[2 * k + 1], ref[k].imag(), 1e-5 * scale) << m << " " << sign << " " << k;
      }
      cfft(t.data(), -sign * m);  // back: n times the data
      for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(t[i], n * a[i], 1e-4 * n) << m << " " << i;
    }
  }
}

}  // namespace
