// Element-map and line-map benchmark: maps per second of every element
// class (second order, orbit tracked), and the one-turn map of a ring of
// 10^4 elements (first and second order) against a plain 6x6 multiply loop
// over the same number of matrices, so the ratio shows how close the map
// kit runs to the bare arithmetic.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bench/plain6.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "store/mz.h"

namespace {

using Clock = std::chrono::steady_clock;

// One element to book: a label for the printout, the class code, and pairs of parameter number and
// value.
struct Elem {
  const char* name;
  int isp;
  // Refers to its pairs without owning them. Their array lives as long as the table declared with
  // it, so a copy of an Elem must not outlive that table.
  std::initializer_list<std::pair<int, double>> vals;
};

const Elem kClasses[] = {
    {"drift", kEcDrift, {{2, 1.3}}},
    {"rbend+edges", kEcRbend, {{2, 1.5}, {3, 0.2}, {4, 0.05}, {11, 0.03}, {12, 0.5}, {13, -1.0}}},
    {"sbend+edges", kEcSbend, {{2, 1.2}, {3, 0.15}, {4, 0.1}, {5, 0.05}, {6, 0.07}, {10, 0.3}}},
    {"sbend tilted", kEcSbend, {{2, 1.2}, {3, 0.15}, {7, 0.1}}},
    {"gbend", kEcGbend, {{2, 1.2}, {3, 0.25}, {4, 0.4}, {8, 0.2}}},
    {"quadrupole", kEcQuadrupole, {{2, 0.8}, {3, 0.4}}},
    {"quadrupole tilted", kEcQuadrupole, {{2, 0.8}, {3, 0.4}, {4, 0.2}}},
    {"sextupole", kEcSextupole, {{2, 0.4}, {3, 2.0}}},
    {"octupole", kEcOctupole, {{2, 0.3}, {3, 20.0}}},
    {"multipole", kEcMultipole, {{5, 0.1}, {7, 0.5}, {9, 3.0}}},
    {"solenoid", kEcSolenoid, {{2, 1.0}, {3, 0.5}}},
    {"rfcavity", kEcRfcavity, {{2, 0.5}, {3, 5.0}, {4, 0.1}, {5, 200.0}}},
    {"separator", kEcElseparator, {{2, 1.0}, {3, 5.0}}},
    {"srot", kEcSrot, {{3, 0.3}}},
    {"yrot", kEcYrot, {{3, 0.02}}},
    {"kicker", kEcKicker, {{2, 0.2}, {3, 1e-4}, {4, -2e-4}}},
    {"beambeam", kEcBeambeam, {{3, 2e-3}, {4, 1e-3}, {7, 3e-6}}},
    {"lcavity", kEcLcavity, {{2, 2.0}, {4, 100.0}, {5, 0.05}, {6, 1300.0}}},
};

// Slots 0 to 17 take the 18 classes of kClasses and slots 20 to 29 the ten cell elements, within
// the 32 links registered in main. More than 20 classes would run into the cell's slots.
LinkArea benchlink;  // element banks

// Books a bank with room for 24 parameters under the given slot and returns its address, which is
// read back from the slot because mzbook stores it there.
int32_t book(int slot, const Elem& e) {
  const int n = 24;
  int32_t l = 0;
  mzbook(2, benchlink[slot], benchlink.at(slot), 1, "ELEM", n, n, 7 * (n + 1), 0, 0);
  l = benchlink[slot];
  IQ(l + kCmSub) = e.isp;
  IQ(l + kCmNval) = n;
  // The pair {2, 1.3} puts 1.3 in the value field of parameter 2, at l + kCmCell * 2 + kCmVal.
  for (auto [k, v] : e.vals) QD(l + kCmCell * k + kCmVal) = v;
  return l;
}

// Fills the beam values directly, since no command is run here. Beta belongs to the gamma of 2 set
// above it: sqrt(1 - 1/4) = sqrt(0.75).
void beam() {
  beaflt.w[kBfMass] = 0.938;
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfPc] = 10.0;
  beaflt.w[kBfEnergy] = 20.0;
  beaflt.w[kBfNpart] = 1.0;
  beaaux.w[kBaArad] = 0.5;
  beaaux.w[kBaGammaDp] = 2.0;
  beaaux.w[kBaBetaDp] = std::sqrt(0.75);
  beaaux.w[kBaBeta] = std::sqrt(0.75);
  for (int k = 0; k < 71; ++k) beaaux.w[kBaElFac + k] = 1.0;
  stflag.w[kSfRfOn] = 1;
  tmcomm.sextscale = 1.0;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Collects a value from each timed loop and is printed at the end, so the compiler cannot drop the
// loops as unused work.
double sink = 0.0;

}  // namespace

