// The math layer (platform/zmath.cpp): results within 1 ulp of correctly
// rounded values on hard arguments (huge and near-multiple-of-pi/2 trig
// arguments, exp near overflow and into the subnormals, log near 1, pow with
// large exponents), C's special values, and a checksum of the result bits on
// fixed pseudo-random arguments that must be the same in the x86-64 and the
// i386 test executables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Copies out the raw IEEE bits, so a comparison can tell 0.0 from -0.0, which == calls equal.
// memcpy is the defined way to read a double's bytes as an integer; a pointer cast would break the
// aliasing rules.
uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}

// Calls through a volatile so that the compiler cannot fold a call with a
// constant argument at compile time (which would test its own library).
double call(const std::string& f, double x, double y) {
  // Both arguments go through the volatile pair whatever the function, and each is read back once
  // into a plain local, so the library sees run-time values. Functions of one argument ignore y,
  // and the tables and tests pass 0 for it.
  volatile double vx = x, vy = y;
  double a = vx, b = vy;
  // The name picks the function by plain string comparison, so every name in kHard and kSpecial
  // and in the direct calls below must match one of these branches exactly. A new function needs a
  // branch here before a table row can use it.
  if (f == "sin") return std::sin(a);
  if (f == "cos") return std::cos(a);
  if (f == "tan") return std::tan(a);
  if (f == "atan") return std::atan(a);
  if (f == "asin") return std::asin(a);
  if (f == "acos") return std::acos(a);
  if (f == "exp") return std::exp(a);
  if (f == "sinh") return std::sinh(a);
  if (f == "cosh") return std::cosh(a);
  if (f == "log") return std::log(a);
  if (f == "log10") return std::log10(a);
  if (f == "log1p") return std::log1p(a);
  // For atan2 the first argument is the ordinate, so a row's x column holds atan2's y. The row
  // {"atan2", 1.0, -kInf, ...} is a point above the negative x axis, infinitely far to the left,
  // and expects pi. For pow the order is base, then exponent.
  if (f == "atan2") return std::atan2(a, b);
  if (f == "pow") return std::pow(a, b);
  if (f == "hypot") return std::hypot(a, b);
  // sincos writes two results, and the suffix says which one to return. Two calls are thus needed
  // to see both halves, each one a complete sincos evaluation.
  if (f == "sincos_s" || f == "sincos_c") {
    double s, c;
    sincos(a, &s, &c);
    return f == "sincos_s" ? s : c;
  }
  // ADD_FAILURE does not stop the test, so a misspelt name is reported and the loop goes on with 0
  // as the result. The row may then fail a second time on its value.
  ADD_FAILURE() << "no function " << f;
  return 0;
}

// Distance in units in the last place between two finite doubles.
double ulps(double a, double b) {
  // Equal values are 0 apart, which also covers 0.0 against -0.0. This measure therefore does not
  // check the sign of a zero; SpecialValues does that by comparing bits.
  if (a == b) return 0;
  // Maps doubles to integers in their numeric order, so that neighbours differ by 1. Positive
  // values keep their bits. Negative ones count down from zero: -0x1p-1074 has the bits
  // 0x8000000000000001 and becomes -1, and -0.0 becomes 0. The smallest subnormals of either sign
  // are thus 2 apart.
  auto ord = [](double x) {
    int64_t u = int64_t(bits(x));
    return u < 0 ? int64_t(0x8000000000000000ull) - u : u;
  };
  // The difference counts steps between neighbouring doubles, also across a power of two: 1.0
  // (0x3ff0000000000000) and 0x1.fffffffffffffp-1 (0x3fefffffffffffff) give 1. As a double it is
  // exact up to 2^53, far above the limit of 1 that the test sets.
  return std::fabs(double(ord(a) - ord(b)));
}

