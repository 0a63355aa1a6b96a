// The caches of the element maps held to their keys: the bend map memo,
// the TWISS map memo (and its emptying when the store moves banks) and the
// memo of symplectified matrices. Each case is two states that differ in
// one thing the cached result depends on; each is computed first (fresh)
// and after the other, every time in a child process of a parent that has
// computed nothing, and the two must agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "store/mz.h"
#include "tests/support/bendcases.h"
#include "tests/support/elembank.h"
#include "tests/support/fresh.h"

namespace {

using Bytes = std::vector<unsigned char>;

class MemoKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::element_store();
    lkreg(hold, "/MEMOKEYS/", 8);
  }
  // Unit beam factors, a 5 GeV-like beam, nothing switched on.
  static void beam() {
    zoqtest::clear_beam();
    beaaux.w[kBaBetaDp] = 0.9999;
    beaaux.w[kBaGammaDp] = 1.0e4;
    beaaux.w[kBaSign] = 1.0;
    beaaux.w[kBaArad] = 2.8e-15;
    for (int n = 0; n <= 20; ++n) beaaux.w[kBaOrdFac + n] = 1.0;
    tmcomm.sextscale = 1.0;
    refer[kRfField] = 0;
    optlog.w[kOptSymplec] = optlog.w[kOptRbarc] = false;
  }
  // The map of the current element and everything a map call leaves
  // behind (orbit, integrals' words, coupling flag), appended to out; view:
  // through tmmapv.
  static void map_bytes(bool fsec, bool ftrk, const double* orbit0, Bytes& out, bool view = false) {
    double orbit[6], ek[6], re[36], te[216];
    std::memcpy(orbit, orbit0, sizeof orbit);
    std::memset(ek, 0, sizeof ek);
    std::memset(re, 0, sizeof re);
    std::memset(te, 0, sizeof te);
    bool fmap = false;
    double el = 0.0;
    stflag.w[kSfCoupled] = 0;
    synch.w[kSyLength] = synch.w[kSyCurv] = 0.0;
    synchb = {};
    if (view) {
      // As the walks read it: the memo's copy in place, with its zero
      // pattern, which must be the pattern of the map served.
      Tmview v;
      tmmapv(fsec, ftrk, orbit, fmap, el, ek, re, te, v);
      std::memcpy(re, v.re, sizeof re);
      if (fsec) std::memcpy(te, v.te, sizeof te);
      Tmzero z;
      tmzero(fsec, re, te, z);
      if (v.z != nullptr && std::memcmp(v.z, &z, sizeof z) != 0) _exit(3);  // the child fails
    } else {
      tmmap(fsec, ftrk, orbit, fmap, el, ek, re, te);
    }
    zoqtest::put(out, &fmap);
    zoqtest::put(out, &el);
    zoqtest::put(out, orbit, 6);
    zoqtest::put(out, ek, 6);
    zoqtest::put(out, re, 36);
    if (fsec) zoqtest::put(out, te, 216);
    zoqtest::put(out, &stflag.w[kSfCoupled]);
    zoqtest::put(out, &synch.w[kSyLength], 2);
    zoqtest::put(out, &synchb);
  }
  static LinkArea hold;
};
LinkArea MemoKeys::hold;

// Bend maps are kept by value: two bends (or a bend in two beams) that
// differ in any one value the map reads never share a map, whichever is
// met first.
TEST_F(MemoKeys, BendMapKeyHoldsEveryValueTheMapReads) {
  for (const zoqtest::KeyCase& c : zoqtest::bend_cases(hold)) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
      beam();
      // A bend of class c.code that reads every value.
      zoqtest::element_bank(kEcSbend, zoqtest::kBendValues, 24, 24, 24);
      IQ(refer[kRfElem] + kCmSub) = c.code;
      if (c.base) c.base();
      if (s == 1) c.change();
      const double orbit[6] = {};
      map_bytes(true, false, orbit, out);
    });
    zoqtest::expect_fresh(o, c.name);
  }
}

