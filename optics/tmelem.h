// Element attribute and beam access shared by the element maps (internal to
// optics/). An element bank at L: data word 5 the subprocess code, word 6
// the number of values n, value k a cell of 7 words from data word 7k with
// its double in data words 7k+3 and 7k+4.
#pragma once

#include <cstdint>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "store/mz.h"

namespace tmel {

// The stflag words the element maps set and read are named in model/en.h
// (kSf*).

// The current element (refer word 7).
inline int32_t elem() { return refer[kRfElem]; }
inline int32_t isp(int32_t l) { return IQ(l + kCmSub); }
inline int32_t nattr(int32_t l) { return IQ(l + kCmNval); }
// Value k of the element as stored, whatever its type code.
inline double value(int32_t l, int k) { return k <= nattr(l) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0; }

// Beam quantities of the current analysis.
inline double deltap() { return beaaux.w[kBaDeltap]; }
inline double dtbyds() { return beaaux.w[kBaDpEta]; }
inline double beta0() { return beaaux.w[kBaBeta]; }
inline double arad() { return beaaux.w[kBaArad]; }
inline double sign() { return beaaux.w[kBaSign]; }
inline double gammas() { return beaaux.w[kBaGammaDp]; }
inline double betas() { return beaaux.w[kBaBetaDp]; }
inline double clsfac(int code) { return beaaux.w[kBaElFac + code - 1]; }
inline double ordfac(int n) { return beaaux.w[kBaOrdFac + n]; }

// Normal (skew = false) or skew error of multipole order n from the
// field-error bank of the position (refer word 9); 0 when none or short.
inline double field_error(int n, bool skew) {
  const int32_t lf = refer[kRfField];
  if (lf == 0) return 0.0;
  const int w = 4 * n + (skew ? 3 : 1);
  if (w + 1 > IQ(lf + kBkNd)) return 0.0;
  return QD(lf + w);
}

// Radiation half-kick with factor rfac (px, py, pt from the pt read first).
inline void halfkick(double rfac, double* orbit) {
  const double pt = orbit[5];
  orbit[1] -= rfac * (1.0 + pt) * orbit[1];
  orbit[3] -= rfac * (1.0 + pt) * orbit[3];
  orbit[5] -= rfac * (1.0 + pt) * (1.0 + pt);
}

inline int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
inline int t3(int i, int j, int k) { return (i - 1) + 6 * (j - 1) + 36 * (k - 1); }

}  // namespace tmel