// One row of the accuracy table: f is a name known to call(), and y is 0.0 where the function
// takes one argument. The hex floats state every bit of the arguments and results, so no decimal
// conversion can shift a row by an ulp.
struct Hard {
  const char* f;
  double x, y, want;
};
// want: the correctly rounded value, from a 400-digit decimal evaluation
// (pi by Machin's formula, atan by argument halving and its series, sin and
// cos by their series after reduction by 2 pi, exp and ln of the decimal
// module), computed apart by tests/platform/oracle_zmath.py.
const Hard kHard[] = {
    {"sin", 0x1.6ac5b262ca1ffp+849, 0.0, 0x1.0000000000000p+0},
    {"sin", 0x1.0f0cf064dd592p+73, 0.0, -0x1.b453ab76bf397p-1},
    {"sin", 0x1.6300000000000p+8, 0.0, -0x1.f9bd0307d1de3p-16},
    {"sin", 0x1.921fb54442d18p+0, 0.0, 0x1.0000000000000p+0},
    {"sin", 0x1.921fb54442d18p+1, 0.0, 0x1.1a62633145c07p-53},
    {"sin", 0x1.0000000000000p+1023, 0.0, 0x1.205248cbdb760p-1},
    {"sin", 0x1.6000000000000p+4, 0.0, -0x1.220a29f6eb9f4p-7},
    {"sin", 0x1.0000000000000p-26, 0.0, 0x1.0000000000000p-26},
    {"sin", 0x1.921fafc8b007ap-1, 0.0, 0x1.6a09e28779cb0p-1},
    {"sin", 0x1.56e1fc2f8f359p-997, 0.0, 0x1.56e1fc2f8f359p-997},
    {"sin", 0x1.fffffffffffffp+1023, 0.0, 0x1.452fc98b34e97p-8},
    {"sin", 0x1.e848000000000p+17, 0.0, -0x1.fdf4aa91bbde4p-1},
    {"sin", -0x1.979c000000000p+16, 0.0, 0x1.719a47d3fbb00p-17},
    {"cos", 0x1.6ac5b262ca1ffp+849, 0.0, -0x1.14ae72e6ba22fp-61},
    {"cos", 0x1.0f0cf064dd592p+73, 0.0, 0x1.0be2cef01c8f4p-1},
    {"cos", 0x1.6300000000000p+8, 0.0, -0x1.fffffffc18e4cp-1},
    {"cos", 0x1.921fb54442d18p+0, 0.0, 0x1.1a62633145c07p-54},
    {"cos", 0x1.921fb54442d18p+1, 0.0, -0x1.0000000000000p+0},
    {"cos", 0x1.0000000000000p+1023, 0.0, -0x1.a719f26c232bfp-1},
    {"cos", 0x1.6000000000000p+4, 0.0, -0x1.fffadd8d4acdap-1},
    {"cos", 0x1.0000000000000p-26, 0.0, 0x1.fffffffffffffp-1},
    {"cos", 0x1.921fafc8b007ap-1, 0.0, 0x1.6a09ea486da3fp-1},
    {"cos", 0x1.979c000000000p+16, 0.0, -0x1.ffffffff7a987p-1},
    {"cos", 0x1.fffffffffffffp+1023, 0.0, -0x1.fffe62ecfab75p-1},
    {"tan", 0x1.921fb54442d18p+0, 0.0, 0x1.d02967c31cdb5p+53},
    {"tan", 0x1.0f0cf064dd592p+73, 0.0, -0x1.a0f79c1b6b257p+0},
    {"tan", 0x1.6300000000000p+8, 0.0, 0x1.f9bd030bacc16p-16},
    {"tan", 0x1.921fb54442d15p-1, 0.0, 0x1.ffffffffffff9p-1},
    {"tan", 0x1.8000000000000p+0, 0.0, 0x1.c33ed50b88777p+3},
    {"tan", -0x1.c000000000000p+2, 0.0, -0x1.be2e6e13eea79p-1},
    {"tan", 0x1.0000000000000p-26, 0.0, 0x1.0000000000000p-26},
    {"tan", 0x1.0000000000000p+1023, 0.0, -0x1.5ce6b4c0d02a3p-1},
    {"tan", 0x1.e848000000000p+19, 0.0, -0x1.7e9768ab734c0p-2},
    {"atan", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.b7cdfd9d7bdbbp-34},
    {"atan", 0x1.0000000000000p-1, 0.0, 0x1.dac670561bb4fp-2},
    {"atan", 0x1.0000000000000p+0, 0.0, 0x1.921fb54442d18p-1},
    {"atan", 0x1.8000000000000p-26, 0.0, 0x1.7ffffffffffffp-26},
    {"atan", 0x1.0000000000000p+1, 0.0, 0x1.1b6e192ebbe44p+0},
    {"atan", 0x1.2a05f20000000p+33, 0.0, 0x1.921fb543d4de0p+0},
    {"atan", 0x1.8000000000000p+60, 0.0, 0x1.921fb54442d18p+0},
    {"atan", -0x1.0000000000000p-4, 0.0, -0x1.ff55bb72cfdeap-5},
    {"atan", 0x1.f5c28f5c28f5cp-1, 0.0, 0x1.8cf3cb22f51e5p-1},
    {"atan", 0x1.fe66666666666p+4, 0.0, 0x1.8a19f5e7e2fe5p+0},
    {"asin", 0x1.0000000000000p-1, 0.0, 0x1.0c152382d7366p-1},
    {"asin", 0x1.ffffffff24190p-1, 0.0, 0x1.921ec8003f9d8p+0},
    {"asin", -0x1.fffffffffffffp-1, 0.0, -0x1.921fb50442d18p+0},
    {"asin", 0x1.12e0be826d695p-30, 0.0, 0x1.12e0be826d695p-30},
    {"asin", 0x1.6a09e65dc27dfp-1, 0.0, 0x1.921fb535d8c9cp-1},
    {"asin", 0x1.fae147ae147aep-1, 0.0, 0x1.6de3c6f33d51dp+0},
    {"acos", 0x1.0000000000000p-1, 0.0, 0x1.0c152382d7366p+0},
    {"acos", 0x1.ffffffff24190p-1, 0.0, 0x1.da88066815a95p-17},
    {"acos", -0x1.fffffffffffffp-1, 0.0, 0x1.921fb52442d18p+1},
    {"acos", 0x1.12e0be826d695p-30, 0.0, 0x1.921fb53ff74e9p+0},
    {"acos", -0x1.6a09e65dc27dfp-1, 0.0, 0x1.2d97c7ef979b3p+1},
    {"acos", 0x1.0000000000000p-60, 0.0, 0x1.921fb54442d18p+0},
    {"exp", 0x1.0000000000000p+0, 0.0, 0x1.5bf0a8b145769p+1},
    {"exp", 0x1.62e3d70a3d70ap+9, 0.0, 0x1.fe9ce5c4c52b4p+1023},
    {"exp", -0x1.7480000000000p+9, 0.0, 0x0.0000000000001p-1022},
    {"exp", -0x1.6233333333333p+9, 0.0, 0x0.ff15b469edf89p-1022},
    {"exp", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.000000006df38p+0},
    {"exp", -0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.ffffffff24190p-1},
    {"exp", 0x1.62e42fead449cp-2, 0.0, 0x1.6a09e66640654p+0},
    {"exp", 0x1.9200000000000p+6, 0.0, 0x1.fcc37a76f9e76p+144},
    {"exp", -0x1.62e42fefa39efp-1, 0.0, 0x1.0000000000000p-1},
    {"exp", 0x1.14b37f4b51f71p-55, 0.0, 0x1.0000000000000p+0},
    {"sinh", 0x1.0000000000000p-2, 0.0, 0x1.02accd9d08102p-2},
    {"sinh", 0x1.ffcb923a29c78p-3, 0.0, 0x1.0291c40083c47p-2},
    {"sinh", 0x1.4f8b588e368f1p-17, 0.0, 0x1.4f8b588e4e940p-17},
    {"sinh", 0x1.0000000000000p+0, 0.0, 0x1.2cd9fc44eb982p+0},
    {"sinh", 0x1.6000000000000p+4, 0.0, 0x1.ab5adb9c43600p+30},
    {"sinh", 0x1.6800000000000p+4, 0.0, 0x1.604b68cf05f66p+31},
    {"sinh", 0x1.6300000000000p+9, 0.0, 0x1.3e21a464507f9p+1023},
    {"sinh", -0x1.8000000000000p+1, 0.0, -0x1.40926e70949aep+3},
    {"sinh", 0x1.0000000000000p-20, 0.0, 0x1.00000000002abp-20},
    {"cosh", 0x1.0000000000000p-2, 0.0, 0x1.080ab05ca6146p+0},
    {"cosh", 0x1.4f8b588e368f1p-17, 0.0, 0x1.0000000036f9cp+0},
    {"cosh", 0x1.0000000000000p+0, 0.0, 0x1.8b07551d9f550p+0},
    {"cosh", 0x1.6000000000000p+4, 0.0, 0x1.ab5adb9c43600p+30},
    {"cosh", 0x1.6800000000000p+4, 0.0, 0x1.604b68cf05f66p+31},
    {"cosh", 0x1.6300000000000p+9, 0.0, 0x1.3e21a464507f9p+1023},
    {"cosh", -0x1.8000000000000p+1, 0.0, 0x1.422a497d6185ep+3},
    {"log", 0x1.fffffffffffffp-1, 0.0, -0x1.0000000000000p-53},
    {"log", 0x1.0000000000001p+0, 0.0, 0x1.fffffffffffffp-53},
    {"log", 0x1.0000000000000p+1, 0.0, 0x1.62e42fefa39efp-1},
    {"log", 0x1.0000000000000p-1, 0.0, -0x1.62e42fefa39efp-1},
    {"log", 0x1.56e1fc2f8f359p-997, 0.0, -0x1.5963447f87fb5p+9},
    {"log", 0x0.0000000000001p-1022, 0.0, -0x1.74385446d71c3p+9},
    {"log", 0x1.7e43c8800759cp+996, 0.0, 0x1.5963447f87fb5p+9},
    {"log", 0x1.4000000000000p+3, 0.0, 0x1.26bb1bbb55516p+1},
    {"log", 0x1.6a00000000000p+0, 0.0, 0x1.62c82f2b9c795p-2},
    {"log", 0x1.6a0902de00d1bp+0, 0.0, 0x1.62e1ac5b1d181p-2},
    {"log", 0x1.6a09e65dc27dfp-1, 0.0, -0x1.62e4300c77ae8p-2},
    {"log10", 0x1.4000000000000p+3, 0.0, 0x1.0000000000000p+0},
    {"log10", 0x1.0f0cf064dd592p+73, 0.0, 0x1.6000000000000p+4},
    {"log10", 0x1.4f8b588e368f1p-17, 0.0, -0x1.4000000000000p+2},
    {"log10", 0x1.0000000000000p+1, 0.0, 0x1.34413509f79ffp-2},
    {"log10", 0x0.0000000000001p-1022, 0.0, -0x1.434e6420f4374p+8},
    {"log10", 0x1.7e43c8800759cp+996, 0.0, 0x1.2c00000000000p+8},
    {"log10", 0x1.8000000000000p+1, 0.0, 0x1.e8927964fd5fdp-2},
    {"log10", 0x1.ff7ced916872bp-1, 0.0, -0x1.c79e5dbf022b6p-12},
    {"log1p", 0x1.b7cdfd9d7bdbbp-34, 0.0, 0x1.b7cdfd9d1d693p-34},
    {"log1p", -0x1.b7cdfd9d7bdbbp-34, 0.0, -0x1.b7cdfd9dda4e3p-34},
    {"log1p", 0x1.70ef54646d497p-57, 0.0, 0x1.70ef54646d497p-57},
    {"log1p", 0x1.0000000000000p-1, 0.0, 0x1.9f323ecbf984cp-2},
    {"log1p", -0x1.0000000000000p-1, 0.0, -0x1.62e42fefa39efp-1},
    {"log1p", 0x1.0000000000000p+0, 0.0, 0x1.62e42fefa39efp-1},
    {"log1p", 0x1.2a05f20000000p+33, 0.0, 0x1.7069e2aa3184ep+4},
    {"log1p", -0x1.fff2e48e8a71ep-1, 0.0, -0x1.26bb1bbb55554p+3},
    {"log1p", 0x1.0000000000000p-50, 0.0, 0x1.ffffffffffffcp-51},
    {"atan2", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.921fb54442d18p-1},
    {"atan2", 0x1.0000000000000p+0, -0x1.0000000000000p+0, 0x1.2d97c7f3321d2p+1},
    {"atan2", -0x1.0000000000000p+0, -0x1.0000000000000p+0, -0x1.2d97c7f3321d2p+1},
    {"atan2", 0x1.56e1fc2f8f359p-997, 0x1.7e43c8800759cp+996, 0x0.0p+0},
    {"atan2", 0x1.7e43c8800759cp+996, 0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0},
    {"atan2", 0x1.56e1fc2f8f359p-997, -0x1.7e43c8800759cp+996, 0x1.921fb54442d18p+1},
    {"atan2", 0x1.8000000000000p+1, 0x1.0000000000000p+2, 0x1.4978fa3269ee1p-1},
    {"atan2", -0x1.0000000000000p+1, 0x1.999999999999ap-4, -0x1.8555a2787981fp+0},
    {"atan2", 0x0.0000000000001p-1022, 0x0.0000000000010p-1022, 0x1.ff55bb72cfdeap-5},
    {"atan2", 0x1.0000000000000p-1, -0x1.c000000000000p+2, 0x1.88ff1ae5a77dcp+1},
    {"pow", 0x1.0000000000000p+1, 0x1.0000000000000p-1, 0x1.6a09e667f3bcdp+0},
    {"pow", 0x1.4000000000000p+3, -0x1.4000000000000p+2, 0x1.4f8b588e368f1p-17},
    {"pow", 0x1.000001ad7f29bp+0, 0x1.312d000000000p+23, 0x1.5bf0a790ce6f2p+1},
    {"pow", 0x1.fffffffffffffp-1, -0x1.c6bf526340000p+49, 0x1.1e0f39d042fafp+0},
    {"pow", 0x1.0000000000000p+1, 0x1.ffc0000000000p+9, 0x1.6a09e667f3bcdp+1023},
    {"pow", 0x1.0000000000000p+1, -0x1.0c80000000000p+10, 0x0.0000000000001p-1022},
    {"pow", 0x1.0000000000000p-1, 0x1.0ca0000000000p+10, 0x0.0000000000001p-1022},
    {"pow", 0x1.4000000000000p+3, 0x1.3440000000000p+8, 0x1.fa788589d81d3p+1023},
    {"pow", 0x1.8000000000000p+0, 0x1.8000000000000p+1, 0x1.b000000000000p+1},
    {"pow", 0x1.c000000000000p+2, 0x1.5555555555555p-2, 0x1.e9b5dba58189dp+0},
    {"pow", 0x1.56e1fc2f8f359p-997, 0x1.47ae147ae147bp-7, 0x1.0624dd2f1a9fbp-10},
    {"pow", 0x1.8000000000000p+1, -0x1.0000000000000p-1, 0x1.279a74590331cp-1},
    {"pow", 0x1.ff7ced916872bp-1, 0x1.55cc000000000p+19, 0x1.863b98bac5e73p-1011},
    {"hypot", 0x1.1eb2d66005835p+998, 0x1.7e43c8800759cp+998, 0x1.ddd4baa009303p+998},
    {"hypot", 0x0.03739a252b281p-1022, 0x0.049a22dc398acp-1022, 0x0.05c0ab9347ed7p-1022},
    {"hypot", 0x1.0000000000000p+0, 0x1.5798ee2308c3ap-27, 0x1.0000000000000p+0},
    {"hypot", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.6a09e667f3bcdp+0},
    {"hypot", 0x1.4000000000000p+2, 0x1.8000000000000p+3, 0x1.a000000000000p+3},
    {"hypot", 0x1.4e718d7d7625ap+664, 0x1.87e92154ef7acp-665, 0x1.4e718d7d7625ap+664},
    {"hypot", 0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.c9f25c5bfeddap-3},
};

