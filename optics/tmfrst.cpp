// Line maps: the orbit and first-order map about it (tmfrst), the
// second-order map about the start orbit (tmscnd), and the reference map of
// the ideal line (tmrefe), walked position by position with misalignments.
#include "optics/tm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "io/fl.h"
#include "lang/aa.h"
#include "model/ln.h"
#include "optics/codata.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"

using namespace tmel;

namespace {

constexpr int kFlagFirst = 4, kFlagRefer = 6, kFlagSecond = 7;  // selection bits of the walkers
constexpr double kOrbitLimit = 10.0;

// The line being walked, kept where collections relocate it.
LinkArea tmlink;
int32_t hold_line(int32_t lseq) {
  lkreg(tmlink, "/TMLINK/", 2);
  tmlink[0] = lseq;
  return lseq;
}

int echo() { return zunit.w[kZuEcho]; }

std::string_view trimmed(const char* name) { return aatrim(name, 16); }

// Rows of a 6x6 matrix, "(' ',6e16.8)" after a title line.
void dump_matrix(const char* title, const double* r) {
  double rows[36];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) rows[i * 6 + k] = r[k * 6 + i];
  const double* p = rows;
  fio::write(echo(), "(t11,a/(' ',6e16.8))", {title, fio::arr(p, 36)});
}

void dump_orbit(const double* orbit) {
  fio::write(echo(), "(t11,'Orbit:'/(' ',6e16.8))", {fio::arr(orbit, 6)});
}

void dump_second(const double* te) {
  for (int i = 1; i <= 6; ++i) {
    double v[36];
    for (int j = 1; j <= 6; ++j)
      for (int k = 1; k <= 6; ++k) v[(j - 1) * 6 + (k - 1)] = te[t3(i, j, k)];
    const double* p = v;
    fio::write(echo(), "(t11,'Second order terms, I = ',i6/(' ',6e16.8))", {i, fio::arr(p, 36)});
  }
}

