// cotble and cofill: the correction table of the used line and its monitor
// readings. cotble books COTB below the used line (link -6) with a DCOR,
// DMON or DELM bank per corrector, monitor or dispersion-generating
// element, holding the design optics at the element centre; cofill stores
// the model orbit and dispersion at every monitor from the closed orbit and
// one-turn map that tmturn has just left in optic0 and maptrn.
//
// Bank addresses are re-read from the used line (refer word 11) and from
// colink after every booking: a collection may move them.
#include "fit/co.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"

LinkArea colink;

namespace {

// A bank has at most 64000 links, COTB one per position.
constexpr int kMaxPositions = 64000;

int32_t line() { return refer[kRfLine]; }
int32_t cotb() { return LQ(line() - kSqCotb); }

// Book a table bank of kind id for position p below COTB and chain it
// behind the last one of its kind (colink word last, SEQ link head).
int32_t book(const char* id, int p, int nl, int last, int head) {
  int32_t l = 0;
  mzbook(2, l, cotb(), -p, id, nl, 0, kCbWords, 4, 0);
  IQ(l + kBkIdn) = p;
  if (colink[last] == 0)
    LQ(line() - head) = l;
  else
    LQ(colink[last] - kCbNext) = l;
  colink[last] = l;
  return l;
}

// Centre values through half the length l of a drift-like element.
void drift_centre(const double* o, double l) {
  const double tx = o[kOwBetx] - o[kOwAlfx] * l, ty = o[kOwBety] - o[kOwAlfy] * l;
  codata.w[kCdBetx] = (tx * tx + l * l) / o[kOwBetx];
  codata.w[kCdBety] = (ty * ty + l * l) / o[kOwBety];
  codata.w[kCdMux] = o[kOwMux] + std::atan2(l, tx);
  codata.w[kCdMuy] = o[kOwMuy] + std::atan2(l, ty);
}

// Centre values of a quadrupole of full map re: (R + I) is the trace of
// the half map times the half map. Where R11 + R22 + 2 is not positive,
// the half map itself is taken.
void quad_centre(const double* o, const double* re) {
  auto centre = [&](int i, double bet, double alf, double mu, double& bc, double& mc) {
    const double r11 = re[(i - 1) + 6 * (i - 1)], r12 = re[(i - 1) + 6 * i];
    const double r22 = re[i + 6 * i];
    const double den = r11 + r22 + 2.0;
    const double tb = (r11 + 1.0) * bet - alf * r12;
    bc = (tb * tb + r12 * r12) / (bet * den);
    mc = mu + std::atan2(r12, tb);
    return den > 0.0;
  };
  const bool okx = centre(1, o[kOwBetx], o[kOwAlfx], o[kOwMux], codata.w[kCdBetx],
                          codata.w[kCdMux]);
  const bool oky = centre(3, o[kOwBety], o[kOwAlfy], o[kOwMuy], codata.w[kCdBety],
                          codata.w[kCdMuy]);
  if (okx && oky) return;
  double orbit[6] = {0}, ek[6], rh[36], th[216], el = 0.0;
  bool fmap = false;
  tmquad(false, false, 0.5, orbit, fmap, el, ek, rh, th);
  auto half = [&](int i, double bet, double alf, double mu, double& bc, double& mc) {
    const double r11 = rh[(i - 1) + 6 * (i - 1)], r12 = rh[(i - 1) + 6 * i];
    const double tb = r11 * bet - alf * r12;
    bc = (tb * tb + r12 * r12) / bet;
    mc = mu + std::atan2(r12, tb);
  };
  if (!okx) half(1, o[kOwBetx], o[kOwAlfx], o[kOwMux], codata.w[kCdBetx], codata.w[kCdMux]);
  if (!oky) half(3, o[kOwBety], o[kOwAlfy], o[kOwMuy], codata.w[kCdBety], codata.w[kCdMuy]);
}

// Propagate the running lattice functions and dispersion of optic1
// through the element map re of length el.
void propagate(const double* re, double el) {
  double* o = optic1.w;
  for (int i = 1; i <= 3; i += 2) {
    const int b = (i == 1) ? kOwBetx : kOwBety;
    const double r11 = re[(i - 1) + 6 * (i - 1)], r12 = re[(i - 1) + 6 * i];
    const double r21 = re[i + 6 * (i - 1)], r22 = re[i + 6 * i];
    const double bet = o[b], alf = o[b + 1];
    const double tb = r11 * bet - alf * r12, ta = r21 * bet - alf * r22;
    o[b + 1] = -(tb * ta + r12 * r22) / bet;
    o[b] = (tb * tb + r12 * r12) / bet;
    o[b + 2] += std::atan2(r12, tb);
  }
  double d[6] = {o[kOwDx], o[kOwDpx], o[kOwDy], o[kOwDpy], 0.0, 1.0}, dn[6];
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s += re[i + 6 * k] * d[k];
    dn[i] = s;
  }
  for (int i = 0; i < 4; ++i) o[12 + i] = dn[i];
  o[kOwS] += el;
}

