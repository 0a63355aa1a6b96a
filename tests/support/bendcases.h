// The bend states that every cache keyed on a bend's values must tell
// apart (the map memo of optics, the bend programs of tracking): a bend
// that reads every value, and the changes of one thing its map is made of.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "optics/tm.h"
#include "tests/support/elembank.h"

namespace zoqtest {

// A bend that reads every value (position, value).
inline const std::initializer_list<std::pair<int, double>> kBendValues = {
    {kAtL, 1.7},    {kBnAngle, 0.21}, {kBnK1, 0.03},  {kBnE1, 0.04},
    {kBnE2, -0.02}, {kBnTilt, 0.01},  {kBnK2, 0.4},   {kBnH1, 0.3},
    {kBnH2, -0.2},  {kBnHgap, 0.02},  {kBnFint, 0.5}, {kBnFintx, 0.4}};

// One case of a cache-key test: state b is the base state (an element of
// class code in refer[kRfElem], base applied when given) with change
// applied.
struct KeyCase {
  std::string name;
  std::function<void()> change;  // applied to the base state for state b
  int code = kEcSbend;           // the element's class in both states
  std::function<void()> base;    // applied to both states first, when given
};

// One case for each value of the bend, its class, BV against the beam's
// sign, the field errors (a bank booked at link 0 of hold, refer[kRfField]),
// the beam words, the sextupole scale, the order factors and RBARC.
inline std::vector<KeyCase> bend_cases(LinkArea& hold) {
  auto attr = [](int k, double v) {
    return [k, v] { QD(refer[kRfElem] + kCmCell * k + kCmVal) = v; };
  };
  auto word = [](double& w, double v) { return [&w, v] { w = v; }; };
  auto bv = [] { IQ(refer[kRfElem] + kCmCell * kBnBv + kCmVal) = 1; };
  auto negative = [] { beaaux.w[kBaSign] = -1.0; };
  const auto ferrs = [&hold] {
    refer[kRfField] = field_bank(hold, 0, {1e-4, 0.0, 2e-3, 1e-3, 0.02});
  };
  auto fword = [](int w, double v) { return [w, v] { QD(refer[kRfField] + w) = v; }; };
  return {
      {"L", attr(kAtL, 1.75)},
      {"ANGLE", attr(kBnAngle, 0.22)},
      {"K1", attr(kBnK1, 0.031)},
      {"E1", attr(kBnE1, 0.05)},
      {"E2", attr(kBnE2, -0.03)},
      {"TILT", attr(kBnTilt, 0.02)},
      {"K2", attr(kBnK2, 0.41)},
      {"H1", attr(kBnH1, 0.35)},
      {"H2", attr(kBnH2, -0.25)},
      {"HGAP", attr(kBnHgap, 0.025)},
      {"FINT", attr(kBnFint, 0.55)},
      {"FINTX", attr(kBnFintx, 0.45)},
      {"RBEND", [] { IQ(refer[kRfElem] + kCmSub) = kEcRbend; }},
      {"skew-gradient bend", [] { IQ(refer[kRfElem] + kCmSub) = kEcGbend; }},
      // The angle follows the beam's sign when the bend asks it to.
      {"angle by the beam's sign", bv, kEcSbend, negative},
      {"beam's sign", negative, kEcSbend, bv},
      {"field error", ferrs},
      // A field error in both states, one word changed.
      {"field error, order 0", fword(1, 2e-4), kEcSbend, ferrs},
      {"field error, order 1 normal", fword(5, 3e-3), kEcSbend, ferrs},
      {"field error, order 1 skew", fword(7, 2e-3), kEcGbend, ferrs},
      {"field error, order 2 normal", fword(9, 0.03), kEcSbend, ferrs},
      {"momentum deviation", word(beaaux.w[kBaDeltap], 1e-3)},
      {"path factor", word(beaaux.w[kBaDpEta], 1e-4)},
      {"beta", word(beaaux.w[kBaBetaDp], 0.99)},
      {"gamma", word(beaaux.w[kBaGammaDp], 2.0e4)},
      {"sextupole scale", word(tmcomm.sextscale, 0.5)},
      {"order factor 1", word(beaaux.w[kBaOrdFac + 1], 0.9)},
      {"order factor 2", word(beaaux.w[kBaOrdFac + 2], 0.9)},
      // The arc length of a rectangular bend, an option of the run.
      {"RBARC", [] { optlog.w[kOptRbarc] = true; }, kEcRbend},
  };
}

}  // namespace zoqtest
