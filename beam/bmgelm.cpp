// The element parameter vector bmgelm: nine doubles per element kind for
// the ring-parameter calculation and the plotting of lattice functions
// inside elements. Kickers take the corrector setting of the position
// (DCOR at refer word 5) through codata.
#include "beam/bm.h"

#include "fit/co.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "store/mz.h"

namespace {

// The result starts at 0.0, so an attribute for which utgflt stores nothing reads as zero.
double attr(int32_t le, int j) {
  double v = 0.0;
  utgflt(le, j, j, &v);
  return v;
}

}  // namespace

// clang-format off
void bmgelm(int32_t le, double* v) {
  // Clearing all nine slots first lets each case set just what its kind has; a zero bank address
  // returns with the vector all zero.
  for (int k = 0; k < 9; ++k) v[k] = 0.0;
  if (le == 0) return;
  int code = IQ(le + kCmSub);
  // Codes above kEcUserLast are handled as drifts, so they deliver a length and no field.
  if (code > kEcUserLast) code = kEcDrift;
  // Slots count from 1 and v from 0: set(5, kBnTilt) writes v[4].
  auto set = [&](int slot, int j) { v[slot - 1] = attr(le, j); };
  // A quantity keeps its slot across the magnet kinds, so bmeget can take v[2] and v[3] as
  // gradient and sextupole strength without asking for the kind. Moving a slot also breaks the
  // tilted-gradient test in scan_elements, which reads v[2] and v[4].
  switch (code) {
    case 0: case kEcDrift: case kEcHmonitor: case kEcMonitor: case kEcVmonitor:
    case kEcEcollimator: case kEcRcollimator: case kEcInstrument:
      set(1, kAtL);
      break;
    case kEcRbend: case kEcSbend:
      set(1, kAtL); set(2, kBnAngle); set(3, kBnK1); set(4, kBnK2); set(5, kBnTilt);
      set(6, kBnE1); set(7, kBnE2); set(8, kBnH1); set(9, kBnH2);
      break;
    case kEcGbend:
      set(1, kAtL); set(2, kBnAngle); set(3, kBnK1); set(5, kBnTilt);
      break;
    case kEcQuadrupole:
      set(1, kAtL); set(3, kPlK); set(5, kPlTilt);
      break;
    case kEcSextupole:
      set(1, kAtL); set(4, kPlK); set(5, kPlTilt);
      break;
    case kEcOctupole:
      set(1, kAtL); set(5, kPlTilt); set(6, kPlK);
      break;
    case kEcMultipole:
      set(2, multkl(0)); set(3, multkl(1)); set(4, multkl(2)); set(5, multtl(0));
      set(6, multkl(3)); set(7, multtl(1)); set(8, multtl(2)); set(9, multtl(3));
      break;
    case kEcSolenoid:
      set(1, kAtL); set(6, kSoKs);
      break;
    case kEcRfcavity:
      set(1, kAtL); set(6, kRcFreq); set(7, kRcVolt); set(8, kRcLag);
      break;
    case kEcElseparator:
      set(1, kAtL); set(5, kSeTilt); set(6, kSeE);
      break;
    case kEcSrot: case kEcYrot:
      set(6, kRoAngle);
      break;
    case kEcHkicker: case kEcKicker: case kEcVkicker: {
      // Cleared before the test, or a position without a corrector bank would inherit the setting
      // of the kicker handled before it.
      codata.w[kCdX] = codata.w[kCdY] = 0.0;
      if (refer[kRfCorr] != 0) {
        codata.w[kCdX] = QD(refer[kRfCorr] + kCbX);
        codata.w[kCdY] = QD(refer[kRfCorr] + kCbY);
      }
      const double cx = codata.w[kCdX], cy = codata.w[kCdY];
      set(1, kAtL);
      // A single-plane kicker still takes the corrector setting of the other plane: an HKICKER
      // with kick 0.001, cx 0.0002 and cy 0.0003 gives v[4] = 0.0012 and v[5] = 0.0003. Here v[4]
      // is a kick, not a tilt; v[2] stays zero, so scan_elements does not take it for a tilted
      // gradient.
      if (code == kEcHkicker) {
        v[4] = attr(le, kKcKick) + cx;
        v[5] = cy;
      } else if (code == kEcKicker) {
        v[4] = attr(le, kKcHkick) + cx;
        v[5] = attr(le, kKcVkick) + cy;
      } else {
        v[4] = cx;
        v[5] = attr(le, kKcKick) + cy;
      }
      break;
    }
    case kEcLcavity:
      set(1, kAtL); set(6, kLcFreq); set(7, kLcDeltae); set(8, kLcLag);
      break;
    // Other kinds keep the cleared vector, including a zero length.
    default:
      break;
  }
}
// clang-format on
