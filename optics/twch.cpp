// twchgo: the chromatic pass of the TWISS command. A second walk over the
// range from the start values in optic0 that carries optic1 (with the
// chromatic functions WX, PHIX, DMUX, WY, PHIY, DMUY and the second-order
// dispersion) through every map with twbttk, prints "Chromatic functions."
// (twchpr), writes the "CHROM" section of the lattice-function file and an
// "RMAT" section of the effective R-matrix file, and fills the BETA0 banks
// of the range with the chromatic values. Warns when an element coupled the
// planes or the RF system or radiation acted.
#include "optics/tw.h"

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

constexpr int kX = kOwX, kS = kOwS, kEnergy = kOwEnergy;

// Misalignment map of the current position (entrance when entry, else
// exit) on the orbit, the effective R-matrix (null when no file reads it)
// and the functions; it has no second-order part.
void misalign(int pos, bool entry, double* reff) {
  double* orbit = &optic1.w[kX];
  if (entry)
    tmali1(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  else
    tmali2(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  std::memset(mapelm.te, 0, sizeof mapelm.te);
  synch.w[kSyLength] = 0.0;
  synchb.tan1 = synchb.tan2 = 0.0;
  if (reff) m66mpy(mapelm.re, reff, reff);
  twbttk(true);
}

// The pass's own walk through the maps of the range.
void walk(int fprint, bool ftape, bool frtape, const int32_t* streams, int first, int last,
          double* reff) {
  double* o = optic1.w;
  // Only the RMATRIX file reads the effective R-matrix.
  double* rmat = frtape ? reff : nullptr;
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    const bool prt = fprint == 1 && (i == first || i == last || (flag & posbit(kBitTwiss)));
    const int code = poscode(flag);
    synch.w[kSyLength] = 0.0;
    synchb.tan1 = synchb.tan2 = 0.0;
    if (code == kPosElem) {
      if (refer[kRfAli] != 0) misalign(i, true, rmat);
      synch.w[kSyLength] = 0.0;
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, &o[kX], fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      if (fmap) {
        if (rmat) m66mpy(mapelm.re, rmat, rmat);
        twbttk(true);
        o[kS] += el;
      }
      if (refer[kRfAli] != 0) misalign(i, false, rmat);
      if (prt) twchpr(name, 4, i, enumb, occ);
      if (ftape) twchtp(2, name, streams[0]);
      if (frtape) twrmtp(2, name, reff, streams[1]);
    } else if (code == kPosBegin) {
      if (prt) twchpr(name, 5, i, enumb, occ);
      if (refer[kRfAli] != 0) misalign(i, true, rmat);
    } else if (code == kPosEnd) {
      if (refer[kRfAli] != 0) misalign(i, false, rmat);
      if (prt) twchpr(name, 6, i, enumb, occ);
    }
    if (flag & posbit(kBitBeta0)) twsbet(i, true);
  }
}

// The pass from twbtgo's record: the same lines at the same positions, then
// the state the walk would have left.
void replay(int fprint, int first, int last) {
  for (int k = 0; k < twrec.n; ++k) {
    const int i = twrec.pos[k];
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    std::memcpy(optic1.w, twrec.optic[k], sizeof twrec.optic[k]);
    const bool prt = fprint == 1 && (i == first || i == last || (flag & posbit(kBitTwiss)));
    const int code = twrec.code[k];
    if (prt && code == kPosElem) twchpr(name, 4, i, enumb, occ);
    if (prt && code == kPosBegin) twchpr(name, 5, i, enumb, occ);
    if (prt && code == kPosEnd) twchpr(name, 6, i, enumb, occ);
    if (flag & posbit(kBitBeta0)) twsbet(i, true);
  }
  std::memcpy(optic1.w, twrec.last, sizeof twrec.last);
  std::memcpy(synch.w, twrec.synch, sizeof twrec.synch);
  synchb.k1 = twrec.synchb[0];
  synchb.tan1 = twrec.synchb[1];
  synchb.tan2 = twrec.synchb[2];
  stflag.w[kSfCoupled] = twrec.coupled;
  stflag.w[kSfRfMet] = twrec.rfmet;
}

void warn2(const char* fmt, bool delta) {
  std::memset(message.l, ' ', sizeof message.l);
  std::span<char> buf(&message.l[0][0], 3 * 120);
  if (delta)
    fio::swrite(buf, fmt, {beaaux.w[kBaDeltap]}, 120);
  else
    fio::swrite(buf, fmt, {}, 120);
  aawarn("TWCHGO", 2, &message.l[0][0], 120);
}

}  // namespace

void twchgo(int fprint, bool ftape, bool frtape, const int32_t* streams) {
  twstrt(ftape, frtape);
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast];
  for (int k = 0; k < 5; ++k) synch.w[k] = 0.0;
  double reff[36];
  m66one(reff);
  char blank[16];
  std::memset(blank, ' ', 16);
  if (fprint) twchpr(blank, 1, 0, 0, 0);
  twtpbg(ftape, frtape, streams, twchtp, reff);
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  if (twrec.valid && !ftape && !frtape) {
    replay(fprint, first, last);
  } else {
    walk(fprint, ftape, frtape, streams, first, last, reff);
  }
  twrec.valid = false;
  if (fprint) twchpr(blank, 7, 0, 0, 0);
  if (ftape) twchtp(3, blank, streams[0]);
  if (frtape) twrmtp(3, blank, reff, streams[1]);
  if (stflag.w[kSfCoupled])
    warn2(
        "('TWISS found transverse coupling for delta(p)/p =',f12.6/"
        "'chromatic functions may be wrong.'/' ')",
        true);
  if (stflag.w[kSfRfMet] || stflag.w[kSfRadiate])
    warn2(
        "('TWISS uses the RF system and synchrotron radiation ',"
        "'only to find the closed orbit.'/"
        "'for optical calculations it ignores both.')",
        false);
}
