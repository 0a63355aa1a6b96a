// EMIT with radiation, EIGEN with a table and the ring-parameter report
// BMPM (listing every element, without and with the Touschek lifetime) on
// rings of 10^3 to 10^4 elements (FODO cells with sector bends and one
// cavity) read through the command loop. Prints the time per element; it
// should stay flat as the ring grows.
#include <chrono>
#include <cstdio>
#include <string>

#include "lang/aa.h"
#include "tests/support/langrun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCell = 8;  // elements per cell

double seconds(const char* command, int ncell) {
  zoqtest::run("RING: LINE=(" + std::to_string(ncell - 1) +
                   "*CELL, CELLRF); USE, RING;"
                   "SELECT, FLAG=OPTICS, RANGE=#S/#E; STOP;",
               true);
  if (std::string(command).rfind("BMPM", 0) == 0) zoqtest::run("TWISS, SAVE; STOP;", true);
  const auto t0 = Clock::now();
  zoqtest::run(std::string(command) + " STOP;", true);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  zoqtest::start_language(ZOQ_DICT);
  zoqtest::start_tables_quiet(true);
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3, RADIATE;"
      "QF: QUADRUPOLE, L=0.5, K1=0.8; QD: QUADRUPOLE, L=0.5, K1=-0.8;"
      "B: SBEND, L=1, ANGLE=0.001; D: DRIFT, L=0.5;"
      "CAV: RFCAVITY, L=0.5, VOLT=2, HARMON=334, LAG=0.5;"
      "CELL: LINE=(QF, D, B, D, QD, D, B, D);"
      "CELLRF: LINE=(QF, D, B, D, QD, D, B, CAV); STOP;",
      true);
  std::printf("%30s %10s %12s %14s\n", "command", "elements", "seconds", "us/element");
  const char* commands[4] = {"EMIT;", "EIGEN, SAVE;", "BMPM, RANGE=#S/#E;",
                             "BMPM, RANGE=#S/#E, TOUSCHEK;"};
  for (const char* c : commands)
    for (int ncell : {125, 625, 1250}) {
      const double s = seconds(c, ncell);
      const int n = ncell * kCell;
      std::printf("%30s %10d %12.4f %14.3f\n", c, n, s, 1e6 * s / n);
    }
  return status.w[kStFail] != 0;
}
