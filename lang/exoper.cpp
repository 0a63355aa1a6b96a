// exoper: one operation of the expression language on a value stack, with
// the arithmetic faults (a warning, result 0). Used when constants are
// folded while reading and when stored code is evaluated.
#include "lang/ex.h"

#include <cmath>
#include <string>

#include "lang/aa.h"
#include "lang/rn.h"
#include "store/mz.h"

namespace {

int nbad = 0;                         // operation codes outside 1-26 met so far
constexpr long kMaxDraws = 10000000;  // Gaussian pairs TGAUSS may draw

double fault(int k) {
  static const char* const text[] = {"",
                                     "Division by zero",
                                     "Negative power of zero",
                                     "Fractional power of negative number",
                                     "Square root of negative number",
                                     "Logarithm of non-positive number",
                                     "Arcsine(x) with |x| > 1",
                                     "Arccosine(x) with |X| > 1",
                                     "Arctangent(0/0)",
                                     "Non-finite result"};
  aawarn("EXOPER", std::string(text[k]) + " encountered --- Result set to zero.");
  return 0.0;
}

double power(double a, double b) {
  if (b == 0.0) return 1.0;
  if (a > 0.0) return std::exp(b * std::log(a));
  if (a < 0.0) {
    double m = std::round(b);
    if (std::fabs(b - m) < double(1.0e-15f)) {
      // integer power by repeated squaring (exact for small powers)
      long long e = (long long)(m < 0 ? -m : m);
      double r = 1.0, x = a;
      while (e) {
        if (e & 1) r *= x;
        x *= x;
        e >>= 1;
      }
      return m < 0 ? 1.0 / r : r;
    }
    return fault(3);
  }
  if (b > 0.0) return 0.0;
  return fault(2);
}

}  // namespace

// clang-format off
void exoper(int op, double* s, int& lev) {
  double a = lev >= 1 ? s[lev] : 0.0;
  double b = 0.0;
  auto two = [&]() {
    b = s[lev];
    a = s[lev - 1];
    --lev;
  };
  double r = 0.0;
  switch (op) {
    case 1: two(); r = a + b; break;
    case 2: two(); r = a - b; break;
    case 3: two(); r = a * b; break;
    case 4: two(); r = b == 0.0 ? fault(1) : a / b; break;
    case 5: two(); r = power(a, b); break;
    case 6: r = a; break;
    case 7: r = -a; break;
    case 8: r = a < 0.0 ? fault(4) : std::sqrt(a); break;
    case 9: r = a <= 0.0 ? fault(5) : std::log(a); break;
    case 10: r = std::exp(a); break;
    case 11: r = std::sin(a); break;
    case 12: r = std::cos(a); break;
    case 13: r = std::fabs(a); break;
    case 14: r = std::tan(a); break;
    case 15: r = std::fabs(a) > 1.0 ? fault(6) : std::asin(a); break;
    case 16: r = std::fabs(a) > 1.0 ? fault(7) : std::acos(a); break;
    case 17: r = std::atan(a); break;
    case 18: two(); r = (a == 0.0 && b == 0.0) ? fault(8) : std::atan2(a, b); break;
    case 19: two(); r = a < b ? b : a; break;
    case 20: two(); r = b < a ? b : a; break;
    case 21: ++lev; r = frndm(); break;
    case 22: {
      double g1, g2;
      grndm(g1, g2);
      ++lev;
      r = g1;
      break;
    }
    case 23: ++lev; r = user0(); break;
    case 24: {
      // A cut no draw can meet would loop for ever: a zero cut is refused,
      // and so is a cut still unmet after kMaxDraws pairs.
      double cut = std::fabs(a), g1 = 0.0, g2;
      if (cut == 0.0) {
        aawarn("EXOPER", "TGAUSS with a cut of zero --- Result set to zero.");
      } else {
        long k = 0;
        do grndm(g1, g2);
        while (std::fabs(g1) > cut && ++k < kMaxDraws);
        if (std::fabs(g1) > cut) {
          aawarn("EXOPER", "TGAUSS cut not met by any draw --- Result set to zero.");
          g1 = 0.0;
        }
      }
      r = g1;
      break;
    }
    case 25: r = user1(a); break;
    case 26: two(); r = user2(a, b); break;
    default:
      aafail("EXOPER", "Unknown operation code.");
      if (++nbad > 51) zfatam(" Too many bad operations in EXOPER.");
      return;
  }
  // An overflow (or a user function's Infinity or NaN) would spread through
  // every value that depends on it.
  if (!std::isfinite(r)) r = fault(9);
  s[lev] = r;
}
// clang-format on