void build(int32_t& eflag) {
  aainfo("COTBLE", "Building tables for MICADO algorithm.");
  const int32_t lseq = line();
  tmrefe(lseq);
  if (IQ(line() + kSqSymm) != 0) tmmksm(false);
  bool unstable = false;
  twbtin(line(), false, unstable);
  if (unstable) {
    eflag = 1;
    return;
  }
  codata.w[kCdHmux] = std::atan2(beaaux.w[kBaSinx], beaaux.w[kBaCosx]) / 2.0;
  codata.w[kCdHmuy] = std::atan2(beaaux.w[kBaSiny], beaaux.w[kBaCosy]) / 2.0;
  for (int32_t& c : codata.n) c = 0;
  double* o = optic1.w;
  o[kOwBetx] = optic0.w[kOwBetx];
  o[kOwAlfx] = optic0.w[kOwAlfx];
  o[kOwMux] = 0.0;
  o[kOwBety] = optic0.w[kOwBety];
  o[kOwAlfy] = optic0.w[kOwAlfy];
  o[kOwMuy] = 0.0;
  for (int k = kOwDx; k < kOwWx; ++k) o[k] = optic0.w[k];
  o[kOwS] = 0.0;

  const int n = lnnpos(line());
  int32_t l = 0;
  mzbook(2, l, line(), -kSqCotb, "COTB", n, n, 8, 2, 0);
  colink[kClCor] = colink[kClMon] = colink[kClElm] = 0;
  // Chain heads left by a table that was dropped with a redefinition.
  LQ(line() - kSqCor) = LQ(line() - kSqMon) = LQ(line() - kSqElm) = 0;
  refer[kRfAli] = refer[kRfField] = 0;
  for (int p = 1; p <= n; ++p) {
    if (poscode(IQ(LQ(line() - kSqFlg) + p)) != kPosElem) continue;
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(line(), p, flag, name, occ, enumb);
    refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
    const int32_t le = refer[kRfElem];
    if (le == 0) continue;
    double orbit[6] = {0}, ek[6], re[36], te[216], el = 0.0;
    bool fmap = false;
    tmmap(false, false, orbit, fmap, el, ek, re, te);
    const int isp = IQ(le + kCmSub);
    codata.w[kCdK] = 0.0;
    const double s0 = o[kOwS];
    if (isp == kEcQuadrupole || isp == kEcMultipole) {
      const int32_t lb = book("DELM", p, 2, kClElm, kSqElm);
      LQ(lb - kCbElem) = refer[kRfElem];
      codata.w[kCdX] = codata.w[kCdY] = 0.0;
      codata.w[kCdDx] = codata.w[kCdDy] = 0.0;
      if (isp == kEcQuadrupole) {
        quad_centre(o, re);
        codata.w[kCdS] = s0 + el / 2.0;
      } else {
        codata.w[kCdS] = s0;
        codata.w[kCdBetx] = o[kOwBetx];
        codata.w[kCdBety] = o[kOwBety];
        codata.w[kCdMux] = o[kOwMux];
        codata.w[kCdMuy] = o[kOwMuy];
        codata.w[kCdDx] = o[kOwDx];
        codata.w[kCdDy] = o[kOwDy];
      }
      coput(lb);
    } else if (isp == kEcSextupole) {
      const int32_t lb = book("DELM", p, 2, kClElm, kSqElm);
      LQ(lb - kCbElem) = refer[kRfElem];
      const double h = el / 2.0;
      codata.w[kCdX] = codata.w[kCdY] = 0.0;
      drift_centre(o, h);
      codata.w[kCdS] = s0 + h;
      codata.w[kCdDx] = o[kOwDx] + h * o[kOwDpx];
      codata.w[kCdDy] = o[kOwDy] + h * o[kOwDpy];
      coput(lb);
    } else if (isp >= kEcHkicker && isp <= kEcVmonitor) {
      const double h = el / 2.0;
      for (int k = 0; k < 4; ++k) codata.w[k] = 0.0;
      drift_centre(o, h);
      codata.w[kCdS] = s0 + h;
      const bool xs = isp == kEcHkicker || isp == kEcKicker || isp == kEcHmonitor ||
                      isp == kEcMonitor;
      const bool ys = isp == kEcKicker || isp == kEcVkicker || isp == kEcMonitor ||
                      isp == kEcVmonitor;
      int32_t lb;
      if (isp >= kEcHmonitor) {
        lb = book("DMON", p, 1, kClMon, kSqMon);
        if (xs) ++codata.n[kCnMonX];
        if (ys) ++codata.n[kCnMonY];
        cosetb(lb, kCoSet, xs);
        cosetb(lb, kCoSet + 1, ys);
      } else {
        lb = book("DCOR", p, 1, kClCor, kSqCor);
        if (xs) ++codata.n[kCnCorX];
        if (ys) ++codata.n[kCnCorY];
      }
      cosetb(lb, kCoActs, xs);
      cosetb(lb, kCoActs + 1, ys);
      cosetb(lb, kCoActive, xs);
      cosetb(lb, kCoActive + 1, ys);
      coput(lb);
    }
    if (fmap) propagate(re, el);
  }
  const int32_t lt = cotb();
  for (int k = 0; k < kCnCount; ++k) IQ(lt + kCtCount + k) = codata.n[k];
  QD(lt + kCtHmux) = codata.w[kCdHmux];
  QD(lt + kCtHmuy) = codata.w[kCdHmuy];
  colink[kClCor] = colink[kClMon] = colink[kClElm] = 0;
}

}  // namespace

