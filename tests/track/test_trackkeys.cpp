// The caches of the tracking kicks held to their keys: the bend term
// programs (with the per-bank hints that skip the key within a turn) and
// the quadrupole factors. Each case is two states that differ in one thing
// the tracked rays depend on; each is computed first (fresh) and after the
// other, every time in a child process of a parent that has tracked
// nothing, and the two must agree bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "store/mz.h"
#include "tests/support/bendcases.h"
#include "tests/support/elembank.h"
#include "tests/support/fresh.h"
#include "track/tr.h"
#include "track/trint.h"

namespace {

using Bytes = std::vector<unsigned char>;

using zoqtest::kBendValues;
using Case = zoqtest::KeyCase;

class TrackKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::element_store();
    lkreg(hold, "/TRACKKEYS/", 8);
  }
  static void beam() {
    zoqtest::clear_beam();
    beaaux.w[kBaBetaDp] = 0.9999;
    beaaux.w[kBaGammaDp] = 1.0e4;
    beaaux.w[kBaSign] = 1.0;
    for (int n = 0; n <= 20; ++n) beaaux.w[kBaOrdFac + n] = 1.0;
    tmcomm.sextscale = 1.0;
    refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
    optlog.w[kOptRbarc] = false;
    trepoch = 0;
  }
  // An element bank of class isp (process 5: an element).
  static int32_t element(int isp, std::initializer_list<std::pair<int, double>> vals) {
    const int32_t l = zoqtest::element_bank(isp, vals, 24, 27, 26);
    IQ(l + kCmProc) = 5;
    return l;
  }
  // Three rays through the current element by kick, and what the kick
  // leaves behind (length, integrals' words, coupling flag).
  static void track_bytes(void (*kick)(double&, double*, int), Bytes& out) {
    double rays[18];
    for (int k = 0; k < 18; ++k) rays[k] = 1e-3 * std::sin(0.9 * k + 0.3);
    double el = -1.0;
    stflag.w[kSfCoupled] = 0;
    synch.w[kSyLength] = synch.w[kSyCurv] = 0.0;
    synchb = {};
    kick(el, rays, 3);
    zoqtest::put(out, &el);
    zoqtest::put(out, rays, 18);
    zoqtest::put(out, &stflag.w[kSfCoupled]);
    zoqtest::put(out, &synch.w[kSyLength], 2);
    zoqtest::put(out, &synchb);
  }
  static LinkArea hold;
};
LinkArea TrackKeys::hold;

std::function<void()> attr(int k, double v) {
  return [k, v] { QD(refer[kRfElem] + kCmCell * k + kCmVal) = v; };
}
std::function<void()> word(double& w, double v) {
  return [&w, v] { w = v; };
}

// Two bends, or one bend in two beams, never share a program: every value
// the map is made from is in its key.
TEST_F(TrackKeys, BendProgramKeyHoldsEveryValueTheMapReads) {
  const std::vector<Case> cases = zoqtest::bend_cases(hold);
  // Out of a turn and within one (a new bank each time: no hint applies).
  for (uint32_t epoch : {0u, 5u})
    for (const Case& c : cases) {
      const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
        beam();
        trepoch = epoch;
        element(c.code, kBendValues);
        if (c.base) c.base();
        if (s == 1) c.change();
        track_bytes(ttbend, out);
      });
      zoqtest::expect_fresh(o, c.name + (epoch != 0 ? " (within a turn)" : ""));
    }
}

// One bank met twice within a turn (a repeated bend): what its hint lets it
// skip must not hide a difference between the two meetings.
TEST_F(TrackKeys, BendHintsWithinATurn) {
  // Booked here, before any child: the same addresses in every child.
  hold[1] = element(kEcSbend, kBendValues);
  zoqtest::field_bank(hold, 2, {1e-4, 0.0, 2e-3});
  zoqtest::field_bank(hold, 3, {1e-4, 0.0, 2.5e-3});
  struct Hint {
    std::string name;
    int field[2];  // slot of hold with the field-error bank of each state (0: none)
    uint32_t epoch[2];
    std::function<void()> change;  // state b
  };
  const auto none = [] {};
  std::vector<Hint> cases = {
      {"a field error on one occurrence", {0, 2}, {5, 5}, none},
      {"another field error on the other", {2, 3}, {5, 5}, none},
      // Values change between turns only (NOISE): the next turn reads them.
      {"a value changed for the next turn", {0, 0}, {5, 6}, attr(kBnK1, 0.031)},
      {"a field error changed for the next turn", {2, 2}, {5, 6}, [] { QD(hold[2] + 5) = 3e-3; }},
  };
  // A cavity changes the beam within a turn.
  const std::pair<const char*, double*> beam_words[] = {
      {"momentum deviation", &beaaux.w[kBaDeltap]},
      {"path factor", &beaaux.w[kBaDpEta]},
      {"beta", &beaaux.w[kBaBetaDp]},
      {"gamma", &beaaux.w[kBaGammaDp]},
      {"sextupole scale", &tmcomm.sextscale},
      {"order factor 1", &beaaux.w[kBaOrdFac + 1]},
      {"order factor 2", &beaaux.w[kBaOrdFac + 2]}};
  for (auto [name, w] : beam_words)
    cases.push_back(
        {std::string(name) + " within the turn", {0, 0}, {5, 5}, [w] { *w = *w * 0.99 + 1e-4; }});
  for (const Hint& c : cases) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
      beam();
      refer[kRfElem] = hold[1];
      QD(hold[1] + kCmCell * 4 + kCmVal) = 0.03;
      if (hold[2] != 0) QD(hold[2] + 5) = 2e-3;
      refer[kRfField] = c.field[s] != 0 ? hold[c.field[s]] : 0;
      trepoch = c.epoch[s];
      if (s == 1) c.change();
      track_bytes(ttbend, out);
    });
    zoqtest::expect_fresh(o, c.name);
  }
}

