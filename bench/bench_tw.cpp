// TWISS of rings of 10^4, 5x10^4 and 10^5 elements (cells of thin
// quadrupoles and sextupoles, sector bends and drifts) read through the
// command loop: the whole command (closed orbit, one-turn map, periodic
// solution, walk) with CHROM, the TWISS table (up to the table store's
// 64000 rows per segment) and the listing of a few selected positions.
// Prints the time per element; it should stay flat as the ring grows. The
// program's option defaults hold (SYMPLEC on: every tracked element map is
// symplectified); the last rows repeat two sizes with SYMPLEC off.
#include <chrono>
#include <cstdio>
#include <string>

#include "lang/aa.h"
#include "model/en.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCell = 10;  // elements per cell

double twiss_seconds(int ncell, bool table) {
  zoqtest::run("RING: LINE=(" + std::to_string(ncell) +
                   "*CELL); USE, RING;"
                   "SELECT, FLAG=TWISS, RANGE=#10/#20; STOP;",
               true);
  const auto t0 = Clock::now();
  zoqtest::run(table ? "TWISS, CHROM, SAVE; STOP;" : "TWISS, CHROM; STOP;", true);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  zoqtest::start_language(ZOQ_DICT);
  zoqtest::start_tables_quiet(true);
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=5;"
      "QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2;"
      "SF: MULTIPOLE, K2L=0.01; SD: MULTIPOLE, K2L=-0.01;"
      "B: SBEND, L=2, ANGLE=0.001; D: DRIFT, L=1.5;"
      "CELL: LINE=(QF, SF, D, B, D, QD, SD, D, B, D); STOP;",
      true);
  optlog.w[kOptRbarc] = true;
  std::printf("%10s %6s %8s %12s %14s\n", "elements", "table", "symplec", "seconds", "us/element");
  struct Size {
    int ncell;
    bool table, symplec;
  } sizes[] = {{1000, true, true},   {5000, true, true},  {1000, false, true}, {5000, false, true},
               {10000, false, true}, {1000, true, false}, {5000, true, false}};
  for (const Size& z : sizes) {
    optlog.w[kOptSymplec] = z.symplec;
    const double s = twiss_seconds(z.ncell, z.table);
    const int n = z.ncell * kCell;
    std::printf("%10d %6s %8s %12.4f %14.3f\n", n, z.table ? "yes" : "no", z.symplec ? "on" : "off",
                s, 1e6 * s / n);
  }
  return status.w[kStFail] != 0;
}
