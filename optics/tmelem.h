// Element attribute and beam access shared by the element maps (internal to
// optics/). An element bank at L: data word 5 the subprocess code, word 6
// the number of values n, value k a cell of 7 words from data word 7k with
// its double in data words 7k+3 and 7k+4.
#pragma once

#include <cstdint>
#include <cstring>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "store/mz.h"

namespace tmel {

// The stflag words the element maps set and read are named in model/en.h
// (kSf*).

// The current element (refer word 7).
inline int32_t elem() { return refer[kRfElem]; }
inline int32_t isp(int32_t l) { return IQ(l + kCmSub); }
inline int32_t nattr(int32_t l) { return IQ(l + kCmNval); }
// Value k of the element as stored, whatever its type code.
inline double value(int32_t l, int k) {
  return k <= nattr(l) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
}
// Link of the element's transfer-map bank LMAP (optics/tm.h), after the
// links of its values.
inline int32_t lmap_link(int32_t l) { return -(nattr(l) + 1); }
// Logical value k of the element (its first value word); false when absent.
inline bool logical_value(int32_t l, int k) {
  return k <= nattr(l) && IQ(l + kCmCell * k + kCmVal) != 0;
}

// Beam quantities of the current analysis.
using beamw::arad, beamw::beta0, beamw::betas, beamw::clsfac, beamw::deltap, beamw::dtbyds,
    beamw::gammas, beamw::ordfac, beamw::sign;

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

// Opens the map of fraction frac of element l: kick zero, matrix the
// identity, el its length attribute. Returns the length mapped.
inline double map_start(int32_t l, double frac, double& el, double* ek, double* re) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  el = value(l, kAtL);
  return frac * el;
}

// The LUMP walk stack (LSTK banks, optics/tm.h): its innermost level.
inline int32_t& stack_head() { return LQ(2); }

// Sets the member range of a new LSTK level whose line is at link -1 and
// whose sums start at work-stack word base.
inline void lump_level(int32_t lstk, int32_t base) {
  const int32_t lseq = LQ(lstk - kLsLine);
  IQ(lstk + kLsFirst) = IQ(lseq + kSqFirst);
  IQ(lstk + kLsLast) = IQ(lseq + kSqLast);
  IQ(lstk + kLsPos) = IQ(lseq + kSqFirst) - 1;
  IQ(lstk + kLsBase) = base;
}

// Steps the LSTK level lstk to the next member of its line, which becomes
// the current element (refer word 7).
enum class LumpStep {
  End,     // past the last member: the level is complete
  Marker,  // a line marker, nothing to add
  Inner,   // an inner LUMP, to be walked first
  Member,  // any other element
};
inline LumpStep lump_next(int32_t lstk) {
  IQ(lstk + kLsPos) += 1;
  if (IQ(lstk + kLsPos) > IQ(lstk + kLsLast)) return LumpStep::End;
  int32_t flag = 0;
  char name[16];
  int occ = 0, enumb = 0;
  utelem(LQ(lstk - kLsLine), IQ(lstk + kLsPos), flag, name, occ, enumb);
  const int32_t lb = elem();
  if (lb == 0 || IQ(lb + kCmProc) != 5) return LumpStep::Marker;
  return isp(lb) == kEcLump ? LumpStep::Inner : LumpStep::Member;
}

}  // namespace tmel
