// The element map entry: dispatch by subprocess code, the drift, the user
// element hook and the element given by its matrices; the memo of maps
// that one TWISS pass (or one walk of the ideal line) turns on (tmmemo).
//
// The memo is keyed by the element bank's address, the entry orbit, the
// order and tracking switches and every other value the cached classes
// read that may differ between two calls of one pass (momentum deviation,
// beam factors of the deviation, sextupole scale, field-error bank,
// radiation and SYMPLEC switches), compared bit for bit; a collection or
// push in the store (which may move banks to addresses other banks held)
// empties it. A first-order entry holds no T.
#include "optics/tm.h"

#include <algorithm>
#include <cstring>

#include "lang/ut.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
#include "store/mz.h"

using namespace tmel;

namespace {

// Beam-beam parameters of the last beam-beam element.
double parvec[9];

// ------------------------------------------------------------ memo
// Classes whose map depends only on the bank, the orbit and the key's
// values, and whose only side effects are the coupling flag and (for bends)
// the radiation-integral words: kEcfMemo in kElClassInfo (lang/aa.h). A code
// the table does not list is not memoised.
bool memo_class(int code) { return elclass_memo(code); }

struct MemoKey {
  int32_t bank, field, flags, pad;
  double orbit[6];
  double beam[5];  // deviation, dt/ds, beta and gamma of the deviation, sextupole scale
  double zero;     // keeps the key a whole number of 16-byte words
};
static_assert(sizeof(MemoKey) % 16 == 0);
struct MemoMap {
  MemoKey key;
  bool used;
  bool coupled;
  double el;
  double orbit[6];
  double ek[6], re[36], te[216];
  double synch[2], synchb[3];
  Tmzero zero;
};
constexpr int kMemoSlots = 1024;  // a slot per distinct element and orbit, about 2.3 MB
MemoMap memo[kMemoSlots];
bool memo_on = false;
int64_t memo_gen = -1;
int64_t memo_other = 0;

void memo_clear() {
  for (MemoMap& m : memo) m.used = false;
}

MemoKey memo_key(int32_t l, bool fsec, bool ftrk, const double* orbit) {
  MemoKey k;
  std::memset(&k, 0, sizeof k);
  k.bank = l;
  k.field = refer[kRfField];
  k.flags = (stflag.w[kSfRadiate] != 0 ? 1 : 0) | (optlog.w[kOptSymplec] ? 2 : 0) |
            (optlog.w[kOptRbarc] ? 4 : 0) | (fsec ? 8 : 0) | (ftrk ? 16 : 0);
  std::memcpy(k.orbit, orbit, sizeof k.orbit);
  k.beam[0] = deltap();
  k.beam[1] = dtbyds();
  k.beam[2] = betas();
  k.beam[3] = gammas();
  k.beam[4] = tmcomm.sextscale;
  return k;
}

MemoMap& memo_slot(const MemoKey& k) {
  // The bank mixed in with the orbit (TWISS without errors meets every
  // element on the same orbit); the product's top bits pick the slot.
  const uint32_t h = (tmkeyhash(k.orbit, 6) ^ uint32_t(k.bank)) * 0x9e3779b1u;
  static_assert(kMemoSlots == 1024);
  return memo[h >> 22];
}

void dispatch(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
              double* te);

}  // namespace

void tmmemo(bool on) {
  memo_on = on;
  memo_clear();
  memo_gen = mzmoves();
  memo_other = 0;
}

int64_t tmmemo_other() { return memo_on ? memo_other : -1; }

bool tmmemo_active() { return memo_on; }

void tmmap(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
           double* te) {
  Tmview v;
  tmmapv(fsec, ftrk, orbit, fmap, el, ek, re, te, v);
  if (v.re != re) std::memcpy(re, v.re, 36 * sizeof(double));
  if (v.te != te) std::memcpy(te, v.te, 216 * sizeof(double));
}