// The TWISS memo: one element bank met in two states (or two banks in one
// state) that differ in one word of the memo's key, with the memo on.
TEST_F(MemoKeys, TwissMemoKeyHoldsBankOrbitFieldSwitchesAndBeam) {
  // Banks booked here, before any child: the same addresses in every child.
  const int32_t quad = zoqtest::element_bank(kEcQuadrupole, {{2, 0.8}, {3, 0.45}, {4, 0.0}}, 24, 24,
                                             24);
  hold[1] = quad;
  hold[2] = zoqtest::element_bank(kEcQuadrupole, {{2, 0.8}, {3, 0.46}}, 24, 24, 24);
  hold[3] = zoqtest::element_bank(kEcSextupole, {{2, 0.5}, {3, 3.0}}, 24, 24, 24);
  hold[4] = zoqtest::element_bank(kEcRbend, {{2, 1.2}, {3, 0.15}}, 24, 24, 24);
  hold[7] = zoqtest::element_bank(kEcQuadrupole, {{2, 0.8}, {3, 0.45}, {4, 0.3}}, 24, 24, 24);
  zoqtest::field_bank(hold, 5, {0.0, 0.0, 1e-3});
  zoqtest::field_bank(hold, 6, {0.0, 0.0, 2e-3});
  struct Case {
    const char* name;
    int elem;   // slot of hold with the element of state a
    int field;  // slot of hold with its field-error bank (0: none)
    bool fsec;  // second order
    bool ftrk;  // maps about the orbit
    std::function<void(bool&, bool&, double*)> change;  // (fsec, ftrk, orbit) of state b
  };
  auto word = [](double& w, double v) { return [&w, v](bool&, bool&, double*) { w = v; }; };
  auto orbit = [](int k, double v) { return [k, v](bool&, bool&, double* o) { o[k] += v; }; };
  const Case cases[] = {
      {"another bank", 1, 0, true, true, [](bool&, bool&, double*) { refer[kRfElem] = hold[2]; }},
      {"a tilted bank", 1, 0, true, true, [](bool&, bool&, double*) { refer[kRfElem] = hold[7]; }},
      {"a field error", 1, 0, true, true, [](bool&, bool&, double*) { refer[kRfField] = hold[5]; }},
      {"another field error", 1, 5, true, true,
       [](bool&, bool&, double*) { refer[kRfField] = hold[6]; }},
      {"radiation", 1, 0, true, true, [](bool&, bool&, double*) { stflag.w[kSfRadiate] = 1; }},
      {"SYMPLEC", 3, 0, true, true, [](bool&, bool&, double*) { optlog.w[kOptSymplec] = true; }},
      {"RBARC", 4, 0, true, true, [](bool&, bool&, double*) { optlog.w[kOptRbarc] = true; }},
      {"second order", 1, 0, false, true, [](bool& fsec, bool&, double*) { fsec = true; }},
      {"about the orbit", 3, 0, true, false, [](bool&, bool& ftrk, double*) { ftrk = true; }},
      {"orbit x", 3, 0, true, true, orbit(0, 1e-3)},
      {"orbit px", 3, 0, true, true, orbit(1, 1e-4)},
      {"orbit y", 3, 0, true, true, orbit(2, 1e-3)},
      {"orbit py", 3, 0, true, true, orbit(3, 1e-4)},
      {"orbit t", 3, 0, true, true, orbit(4, 1e-3)},
      {"orbit pt", 3, 0, true, true, orbit(5, 1e-4)},
      {"momentum deviation", 1, 0, true, true, word(beaaux.w[kBaDeltap], 1e-3)},
      {"path factor", 1, 0, true, true, word(beaaux.w[kBaDpEta], 1e-4)},
      {"beta", 1, 0, true, true, word(beaaux.w[kBaBetaDp], 0.99)},
      {"gamma", 1, 0, true, true, word(beaaux.w[kBaGammaDp], 2.0e4)},
      {"sextupole scale", 3, 0, true, true, word(tmcomm.sextscale, 0.5)},
  };
  // On in the parent, which computes nothing: each child starts with it empty.
  tmmemo(true);
  for (const Case& c : cases) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
      beam();
      refer[kRfElem] = hold[c.elem];
      refer[kRfField] = c.field != 0 ? hold[c.field] : 0;
      bool fsec = c.fsec, ftrk = c.ftrk;
      double o[6] = {2e-4, -1e-5, 3e-4, 2e-5, 1e-4, 2e-4};
      if (s == 1) c.change(fsec, ftrk, o);
      // Both states write every word (T as first order).
      map_bytes(fsec, ftrk, o, out, true);
      if (!fsec) out.resize(out.size() + 216 * sizeof(double));
      // Met again, from the memo: the same bits (else the child fails).
      Bytes again;
      map_bytes(fsec, ftrk, o, again, true);
      if (!fsec) again.resize(again.size() + 216 * sizeof(double));
      if (again != Bytes(out.end() - again.size(), out.end())) _exit(4);
    });
    zoqtest::expect_fresh(o, c.name);
  }
  tmmemo(false);
}

