// HARMON's fit residual routine hafcn with all 21 quantities weighted, on
// rings of 2x10^3 to 2x10^4 elements (cells of thin quadrupoles and
// sextupoles, sector bends and drifts), two sextupole families varied.
// Prints calls per second and the time per call and element; the latter
// should stay flat as the ring grows.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/ha.h"
#include "fit/mt.h"
#include "lang/aa.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCell = 10;  // elements per cell

}  // namespace

int main() {
  zoqtest::start_language(ZOQ_DICT);
  zoqtest::start_tables_quiet(true);
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=5, EX=1E-8, EY=1E-9;"
      "QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2;"
      "SF: MULTIPOLE, K2L=0.01; SD: MULTIPOLE, K2L=-0.01;"
      "B: SBEND, L=2, ANGLE=0.001; D: DRIFT, L=1.5;"
      "CELL: LINE=(QF, SF, D, B, D, QD, SD, D, B, D); STOP;",
      true);
  std::printf("%10s %10s %14s %16s\n", "elements", "calls", "calls/second", "ns/call/element");
  for (int ncell : {200, 1000, 2000}) {
    zoqtest::run("RING: LINE=(" + std::to_string(ncell) +
                     "*CELL); USE, RING; HARMON;"
                     "HVARY, NAME=SF[K2L], STEP=0.001; HVARY, NAME=SD[K2L], STEP=0.001; STOP;",
                 true);
    for (int k = 0; k < 21; ++k) hafbad.w[kHfEff + k] = 1.0;
    double x[2] = {0.01, -0.01}, fvec[21];
    int iflag = 0;
    const int calls = 200000 / ncell;
    const auto t0 = Clock::now();
    for (int c = 0; c < calls; ++c) {
      x[0] = 0.01 + 1e-6 * (c % 7);
      hafcn(21, 2, x, fvec, iflag);
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const int n = ncell * kCell;
    std::printf("%10d %10d %14.1f %16.2f\n", n, calls, calls / s, 1e9 * s / calls / n);
    zoqtest::run("ENDHARM; STOP;", true);
  }
  return status.w[kStFail] != 0;
}
