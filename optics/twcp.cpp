// Coupled lattice functions: the periodic solution of a one-turn map
// (twcpin), the propagation step through one map (twcptk) and the coupled
// TWISS walk over the range (twcpgo).
//
// The transverse 4x4 block [[A, B], [C, D]] is split by the coupling matrix
// R into two 2x2 blocks, one per mode: the mode-1 plane is spanned by the
// columns of [I; -R], the mode-2 plane by those of [conj(R); I], with
// conj([[a, b], [c, d]]) = [[d, -b], [-c, a]]. optic0/optic1 hold beta,
// alpha and phase (radians) of mode 1 in the BETX, ALFX, MUX words and of
// mode 2 in the BETY words; R in words 32-35 as R11 R21 R12 R22. The
// stability flags of status mean mode 1 and mode 2 stable.
#include "optics/tw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
#include "platform/fio.h"

using namespace tmel;

namespace {

// optic words (0-based).
constexpr int kBetx = kOwBetx, kAlfx = kOwAlfx, kMux = kOwMux, kBety = kOwBety, kAlfy = kOwAlfy,
              kMuy = kOwMuy, kX = kOwX, kY = kOwY, kDx = kOwDx, kDy = kOwDy, kS = kOwS,
              kR11 = kOwR11, kR21 = kOwR21, kR12 = kOwR12, kR22 = kOwR22, kEnergy = kOwEnergy;

// A 2x2 matrix [[a11, a12], [a21, a22]].
struct M2 {
  double a11, a12, a21, a22;
};
M2 mul(const M2& x, const M2& y) {
  return {x.a11 * y.a11 + x.a12 * y.a21, x.a11 * y.a12 + x.a12 * y.a22,
          x.a21 * y.a11 + x.a22 * y.a21, x.a21 * y.a12 + x.a22 * y.a22};
}
M2 add(const M2& x, const M2& y) {
  return {x.a11 + y.a11, x.a12 + y.a12, x.a21 + y.a21, x.a22 + y.a22};
}
M2 sub(const M2& x, const M2& y) {
  return {x.a11 - y.a11, x.a12 - y.a12, x.a21 - y.a21, x.a22 - y.a22};
}
M2 conj(const M2& x) { return {x.a22, -x.a12, -x.a21, x.a11}; }
double det(const M2& x) { return x.a11 * x.a22 - x.a21 * x.a12; }

// The 2x2 block of a 6x6 matrix (column-major) with upper-left element
// (i, k), 0-based.
M2 block(const double* r, int i, int k) {
  return {r[i + 6 * k], r[i + 6 * (k + 1)], r[i + 1 + 6 * k], r[i + 1 + 6 * (k + 1)]};
}

M2 coupling(const double* o) { return {o[kR11], o[kR12], o[kR21], o[kR22]}; }
void set_coupling(double* o, const M2& r) {
  o[kR11] = r.a11;
  o[kR12] = r.a12;
  o[kR21] = r.a21;
  o[kR22] = r.a22;
}

// Periodic beta and alpha of one mode from its one-turn block e into
// o[ob], o[ob + 1]; cos mu and sin mu into beaaux[ac], beaaux[ac + 1].
bool periodic_mode(const M2& e, int ob, int ac) {
  double* o = optic0.w;
  const double cosmu = (e.a11 + e.a22) / 2.0;
  beaaux.w[ac] = cosmu;
  if (!(std::fabs(cosmu) < 1.0)) {
    o[ob] = o[ob + 1] = 0.0;
    return false;
  }
  const double d = e.a11 - e.a22;
  double s2 = -d * d / 4.0 - e.a12 * e.a21;
  if (s2 < 0.0) s2 = 1.0e-8;
  const double sinmu = std::copysign(std::sqrt(s2), e.a12);
  beaaux.w[ac + kBaSinx - kBaCosx] = sinmu;
  o[ob] = e.a12 / sinmu;
  o[ob + 1] = d / (2.0 * sinmu);
  return true;
}

// The instability warning of twcpin: message lines 1-3.
void unstable_warning(int32_t lseq, bool stab1, bool stab2) {
  int first, last, nsup;
  bool symm;
  char name[16], range[40];
  utbeam(lseq, first, last, symm, nsup, name, range);
  std::memset(message.l, ' ', sizeof message.l);
  std::span<char> buf(&message.l[0][0], 3 * 120);
  const std::string_view line = aatrim(name, 16);
  const std::string_view rtext(range, 40);
  if (!stab1 && !stab2) {
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'both modes are unstable for delta(p)/p = ',"
                "f12.6/'TWISS suppressed.')",
                {line, rtext, beaaux.w[kBaDeltap]}, 120);
  } else {
    const int mode = stab2 ? 1 : 2;
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'mode ',i1,' is unstable  for delta(p)/p =',"
                "f12.6/'Values for this mode set to zero.')",
                {line, rtext, mode, beaaux.w[kBaDeltap]}, 120);
  }
  aawarn("TWCPIN", 3, &message.l[0][0], 120);
}