// The slot a bank's hint names may be taken by another bend's map (here
// between turns, as a value changes), and within a turn a collection may move another bank to its address: the
// bank's rays are then those of its own map, as when it was first met.
TEST_F(TrackKeys, BendHintsAfterTheirSlotOrAddressIsTaken) {
  const Bytes got = zoqtest::in_child([](Bytes& out) {
    beam();
    trepoch = 9;
    // Slot: another bank's maps, of lengths enough to take every slot many
    // times over.
    LinkArea& h = hold;
    h[4] = element(kEcSbend, kBendValues);
    h[5] = element(kEcSbend, kBendValues);
    Bytes first, again;
    refer[kRfElem] = h[4];
    track_bytes(ttbend, first);
    // Between turns (no epoch), so that the changed value is read.
    refer[kRfElem] = h[5];
    trepoch = 0;
    for (int n = 0; n < 3000; ++n) {
      QD(h[5] + kCmCell * 2 + kCmVal) = 1.0 + 1e-4 * n;
      track_bytes(ttbend, again);
      again.clear();
    }
    trepoch = 9;
    refer[kRfElem] = h[4];
    track_bytes(ttbend, again);
    out.push_back(again == first);
    // Address: three banks of one size, the first dropped; the collection
    // moves the third to the second's place within the same turn.
    h[1] = element(kEcSbend, kBendValues);
    h[2] = element(kEcSbend, {{2, 1.2}, {3, 0.1}});
    h[3] = element(kEcSbend, {{2, 1.3}, {3, 0.12}});
    Bytes second, third;
    refer[kRfElem] = h[3];
    track_bytes(ttbend, third);
    refer[kRfElem] = h[2];
    track_bytes(ttbend, second);
    const int32_t at2 = h[2];
    mzdrop(0, h[1], "");
    h[1] = 0;
    mzgarb(2, 0);
    if (h[3] != at2) return;  // nothing to test
    refer[kRfElem] = h[3];
    Bytes now;
    track_bytes(ttbend, now);
    out.push_back(now == third);
  });
  ASSERT_EQ(got.size(), 2u) << "the collection did not move the third bank to the second's place";
  EXPECT_TRUE(got[0]) << "the map of the bend that took the slot";
  EXPECT_TRUE(got[1]) << "the map of the bank that was there before the collection";
}

// The quadrupole factors: two quadrupoles (or one in two beams) whose
// factors differ never share them.
TEST_F(TrackKeys, QuadrupoleFactorKeyHoldsStrengthAndLength) {
  const Case cases[] = {
      {"L", attr(kAtL, 0.81)},
      {"K1", attr(kPlK, 0.46)},
      {"K1 of the other sign", attr(kPlK, -0.45)},
      {"a field error",
       [] {
         refer[kRfField] = zoqtest::field_bank(hold, 0, {0.0, 0.0, 1e-3});
       }},
      {"momentum deviation", word(beaaux.w[kBaDeltap], 1e-3)},
      {"class factor", word(beaaux.w[kBaElFac + 4], 0.9)},
  };
  for (const Case& c : cases) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
      beam();
      element(kEcQuadrupole, {{2, 0.8}, {3, 0.45}});
      if (s == 1) c.change();
      track_bytes(ttquad, out);
    });
    zoqtest::expect_fresh(o, c.name);
  }
}

// The factors sit in slots by a hash of both key values: quadrupoles of one
// gradient and many lengths (or one length and many gradients) share slots
// among them, and each one's rays are the same whichever is met first.
TEST_F(TrackKeys, QuadrupoleFactorsOfManyLengthsOrGradients) {
  constexpr int kMany = 200;  // over three times the slots
  for (int k : {2, 3}) {
    auto sweep = [k](bool reverse) {
      return zoqtest::in_child([&](Bytes& out) {
        beam();
        element(kEcQuadrupole, {{2, 0.8}, {3, 0.45}});
        for (int n = 0; n < kMany; ++n) {
          const int m = reverse ? kMany - 1 - n : n;
          QD(refer[kRfElem] + kCmCell * k + kCmVal) = (k == 2 ? 0.5 : 0.2) + 1e-3 * m;
          Bytes one;
          track_bytes(ttquad, one);
          out.insert(out.begin() + (reverse ? 0 : out.size()), one.begin(), one.end());
        }
      });
    };
    const Bytes forward = sweep(false), backward = sweep(true);
    ASSERT_FALSE(forward.empty() || backward.empty());
    EXPECT_EQ(forward, backward) << (k == 2 ? "lengths" : "gradients");
  }
}

}  // namespace
