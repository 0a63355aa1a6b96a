// Process code 20: the error options eropt, and the element tables the
// error commands share (eralnv, erbase, errelf). The dispatcher ermain is
// in top/.
#include "model/er.h"

#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/rn.h"
#include "lang/ut.h"
#include "model/ln.h"

namespace {

// Real value j of element bank le (0 when absent or not a real).
double attr(int32_t le, int j) {
  // Checking j against the bank's value count first keeps the lookup inside the bank; a bank with
  // fewer values yields 0.
  double v = 0;
  if (j <= IQ(le + kCmNval)) utgflt(le, j, j, &v);
  return v;
}

}  // namespace

// clang-format off
int eralnv(int32_t lb, int code) {
  // The result is how many alignment values the bank can take: 6 displacements and rotations, plus
  // 4 reading errors for monitors, or 0 when it cannot be misaligned. Of line positions, just the
  // begin of a process-6 bank qualifies.
  if (lb == 0) return 0;
  if (code == kPosBegin) return IQ(lb + kCmProc) == 6 ? 6 : 0;
  if (code != kPosElem || IQ(lb + kCmProc) != 5) return 0;
  switch (IQ(lb + kCmSub)) {
    case kEcRbend: case kEcSbend: case kEcQuadrupole: case kEcSextupole: case kEcOctupole:
    case kEcMultipole: case kEcSolenoid: case kEcRfcavity: case kEcElseparator:
    case kEcHkicker: case kEcKicker: case kEcVkicker: case kEcEcollimator: case kEcRcollimator:
    case kEcLump: case kEcGbend: case kEcLcavity:
      return 6;
    case kEcHmonitor: case kEcMonitor: case kEcVmonitor:
      return 10;
    default:
      return 0;
  }
}

bool erbase(int32_t le, int mord, int& b, double& s, int& lo, int& hi) {
  if (le == 0 || IQ(le + kCmProc) != 5) return false;
  switch (IQ(le + kCmSub)) {
    case kEcRbend: case kEcSbend: case kEcGbend:
      b = 0, s = attr(le, kBnAngle), lo = 0, hi = 3;
      return true;
    case kEcQuadrupole: case kEcSextupole: case kEcOctupole:
      // The order counts up from the quadrupole's code, so a quadrupole gives b = 1; the codes of
      // the other two must keep their distance from it.
      b = IQ(le + kCmSub) - kEcQuadrupole + 1, s = attr(le, kAtL) * attr(le, kPlK), lo = hi = b;
      return true;
    case kEcMultipole:
      // Multipole strengths stop at kMultMaxOrder; above it the base is 0.
      b = mord, lo = 0, hi = kErMaxOrder;
      s = mord <= kMultMaxOrder ? attr(le, multkl(mord)) : 0.0;
      return true;
    case kEcHkicker: case kEcVkicker:
      b = 0, s = std::fabs(attr(le, kKcKick)), lo = hi = 0;
      return true;
    case kEcKicker:
      b = 0, s = std::hypot(attr(le, kKcHkick), attr(le, kKcVkick)), lo = hi = 0;
      return true;
    default:
      return false;
  }
}
// clang-format on

double factor(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Field of order k relative to base order b at radius r: r^(b-k) * k! / b!. With r = 0.5, b = 1, k
// = 2 this is 2 * 2 / 1 = 4. For k above b, r must not be zero.
double errelf(double r, int b, int k) { return std::pow(r, double(b - k)) * factor(k) / factor(b); }

void ermsg(int kind, const char* tag, std::string_view text) {
  char lines[8][120];
  int n = 0;
  // Text past the eighth line is dropped, and a line is cut at 120 characters.
  while (n < 8) {
    size_t e = text.find('\n');
    std::string_view l = text.substr(0, e);
    aafill(lines[n++], 120, l.substr(0, 120));
    if (e == std::string_view::npos) break;
    text.remove_prefix(e + 1);
  }
  if (kind == 1)
    aawarn(tag, n, &lines[0][0], 120);
  else
    aainfo(tag, n, &lines[0][0], 120);
}

void eropt() {
  int32_t lc = refer[kRfCmd];
  double seed = 0;
  utgflt(lc, 1, 1, &seed);
  // Adding 0.5 before truncation rounds a positive seed to the nearest integer, so 3.7 gives 4. A
  // zero seed leaves the generator as it is.
  if (seed != 0) init55(int32_t(std::trunc(seed + 0.5)));
  bool add = erdata.add;
  utglog(lc, 2, 2, &add);
  erdata.add = add;
}
