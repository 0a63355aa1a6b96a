// Electrostatic separator, RF cavity, rotations about s and about y, and the
// orbit correctors.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "model/constants.h"
#include "optics/codata.h"
#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

using phys::kClight;

}  // namespace

void tmsep(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te) {
  const int32_t l = elem();
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  const double dl = map_start(l, frac, el, ek, re);
  fmap = el != 0.0;
  if (!fmap) return;
  // Without tracking the field counts as zero, so ke and kl vanish and the formulas below reduce
  // to those of a drift.
  const double efield = ftrk ? value(l, kSeE) : 0.0;
  const double tilt = value(l, kSeTilt);
  if (efield != 0.0 && tilt != 0.0) stflag.w[kSfCoupled] = 1;
  const double ke = efield * 0.001 * beaflt.w[kBfCharge] / (beaflt.w[kBfPc] * (1.0 + deltap()));
  const double kl = dl * ke;
  double ch, sh, sy, dy;
  // Below the threshold the series avoid dividing by a ke that may be zero and the cancellation in
  // ch - 1. With ke = 0 and dl = 2 they give ch = 1, sy = 2, sh = 0 and dy = 2.
  if (std::fabs(kl) > 1.0e-4) {
    ch = std::cosh(kl);
    sh = std::sinh(kl);
    sy = sh / ke;
    dy = (ch - 1.0) / (ke * ke);
  } else {
    ch = 1.0 + kl * kl / 2.0;
    sy = dl * (1.0 + kl * kl / 6.0);
    sh = ke * sy;
    dy = (0.5 + kl * kl / 24.0) * dl * dl;
  }
  const double bs = betas(), bs2 = bs * bs, gs2 = gammas() * gammas();
  // The deflection is in y before any tilt: ek[2] and ek[3] are the y and py entries, the rows
  // that r2 counts as 3 and 4.
  ek[2] = dy * ke / bs;
  ek[3] = sy * ke / bs;
  ek[4] = dtbyds() * dl;
  re[r2(1, 2)] = dl;
  re[r2(3, 3)] = ch - sh * kl / bs2;
  re[r2(3, 4)] = sy;
  re[r2(3, 6)] = ke * (dy - sy * dl / bs2);
  re[r2(4, 3)] = ke * (sh - ch * kl / bs2);
  re[r2(4, 4)] = ch;
  re[r2(4, 6)] = sh - ch * kl / bs2;
  re[r2(5, 3)] = -re[r2(4, 6)];
  re[r2(5, 4)] = -dy * ke;
  // With no field this is dl * (1 / bs2 - 1), which equals the dl / (beta gamma)^2 of the other
  // elements: for bs2 = 0.8 both factors are 0.25.
  re[r2(5, 6)] = ch * dl / bs2 - sy;
  if (fsec) {
    const double a = dl / (2.0 * bs);
    const double b = (3.0 * sh / gs2 + ch * kl) * dl / (2.0 * bs * bs2);
    const double c = (3.0 * ch / gs2 + sh * kl) * dl / (2.0 * bs * bs2);
    const double d = dl * sh / (2.0 * bs), e = dl * ch / (2.0 * bs);
    // Only terms with j <= k are entered from here on; tmsymm completes the other order, so it has
    // to come after the last of them.
    te[t3(1, 2, 3)] = -a * ke;
    te[t3(1, 2, 6)] = -a;
    te[t3(3, 3, 3)] = b * ke * ke;
    te[t3(3, 3, 6)] = b * ke;
    te[t3(3, 6, 6)] = b;
    te[t3(4, 3, 3)] = c * ke * ke * ke;
    te[t3(4, 3, 6)] = c * ke * ke;
    te[t3(4, 6, 6)] = c * ke;
    te[t3(5, 3, 3)] = -c * ke * ke;
    te[t3(5, 3, 6)] = -c * ke;
    te[t3(5, 6, 6)] = -c;
    te[t3(3, 2, 2)] = te[t3(3, 4, 4)] = d;
    te[t3(4, 3, 4)] = -d * ke * ke;
    te[t3(4, 4, 6)] = -d * ke;
    te[t3(5, 3, 4)] = d * ke;
    te[t3(5, 4, 6)] = d;
    te[t3(3, 3, 4)] = -e * ke;
    te[t3(3, 4, 6)] = -e;
    te[t3(4, 2, 2)] = te[t3(4, 4, 4)] = e * ke;
    te[t3(5, 2, 2)] = te[t3(5, 4, 4)] = -e;
    tmsymm(te);
  }
  if (tilt != 0.0) tmtilt(fsec, tilt, ek, re, te);
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}