// A collection moves banks to addresses that other banks held: a map kept
// under such an address is never served for the bank now there.
TEST_F(MemoKeys, TwissMemoForgetsBanksAcrossACollection) {
  const std::vector<unsigned char> got = zoqtest::in_child([](Bytes& out) {
    beam();
    // Three banks of one size booked in turn; the first dropped, the
    // collection moves the others down by one bank each.
    LinkArea& h = hold;
    zoqtest::element_bank(kEcQuadrupole, {{2, 1.0}, {3, 0.2}}, 24, 24, 24);
    h[1] = refer[kRfElem];
    zoqtest::element_bank(kEcQuadrupole, {{2, 1.0}, {3, 0.3}}, 24, 24, 24);
    h[2] = refer[kRfElem];
    zoqtest::element_bank(kEcQuadrupole, {{2, 1.0}, {3, 0.4}}, 24, 24, 24);
    h[3] = refer[kRfElem];
    const double orbit[6] = {};
    tmmemo(true);
    Bytes before[2];
    refer[kRfElem] = h[2];
    map_bytes(true, true, orbit, before[0]);
    refer[kRfElem] = h[3];
    map_bytes(true, true, orbit, before[1]);
    const int32_t at2 = h[2], at3 = h[3];
    const uint32_t moves = mzmoves();
    mzdrop(0, h[1], "");
    h[1] = 0;
    mzgarb(2, 0);
    // The bank now where the second was, from the memo still on.
    const int32_t moved = h[3] == at2 ? h[3] : 0;
    if (mzmoves() == moves || moved == 0 || h[2] == at2 || at3 == at2) return;  // nothing to test
    refer[kRfElem] = moved;
    Bytes now;
    map_bytes(true, true, orbit, now);
    // The same bank computed afresh.
    tmmemo(false);
    Bytes fresh;
    map_bytes(true, true, orbit, fresh);
    out.push_back(now == fresh);
    out.push_back(fresh == before[1]);
  });
  ASSERT_EQ(got.size(), 2u) << "the collection did not move the third bank to the second's place";
  EXPECT_TRUE(got[0]) << "a map of the bank that was there before the collection";
  EXPECT_TRUE(got[1]);
}

// A symplectified matrix is kept by the whole matrix: two matrices that
// differ in one entry never share a result.
TEST_F(MemoKeys, SymplecticMemoKeyIsTheWholeMatrix) {
  // A thick quadrupole's map, a little off symplectic.
  double base[36];
  m66one(base);
  const double k = std::sqrt(0.5), l = 0.7;
  base[0] = base[7] = std::cos(k * l);
  base[6] = std::sin(k * l) / k;
  base[1] = -k * std::sin(k * l);
  base[14] = base[21] = std::cosh(k * l);
  base[20] = std::sinh(k * l) / k;
  base[15] = k * std::sinh(k * l);
  base[34] = 0.01;
  for (int i = 0; i < 36; ++i) base[i] += 1e-7 * std::sin(1.0 + i);
  for (int e = 0; e < 36; ++e) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, Bytes& out) {
      double r[36];
      std::memcpy(r, base, sizeof r);
      if (s == 1) r[e] += 1e-6;
      tmsymp(r);
      zoqtest::put(out, r, 36);
    });
    zoqtest::expect_fresh(o, "entry " + std::to_string(e));
  }
}

}  // namespace
