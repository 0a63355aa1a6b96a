// Line maps: the orbit and first-order map about it (tmfrst), the
// second-order map about the start orbit (tmscnd), and the reference map of
// the ideal line (tmrefe), walked position by position with misalignments.
#include "optics/tm.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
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

// The walk shared by tmfrst and tmscnd.
void walk(int32_t lseq_in, bool second, int32_t* fail) {
  // The line bank may move when element maps book banks.
  int32_t lseq = hold_line(lseq_in);
  const int32_t first = IQ(lseq + 2), last = IQ(lseq + 3);
  for (int k = 0; k < 6; ++k) optic1.w[6 + k] = optic0.w[6 + k];
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  optic1.w[30] = 0.0;
  m66one(maptrn.rt);
  if (second) std::memset(maptrn.tt, 0, sizeof maptrn.tt);
  if (fail) *fail = 0;
  double* orbit = &optic1.w[6];
  double ek[6], re[36], te[216];
  const int bit = second ? kFlagSecond : kFlagFirst;
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(lseq, i, flag, name, occ, enumb);
    const int code = jbyt(flag, 1, 3);
    const bool dump = jbit(flag, bit) != 0;
    if (dump) {
      if (second)
        fio::write(echo(), "(' '/' TMSCND.  Entering element \"',a,'\".')", {trimmed(name)});
      else
        fio::write(echo(), "(' '/' TMFRST.  Entering \"',a,'\".')", {trimmed(name)});
    }
    if (code != 3 && refer[1] != 0) {
      tmali1(i, second, orbit, orbit, re, te);
      if (second)
        tmcat(true, re, te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
      else
        m66mpy(re, maptrn.rt, maptrn.rt);
      if (dump) {
        dump_matrix("Misalignment at entrance:", re);
        dump_orbit(orbit);
      }
    }
    if (code == 1) {
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, orbit, fmap, el, ek, re, te);
      if (fmap) {
        if (second)
          tmcat(true, re, te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
        else
          m66mpy(re, maptrn.rt, maptrn.rt);
        optic1.w[30] += el;
      }
      if (dump) {
        dump_matrix("Element transfer matrix:", re);
        if (second) dump_second(te);
        dump_orbit(orbit);
      }
    }
    if (code != 2 && refer[1] != 0) {
      tmali2(i, second, orbit, orbit, re, te);
      if (second)
        tmcat(true, re, te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
      else
        m66mpy(re, maptrn.rt, maptrn.rt);
      if (dump) {
        dump_matrix("Misalignment at exit:", re);
        dump_orbit(orbit);
      }
    }
    if (fail) {
      for (int k = 0; k < 6; ++k)
        if (std::fabs(orbit[k]) >= kOrbitLimit) {
          *fail = 1;
          return;
        }
    }
    lseq = tmlink[0];
  }
  tmlink[0] = 0;
}

}  // namespace

void tmfrst(int32_t lseq, int32_t& eflag) { walk(lseq, false, &eflag); }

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
  optic1.w[30] = 0.0;
  hold_line(lseq);
  refer[37] = LQ(lseq - 1);
  refer[39] = LQ(lseq - 2);
  m66one(maptrn.rt);
  const int32_t first = IQ(lseq + 2), last = IQ(lseq + 3);
  double ek[6], re[36], te[216], orbit[6] = {0};
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(lseq, i, flag, name, occ, enumb);
    refer[1] = refer[9] = refer[5] = 0;
    if (jbyt(flag, 1, 3) != 1) continue;
    const bool dump = jbit(flag, kFlagRefer) != 0;
    if (dump) fio::write(echo(), "(' '/' TMREFE.  Entering element \"',a,'\".')", {trimmed(name)});
    bool fmap = false;
    double el = 0.0;
    tmmap(false, false, orbit, fmap, el, ek, re, te);
    if (fmap) {
      m66mpy(re, maptrn.rt, maptrn.rt);
      optic1.w[30] += el;
    }
    if (dump) dump_matrix("Element transfer matrix:", re);
    lseq = tmlink[0];
  }
  tmlink[0] = 0;
  for (int k = 0; k < 10; ++k) stflag.w[10 + k] = saved[k];
  beaaux.w[kBaDeltap] = dp;
  const double eta = (1.0 + dp) * beaaux.w[kBaBeta] * beaflt.w[kBfGamma];
  beaaux.w[kBaGammaDp] = std::sqrt(1.0 + eta * eta);
  beaaux.w[kBaBetaDp] = eta / beaaux.w[kBaGammaDp];
}