void tmmapv(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te, Tmview& v, const Tmview* keep) {
  const int32_t l = elem();
  v = {re, te, nullptr};
  // The caller's arrays as tmmap would have left them, before a map is
  // computed there.
  const auto settle = [&] {
    if (!keep || keep->re == re) return;
    std::memcpy(re, keep->re, 36 * sizeof(double));
    std::memcpy(te, keep->te, 216 * sizeof(double));
  };
  if (!memo_on || !memo_class(isp(l))) {
    memo_other += 1;
    settle();
    dispatch(fsec, ftrk, orbit, fmap, el, ek, re, te);
    return;
  }
  const int64_t gen = mzmoves();
  if (gen != memo_gen) {
    memo_clear();
    memo_gen = gen;
  }
  const MemoKey key = memo_key(l, fsec, ftrk, orbit);
  MemoMap& m = memo_slot(key);
  const bool bend = elclass_bend(isp(l));
  if (m.used && tmsamekey(&m.key, &key, sizeof key)) {
    fmap = true;
    el = m.el;
    std::memcpy(orbit, m.orbit, sizeof m.orbit);
    std::memcpy(ek, m.ek, sizeof m.ek);
    v = {m.re, fsec ? m.te : te, &m.zero};
    if (m.coupled) stflag.w[kSfCoupled] = 1;
    if (bend) {
      synch.w[kSyLength] = m.synch[0];
      synch.w[kSyCurv] = m.synch[1];
      synchb.k1 = m.synchb[0];
      synchb.tan1 = m.synchb[1];
      synchb.tan2 = m.synchb[2];
    }
    return;
  }
  const int32_t coupled = stflag.w[kSfCoupled];
  stflag.w[kSfCoupled] = 0;
  settle();
  dispatch(fsec, ftrk, orbit, fmap, el, ek, re, te);
  const bool now = stflag.w[kSfCoupled] != 0;
  stflag.w[kSfCoupled] = coupled | int32_t(now);
  // Maps that are the identity leave T as the caller held it: not kept.
  // Neither is a map met while the store moved banks.
  if (!fmap || mzmoves() != memo_gen) return;
  m.key = key;
  m.used = true;
  m.coupled = now;
  m.el = el;
  std::memcpy(m.orbit, orbit, sizeof m.orbit);
  std::memcpy(m.ek, ek, sizeof m.ek);
  std::memcpy(m.re, re, sizeof m.re);
  if (fsec) std::memcpy(m.te, te, sizeof m.te);
  m.synch[0] = synch.w[kSyLength];
  m.synch[1] = synch.w[kSyCurv];
  m.synchb[0] = synchb.k1;
  m.synchb[1] = synchb.tan1;
  m.synchb[2] = synchb.tan2;
  tmzero(fsec, m.re, m.te, m.zero);
  v.z = &m.zero;
}

namespace {

void identity(bool fsec, double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
}

// The map routine of each class. ORDER ELEMENT-CLASSES: kElClassInfo's map
// column (lang/aa.h) names these routines.
void dispatch(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
              double* te) {
  el = 0.0;
  const int32_t l = elem();
  switch (isp(l)) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend: tmbend(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case kEcMatrix: tmarb(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case kEcQuadrupole: tmquad(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcSextupole: tmsext(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcOctupole: tmoct(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcMultipole: tmmult(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case kEcSolenoid: tmsol(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcRfcavity: tmrf(fsec, ftrk, orbit, fmap, el, ek, re, te); break;
    case kEcElseparator: tmsep(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcSrot: tmsrot(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case kEcYrot: tmyrot(fsec, ftrk, orbit, fmap, ek, re, te); break;
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker: tmcorr(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcBeambeam: {
      const double sx = value(l, kBbSigx), sy = value(l, kBbSigy);
      parvec[kPvSigx] = sx != 0.0 ? sx : 1.0;
      parvec[kPvSigy] = sy != 0.0 ? sy : 1.0;
      parvec[kPvX0] = value(l, kBbXma);
      parvec[kPvY0] = value(l, kBbYma);
      parvec[kPvArad] = arad();
      parvec[kPvStrength] = value(l, kBbCharge) * beaflt.w[kBfCharge] * beaflt.w[kBfNpart];
      parvec[kPvGamma] = gammas();
      parvec[kPvEx] = beaflt.w[kBfEx];
      parvec[kPvEy] = beaflt.w[kBfEy];
      tmbb(fsec, ftrk, parvec, orbit, fmap, ek, re, te);
      break;
    }
    case kEcLump: {
      // The stored map, tracked whatever ftrk; built from the line when missing.
      const int32_t lmap = LQ(l + lmap_link(l));
      if (lmap == 0) {
        tmlump(fsec, true, orbit, fmap, el, ek, re, te);
        break;
      }
      fmap = true;
      el = value(l, kAtL);
      for (int k = 0; k < 6; ++k) ek[k] = QD(lmap + kLpEk + 2 * k);
      for (int k = 0; k < 36; ++k) re[k] = QD(lmap + kLpRe + 2 * k);
      for (int k = 0; k < 216; ++k) te[k] = QD(lmap + kLpTe + 2 * k);
      tmtrak(ek, re, te, orbit, orbit);
      break;
    }
    case kEcLcavity: tmlcav(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te); break;
    case kEcMarker:
    case kEcIdent1:
    case kEcIdent2:
    case kEcIdent3:
      identity(fsec, ek, re, te);  // fmap is left as the caller held it
      break;
    default:
      if (elclass_user(isp(l))) {
        tmuser(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te);
      } else {
        // Drifts, monitors, instruments, collimators and unknown codes.
        tmdrf(fsec, ftrk, 1.0, orbit, fmap, el, ek, re, te);
      }
      break;
  }
}

}  // namespace

void tmdrf(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te) {
  el = value(elem(), kAtL);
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
  utgflt(l, kAtL, std::min(n, kAtL), &el);
  utgflt(l, kMxKick, std::min(n, kMxKickEnd), ek);
  utgflt(l, kMxRm, std::min(n, kMxRmEnd), re);
  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    utgflt(l, kMxTm, std::min(n, kMxTmEnd), te);
  }
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
}
