// The math layer against its reference copy (zmath_ref.cpp): every result
// bit must be the same on each class of argument, in both executables.
// ZOQ_ZMATH_SCALE=n runs n times as many arguments (for trials by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zmath_ref {
double sin(double), cos(double), tan(double), asin(double), acos(double), atan(double);
double atan2(double, double), sinh(double), cosh(double), exp(double), log(double);
double log10(double), log1p(double), pow(double, double), hypot(double, double);
void sincos(double, double*, double*);
float atan2f(float, float), log10f(float);
}  // namespace zmath_ref

namespace {

uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
double from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}
uint32_t fbits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

long scale() {
  const char* s = std::getenv("ZOQ_ZMATH_SCALE");
  long n = s ? std::atol(s) : 1;
  return n > 0 ? n : 1;
}

struct Rng {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double unit() { return double(next() >> 11) * 0x1p-53; }  // [0, 1)
  // Random mantissa and sign, binary exponent in [lo, hi].
  double binade(int lo, int hi) {
    uint64_t r = next();
    int e = lo + int((r >> 52 & 0x7ff) % uint64_t(hi - lo + 1));
    double m = from_bits((r & 0xfffffffffffffull) | 0x3ff0000000000000ull);
    return std::ldexp(m, e) * ((r >> 63) ? -1.0 : 1.0);
  }
  double any() {  // any bit pattern but NaN
    double x;
    do x = from_bits(next());
    while (x != x);
    return x;
  }
};

// Neighbour n ulps away (n may be negative), for finite x.
double step(double x, int n) {
  for (; n > 0; --n) x = std::nextafter(x, HUGE_VAL);
  for (; n < 0; ++n) x = std::nextafter(x, -HUGE_VAL);
  return x;
}

// The argument classes: each yields one double from the generator.
enum Kind { kAny, kModerate, kHuge, kSubnormal, kNearPio2, kNearPio2Far, kNearOne, kSmall };
double arg(Rng& g, Kind k) {
  switch (k) {
    case kAny: return g.any();
    case kModerate: return g.binade(-30, 20);
    case kHuge: return g.binade(20, 1023);
    case kSubnormal: return from_bits(g.next() & 0x800fffffffffffffull);
    case kNearPio2: {  // a double next to k pi/2, k up to 2^40
      double kk = std::floor(std::ldexp(g.unit(), 1 + int(g.next() % 40)));
      double x = kk * 0x1.921fb54442d18p+0;
      return step(x, int(g.next() % 9) - 4) * ((g.next() & 1) ? -1.0 : 1.0);
    }
    case kNearPio2Far: {  // k pi/2 + d, |d| within 2^-30 .. 2^-60
      double kk = std::floor(std::ldexp(g.unit(), 1 + int(g.next() % 30)));
      double d = g.binade(-60, -30);
      return kk * 0x1.921fb54442d18p+0 + d;
    }
    case kNearOne: return 1.0 + g.binade(-53, -1);
    case kSmall: return g.binade(-1074 + 52, -20);
  }
  return 0;
}

// clang-format off
constexpr double kSpecials[] = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, 1.0, -1.0, 0.5, 2.0, 0x1p-1074,
                                -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp+1023, 0x1p-27, 0x1p20,
                                0x1.921fb54442d18p-1, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1,
                                22.0, 709.8, 710.5, -745.2, 0x1p-54};
// clang-format on

// NaNs of either sign, with payloads, one signaling: which one comes back
// is part of the bits.
const double kNans[] = {from_bits(0x7ff8000000000001ull), from_bits(0xfff8000000000002ull),
                        from_bits(0x7ff0000000000003ull)};

struct Counter {
  long n = 0, bad = 0;
  void check(const char* f, double x, double y, double want, double got) {
    ++n;
    if (bits(want) == bits(got)) return;
    if (++bad <= 5)
      ADD_FAILURE() << f << "(" << std::hexfloat << x << ", " << y << ") = " << got
                    << ", reference " << want;
  }
};

using F1 = double (*)(double);
struct Unary {
  const char* name;
  F1 now, ref;
};
const Unary kUnary[] = {
    {"sin", ::sin, zmath_ref::sin},       {"cos", ::cos, zmath_ref::cos},
    {"tan", ::tan, zmath_ref::tan},       {"asin", ::asin, zmath_ref::asin},
    {"acos", ::acos, zmath_ref::acos},    {"atan", ::atan, zmath_ref::atan},
    {"sinh", ::sinh, zmath_ref::sinh},    {"cosh", ::cosh, zmath_ref::cosh},
    {"exp", ::exp, zmath_ref::exp},       {"log", ::log, zmath_ref::log},
    {"log10", ::log10, zmath_ref::log10}, {"log1p", ::log1p, zmath_ref::log1p},
};

void unary(Counter& c, const Unary& f, double x) { c.check(f.name, x, 0, f.ref(x), f.now(x)); }
void both_sincos(Counter& c, double x) {
  double s, co, rs, rc;
  sincos(x, &s, &co);
  zmath_ref::sincos(x, &rs, &rc);
  c.check("sincos_s", x, 0, rs, s);
  c.check("sincos_c", x, 0, rc, co);
}