void tmrf(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
          double* te) {
  const int32_t l = elem();
  el = value(l, kAtL);
  const double volt = value(l, kRcVolt), lag = value(l, kRcLag), freq = value(l, kRcFreq);
  // A cavity that is switched off or has no voltage skips this block and is mapped as a plain
  // drift at the end.
  if (stflag.w[kSfRfOn] == 1 && volt != 0.0) {
    stflag.w[kSfRfMet] = 1;
    // Dividing by the speed of light makes omega a phase per unit length, so that omega * orbit[4]
    // is an angle.
    const double omega = freq * 1.0e6 * 2.0 * M_PI / kClight;
    const double vrf = volt * 0.001 / (beaflt.w[kBfPc] * (1.0 + deltap()));
    const double phase = 2.0 * M_PI * lag - omega * orbit[4];
    // c0, c1 and c2 are the Taylor coefficients of vrf * sin(phase) in the change of orbit[4]: the
    // value, the first derivative and half the second.
    const double c0 = vrf * std::sin(phase), c1 = -vrf * omega * std::cos(phase);
    const double c2 = -omega * omega * vrf * std::sin(phase) / 2.0;
    std::memset(ek, 0, 6 * sizeof(double));
    m66one(re);
    if (fsec) std::memset(te, 0, 216 * sizeof(double));
    fmap = true;
    // When tracking, the map is expanded about the orbit, so the coefficients go in as they are
    // and the orbit takes the kick c0.
    if (ftrk) {
      orbit[5] += c0;
      ek[5] = c0;
      re[r2(6, 5)] = c1;
      if (fsec) te[t3(6, 5, 5)] = c2;
    } else {
      // Otherwise the same parabola is re-expanded about zero by multiplying out c0 + c1 (T - t) +
      // c2 (T - t)^2. With c0 = 3, c1 = 2, c2 = 1 and t = 1 the terms become 2, 0 and 1, which
      // again give 3 at T = 1.
      const double t = orbit[4];
      ek[5] = c0 - c1 * t + c2 * t * t;
      re[r2(6, 5)] = c1 - 2.0 * c2 * t;
      if (fsec) te[t3(6, 5, 5)] = c2;
    }
    if (el != 0.0) {
      // Kick in the middle: half drift, kick, half drift (R and T only).
      double ed[6], rd[36], td[216], eld = 0.0;
      // The drifts report into fd, eld and ed so that fmap, el and the kick in ek are not
      // overwritten.
      bool fd = false;
      tmdrf(fsec, ftrk, 0.5, orbit, fd, eld, ed, rd, td);
      // tmcat takes the later map first: this puts the kick after the first half drift, and the
      // second call puts the other half drift after both.
      tmcat(fsec, re, te, rd, td, re, te);
      tmdrf(fsec, ftrk, 0.5, orbit, fd, eld, ed, rd, td);
      tmcat(fsec, rd, td, re, te, re, te);
      el = value(l, kAtL);
    }
    return;
  }
  tmdrf(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te);
}

void tmsrot(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  const double theta = value(elem(), kRoAngle);
  fmap = theta != 0.0;
  if (!fmap) return;
  stflag.w[kSfCoupled] = 1;
  const double c = std::cos(theta), s = std::sin(theta);
  // Positions and momenta turn by the same angle. At theta = pi/2, c = 0 and s = 1, so the new x
  // is the old y and the new y is minus the old x.
  re[r2(1, 1)] = re[r2(2, 2)] = re[r2(3, 3)] = re[r2(4, 4)] = c;
  re[r2(1, 3)] = re[r2(2, 4)] = s;
  re[r2(3, 1)] = re[r2(4, 2)] = -s;
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}

