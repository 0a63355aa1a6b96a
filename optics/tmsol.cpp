// Solenoid map: coupled rotation of the transverse planes.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

// Builds the kick, first-order matrix and, when fsec is set, second-order terms of a solenoid over
// the length dl, coupling the two transverse planes. An element of zero length returns early with
// fmap false.
void tmsol(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te) {
  const int32_t l = elem();
  const double dl = map_start(l, frac, el, ek, re);
  fmap = el != 0.0;
  if (!fmap) return;
  double ks = value(l, kSoKs);
  // twbtgo clears this flag before its walk and warns of transverse coupling if it is set
  // afterwards.
  if (ks != 0.0) stflag.w[kSfCoupled] = 1;
  ks *= clsfac(kEcSolenoid);
  const double sk = ks / 2.0 / (1.0 + deltap());
  const double skl = dl * sk;
  const double co = std::cos(skl), si = std::sin(skl);
  // si / sk is 0/0 at zero strength, so below 1e-5 a series replaces it; sk = 0 gives sibk = dl, a
  // plain drift.
  const double sibk = std::fabs(skl) < double(1.0e-5f) ? dl * (1.0 - skl * skl / 6.0) : si / sk;
  const double bg = betas() * gammas();
  const double r56 = dl / (bg * bg);
  re[r2(1, 1)] = re[r2(2, 2)] = re[r2(3, 3)] = re[r2(4, 4)] = co * co;
  re[r2(1, 2)] = re[r2(3, 4)] = sibk * co;
  re[r2(1, 3)] = re[r2(2, 4)] = si * co;
  re[r2(3, 1)] = re[r2(4, 2)] = -si * co;
  re[r2(2, 1)] = re[r2(4, 3)] = -sk * si * co;
  re[r2(1, 4)] = sibk * si;
  re[r2(3, 2)] = -sibk * si;
  re[r2(4, 1)] = sk * si * si;
  re[r2(2, 3)] = -sk * si * si;
  re[r2(5, 6)] = r56;
  ek[4] = dtbyds() * dl;
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    const double bi = 1.0 / betas();
    const double a = dl * co * si * bi;
    // Only terms whose second index does not exceed the third are set; tmsymm then overwrites
    // their mirror images.
    te[t3(1, 4, 6)] = -a;
    te[t3(3, 2, 6)] = a;
    te[t3(1, 1, 6)] = te[t3(2, 2, 6)] = te[t3(3, 3, 6)] = te[t3(4, 4, 6)] = sk * a;
    te[t3(2, 3, 6)] = sk * sk * a;
    te[t3(4, 1, 6)] = -sk * sk * a;
    const double f = (co * co - si * si) * dl * bi / 2.0;
    te[t3(1, 2, 6)] = te[t3(3, 4, 6)] = -f;
    te[t3(1, 3, 6)] = te[t3(2, 4, 6)] = -sk * f;
    te[t3(3, 1, 6)] = te[t3(4, 2, 6)] = sk * f;
    te[t3(2, 1, 6)] = te[t3(4, 3, 6)] = sk * sk * f;
    const double g = dl * bi / 2.0;
    te[t3(5, 2, 2)] = te[t3(5, 4, 4)] = -g;
    te[t3(5, 1, 4)] = sk * g;
    te[t3(5, 2, 3)] = -sk * g;
    te[t3(5, 1, 1)] = te[t3(5, 3, 3)] = -sk * sk * g;
    te[t3(5, 6, 6)] = -3.0 * r56 * bi / 2.0;
    tmsymm(te);
  }
  // One array can be both input and output because tmtrak writes the orbit after its last read.
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}