void coget(int32_t l) {
  for (int k = 0; k < kCdImage; ++k) codata.w[k] = QD(l + kCbX + 2 * k);
}

void coput(int32_t l) {
  for (int k = 0; k < kCdImage; ++k) QD(l + kCbX + 2 * k) = codata.w[k];
}

void cotble(int32_t& eflag) {
  // The ten switch words from kSfRfOn are off while the table is built.
  int32_t saved[10];
  for (int k = 0; k < 10; ++k) {
    saved[k] = stflag.w[kSfRfOn + k];
    stflag.w[kSfRfOn + k] = 0;
  }
  aapdrp();
  eflag = 0;
  if (const int32_t lt = cotb(); lt != 0) {
    for (int k = 0; k < kCnCount; ++k) codata.n[k] = IQ(lt + kCtCount + k);
    codata.w[kCdHmux] = QD(lt + kCtHmux);
    codata.w[kCdHmuy] = QD(lt + kCtHmuy);
  } else if (lnnpos(line()) > kMaxPositions) {
    aafail("COTBLE", "Beam line has more than 64000 positions --- no correction table built.");
    eflag = 1;
  } else {
    build(eflag);
  }
  for (int k = 0; k < 10; ++k) stflag.w[kSfRfOn + k] = saved[k];
  stflag.w[kSfCorr] = 1;
  aapdrp();
}