void tmyrot(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  const double phi = value(elem(), kRoAngle);
  fmap = phi != 0.0;
  if (!fmap) return;
  ek[1] = -std::sin(phi);
  // R(1,1) and R(2,2) are reciprocal, 2 and 0.5 at phi = pi/3, so their product stays 1. phi must
  // keep away from pi/2, where 1/cos and tan diverge. The y plane is untouched, so the coupling
  // flag is not set.
  re[r2(1, 1)] = 1.0 / std::cos(phi);
  re[r2(2, 2)] = std::cos(phi);
  re[r2(2, 6)] = -std::sin(phi) / betas();
  re[r2(5, 1)] = std::tan(phi) / betas();
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}

void tmcorr(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te) {
  const int32_t l = elem();
  // Without tracking the kicks are left out and the corrector is just a drift.
  if (!ftrk) {
    tmdrf(fsec, ftrk, frac, orbit, fmap, el, ek, re, te);
    return;
  }
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  const double dl = map_start(l, frac, el, ek, re);
  double xkick = 0.0, ykick = 0.0;
  bool bv = false;
  switch (isp(l)) {
    case kEcHkicker:
      xkick = value(l, kKcKick);
      bv = logical_value(l, kKcBv);
      break;
    case kEcVkicker:
      ykick = value(l, kKcKick);
      bv = logical_value(l, kKcBv);
      break;
    default:
      xkick = value(l, kKcHkick);
      ykick = value(l, kKcVkick);
      bv = logical_value(l, kKcBvBoth);
      break;
  }
  const int32_t lc = refer[kRfCorr];
  if (stflag.w[kSfCorr] == 1 && lc != 0) {
    codata.w[kCdX] = QD(lc + kCbX);
    codata.w[kCdY] = QD(lc + kCbY);
  } else {
    // codata is shared, so it is cleared here; otherwise the sums below would pick up the
    // correction of an earlier element.
    codata.w[kCdX] = codata.w[kCdY] = 0.0;
  }
  double ex = 0.0, ey = 0.0;
  if (refer[kRfField] != 0) {
    ex = field_error(0, false);
    ey = field_error(0, true);
  }
  double dpx = (codata.w[kCdX] + xkick + ex) / (1.0 + deltap());
  double dpy = (codata.w[kCdY] + ykick + ey) / (1.0 + deltap());
  // The sign applies to the whole sum, so the orbit correction and field errors flip along with
  // the nominal kick.
  if (bv) {
    dpx *= sign();
    dpy *= sign();
  }
  if (dpy != 0.0) stflag.w[kSfCoupled] = 1;
  orbit[1] += dpx / 2.0;
  orbit[3] += dpy / 2.0;
  const bool rad = stflag.w[kSfRadiate] != 0 && dl != 0.0;
  // One value serves both ends because the deflection does not depend on the orbit. The dl test in
  // rad also guards the division by dl.
  double rfac = 0.0;
  if (rad) {
    const double g3 = gammas() * gammas() * gammas();
    rfac = arad() * g3 * (dpx * dpx + dpy * dpy) / (3.0 * dl);
    halfkick(rfac, orbit);
  }
  if (dl != 0.0) {
    bool fd = false;
    double eld = 0.0;
    // The kick acts on the orbit alone; ek, re and te receive just the drift.
    tmdrf(fsec, true, frac, orbit, fd, eld, ek, re, te);
  }
  // Set even at zero length, since the orbit has still been kicked.
  fmap = true;
  el = value(l, kAtL);
  // The exit mirrors the entrance: radiation first, then the second half of the kick.
  if (rad) halfkick(rfac, orbit);
  orbit[1] += dpx / 2.0;
  orbit[3] += dpy / 2.0;
}