// Two limits work together here. Each row may be off by one ulp, but at most three rows in the
// whole table may differ from the correctly rounded value at all. A kernel that is off by one ulp
// on many rows passes the first check and fails the second.
TEST(Zmath, HardArgumentsWithinOneUlp) {
  int exact = 0, n = 0;
  for (const Hard& h : kHard) {
    double got = call(h.f, h.x, h.y);
    // EXPECT_LE lets the loop continue after a miss, so one run lists every bad row. std::hexfloat
    // prints the arguments in the table's notation, which lets a failing row be found by its text.
    EXPECT_LE(ulps(got, h.want), 1.0) << h.f << "(" << std::hexfloat << h.x << ", " << h.y
                                      << ") = " << got << ", want " << h.want;
    // The comparison is by value and adds 1 or 0. A row counts as exact only when the result
    // equals want, and n grows with the table, so new rows leave the allowance at three misses.
    exact += got == h.want;
    ++n;
  }
  // Nearly all are correctly rounded: a worse kernel shows here first.
  EXPECT_GE(exact, n - 3);
}

// Requires sincos to return the very bits of sin and cos, not just close values. A change to the
// reduction or the kernels of one path must therefore be made in the other too.
TEST(Zmath, SincosIsSinAndCos) {
  // The arguments include 1e22, which needs a long reduction, the double nearest pi/2, where the
  // cosine is almost all cancellation, and -0.0, where the sine must keep its sign. Because bits
  // are compared, returning 0.0 for that sine would fail.
  for (double x : {0.5, -3.0, 1e22, 0x1.921fb54442d18p+0, 7.5e5, -0.0}) {
    EXPECT_EQ(bits(call("sincos_s", x, 0)), bits(call("sin", x, 0))) << x;
    EXPECT_EQ(bits(call("sincos_c", x, 0)), bits(call("cos", x, 0))) << x;
  }
}

