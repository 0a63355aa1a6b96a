// Sector maps: the SECTORMAP command (twsmap) walks the working line from
// its start, accumulating the second-order map of each sector about the
// closed orbit in maptrn, and at every position selected with bit 8 of its
// flag word writes the sector's map about zero (twwmap) to a text file:
//   head:  the run title (a80); "date""time" and DELTAP (e20.10);
//   per selected position: s (g20.6) and the 16-character name (a20), then
//   EK (1 record), R column by column (6 records), T in storage order
//   (36 records), all "(6e16.8)".
#include "optics/tw.h"

#include <cstring>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "platform/fio.h"

namespace {

constexpr int kX = kOwX, kS = kOwS;

// Entrance or exit misalignment of the current position after the
// accumulated map, moving the running orbit.
void misalign(int pos, bool entry) {
  double* orbit = &optic1.w[kX];
  if (entry)
    tmali1(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  else
    tmali2(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  tmcat(true, mapelm.re, mapelm.te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
}

}  // namespace

void twwmap(int unit, double s, const char* name, int, double* r, double* t, double* orb1,
            const double* orb2) {
  // Re-expand about zero: EK = orb2 - R orb1 + T orb1 orb1, R := R - 2 T orb1.
  double ek[6];
  for (int i = 0; i < 6; ++i) {
    double a = orb2[i];
    for (int k = 0; k < 6; ++k) {
      double tk = 0.0;
      for (int l = 0; l < 6; ++l) tk += t[i + 6 * k + 36 * l] * orb1[l];
      a -= (r[i + 6 * k] - tk) * orb1[k];
      r[i + 6 * k] -= 2.0 * tk;
    }
    ek[i] = a;
  }
  const double* pe = ek;
  const double* pr = r;
  const double* pt = t;
  fio::write(unit, "(g20.6,a20)", {s, std::string_view(name, 16)});
  fio::write(unit, "(6e16.8)", {fio::arr(pe, 6), fio::arr(pr, 36), fio::arr(pt, 216)});
  for (int i = 0; i < 6; ++i) orb1[i] = orb2[i];
  m66one(r);
  std::memset(t, 0, 216 * sizeof(double));
}

void twsmap() {
  int ierr = 0;
  lnchck("TWISS ", ierr);
  if (ierr) return;
  if (!enready("TWISS ")) return;
  const int32_t lcmd = refer[kRfCmd];
  char file[80];
  flnset("map", file, 80);
  utgstr(lcmd, 1, 1, file, 80);
  double deltap = 0.0;
  utgflt(lcmd, 2, 2, &deltap);
  int32_t unit = 0, e = 0;
  flopen(std::string_view(file, 80), "SWFD", 0, 0, unit, e);
  if (e) return;
  fio::write(unit, "(a80/'\"',a8,'\"','\"',a8,'\"',e20.10)",
             {std::string_view(header.c, 80), std::string_view(header.c + kHdDate, 8),
              std::string_view(header.c + kHdTime, 8), deltap});
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast];
  enfix();
  enfreq(deltap);
  bool fail = false;
  tmturn(refer[kRfLine], deltap, fail);
  if (!fail) {
    double* o = optic1.w;
    o[kS] = 0.0;
    std::memcpy(&o[kX], &optic0.w[kX], 6 * sizeof(double));
    m66one(maptrn.rt);
    std::memset(maptrn.tt, 0, sizeof maptrn.tt);
    for (int i = first; i <= last; ++i) {
      int32_t flag = 0;
      char name[16];
      int occ = 0, enumb = 0;
      utelem(refer[kRfLine], i, flag, name, occ, enumb);
      if (poscode(flag) == kPosElem) {
        if (refer[kRfAli] != 0) misalign(i, true);
        bool fmap = false;
        double el = 0.0;
        tmmap(true, true, &o[kX], fmap, el, mapelm.ek, mapelm.re, mapelm.te);
        if (fmap) tmcat(true, mapelm.re, mapelm.te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
        if (refer[kRfAli] != 0) misalign(i, false);
        o[kS] += el;
      }
      if (flag & posbit(kBitOptics))
        twwmap(unit, o[kS], name, occ, maptrn.rt, maptrn.tt, &optic0.w[kX], &o[kX]);
    }
  }
  char fname[80];
  flname(unit, fname, 80);
  int32_t ec = 0;
  flclos(unit, ec);
  if (fail || ec || status.w[kStErr]) return;
  aainfo("TWSMAP", "Sector maps written on file: " + std::string(fname, 80));
}