// One mode through the block e of the step, d the determinant of mode 1's
// block.
void step_mode(const M2& e, double d, int ob) {
  double* o = optic1.w;
  const double b0 = o[ob], a0 = o[ob + 1];
  const double tb = e.a11 * b0 - a0 * e.a12;
  const double ta = e.a21 * b0 - a0 * e.a22;
  o[ob + 1] = -(ta * tb + e.a22 * e.a12) / (b0 * d);
  o[ob] = (tb * tb + e.a12 * e.a12) / (b0 * d);
  o[ob + 2] += std::atan2(e.a12, tb);
}

// Misalignment map at the current position into mapelm, then the effective
// R-matrix (null when no file reads it) and the coupled functions
// (entrance when entry, else exit).
void misalign(int pos, bool entry, double* reff) {
  double* orbit = &optic1.w[kX];
  if (entry)
    tmali1(pos, false, orbit, orbit, mapelm.re, mapelm.te);
  else
    tmali2(pos, false, orbit, orbit, mapelm.re, mapelm.te);
  if (reff) m66mpy(mapelm.re, reff, reff);
  twcptk(1);
}

}  // namespace

void twcpin(int32_t lseq, int& eflag) {
  double* o = optic0.w;
  const double* r = maptrn.rt;
  twdisp(r, &r[30], &o[kDx]);
  o[kOwDt] = 0.0;
  o[kOwDpt] = 1.0;
  const M2 a = block(r, 0, 0), b = block(r, 0, 2), c = block(r, 2, 0), d = block(r, 2, 2);
  const M2 h = add(c, conj(b));
  const double dtr = (a.a11 + a.a22 - d.a11 - d.a22) / 2.0;
  const double arg = det(h) + dtr * dtr;
  bool stab1 = false, stab2 = false;
  if (arg >= 0.0) {
    M2 rc{1.0, 0.0, 0.0, 1.0};
    if (arg != 0.0) {
      // The root takes the sign of dtr, + for a zero of either sign.
      const double den = -(dtr + (dtr < 0.0 ? -std::sqrt(arg) : std::sqrt(arg)));
      rc = {h.a11 / den, h.a12 / den, h.a21 / den, h.a22 / den};
    }
    set_coupling(o, rc);
    stab1 = periodic_mode(sub(a, mul(b, rc)), kBetx, kBaCosx);
    stab2 = periodic_mode(add(d, mul(rc, b)), kBety, kBaCosy);
  }
  status.w[kStStabX] = stab1;
  status.w[kStStabY] = stab2;
  o[kMux] = o[kMuy] = 0.0;
  eflag = 0;
  if (stab1 && stab2) return;
  unstable_warning(lseq, stab1, stab2);
  if (!stab1 && !stab2) eflag = 1;
}

void twcptk(int) {
  const double* re = mapelm.re;
  double* o = optic1.w;
  double dv[6];
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s += re[i + 6 * k] * o[kDx + k];
    dv[i] = s;
  }
  std::memcpy(&o[kDx], dv, sizeof dv);
  const M2 a = block(re, 0, 0), b = block(re, 0, 2), c = block(re, 2, 0), d = block(re, 2, 2);
  const M2 r = coupling(o);
  const M2 e = sub(a, mul(b, r));
  const M2 g = sub(c, mul(d, r));
  const M2 f = add(d, mul(c, conj(r)));
  const double de = det(e);
  set_coupling(o, {-(g.a11 * e.a22 - e.a21 * g.a12) / de, (g.a11 * e.a12 - e.a11 * g.a12) / de,
                   -(g.a21 * e.a22 - e.a21 * g.a22) / de, (g.a21 * e.a12 - e.a11 * g.a22) / de});
  if (status.w[kStStabX]) step_mode(e, de, kBetx);
  if (status.w[kStStabY]) step_mode(f, de, kBety);
}