// clang-format off
struct Special { const char* f; double x, y, want; };
// HUGE_VAL is positive infinity in IEEE double arithmetic. Rows use it both as an argument and as
// the expected result of an overflow or a pole.
constexpr double kInf = HUGE_VAL;
// In the want column this stands for any NaN, since the test looks only at whether the result is
// one. Its payload and sign do not matter there.
const double kNan = std::nan("");
// Signs of zeros count in these rows. For pow with a negative base, the parity of the exponent
// decides the sign: 0x1p60 is even, so -1 gives 1, while 0x1.0000000000001p52 is 2^52 + 1, odd, so
// -1 stays -1 and -2 overflows to -infinity. An underflow keeps the sign as well: -10 to the power
// -401 is -0.0. At the other edge, 0x1p-537 squared is exactly 2^-1074, the smallest subnormal,
// and must not flush to zero.
const Special kSpecial[] = {
    {"sin", 0.0, 0, 0.0}, {"sin", -0.0, 0, -0.0}, {"sin", kInf, 0, kNan}, {"sin", 0x1p-1074, 0, 0x1p-1074},
    {"cos", -0.0, 0, 1.0}, {"cos", -kInf, 0, kNan}, {"tan", -0.0, 0, -0.0}, {"tan", kInf, 0, kNan},
    {"asin", -0.0, 0, -0.0}, {"asin", 1.0, 0, 0x1.921fb54442d18p+0}, {"asin", 1.5, 0, kNan},
    {"acos", 1.0, 0, 0.0}, {"acos", -1.0, 0, 0x1.921fb54442d18p+1}, {"acos", -1.5, 0, kNan},
    {"atan", -0.0, 0, -0.0}, {"atan", kInf, 0, 0x1.921fb54442d18p+0}, {"atan", -kInf, 0, -0x1.921fb54442d18p+0},
    {"atan2", 0.0, -0.0, 0x1.921fb54442d18p+1}, {"atan2", -0.0, -0.0, -0x1.921fb54442d18p+1},
    {"atan2", -0.0, 0.0, -0.0}, {"atan2", 0.0, 0.0, 0.0}, {"atan2", 1.0, 0.0, 0x1.921fb54442d18p+0},
    {"atan2", -kInf, kInf, -0x1.921fb54442d18p-1}, {"atan2", kInf, -kInf, 0x1.2d97c7f3321d2p+1},
    {"atan2", 1.0, -kInf, 0x1.921fb54442d18p+1}, {"atan2", -1.0, kInf, -0.0}, {"atan2", kNan, 1.0, kNan},
    {"exp", -kInf, 0, 0.0}, {"exp", kInf, 0, kInf}, {"exp", 710.0, 0, kInf}, {"exp", -746.0, 0, 0.0},
    {"exp", -0.0, 0, 1.0}, {"exp", kNan, 0, kNan},
    {"sinh", -0.0, 0, -0.0}, {"sinh", -kInf, 0, -kInf}, {"sinh", 711.0, 0, kInf}, {"cosh", -kInf, 0, kInf},
    {"cosh", -0.0, 0, 1.0}, {"cosh", -711.0, 0, kInf},
    {"log", 1.0, 0, 0.0}, {"log", 0.0, 0, -kInf}, {"log", -0.0, 0, -kInf}, {"log", -1.0, 0, kNan},
    {"log", kInf, 0, kInf}, {"log10", 1e-5, 0, -5.0}, {"log10", 1e22, 0, 22.0}, {"log10", -0.0, 0, -kInf},
    {"log1p", -0.0, 0, -0.0}, {"log1p", -1.0, 0, -kInf}, {"log1p", -2.0, 0, kNan}, {"log1p", kInf, 0, kInf},
    {"pow", kNan, 0.0, 1.0}, {"pow", 1.0, kNan, 1.0}, {"pow", -1.0, kInf, 1.0}, {"pow", -1.0, 0x1p60, 1.0},
    {"pow", -1.0, 0x1.0000000000001p52, -1.0}, {"pow", -2.0, 0x1.0000000000001p52, -kInf},
    {"pow", 0.5, -kInf, kInf}, {"pow", 2.0, -kInf, 0.0}, {"pow", 0.5, kInf, 0.0}, {"pow", 2.0, kInf, kInf},
    {"pow", -0.0, -3.0, -kInf}, {"pow", -0.0, -2.0, kInf}, {"pow", -0.0, 3.0, -0.0}, {"pow", -0.0, 0.5, 0.0},
    {"pow", -kInf, -3.0, -0.0}, {"pow", -kInf, 3.0, -kInf}, {"pow", -kInf, 2.0, kInf}, {"pow", kInf, -1.0, 0.0},
    {"pow", -2.0, 0.5, kNan}, {"pow", -2.0, 3.0, -8.0}, {"pow", 10.0, 400.0, kInf}, {"pow", -10.0, -401.0, -0.0},
    {"pow", 2.0, 0.5, 0x1.6a09e667f3bcdp+0}, {"pow", 0x1p-537, 2.0, 0x1p-1074},
    {"hypot", kInf, kNan, kInf}, {"hypot", kNan, -kInf, kInf}, {"hypot", kNan, 1.0, kNan}, {"hypot", -0.0, 0.0, 0.0},
    {"hypot", 0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, kInf}, {"hypot", -3.0, 4.0, 5.0},
};
// clang-format on