TEST(ZmathIdent, TrigOnEveryClassOfArgument) {
  const long n = 20000 * scale();
  Rng g{0x243f6a8885a308d3ull};
  Counter c;
  const Kind kinds[] = {kAny, kModerate, kHuge, kSubnormal, kNearPio2, kNearPio2Far, kSmall};
  for (double x : kSpecials) {
    for (const Unary& f : kUnary) unary(c, f, x);
    both_sincos(c, x);
  }
  for (double x : kNans) {
    for (const Unary& f : kUnary) unary(c, f, x);
    both_sincos(c, x);
  }
  for (Kind k : kinds)
    for (long i = 0; i < n; ++i) {
      double x = arg(g, k);
      unary(c, kUnary[0], x);
      unary(c, kUnary[1], x);
      unary(c, kUnary[2], x);
      both_sincos(c, x);
    }
  EXPECT_EQ(c.bad, 0) << "of " << c.n;
}

TEST(ZmathIdent, OtherUnaryFunctions) {
  const long n = 10000 * scale();
  Rng g{0x13198a2e03707344ull};
  Counter c;
  const Kind kinds[] = {kAny, kModerate, kSubnormal, kNearOne, kSmall};
  for (Kind k : kinds)
    for (long i = 0; i < n; ++i) {
      double x = arg(g, k);
      for (int j = 3; j < 12; ++j) unary(c, kUnary[j], x);
    }
  // exp and the hyperbolics over their whole finite range, log across binades.
  for (long i = 0; i < n; ++i) {
    double x = (g.unit() * 2 - 1) * 746.0;
    unary(c, kUnary[6], x);
    unary(c, kUnary[7], x);
    unary(c, kUnary[8], x);
    double y = g.binade(-1022, 1023);
    unary(c, kUnary[9], std::fabs(y));
    unary(c, kUnary[10], std::fabs(y));
    unary(c, kUnary[11], y * 0x1p-1000);
  }
  // log's table: mantissas next to j/128 and (j + 1/2)/128 (the table points
  // and the midpoints between them, also those of the halved mantissas) and
  // to the halving threshold 1.4140625, in several binades.
  for (int j = 90; j <= 362; ++j)
    for (int d = -2; d <= 2; ++d)
      for (int e : {-1074 + 60, -1000, -1, 0, 1, 700, 1022}) {
        for (double m : {j / 128.0, (j + 0.5) / 128, 1.4140625}) {
          double x = std::ldexp(step(m, d), e);
          for (int f = 9; f < 12; ++f) unary(c, kUnary[f], x);
        }
      }
  EXPECT_EQ(c.bad, 0) << "of " << c.n;
}

TEST(ZmathIdent, BinaryAndFloatFunctions) {
  const long n = 20000 * scale();
  Rng g{0xa4093822299f31d0ull};
  Counter c;
  auto all = [&](double y, double x) {
    c.check("atan2", y, x, zmath_ref::atan2(y, x), ::atan2(y, x));
    c.check("pow", y, x, zmath_ref::pow(y, x), ::pow(y, x));
    c.check("hypot", y, x, zmath_ref::hypot(y, x), ::hypot(y, x));
  };
  for (double y : kSpecials)
    for (double x : kSpecials) {
      all(y, x);
      all(-y, x);
    }
  for (double y : kNans) {
    for (double x : kNans) all(y, x);
    for (double x : kSpecials) {
      all(y, x);
      all(x, y);
    }
  }
  for (long i = 0; i < n; ++i) {
    all(g.any(), g.any());
    // All quadrants at every ratio, with both near 1, far apart and tiny.
    double r = g.binade(-70, 70), x = g.binade(-20, 20);
    all(x * r, x);
    all(g.binade(-1074 + 52, -1000), g.binade(-1074 + 52, -1000));
    all(g.binade(1000, 1023), g.binade(-1022, 1023));
    all(from_bits(g.next() & 0x800fffffffffffffull), g.binade(-1060, -1000));
    // pow of moderate bases near 1 and far, moderate exponents.
    all(std::fabs(arg(g, kNearOne)), g.binade(-10, 30));
    all(std::fabs(g.binade(-30, 30)), g.binade(-10, 8));
  }
  long nf = 0, badf = 0;
  for (long i = 0; i < n; ++i) {
    uint64_t r = g.next();
    float y, x;
    uint32_t a = uint32_t(r), b = uint32_t(r >> 32);
    std::memcpy(&y, &a, 4);
    std::memcpy(&x, &b, 4);
    nf += 2;
    if (fbits(atan2f(y, x)) != fbits(zmath_ref::atan2f(y, x)) && ++badf <= 5)
      ADD_FAILURE() << "atan2f(" << y << ", " << x << ")";
    if (fbits(log10f(x)) != fbits(zmath_ref::log10f(x)) && ++badf <= 5)
      ADD_FAILURE() << "log10f(" << x << ")";
  }
  EXPECT_EQ(c.bad + badf, 0) << "of " << c.n + nf;
}

}  // namespace
