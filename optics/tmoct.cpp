// Octupole map: a drift between two thin half-kicks, each expanded about the
// orbit where it acts.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

// Half-kick at the orbit and its linear (rk) and second-order (tk) map.
void halfkick_map(bool fsec, double cr0, double ci0, double dl, double* orbit, double* rk,
                  double* tk) {
  const double x = orbit[0], y = orbit[2];
  const double u = x * (x * x - 3.0 * y * y) / 6.0, v = y * (3.0 * x * x - y * y) / 6.0;
  const double cr = cr0 * u - ci0 * v, ci = cr0 * v + ci0 * u;
  orbit[1] -= cr / 2.0;
  orbit[3] += ci / 2.0;
  if (stflag.w[kSfRadiate] != 0) {
    const double g3 = gammas() * gammas() * gammas();
    halfkick(arad() * g3 * (cr * cr + ci * ci) / (3.0 * dl), orbit);
  }
  m66one(rk);
  const double up = (x * x - y * y) / 4.0, vp = x * y / 2.0;
  rk[r2(4, 3)] = cr0 * up - ci0 * vp;
  rk[r2(4, 1)] = cr0 * vp + ci0 * up;
  rk[r2(2, 1)] = -rk[r2(4, 3)];
  rk[r2(2, 3)] = rk[r2(4, 1)];
  if (rk[r2(4, 1)] != 0.0) stflag.w[kSfCoupled] = 1;
  if (fsec) {
    std::memset(tk, 0, 216 * sizeof(double));
    const double a = (x * cr0 - y * ci0) / 4.0, b = (y * cr0 + x * ci0) / 4.0;
    tk[t3(4, 3, 1)] = tk[t3(4, 1, 3)] = tk[t3(2, 3, 3)] = a;
    tk[t3(2, 1, 1)] = -a;
    tk[t3(4, 1, 1)] = tk[t3(2, 3, 1)] = tk[t3(2, 1, 3)] = b;
    tk[t3(4, 3, 3)] = -b;
  }
}

}  // namespace

void tmoct(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te) {
  const int32_t l = elem();
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  const double dl = map_start(l, frac, el, ek, re);
  fmap = dl != 0.0;
  if (!fmap) return;
  if (!ftrk) {
    tmdrf(fsec, ftrk, frac, orbit, fmap, el, ek, re, te);
    return;
  }
  const double k3l = (dl * value(l, kPlK) + field_error(3, false) * frac) / (1.0 + deltap()) *
                     clsfac(kEcOctupole);
  const double psi = value(l, kPlTilt);
  const double cr0 = k3l * std::cos(4.0 * psi), ci0 = k3l * std::sin(4.0 * psi);
  double rk[36], tk[216], rw[36], tw[216];
  halfkick_map(fsec, cr0, ci0, dl, orbit, rk, tk);
  // Drift (it tracks the orbit), then the map becomes drift after kick.
  double ed[6];
  bool fd = false;
  double eld = 0.0;
  tmdrf(fsec, true, frac, orbit, fd, eld, ed, rw, tw);
  std::memcpy(ek, ed, sizeof ed);
  tmcat(fsec, rw, tw, rk, tk, re, te);
  // Second half-kick at the orbit after the drift: kick after (drift after kick).
  halfkick_map(fsec, cr0, ci0, dl, orbit, rk, tk);
  tmcat(fsec, rk, tk, re, te, re, te);
  el = value(l, kAtL);
}