TEST(Zmath, SpecialValues) {
  for (const Special& s : kSpecial) {
    double got = call(s.f, s.x, s.y);
    // NaN needs its own branch because its bit pattern is not fixed by the table and it never
    // compares equal to itself. All other results must match bit for bit, which separates 0.0 from
    // -0.0 and leaves no tolerance even for finite values such as log10(1e22) = 22.
    if (std::isnan(s.want))
      EXPECT_TRUE(std::isnan(got)) << s.f << "(" << s.x << ", " << s.y << ") = " << got;
    else
      EXPECT_EQ(bits(got), bits(s.want))
          << s.f << "(" << s.x << ", " << s.y << ") = " << got << ", want " << s.want;
  }
}

// The expected value is the double result rounded once to float. The float arguments widen to
// double without error, so both sides start from the same numbers and plain equality is the right
// test.
TEST(Zmath, FloatFormsRoundTheDoubleOnes) {
  for (float y : {1.0f, -0.5f, 3e-3f, 7.0f}) {
    for (float x : {2.0f, -1.0f, 0.1f}) {
      // volatile keeps the float calls at run time, as call() does for the double ones.
      volatile float vy = y, vx = x;
      EXPECT_EQ(atan2f(vy, vx), float(call("atan2", y, x)));
    }
    // The absolute value keeps -0.5 in the logarithm's domain. Without it both sides would be NaN,
    // and EXPECT_EQ would fail because NaN is unequal to itself.
    volatile float v = std::fabs(y);
    EXPECT_EQ(log10f(v), float(call("log10", std::fabs(y), 0)));
  }
}