// Accumulates the map (re, te) into acc, or into maptrn when acc is null,
// to second order when second; z the map's zero pattern when known.
void accumulate(bool second, const double* re, const double* te, Tmrows* acc,
                const Tmzero* z = nullptr) {
  if (acc) {
    Tmzero own;
    if (!z) {
      tmzero(second, re, te, own);
      z = &own;
    }
    tmrcat(re, te, *z, *acc);
  } else if (second)
    tmcat(true, re, te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
  else
    m66mpy(re, maptrn.rt, maptrn.rt);
}

// Misalignment map at the entrance (tmali1) or the exit (tmali2) of
// position i, accumulated into maptrn, the orbit carried through.
void misalignment(int i, bool entry, bool second, bool dump, double* orbit, double* re, double* te,
                  Tmrows* acc) {
  if (entry)
    tmali1(i, second, orbit, orbit, re, te);
  else
    tmali2(i, second, orbit, orbit, re, te);
  accumulate(second, re, te, acc);
  if (dump) {
    dump_matrix(entry ? "Misalignment at entrance:" : "Misalignment at exit:", re);
    dump_orbit(orbit);
  }
}

// Maps of position i of lseq: misalignments and element, accumulated into
// acc (maptrn when null), the orbit (optic1) carried through. isp (out) the
// element's subprocess code, 0 when the position is no element.
void position(int32_t lseq, int i, bool second, int& isp_out, Tmrows* acc) {
  double* orbit = &optic1.w[kOwX];
  double ek[6], re[36], te[216];
  const int bit = second ? kFlagSecond : kFlagFirst;
  int32_t flag = 0;
  char name[16];
  int occ = 0, enumb = 0;
  utelem(lseq, i, flag, name, occ, enumb);
  const int code = jbyt(flag, kPosCodeBit, kPosCodeLen);
  const bool dump = jbit(flag, bit) != 0;
  isp_out = 0;
  if (dump) {
    if (second)
      fio::write(echo(), "(' '/' TMSCND.  Entering element \"',a,'\".')", {trimmed(name)});
    else
      fio::write(echo(), "(' '/' TMFRST.  Entering \"',a,'\".')", {trimmed(name)});
  }
  if (code != kPosEnd && refer[kRfAli] != 0)
    misalignment(i, true, second, dump, orbit, re, te, acc);
  if (code == kPosElem) {
    if (elem()) isp_out = isp(elem());
    bool fmap = false;
    double el = 0.0;
    Tmview v;
    tmmapv(true, true, orbit, fmap, el, ek, re, te, v);
    if (fmap) {
      accumulate(second, v.re, v.te, acc, v.z);
      optic1.w[kOwS] += el;
    } else if (dump) {
      // An identity map need not write its arrays: show the identity, not
      // what the previous map left there.
      m66one(re);
      std::memset(te, 0, 216 * sizeof(double));
      v = {re, te, nullptr};
    }
    if (dump) {
      dump_matrix("Element transfer matrix:", v.re);
      if (second) dump_second(v.te);
      dump_orbit(orbit);
    }
  }
  if (code != kPosBegin && refer[kRfAli] != 0)
    misalignment(i, false, second, dump, orbit, re, te, acc);
}

bool overflow(const double* orbit) {
  for (int k = 0; k < 6; ++k)
    if (std::fabs(orbit[k]) >= kOrbitLimit) return true;
  return false;
}

void start_walk(bool second) {
  for (int k = 0; k < 6; ++k) optic1.w[kOwX + k] = optic0.w[kOwX + k];
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  optic1.w[kOwS] = 0.0;
  m66one(maptrn.rt);
  if (second) std::memset(maptrn.tt, 0, sizeof maptrn.tt);
}

// The walk shared by tmfrst and tmscnd.
void walk(int32_t lseq_in, bool second, int32_t* fail) {
  // The line bank may move when element maps book banks.
  int32_t lseq = hold_line(lseq_in);
  const int32_t first = IQ(lseq + kSqFirst), last = IQ(lseq + kSqLast);
  start_walk(second);
  Tmrows acc;
  tmrone(second, acc);
  if (fail) *fail = 0;
  for (int i = first; i <= last; ++i) {
    int code = 0;
    position(lseq, i, second, code, &acc);
    if (fail && overflow(&optic1.w[kOwX])) {
      *fail = 1;
      break;
    }
    lseq = tmlink[0];
  }
  tmrout(acc, maptrn.rt, maptrn.tt);
  tmlink[0] = 0;
}

// ------------------------------------------------------------ threader
constexpr int kSlots = 500;
int next_slot(int k) { return k % kSlots + 1; }
int prev_slot(int k) { return k == 1 ? kSlots : k - 1; }
bool corrector(int code) { return code >= kEcHkicker && code <= kEcVkicker; }

// Map element (i, k), 1-based, of a 6x6 matrix.
double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Adds kick to the setting of plane (1 x, 2 y) of the corrector at slot k;
// false when the correction table or the corrector's bank is missing.
bool add_kick(int32_t lseq, int k, int plane, double kick) {
  const int32_t ltab = LQ(lseq - kSqCotb);
  const int pos = thrcmi.slotpos[k - 1];
  const int32_t lc = ltab != 0 && pos <= IQ(ltab + kBkNl) ? LQ(ltab - pos) : 0;
  if (lc == 0) {
    char text[120];
    std::memset(text, ' ', sizeof text);
    fio::swrite(std::span<char>(text, 120), "('kick not active: ',i6)", {k});
    aawarn("tmthrd", 1, text, 120);
    return false;
  }
  codata.w[kCdX] = QD(lc + kCbX);
  codata.w[kCdY] = QD(lc + kCbY);
  codata.w[plane - 1] += kick;
  QD(lc + kCbX) = codata.w[kCdX];
  QD(lc + kCbY) = codata.w[kCdY];
  return true;
}

// One threader step at position pos with the current slot cur: kicks for
// the two nearest usable correctors of the plane, or a move of the start
// orbit (restart 0).
void tmthrd(int32_t lseq, int pos, int cur, int plane, int& restart) {
  const int c = plane == 1 ? 1 : 3, cp = c + 1;
  const int cls = plane == 1 ? 14 : 16;
  const double* tol = thrcmr.tol;
  restart = cur;
  const double* mh = thrcmr.slotmap[cur - 1];
  const double* oh = thrcmr.slotorb[cur - 1];
  int k1 = 0, k2 = 0;
  int j = cur;
  for (int n = 1; n < thrcmi.stored; ++n) {
    j = prev_slot(j);
    if (thrcmi.slotcls[j - 1] != cls) continue;
    if (k1 == 0) {
      k1 = j;
      continue;
    }
    k2 = j;
    double i1[36], i2[36], p[36], a1[36], a2[36];
    m66inv(thrcmr.slotmap[k1 - 1], i1);
    m66inv(thrcmr.slotmap[k2 - 1], i2);
    m66mpy(thrcmr.slotmap[k1 - 1], i2, p);
    bool ok = !(tol[4] > std::fabs(at(p, c, cp)) ||
                tol[5] > std::fabs(1.0 - std::fabs(at(p, cp, cp))));
    double d = 0.0;
    if (ok) {
      m66mpy(mh, i1, a1);
      m66mpy(mh, i2, a2);
      d = at(a2, c, cp) * at(a1, cp, cp) - at(a2, cp, cp) * at(a1, c, cp);
      ok = !(tol[4] > std::fabs(d));
    }
    if (!ok) {
      k1 = k2;  // the farther corrector becomes the nearer one of the next pair
      k2 = 0;
      continue;
    }
    const double rc = -(oh[c - 1] - thrcmr.ref[c - 1]), rcp = -(oh[cp - 1] - thrcmr.ref[cp - 1]);
    const double kick1 = (at(a2, c, cp) * rcp - rc * at(a2, cp, cp)) / d;
    const double kick2 = (at(a1, cp, cp) * rc - at(a1, c, cp) * rcp) / d;
    if (!add_kick(lseq, k1, plane, kick1)) return;
    if (!add_kick(lseq, k2, plane, kick2)) return;
    restart = prev_slot(k2);
    int nback = cur - restart;
    if (nback < 0) nback += kSlots;
    thrcmi.stored -= nback;
    for (int s = next_slot(restart), m = 1; m < nback; ++m, s = next_slot(s))
      thrcmi.accepted[thrcmi.slotpos[s - 1]] = 1;
    return;
  }
  // No usable pair: move the start orbit in this plane.
  double a[36];
  m66inv(mh, a);
  double* x0 = &optic0.w[kOwX];
  const double dc = at(a, c, c) * oh[c - 1] + at(a, c, cp) * oh[cp - 1];
  const double dcp = at(a, cp, c) * oh[c - 1] + at(a, cp, cp) * oh[cp - 1];
  x0[c - 1] -= dc;
  x0[cp - 1] -= dcp;
  restart = 0;
  for (int q = thrcmi.mark + 1; q <= pos - 1; ++q) thrcmi.accepted[q] = 1;
  thrcmi.mark = std::max(pos - 1, thrcmi.mark);
}

void write_orbit_file(int first, int reached) {
  char name[80];
  aafill(name, 80, "threader.orbit");
  int32_t unit = 0, ierr = 0;
  flopen(std::string_view(name, 80), "SWFD", 0, 0, unit, ierr);
  if (ierr) return;
  fio::write(
      unit,
      "('# ipos', t14, 's', t28, 'x', t41, 'p_x', t56, 'y', t69, 'p_y', t83, '-ct', t97, 'd_p')");
  auto line = [&](int i) {
    const double* o = thrcmr.posorb[i].data();
    fio::write(unit, "(i6, 1p, 7e14.6)", {i, thrcmr.poslen[i], fio::arr(o, 6)});
  };
  line(first);
  for (int i = first + 1; i <= reached; ++i)
    if (thrcmr.poslen[i] > thrcmr.poslen[i - 1]) line(i);
  flclos(unit, ierr);
  if (ierr == 0) aainfo("tmfrst", "Threader orbit written into threader.orbit");
}

// tmfrst with the threader on.
void threaded_walk(int32_t lseq_in, int32_t& fail) {
  int32_t lseq = hold_line(lseq_in);
  const int first = IQ(lseq + kSqFirst), last = IQ(lseq + kSqLast);
  fail = 0;
  thrcmi.runs += 1;
  thrcmi.accepted.assign(size_t(last) + 1, 0);
  thrcmr.posorb.assign(size_t(last) + 1, {});
  thrcmr.poslen.assign(size_t(last) + 1, 0.0);
  for (double& r : thrcmr.ref) r = 0.0;
  int steps = 0, arrivals = 0, cur = 0, reached = first - 1;
  bool restart_line = true;
  int i = first;
  int last_class = 0;
  double* orbit = &optic1.w[kOwX];
  for (;;) {
    if (restart_line) {
      restart_line = false;
      start_walk(false);
      thrcmi.stored = 0;
      cur = 0;
      thrcmi.mark = first - 1;
      i = first;
      last_class = 0;
    }
    if (i > last) break;
    cur = next_slot(cur);
    if (thrcmi.stored < kSlots) thrcmi.stored += 1;
    thrcmi.slotcls[cur - 1] = 0;
    thrcmi.slotpos[cur - 1] = i;
    int code = 0;
    position(tmlink[0], i, false, code, nullptr);
    lseq = tmlink[0];
    if (code != 0) last_class = code;
    thrcmi.slotcls[cur - 1] = code;
    thrcmr.slotlen[cur - 1] = optic1.w[kOwS];
    std::memcpy(thrcmr.slotorb[cur - 1], orbit, 6 * sizeof(double));
    std::memcpy(thrcmr.slotmap[cur - 1], maptrn.rt, 36 * sizeof(double));
    int plane = 0;
    if (i == last) {
      if (arrivals == 2) break;
      ++arrivals;
      for (int k = 0; k < 6; ++k) thrcmr.ref[k] = optic0.w[kOwX + k];
      plane = arrivals;
    } else if (!thrcmi.accepted[i]) {
      for (int k = 0; k < 4 && plane == 0; ++k)
        if (std::fabs(orbit[k] - thrcmr.ref[k]) > thrcmr.tol[k] && !corrector(last_class))
          plane = k < 2 ? 1 : 2;
    }
    if (plane != 0) {
      int restart = 0;
      tmthrd(lseq, i, cur, plane, restart);
      lseq = tmlink[0];
      if (++steps > thrcmi.limit) {
        char text[120];
        std::memset(text, ' ', sizeof text);
        fio::swrite(std::span<char>(text, 120),
                    "('over ',i6,' restart iterations -> Threader exit')", {thrcmi.limit});
        aawarn("tmfrst", 1, text, 120);
        fail = 1;
        break;
      }
      if (restart == 0) {
        restart_line = true;
        continue;
      }
      cur = restart;
      std::memcpy(orbit, thrcmr.slotorb[cur - 1], 6 * sizeof(double));
      std::memcpy(maptrn.rt, thrcmr.slotmap[cur - 1], 36 * sizeof(double));
      optic1.w[kOwS] = thrcmr.slotlen[cur - 1];
      last_class = thrcmi.slotcls[cur - 1];
      i = thrcmi.slotpos[cur - 1] + 1;
      continue;
    }
    if (i != last) {
      std::memcpy(thrcmr.posorb[i].data(), orbit, 6 * sizeof(double));
      thrcmr.poslen[i] = optic1.w[kOwS];
      reached = std::max(reached, i);
      if (overflow(orbit)) {
        fail = 1;
        break;
      }
    }
    ++i;
  }
  tmlink[0] = 0;
  if (thrcml.w[kThFile] && reached >= first) write_orbit_file(first, reached);
}

}  // namespace

