// The element map entry: dispatch by subprocess code, the drift, the user
// element hook and the element given by its matrices.
#include "optics/tm.h"

#include <algorithm>
#include <cstring>

#include "lang/ut.h"
#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

// Beam-beam parameters of the last beam-beam element.
double parvec[9];

void identity(bool fsec, double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
}

}  // namespace

void tmmap(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
           double* te) {
  el = 0.0;
  const int32_t l = elem();
  switch (isp(l)) {
    case 2: case 3: case 26: tmbend(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case 4: tmarb(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case 5: tmquad(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 6: tmsext(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 7: tmoct(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 8: tmmult(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case 9: tmsol(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 10: tmrf(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case 11: tmsep(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 12: tmsrot(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case 13: tmyrot(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case 14: case 15: case 16: tmcorr(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 22: {
      const double sx = value(l, 3), sy = value(l, 4);
      parvec[kPvSigx] = sx != 0.0 ? sx : 1.0;
      parvec[kPvSigy] = sy != 0.0 ? sy : 1.0;
      parvec[kPvX0] = value(l, 5);
      parvec[kPvY0] = value(l, 6);
      parvec[kPvArad] = arad();
      parvec[kPvStrength] = value(l, 7) * beaflt.w[kBfCharge] * beaflt.w[kBfNpart];
      parvec[kPvGamma] = gammas();
      parvec[kPvEx] = beaflt.w[kBfEx];
      parvec[kPvEy] = beaflt.w[kBfEy];
      tmbb(fsec, ftrk, parvec, orbit, fmap, ek, re, te);
      break;
    }
    case 23: {
      // The stored map, tracked whatever ftrk; built from the line when missing.
      const int32_t lmap = LQ(l + lmap_link(l));
      if (lmap == 0) {
        tmlump(fsec, true, orbit, fmap, el, ek, re, te);
        break;
      }
      fmap = true;
      el = value(l, 2);
      for (int k = 0; k < 6; ++k) ek[k] = QD(lmap + kLpEk + 2 * k);
      for (int k = 0; k < 36; ++k) re[k] = QD(lmap + kLpRe + 2 * k);
      for (int k = 0; k < 216; ++k) te[k] = QD(lmap + kLpTe + 2 * k);
      tmtrak(ek, re, te, orbit, orbit);
      break;
    }
    case 27: tmlcav(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case 25: case 28: case 29: case 30:
      identity(fsec, ek, re, te);  // fmap is left as the caller held it
      break;
    default:
      if (isp(l) >= 31 && isp(l) <= 40) {
        tmuser(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te);
      } else {
        // Drifts, monitors, instruments, collimators and unknown codes.
        tmdrf(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te);
      }
      break;
  }
}

void tmdrf(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te) {
  el = value(elem(), 2);
  const double dl = frac * el;
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  fmap = dl != 0.0;
  const double bg = betas() * gammas();
  re[r2(1, 2)] = dl;
  re[r2(3, 4)] = dl;
  re[r2(5, 6)] = dl / (bg * bg);
  ek[4] = dtbyds() * dl;
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    const double d = -dl / (2.0 * betas());
    te[t3(1, 2, 6)] = te[t3(1, 6, 2)] = d;
    te[t3(3, 4, 6)] = te[t3(3, 6, 4)] = d;
    te[t3(5, 2, 2)] = te[t3(5, 4, 4)] = d;
    te[t3(5, 6, 6)] = 3.0 * d / (bg * bg);
  }
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}

void tmuser(bool, bool, double, double*, bool& fmap, double& el, double* ek, double* re, double*) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  el = 0.0;
  fmap = false;
}

void tmarb(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
           double* te) {
  const int32_t l = elem();
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  fmap = true;
  el = 0.0;
  // Values beyond the element's own count are not read.
  const int n = nattr(l);
  utgflt(l, 2, std::min(n, 2), &el);
  utgflt(l, 3, std::min(n, 8), ek);
  utgflt(l, 9, std::min(n, 44), re);
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    utgflt(l, 45, std::min(n, 260), te);
  }
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}
