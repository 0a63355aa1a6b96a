// Lie-map benchmark: the line map (lalump) of the tracking benchmark's ring
// (40 cells, 320 elements) at orders 4 and 6, split into the element maps
// and the concatenations; STATIC, DYNAMIC (with an RF cavity) and MAKELUMP
// at order 6 of the same ring.
//   build-bench/bench/bench_lie
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "tests/support/langrun.h"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  zoqtest::start_language(ZOQ_DICT);
  zoqtest::run(
      "BEAM, PARTICLE=PROTON, ENERGY=10, EX=1e-6, EY=1e-6;\n"
      "QF: QUADRUPOLE, L=0.5, K1=0.8;\nQD: QUADRUPOLE, L=0.5, K1=-0.8;\n"
      "B: SBEND, L=1, ANGLE=2*3.141592653589793/80;\nD: DRIFT, L=0.5;\n"
      "S: SEXTUPOLE, L=0.5, K2=0.2;\n"
      "C: LINE=(QF, D, B, D, QD, D, B, D);\nCS: LINE=(QF, S, B, D, QD, D, B, D);\n"
      "R: LINE=(4*(CS, 4*C, CS, 4*C));\nUSE, R;\nTWISS;\nSTOP;\n");
  const int32_t lseq = refer[kRfLine];
  const int npos = IQ(lseq + kSqLast) - IQ(lseq + kSqFirst) + 1;
  std::vector<double> f(923), fe(923), fm(923);
  double r[36], re[36], rm[36];
  for (int n : {4, 6}) {
    const int reps = n == 4 ? 20 : 3;
    for (int i = kOwX; i < kOwDx; ++i) optic0.w[i] = 0.0;
    double t0 = now();
    for (int k = 0; k < reps; ++k) lalump(n, refer[kRfLine], f.data(), r);
    const double line = (now() - t0) / reps;
    // One element map and one concatenation of the same kind, repeated.
    int32_t flag;
    char name[16];
    int occ, enumb;
    utelem(refer[kRfLine], IQ(refer[kRfLine] + kSqFirst) + 1, flag, name, occ, enumb);
    double el;
    const int m = 2000;
    t0 = now();
    for (int k = 0; k < m; ++k) lmmap(n, el, fe.data(), re);
    const double tmap = (now() - t0) / m;
    double orbit[6] = {0, 0, 0, 0, 0, 0};
    t0 = now();
    for (int k = 0; k < m; ++k) lamove(n, fe.data(), re, orbit, fm.data(), rm);
    const double tmove = (now() - t0) / m;
    t0 = now();
    for (int k = 0; k < m; ++k) lmcat(n, f.data(), r, fm.data(), rm, f.data(), r);
    const double tcat = (now() - t0) / m;
    std::printf(
        "order %d: line of %d positions %.4f s; element map %.2f us, move %.2f us, "
        "concatenation %.2f us\n",
        n, npos, line, tmap * 1e6, tmove * 1e6, tcat * 1e6);
  }
  // STATIC and DYNAMIC (with an RF cavity) of the ring, MAKELUMP of it at
  // ORDER 6: the time of each command.
  auto timed = [](const char* what, const std::string& text) {
    const double t0 = now();
    zoqtest::run(text);
    std::printf("%s: %.4f s\n", what, now() - t0);
  };
  timed("STATIC", "OPTION, ECHO=.FALSE.;\nSTATIC;\nSTOP;\n");
  zoqtest::run(
      "RF: RFCAVITY, L=0, VOLT=1, LAG=0.5, HARMON=400;\n"
      "RR: LINE=(RF, R);\nUSE, RR;\nSTOP;\n");
  timed("DYNAMIC", "DYNAMIC;\nSTOP;\n");
  zoqtest::run("USE, R;\nSTOP;\n");
  timed("MAKELUMP ORDER=6", "MAKELUMP, LABEL=LR, ORDER=6;\nSTOP;\n");
  return 0;
}