void tmfrst(int32_t lseq, int32_t& eflag) {
  if (thrcml.w[kThOn])
    threaded_walk(lseq, eflag);
  else
    walk(lseq, false, &eflag);
  // Every walk ends with the threader off.
  thrcml.w[kThOn] = false;
}

void tmscnd(int32_t lseq) { walk(lseq, true, nullptr); }

void tmrefe(int32_t lseq) {
  const double dp = beaaux.w[kBaDeltap];
  int32_t saved[10];
  for (int k = 0; k < 10; ++k) {
    saved[k] = stflag.w[10 + k];
    stflag.w[10 + k] = 0;
  }
  beaaux.w[kBaDeltap] = 0.0;
  beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
  beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  optic1.w[kOwS] = 0.0;
  hold_line(lseq);
  refer[kRfWDir] = LQ(lseq - kSqDir);
  refer[kRfWFlg] = LQ(lseq - kSqFlg);
  Tmrows acc;
  tmrone(false, acc);
  // Nothing a map reads changes along the walk: the memo serves the
  // elements met again (unless a caller's memo is on already).
  const bool memo = !tmmemo_active();
  if (memo) tmmemo(true);
  const int32_t first = IQ(lseq + kSqFirst), last = IQ(lseq + kSqLast);
  double ek[6], re[36], te[216], orbit[6] = {0};
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(lseq, i, flag, name, occ, enumb);
    refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
    if (jbyt(flag, kPosCodeBit, kPosCodeLen) != kPosElem) continue;
    const bool dump = jbit(flag, kFlagRefer) != 0;
    if (dump) fio::write(echo(), "(' '/' TMREFE.  Entering element \"',a,'\".')", {trimmed(name)});
    bool fmap = false;
    double el = 0.0;
    Tmview v;
    tmmapv(false, false, orbit, fmap, el, ek, re, te, v);
    if (fmap) {
      accumulate(false, v.re, te, &acc, v.z);
      optic1.w[kOwS] += el;
    } else if (dump) {
      m66one(re);  // as in the walk above
      v.re = re;
    }
    if (dump) dump_matrix("Element transfer matrix:", v.re);
    lseq = tmlink[0];
  }
  tmrout(acc, maptrn.rt, nullptr);
  if (memo) tmmemo(false);
  tmlink[0] = 0;
  for (int k = 0; k < 10; ++k) stflag.w[10 + k] = saved[k];
  beaaux.w[kBaDeltap] = dp;
  const double eta = (1.0 + dp) * beaaux.w[kBaBeta] * beaflt.w[kBfGamma];
  beaaux.w[kBaGammaDp] = std::sqrt(1.0 + eta * eta);
  beaaux.w[kBaBetaDp] = eta / beaaux.w[kBaGammaDp];
}