int main() {
  const int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  // The store must exist before the link areas are registered, and both must be done before book
  // is called.
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 5600009, 56000009);
  lkreg(refer, "/REFER/", 43);
  lkreg(benchlink, "/BENCHL/", 32);
  beam();

  std::printf("%-20s %14s %10s\n", "class", "maps/s", "ns/map");
  double ek[6], re[36], te[216];
  for (size_t c = 0; c < std::size(kClasses); ++c) {
    // tmmap has no element argument; the element is chosen through this link.
    refer[kRfElem] = book(int(c), kClasses[c]);
    const int n = 200000;
    const auto t0 = Clock::now();
    for (int k = 0; k < n; ++k) {
      // Orbit, flag and length go in by reference, so they are set afresh on each pass, as is the
      // beam energy; each call then starts from the same state.
      double orbit[6] = {1e-3, -2e-4, 5e-4, 1e-4, 1e-3, 1e-3};
      bool fmap = false;
      double el = 0.0;
      beaflt.w[kBfEnergy] = 20.0;
      tmmap(true, true, orbit, fmap, el, ek, re, te);
      sink += orbit[0] + te[7];
    }
    const double s = seconds(t0, Clock::now());
    std::printf("%-20s %14.0f %10.1f\n", kClasses[c].name, n / s, 1e9 * s / n);
  }

  // A ring of 10^4 elements: FODO cells of bends, quadrupoles, sextupoles
  // and drifts, walked as the line maps do.
  const Elem cell[] = {
      {"qf", kEcQuadrupole, {{2, 0.5}, {3, 0.3}}},
      {"d", kEcDrift, {{2, 0.4}}},
      {"sf", kEcSextupole, {{2, 0.2}, {3, 1.0}}},
      {"b", kEcSbend, {{2, 2.0}, {3, 0.01}, {5, 0.005}, {6, 0.005}}},
      {"d", kEcDrift, {{2, 0.4}}},
      {"qd", kEcQuadrupole, {{2, 0.5}, {3, -0.3}}},
      {"d", kEcDrift, {{2, 0.4}}},
      {"sd", kEcSextupole, {{2, 0.2}, {3, -1.0}}},
      {"b", kEcSbend, {{2, 2.0}, {3, 0.01}, {5, 0.005}, {6, 0.005}}},
      {"d", kEcDrift, {{2, 0.4}}},
  };
  const int ncell = int(std::size(cell));
  int32_t banks[16];
  // banks keeps plain addresses, not registered links, so nothing that moves banks may run after
  // this loop.
  for (int k = 0; k < ncell; ++k) banks[k] = book(20 + k, cell[k]);
  const int nring = 10000, reps = 20;
  std::vector<double> mats(size_t(nring) * 36);

  // Builds the one-turn map reps times and returns the seconds per turn, element maps included.
  auto ring = [&](bool second) {
    const auto t0 = Clock::now();
    for (int r = 0; r < reps; ++r) {
      double orbit[6] = {0};
      // The turn starts from the identity, which has no second-order part, so tt is cleared when
      // it is used.
      m66one(maptrn.rt);
      if (second) std::memset(maptrn.tt, 0, sizeof maptrn.tt);
      for (int k = 0; k < nring; ++k) {
        // Repeats the ten cell elements: 10000 elements are 1000 cells.
        refer[kRfElem] = banks[k % ncell];
        bool fmap = false;
        double el = 0.0;
        tmmap(true, true, orbit, fmap, el, ek, re, te);
        // With no map reported there is nothing to multiply in, and the turn map stays as it was.
        if (!fmap) continue;
        // The turn map is both the right-hand factor and the result, so it grows in place with the
        // newest element on the left.
        if (second)
          tmcat(true, re, te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
        else
          m66mpy(re, maptrn.rt, maptrn.rt);
        // Copied in the first turn only, which keeps the cost small over 20 turns.
        if (r == 0) std::memcpy(&mats[size_t(k) * 36], re, sizeof re);
      }
      sink += maptrn.rt[0];
    }
    return seconds(t0, Clock::now()) / reps;
  };
  // Must come before the plain loop, which multiplies the matrices saved here.
  const double first = ring(false), second = ring(true);
  double acc[36];
  const auto t0 = Clock::now();
  for (int r = 0; r < reps; ++r) {
    // In a 6x6 matrix stored as 36 values the diagonal sits at 0, 7, 14 and so on to 35, hence the
    // test on 7.
    for (int i = 0; i < 36; ++i) acc[i] = (i % 7 == 0) ? 1.0 : 0.0;
    for (int k = 0; k < nring; ++k) plain_mpy(&mats[size_t(k) * 36], acc, acc);
    sink += acc[0];
  }
  const double plain = seconds(t0, Clock::now()) / reps;
  std::printf("\none-turn map, %d elements (per turn):\n", nring);
  std::printf("  first order (maps + m66mpy)   %10.3f ms  %6.1f ns/element  %5.1f x plain\n",
              1e3 * first, 1e9 * first / nring, first / plain);
  std::printf("  second order (maps + tmcat)   %10.3f ms  %6.1f ns/element  %5.1f x plain\n",
              1e3 * second, 1e9 * second / nring, second / plain);
  std::printf("  plain 6x6 multiply loop       %10.3f ms  %6.1f ns/element\n", 1e3 * plain,
              1e9 * plain / nring);
  std::printf("(checksum %g)\n", sink);
  return 0;
}