void twcpgo(int fprint, bool ftape, bool frtape, const int32_t* streams) {
  twstrt(ftape, frtape);
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast], nsup = rngint.w[kRiSuper];
  const bool symm = rnglog.w[kRlSymm];
  double* o = optic1.w;
  std::memcpy(&o[kR11], &optic0.w[kR11], 4 * sizeof(double));
  double reff[36];
  m66one(reff);
  // Maxima of beta and |D| include the start values.
  double* ba = beaaux.w;
  ba[5] = o[kBetx];
  ba[15] = o[kBety];
  ba[6] = std::fabs(o[kDx]);
  ba[16] = std::fabs(o[kDy]);
  ba[7] = ba[17] = ba[8] = ba[18] = ba[9] = ba[19] = 0.0;
  int count = 0;
  char blank[16];
  std::memset(blank, ' ', 16);
  if (fprint) twcppr(blank, 1, 0, 0, 0);
  twtpbg(ftape, frtape, streams, twbttp, reff);
  // Only the RMATRIX file reads the effective R-matrix.
  double* rmat = frtape ? reff : nullptr;
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    const bool prt = fprint == 1 && (i == first || i == last || (flag & posbit(kBitTwiss)));
    const int code = poscode(flag);
    if (code == kPosElem) {
      if (refer[kRfAli] != 0) misalign(i, true, rmat);
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, &o[kX], fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      if (fmap) {
        if (rmat) m66mpy(mapelm.re, rmat, rmat);
        twcptk(1);
      }
      if (refer[kRfAli] != 0) misalign(i, false, rmat);
      o[kS] += el;
      ba[5] = std::max(ba[5], o[kBetx]);
      ba[15] = std::max(ba[15], o[kBety]);
      ba[6] = std::max(ba[6], std::fabs(o[kDx]));
      ba[16] = std::max(ba[16], std::fabs(o[kDy]));
      ba[7] = std::max(ba[7], std::fabs(o[kX]));
      ba[17] = std::max(ba[17], std::fabs(o[kY]));
      ba[8] += o[kX] * o[kX];
      ba[18] += o[kY] * o[kY];
      ba[9] += o[kDx] * o[kDx];
      ba[19] += o[kDy] * o[kDy];
      ++count;
      if (prt) twcppr(name, 4, i, enumb, occ);
      if (ftape) twbttp(2, name, streams[0]);
      if (frtape) twrmtp(2, name, reff, streams[1]);
    } else if (code == kPosBegin) {
      if (prt) twcppr(name, 5, i, enumb, occ);
      if (refer[kRfAli] != 0) misalign(i, true, rmat);
    } else if (code == kPosEnd) {
      if (refer[kRfAli] != 0) misalign(i, false, rmat);
      if (prt) twcppr(name, 6, i, enumb, occ);
    }
    if (twlink[kTwTable] != 0) twbtsv(2, i);
    if (flag & posbit(kBitBeta0)) twsbet(i, false);
  }
  twsumm(symm, nsup);
  const double n = std::max(count, 1);
  for (int w : {8, 18, 9, 19}) ba[w] = std::sqrt(ba[w] / n);
  ba[3] = (maptrn.rt[0] + maptrn.rt[7]) / 2.0;
  ba[13] = (maptrn.rt[14] + maptrn.rt[21]) / 2.0;
  if (fprint) twcppr(blank, 7, 0, 0, 0);
  if (ftape) twbttp(3, blank, streams[0]);
  if (frtape) twrmtp(3, blank, reff, streams[1]);
  if (stflag.w[kSfRfMet] || stflag.w[kSfRadiate]) {
    std::memset(message.l, ' ', sizeof message.l);
    fio::swrite(std::span<char>(&message.l[0][0], 2 * 120),
                "('TWISS uses the RF system and synchrotron radiation ',"
                "'only to find the closed orbit.'/"
                "'for optical calculations it ignores both.')",
                {}, 120);
    aawarn("TWCPGO", 2, &message.l[0][0], 120);
  }
}
