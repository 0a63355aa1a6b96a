// Matching: mtfcn calls per second in CELL matches of thin and thick FODO
// rings of 10^3 and 10^4 elements, orbit flag off and on (the time per call
// and element should stay flat as the ring grows); then a 10-variable
// LMDIF and MIGRAD fit on a 10^3-element ring, with the share of the run
// that the minimisers' own arithmetic takes next to the mtfcn calls.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/mt.h"
#include "lang/aa.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds spent inside mtfcn. fit sets it to zero before each minimiser run and subtracts the sum
// from the wall time to get the minimiser's own share.
double fcn_seconds = 0.0;
// Takes the same arguments as mtfcn, so a minimiser can be handed this in its place; the two clock
// reads of each call are part of the measured run.
void timed_fcn(int m, int n, const double* x, double* fvec, int& iflag) {
  const auto t0 = Clock::now();
  mtfcn(m, n, x, fvec, iflag);
  fcn_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

// The first run stops short of ENDMATCH, so the match it set up is still open when mtfcn is called
// directly below.
void rate(const char* kind, int ncell, bool orbit) {
  zoqtest::run("RING: LINE=(" + std::to_string(ncell) + "*" + kind + "); USE, RING;" +
                   (orbit ? "CELL, ORBIT;" : "CELL;") +
                   "VARY, QF[K1L], STEP=0.001; VARY, QD[K1L], STEP=0.001;"
                   "CONSTRAINT, RANGE=#E, MUX=1, MUY=1; STOP;",
               true);
  const int m = minint.w[kMiNcon], n = minint.w[kMiNvar];
  std::vector<double> x(n), dx(n), fvec(m);
  mtgeti(n, x.data(), dx.data());
  // Keeps the work per row equal: 250 cells give 1000 elements times 200 calls, 2500 cells give
  // 10000 times 20, both 200000 element visits.
  const int calls = ncell >= 2000 ? 20 : 200;
  int iflag = 0;
  const auto t0 = Clock::now();
  for (int k = 0; k < calls; ++k) mtfcn(m, n, x.data(), fvec.data(), iflag);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // THIN and THICK both hold four elements per cell; a change to either line must be carried over
  // here.
  const int elements = 4 * ncell;
  // The last rate is microseconds per element and call: 0.2 s for 200 calls on 1000 elements
  // prints 1.000.
  std::printf("%6s %8d %6s %12.1f %14.3f %6d\n", kind, elements, orbit ? "on" : "off", calls / s,
              1e6 * s / calls / elements, iflag);
  // Closes the match before the next ring is defined under the same name.
  zoqtest::run("ENDMATCH; STOP;", true);
}

void fit(const char* method) {
  std::string text = "RING: LINE=(25*ARC); USE, RING; CELL;";
  for (int k = 0; k < 10; ++k) text += "VARY, Q" + std::to_string(k) + "[K1L], STEP=0.001;";
  // Five markers with two conditions each, plus the two phase conditions at the ring's end, make
  // 12 conditions for the 10 variables.
  for (int k = 0; k < 5; ++k)
    text += "CONSTRAINT, RANGE=M" + std::to_string(k) + "[1], BETX=12, BETY=4;";
  text += "CONSTRAINT, RANGE=#E, MUX=6.2, MUY=6.3; STOP;";
  zoqtest::run(text, true);
  const int m = minint.w[kMiNcon], n = minint.w[kMiNvar];
  std::vector<double> x(n), dx(n), fvec(m), diag(n), fjac(size_t(m) * n), qtf(n), w1(n), w2(n),
      w3(n), w4(m), v(size_t(n) * n), wa(7 * n);
  std::vector<int32_t> ipvt(n);
  // Set by hand, after the match is set up and before the minimiser starts, because the minimiser
  // is called here directly and not by a command.
  minint.w[kMiLevel] = 0;
  minint.w[kMiLimit] = 2000;
  mindbl.w[kMdTol] = 1e-12;
  mtgeti(n, x.data(), dx.data());
  fcn_seconds = 0.0;
  // The counter is read before the fit so that the printed difference covers this fit alone.
  const int calls0 = minint.w[kMiCalls];
  const auto t0 = Clock::now();
  if (std::string(method) == "LMDIF")
    lmdif(timed_fcn, m, n, x.data(), fvec.data(), 1e-12, diag.data(), 1.0, fjac.data(), m,
          ipvt.data(), qtf.data(), w1.data(), w2.data(), w3.data(), w4.data());
  else
    mtmig1(timed_fcn, m, n, x.data(), dx.data(), fvec.data(), v.data(), wa.data());
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // The share is what mtfcn does not account for: 2.0 s in total with 1.5 s in mtfcn prints 25.00
  // %.
  std::printf("%8s calls %5d  seconds %8.3f  in mtfcn %8.3f  minimiser share %6.2f %%  %s\n",
              method, minint.w[kMiCalls] - calls0, s, fcn_seconds, 100.0 * (s - fcn_seconds) / s,
              std::string(aatrim(minchr.status, 16)).c_str());
  zoqtest::run("ENDMATCH; STOP;", true);
}

}  // namespace

int main() {
  zoqtest::start_language(ZOQ_DICT);
  zoqtest::start_tables_quiet(true);
  // The thick quadrupoles derive K1 from the thin ones: 0.3 / 0.5 = 0.6 over a length of 0.5 gives
  // the same integrated strength 0.3. rate can therefore name QF and QD for both rings.
  std::string text =
      "BEAM, PARTICLE=PROTON, ENERGY=10;"
      "QF: MULTIPOLE, K1L=0.3; QD: MULTIPOLE, K1L=-0.3; D: DRIFT, L=4;"
      "THIN: LINE=(QF, D, QD, D);"
      "QFT: QUADRUPOLE, L=0.5, K1=QF[K1L]/0.5; QDT: QUADRUPOLE, L=0.5, K1=QD[K1L]/0.5;"
      "THICK: LINE=(QFT, D, QDT, D);";
  // Even numbers get +0.3 and odd ones -0.3, so the quadrupoles of ARC alternate in sign.
  for (int k = 0; k < 10; ++k) {
    const std::string q = "Q" + std::to_string(k);
    text += q + ": MULTIPOLE, K1L=" + (k % 2 ? "-0.3;" : "0.3;");
  }
  for (int k = 0; k < 5; ++k) text += "M" + std::to_string(k) + ": MARKER;";
  text += "ARC: LINE=(Q0,D,Q1,D,M0,Q2,D,Q3,D,M1,Q4,D,Q5,D,M2,Q6,D,Q7,D,M3,Q8,D,Q9,D,M4);STOP;";
  zoqtest::run(text, true);
  std::printf("%6s %8s %6s %12s %14s %6s\n", "ring", "elements", "orbit", "calls/s", "us/elem/call",
              "iflag");
  for (const char* kind : {"THIN", "THICK"})
    for (int ncell : {250, 2500})
      for (bool orbit : {false, true}) rate(kind, ncell, orbit);
  fit("LMDIF");
  fit("MIGRAD");
  // The exit code is 1 when the fail flag has been set.
  return status.w[kStFail] != 0;
}
