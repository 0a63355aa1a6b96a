// Sextupole map: a drift with the geometric second-order terms of the
// sextupole field, scaled by the closed-orbit ramp factor.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

// The linear map is that of a drift; the sextupole strength enters through te and the radiation.
// The zero-length return must stay ahead of the division of the field error by el.
void tmsext(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te) {
  const int32_t l = elem();
  const double dl = map_start(l, frac, el, ek, re);
  fmap = el != 0.0;
  if (!fmap) return;
  double sk2 = value(l, kPlK) + field_error(2, false) / el;
  sk2 = sk2 * tmcomm.sextscale / (1.0 + deltap()) * clsfac(kEcSextupole);
  const double tilt = value(l, kPlTilt);
  if (tilt != 0.0) stflag.w[kSfCoupled] = 1;
  const bool radiate = ftrk && stflag.w[kSfRadiate] != 0;
  const double gs3 = gammas() * gammas() * gammas();
  // The field grows with the square of the radius and the loss with the square of the field, hence
  // r2sum squared. Each call uses the current orbit, at entrance and then at exit.
  auto rfac = [&]() {
    const double r2sum = orbit[0] * orbit[0] + orbit[2] * orbit[2];
    return arad() * gs3 * sk2 * sk2 * dl * r2sum * r2sum / 12.0;
  };
  if (radiate) halfkick(rfac(), orbit);
  const double bg = betas() * gammas();
  const double r56 = dl / (bg * bg);
  re[r2(1, 2)] = dl;
  re[r2(3, 4)] = dl;
  re[r2(5, 6)] = r56;
  ek[4] = dtbyds() * dl;
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    const double skl = dl * sk2;
    if (skl != 0.0) {
      // Each step brings in one more power of dl. With dl = 2 and sk2 = 3, skl is 6 and s1 to s4
      // are 3, 3, 2 and 1.
      const double s1 = skl / 2.0, s2 = s1 * dl / 2.0, s3 = s2 * dl / 3.0, s4 = s3 * dl / 4.0;
      te[t3(1, 1, 1)] = -s2;
      te[t3(1, 1, 2)] = -s3;
      te[t3(1, 2, 2)] = -2.0 * s4;
      te[t3(1, 3, 3)] = s2;
      te[t3(1, 3, 4)] = s3;
      te[t3(1, 4, 4)] = 2.0 * s4;
      te[t3(2, 1, 1)] = -s1;
      te[t3(2, 1, 2)] = -s2;
      te[t3(2, 2, 2)] = -2.0 * s3;
      te[t3(2, 3, 3)] = s1;
      te[t3(2, 3, 4)] = s2;
      te[t3(2, 4, 4)] = 2.0 * s3;
      te[t3(3, 1, 3)] = s2;
      te[t3(3, 1, 4)] = s3;
      te[t3(3, 2, 3)] = s3;
      te[t3(3, 2, 4)] = 2.0 * s4;
      // The mixed x, y term holds s1 because its mirrored partner supplies the other half:
      // together they give skl * x * y.
      te[t3(4, 1, 3)] = s1;
      te[t3(4, 1, 4)] = s2;
      te[t3(4, 2, 3)] = s2;
      te[t3(4, 2, 4)] = 2.0 * s3;
    }
    // These drift terms depend on length alone, so they stay outside the strength test.
    const double d = -dl / (2.0 * betas());
    te[t3(1, 2, 6)] = te[t3(3, 4, 6)] = te[t3(5, 2, 2)] = te[t3(5, 4, 4)] = d;
    te[t3(5, 6, 6)] = -3.0 * r56 / (2.0 * betas());
    tmsymm(te);
  }
  if (tilt != 0.0) tmtilt(fsec, tilt, ek, re, te);
  if (ftrk) {
    tmtrak(ek, re, te, orbit, orbit);
    if (radiate) halfkick(rfac(), orbit);
  }
}
