// Test support for the element-map tests, which book their banks without
// the command language: a fresh small store, element banks with real
// values, and beam records cleared to unit factors.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "store/mz.h"
#include "tests/support/smallstore.h"

namespace zoqtest {

// small_store() with the language's link area registered, so that
// refer[kRfElem] can hold the element bank.
inline void element_store() {
  small_store();
  lkreg(refer, "/REFER/", 43);
}

// Beam and flag records zeroed, every element factor 1.
inline void clear_beam() {
  std::memset(&beaaux, 0, sizeof beaaux);
  std::memset(&stflag, 0, sizeof stflag);
  for (int k = 0; k < 71; ++k) beaaux.w[kBaElFac + k] = 1.0;
}

// An element bank of class isp with n value cells (nl links, ns of them
// structural) booked under refer[kRfElem]; the given cells (position,
// value) hold reals.
inline int32_t element_bank(int isp, std::initializer_list<std::pair<int, double>> vals, int n,
                            int nl, int ns) {
  int32_t l = 0;
  mzbook(2, l, refer.at(kRfElem), 1, "ELEM", nl, ns, 7 * (n + 1), 0, 0);
  IQ(l + kCmSub) = isp;
  IQ(l + kCmNval) = n;
  for (auto [k, v] : vals) {
    IQ(l + kCmCell * k + kCmCellCtl) = 18;
    IQ(l + kCmCell * k + kCmType) = 31;
    IQ(l + kCmCell * k + kCmValCtl) = 68;
    QD(l + kCmCell * k + kCmVal) = v;
  }
  return l;
}

// A field-error bank booked at link slot of hold, holding the given values
// in words 1, 3, 5, ... (normal order 0, skew order 0, normal order 1, ...).
inline int32_t field_bank(LinkArea& hold, int slot, const std::vector<double>& words) {
  int32_t l = 0;
  mzbook(2, l, hold.at(slot), 1, "FERR", 0, 0, 12, 4, 0);
  int w = 1;
  for (double v : words) {
    QD(l + w) = v;
    w += 2;
  }
  return hold[slot];
}

}  // namespace zoqtest
