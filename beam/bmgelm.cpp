// The element parameter vector bmgelm: nine doubles per element kind for
// the ring-parameter calculation and the plotting of lattice functions
// inside elements. Kickers take the corrector setting of the position
// (DCOR at refer word 5) through codata.
#include "beam/bm.h"

#include "fit/co.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/mz.h"

namespace {

double attr(int32_t le, int j) {
  double v = 0.0;
  utgflt(le, j, j, &v);
  return v;
}

}  // namespace

// clang-format off
void bmgelm(int32_t le, double* v) {
  for (int k = 0; k < 9; ++k) v[k] = 0.0;
  if (le == 0) return;
  int code = IQ(le + kCmSub);
  if (code > kEcUserLast) code = kEcDrift;
  auto set = [&](int slot, int j) { v[slot - 1] = attr(le, j); };
  switch (code) {
    case 0: case kEcDrift: case kEcHmonitor: case kEcMonitor: case kEcVmonitor:
    case kEcEcollimator: case kEcRcollimator: case kEcInstrument:
      set(1, 2);
      break;
    case kEcRbend: case kEcSbend:
      set(1, 2); set(2, 3); set(3, 4); set(4, 8); set(5, 7);
      set(6, 5); set(7, 6); set(8, 9); set(9, 10);
      break;
    case kEcGbend:
      set(1, 2); set(2, 3); set(3, 4); set(5, 7);
      break;
    case kEcQuadrupole:
      set(1, 2); set(3, 3); set(5, 4);
      break;
    case kEcSextupole:
      set(1, 2); set(4, 3); set(5, 4);
      break;
    case kEcOctupole:
      set(1, 2); set(5, 4); set(6, 3);
      break;
    case kEcMultipole:
      set(2, 3); set(3, 5); set(4, 7); set(5, 4); set(6, 9); set(7, 6); set(8, 8); set(9, 10);
      break;
    case kEcSolenoid:
      set(1, 2); set(6, 3);
      break;
    case kEcRfcavity:
      set(1, 2); set(6, 5); set(7, 3); set(8, 4);
      break;
    case kEcElseparator:
      set(1, 2); set(5, 4); set(6, 3);
      break;
    case kEcSrot: case kEcYrot:
      set(6, 3);
      break;
    case kEcHkicker: case kEcKicker: case kEcVkicker: {
      codata.w[kCdX] = codata.w[kCdY] = 0.0;
      if (refer[kRfCorr] != 0) {
        codata.w[kCdX] = QD(refer[kRfCorr] + kCbX);
        codata.w[kCdY] = QD(refer[kRfCorr] + kCbY);
      }
      const double cx = codata.w[kCdX], cy = codata.w[kCdY];
      set(1, 2);
      if (code == kEcHkicker) {
        v[4] = attr(le, 3) + cx;
        v[5] = cy;
      } else if (code == kEcKicker) {
        v[4] = attr(le, 3) + cx;
        v[5] = attr(le, 4) + cy;
      } else {
        v[4] = cx;
        v[5] = attr(le, 3) + cy;
      }
      break;
    }
    case kEcLcavity:
      set(1, 2); set(6, 6); set(7, 4); set(8, 5);
      break;
    default:
      break;
  }
}
// clang-format on