void cofill() {
  if (line() == 0) return;
  double* o = optic1.w;
  for (int k = kOwX; k < kOwDx; ++k) o[k] = optic0.w[k];
  // The periodic dispersion comes from the whole turn: on a symmetric line
  // tmturn leaves the half, whose own fixed point is no periodic solution.
  double rt[36];
  std::memcpy(rt, maptrn.rt, sizeof rt);
  if (IQ(line() + kSqSymm) != 0) {
    double rf[36];
    m66ref(rt, rf);
    m66mpy(rf, rt, rt);
  }
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = rt[30 + k];
  twdisp(rt, b, &o[kOwDx]);
  o[kOwDt] = 0.0;
  o[kOwDpt] = 1.0;
  if (status.w[kStErr]) return;
  o[kOwS] = 0.0;
  int first = 0, last = 0, super = 0;
  bool symm = false;
  char lname[16], range[40];
  utbeam(line(), first, last, symm, super, lname, range);
  double orbit[6], disp[6];
  for (int k = 0; k < 6; ++k) orbit[k] = o[6 + k];
  for (int k = 0; k < 6; ++k) disp[k] = o[12 + k];
  double ek[6], re[36], te[216];
  auto apply = [&](const double* r) {
    double dn[6];
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += r[i + 6 * k] * disp[k];
      dn[i] = s;
    }
    std::memcpy(disp, dn, sizeof dn);
  };
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(line(), i, flag, name, occ, enumb);
    const bool ali = refer[kRfAli] != 0;
    const int code = poscode(flag);
    if (code == kPosElem) {
      const int32_t le = refer[kRfElem];
      if (le == 0) continue;
      if (ali) {
        tmali1(i, false, orbit, orbit, re, te);
        apply(re);
      }
      const int isp = IQ(le + kCmSub);
      if (isp >= kEcHmonitor && isp <= kEcVmonitor && refer[kRfCorr] != 0) {
        const double el = kAtL <= IQ(le + kCmNval) ? double(QD(le + kCmCell * kAtL + kCmVal)) : 0.0;
        for (int k = 0; k < 4; ++k) codata.w[k] = 0.0;
        if (ali && IQ(refer[kRfAli] + kBkNd) >= 20)
          for (int k = 0; k < 4; ++k) codata.w[k] = QD(refer[kRfAli] + kEaMrex + 2 * k);
        const double f = (1.0 - orbit[5] / beaaux.w[kBaBetaDp]) * el / 2.0;
        if (isp == kEcHmonitor || isp == kEcMonitor) {
          codata.w[kCdX] += orbit[0] + f * orbit[1];
          codata.w[kCdDx] += disp[0] + f * disp[1];
        } else {
          codata.w[kCdX] = codata.w[kCdDx] = 0.0;
        }
        if (isp == kEcMonitor || isp == kEcVmonitor) {
          codata.w[kCdY] += orbit[2] + f * orbit[3];
          codata.w[kCdDy] += disp[2] + f * disp[3];
        } else {
          codata.w[kCdY] = codata.w[kCdDy] = 0.0;
        }
        for (int k = 0; k < 4; ++k) QD(refer[kRfCorr] + kCbX + 2 * k) = codata.w[k];
      }
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, orbit, fmap, el, ek, re, te);
      if (fmap) apply(re);
      if (ali) {
        tmali2(i, false, orbit, orbit, re, te);
        apply(re);
      }
    } else if (code == kPosBegin) {
      if (ali) {
        tmali1(i, false, orbit, orbit, re, te);
        apply(re);
      }
    } else if (ali) {
      tmali2(i, false, orbit, orbit, re, te);
      apply(re);
    }
  }
}