// clang-format off
// Fixed arguments from a xorshift generator, built from bits alone (no math
// call): the checksum of every result's bits is one constant for both
// executables.
TEST(Zmath, SameBitsInBothBuilds) {
  // s is the generator's state and must not start at 0, since shifts and xors of 0 give 0 forever.
  // h is the running checksum. Both are unsigned, so overflow wraps modulo 2^64 the same way on
  // each platform.
  uint64_t s = 0x9e3779b97f4a7c15ull, h = 1469598103934665603ull;
  auto next = [&s] { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return s; };
  // A double of random mantissa and sign with its binary exponent in
  // [lo, lo + span).
  auto arg = [&](int lo, int span) {
    // One draw supplies the whole number: bits 0 to 51 are the fraction, bit 63 the sign, and bits
    // 53 to 63 choose the exponent. The sign bit thus also takes part in the choice of exponent.
    uint64_t r = next();
    int e = lo + int((r >> 53) % uint64_t(span));
    // Each step is exact: the fraction is below 2^52, so its scaled value plus 1.0 fits a double
    // in [1, 2), and ldexp only moves the exponent. No rounding can make the arguments differ
    // between the executables.
    return std::ldexp(1.0 + double(r & 0xfffffffffffffull) * 0x1p-52, e) * ((r >> 63) ? -1.0 : 1.0);
  };
  // The xor brings in one result and the multiplication by an odd number is reversible modulo
  // 2^64. A single changed result therefore always changes the final checksum, and the order of
  // the calls matters too.
  auto mix = [&h](double v) { h = (h ^ bits(v)) * 1099511628211ull; };
  for (int i = 0; i < 20000; ++i) {
    // The three draws happen in this order, as declarators are initialised from left to right. The
    // ranges keep functions in their domain: t has exponents -3 to -1, so 1/8 <= |t| < 1 suits
    // asin and acos, |y| stays below 16 for exp, and |x| below 1024.
    double x = arg(-30, 40), y = arg(-8, 12), t = arg(-3, 3);
    mix(call("sin", x, 0)); mix(call("cos", x, 0)); mix(call("tan", x, 0));
    mix(call("sincos_s", x, 0)); mix(call("sincos_c", x, 0));
    mix(call("atan", x, 0)); mix(call("asin", t, 0)); mix(call("acos", t, 0));
    mix(call("exp", y, 0)); mix(call("sinh", y, 0)); mix(call("cosh", y, 0));
    // The absolute values avoid NaN results, whose sign and payload would otherwise enter the
    // checksum. In pow below, the base is positive and |t * 8| is less than 8, so the result stays
    // under 2^80 and cannot overflow.
    mix(call("log", std::fabs(x), 0)); mix(call("log10", std::fabs(x), 0));
    mix(call("log1p", std::fabs(t), 0)); mix(call("atan2", x, y));
    mix(call("pow", std::fabs(x), t * 8)); mix(call("hypot", x, y));
    // The narrowing to float is stored in a volatile, which forces real float precision before the
    // calls. The float results widen exactly to double in mix, so their bits are fully
    // represented.
    volatile float fx = float(x), fy = float(y);
    mix(atan2f(fx, fy)); mix(log10f(std::fabs(fx)));
  }
  // This constant depends on the seeds, the ranges, the order of the calls and every result bit.
  // After a deliberate change to any of them it has to be replaced, and the same new value must
  // come out of both executables. A failure prints the new sum in hex.
  EXPECT_EQ(h, 0xf5f46a16ffe5781bull) << std::hex << h;
}
// clang-format on

}  // namespace
