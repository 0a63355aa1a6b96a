// TWISS3: emtwdo (command), emtwgo (the eigenvectors of the one-turn map
// carried along the used line as Mais-Ripken beta, alpha and gamma of
// every plane in every mode, with phases, orbit and dispersion statistics),
// emtwpr (the "Mais-Ripken functions." listing) and emtwsv (the table of 44
// columns).
//
// A LINE attribute gives the periodic start from that line's one-turn map
// (expanded into twlink link 1, dropped at the end). The table is held in
// twlink link 4 while the walk fills it.
#include "beam/em.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "beam/emwalk.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

namespace {

// Turns the eigenvectors of a one-turn map into beta, alpha and gamma for the planes and modes,
// and follows them along the used line. emtwgo takes its start from the used line or from a LINE
// attribute, then lets emwalk drive the callbacks that move the eigenvectors, gather maxima and
// statistics, print and save. The functions are recomputed from em wherever they are needed
// instead of being transported themselves. Orbit, dispersion and position pass through optic1, and
// the stability flags set by emstart choose between the two-mode and three-mode layouts.
constexpr int kCols = 44;

// Both indices count from 1 and the row runs fastest: at(m, 2, 4) is m[19].
inline double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Mode functions of plane j, mode k (1-based), as 3x3 arrays plane fastest.
void functions(const double* e, double* bet, double* alf, double* gam) {
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 3; ++j) {
      // Rows 2j-1 and 2j are coordinate and momentum of plane j; columns 2k-1 and 2k are the pair
      // of mode k. Plane 2 in mode 1 thus uses rows 3 and 4 of columns 1 and 2.
      const double a = at(e, 2 * j - 1, 2 * k - 1), b = at(e, 2 * j - 1, 2 * k);
      const double c = at(e, 2 * j, 2 * k - 1), d = at(e, 2 * j, 2 * k);
      // The plane runs fastest, so plane 2 in mode 3 sits at index 7. The table columns and the
      // maxima rely on this order.
      const int p = (j - 1) + 3 * (k - 1);
      // With a = 2, b = 0, c = d = 0.5 this gives bet = 4, gam = 0.5, alf = 1. In general bet *
      // gam - alf * alf equals (ad - bc) squared, which need not be 1 for a single plane of a
      // coupled mode.
      bet[p] = a * a + b * b;
      gam[p] = c * c + d * d;
      alf[p] = a * c + b * d;
    }
}

// The 44 columns: NAME S, the orbit, the dispersion, the functions of
// plane X, Y, T in mode 1, 2, 3 (BETX1 BETY1 BETT1 BETX2 ...) for BET, ALF
// and GAM, then MU1 MU2 MU3.
constexpr const char* kNames[kCols] = {
    "NAME",  "S",     "XCO",   "PXCO",  "YCO",   "PYCO",  "TCO",   "PTCO",  "DX",
    "DPX",   "DY",    "DPY",   "DT",    "DPT",   "BETX1", "BETY1", "BETT1", "BETX2",
    "BETY2", "BETT2", "BETX3", "BETY3", "BETT3", "ALFX1", "ALFY1", "ALFT1", "ALFX2",
    "ALFY2", "ALFT2", "ALFX3", "ALFY3", "ALFT3", "GAMX1", "GAMY1", "GAMT1", "GAMX2",
    "GAMY2", "GAMT2", "GAMX3", "GAMY3", "GAMT3", "MU1",   "MU2",   "MU3"};
// emtwsv must fill its values in exactly this name order, since rows are stored by index and the
// names are not consulted.
constexpr EmTable kTable = {kCols, kNames, "TWISS3", "EMTWSV"};

// Listing state that outlives a single emtwpr call: the page counters, and the line counts fixed
// when code 0 starts a new listing.
struct Listing {
  EmPage pg;
  int per = 2, head = 6;  // lines of an entry, extra lines of a page head
};
Listing list;

// The lines of the stable modes among the first n (2 or 3) of an entry:
// phase, then beta, gamma and alpha of each of n planes, by format fmt.
void mode_lines(int u, int n, const char* fmt, bool s1, bool s2, const double* amu,
                const double* bet, const double* alf, const double* gam) {
  for (int k = 1; k <= n; ++k) {
    // Mode 3 needs no test of its own, because emtwpr asks for three modes only when the
    // synchrotron motion is stable.
    if ((k == 1 && !s1) || (k == 2 && !s2)) continue;
    double v[10];
    v[0] = amu[k - 1];
    for (int j = 1; j <= n; ++j) {
      // Plane j fills v[3j-2] to v[3j] as beta, gamma, alpha, so plane 2 takes v[4], v[5] and
      // v[6]. This follows the headings; the table keeps the three functions in separate blocks.
      const int p = (j - 1) + 3 * (k - 1);
      v[3 * j - 2] = bet[p];
      v[3 * j - 1] = gam[p];
      v[3 * j] = alf[p];
    }
    fio::write(u, fmt, {k, fio::arr(static_cast<const double*>(v), 1 + 3 * n)});
  }
}

LinkArea t3link;

}  // namespace

void emtwdo() {
  int ierr = 0;
  lnchck("EMTWDO", ierr);
  if (ierr) return;
  if (!enready("EMTWDO")) return;
  // These type codes are nonzero for attributes that were given; emtwgo tests the third one to see
  // whether there is a LINE.
  int32_t itype[64] = {0};
  utgtyp(refer[kRfCmd], itype);
  char tab[16];
  std::memset(tab, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, tab);
  emtwgo(itype, tab, 3);
}

// An iline of 0 skips the LINE test, so a caller without that attribute, such as emnorm, always
// starts from the used line.
void emtwgo(const int32_t* itype, const char* tabnam, int iline) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  twlkin();
  // Cleared before the first exit that calls emdrop, so that a link left by an earlier command is
  // not dropped.
  twlink[kTwLine] = 0;
  int32_t lmap = refer[kRfLine];
  // lmap supplies the periodic start only; the walk, its range and the superperiods still belong
  // to the used line.
  if (iline > 0 && itype[iline - 1] != 0 && !emexpand(iline, lmap)) return;
  double em[36];
  // From here on the early exits go through emdrop, since a temporary LINE expansion may exist.
  if (!emstart(lmap, "EMTWGO", "TWISS3", em)) return emdrop();
  const bool l3 = status.w[kStStabL] != 0;

  double bmax[9], gmax[9], alf[9];
  // The start point seeds the maxima, because the walk callback sees the functions only after a
  // map has been applied. alf has no maximum and serves as scratch space.
  functions(em, bmax, alf, gmax);
  double amu[3] = {0, 0, 0};
  EmStats st;
  // Takes the orbit and dispersion that emstart has just put into optic1, so it cannot come
  // earlier.
  emsini(st);
  if (!emtopen(kTable, tabnam)) return emdrop();
  optic1.w[kOwS] = 0.0;
  emtwpr("TWISS3", 0, nullptr, 0, 0, em, amu);

  lkreg(t3link, "/T3LINK/", 1);
  auto apply = [&](const double* r) { emmove(r, l3, em, amu); };
  // Maps that emwalk hands to apply move the eigenvectors without counting; only those handed here
  // enter the maxima and the statistics.
  auto element = [&](const double* r, const double*) {
    apply(r);
    double bet[9], gam[9];
    functions(em, bet, alf, gam);
    for (int p = 0; p < 9; ++p) {
      bmax[p] = std::max(bmax[p], bet[p]);
      gmax[p] = std::max(gmax[p], gam[p]);
    }
    emsadd(st);
  };
  auto report = [&](const EmStep& e) {
    if (e.fprt) emtwpr("TWISS3", e.code, e.name, e.enumb, e.occ, em, amu);
    if (e.fsav) emtwsv(2, e.name, e.i, em, amu);
  };
  emwalk(t3link, &optic1.w[kOwX], apply, element, report, [&](int i) { empoint(i, em); });

  const int u = zunit.w[kZuPrint];
  const int n = rngint.w[kRiSuper];
  prline(u);
  beaaux.w[kBaQx] = amu[0] * n;
  beaaux.w[kBaQy] = amu[1] * n;
  auto b3 = [&](const double* a, int j, int k) { return a[(j - 1) + 3 * (k - 1)]; };
  if (!l3) {
    double v[10];
    const double q[2] = {beaaux.w[kBaQx], beaaux.w[kBaQy]};
    for (int k = 1; k <= 2; ++k) {
      // Five values for each mode: tune, two beta maxima, two gamma maxima. Mode 2 begins at v[5].
      double* p = v + 5 * (k - 1);
      p[0] = q[k - 1];
      p[1] = b3(bmax, 1, k);
      p[2] = b3(bmax, 2, k);
      p[3] = b3(gmax, 1, k);
      p[4] = b3(gmax, 2, k);
    }
    const double* pv = v;
    fio::write(u,
               "(t31,'Q [1]',t44,'betx [m]',t60,'bety [m]',t76,                    "
               "'gamx [1/m]',t90,'gamy [1/m]'/                                    "
               "' Mode 1',t20,5f16.6/' Mode 2',t20,5f16.6)",
               {fio::arr(pv, 10)});
  } else {
    beaaux.w[kBaQs] = std::fabs(amu[2]) * n;
    double v[21];
    const double q[3] = {beaaux.w[kBaQx], beaaux.w[kBaQy], beaaux.w[kBaQs]};
    for (int k = 1; k <= 3; ++k) {
      // Seven values for each mode: tune, three beta maxima, three gamma maxima. Mode 3 begins at
      // v[14].
      double* p = v + 7 * (k - 1);
      p[0] = q[k - 1];
      for (int j = 1; j <= 3; ++j) {
        p[j] = b3(bmax, j, k);
        p[3 + j] = b3(gmax, j, k);
      }
    }
    const double* pv = v;
    fio::write(u,
               "(t31,'Q [1]',t44,'betx [m]',t60,'bety [m]',t76,'bett [m]',         "
               "t90,'gamx [1/m]',t106,'gamy [1/m]',t122,'gamt [1/m]'/             "
               "' Mode 1',t20,7f16.6/' Mode 2',t20,7f16.6/                        "
               "' Mode 3',t20,7f16.6)",
               {fio::arr(pv, 21)});
  }
  prline(u);
  // Rescales st in place, so it can be called only once for a walk.
  emsout(st, l3);
  prline(u);
  emdrop();
  if (twlink[kTwTable] != 0) emtwsv(3, tabnam, 0, em, amu);
}

void emtwpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* em, const double* amu) {
  const bool l3 = status.w[kStStabL] != 0;
  const bool s1 = status.w[kStStabX] != 0, s2 = status.w[kStStabY] != 0;
  if (code == 0) {
    list = Listing{};
    // The flags add as 0 or 1. With both transverse modes stable an entry has 4 lines: one orbit
    // line and three modes, or orbit, dispersion and two modes.
    list.per = 2 + s1 + s2;
    list.head = l3 ? 4 : 6;
    return;
  }
  const int u = zunit.w[kZuPrint];
  double bet[9], alf[9], gam[9];
  functions(em, bet, alf, gam);
  // empage adds only this head count after a page break, so the lines of the entry about to be
  // printed have to be included in it.
  empage(list.pg, list.per, list.head + list.per, cmd, "Mais-Ripken functions.",
         l3 ? "(' Element sequence',t50,'x',t60,'px',                             "
              "t80,'y',t90,'py',t110,'t',t120,'pt'/                              "
              "t50,'[mm]',t60,'[mrad]',t80,'[mm]',t90,'[mrad]',                  "
              "t110,'[mm]',t120,'[mrad]'/                                        "
              "t28,'mode',t36,'mu',                                              "
              "t46, 'betx',t56, 'gamx',t66, 'alfx',                              "
              "t76, 'bety',t86, 'gamy',t96, 'alfy',                              "
              "t106,'bett',t116,'gamt',t126,'alft'/                              "
              "t36,'[2pi]',                                                      "
              "t46, '[m]',t56, '[1/m]',t66, '[1]',                               "
              "t76, '[m]',t86, '[1/m]',t96, '[1]',                               "
              "t106,'[m]',t116,'[1/m]',t126,'[1]')"
            : "(' Element sequence',                                              "
              "t55,'x',   t67,'px',    t91,'y',   t103,'py'/                     "
              "t55,'[mm]',t67,'[mrad]',t91,'[mm]',t103,'[mrad]'/                 "
              "t55,'Dx',  t67,'Dpx',   t91,'Dy',  t103,'Dpy'/                    "
              "t55,'[m]', t67,'[rad]', t91,'[m]', t103,'[rad]'/                  "
              "t28,'mode',t37,'mu',                                              "
              "t49,'betx',t61,'gamx',t73,'alfx',                                 "
              "t85,'bety',t97,'gamy',t109,'alfy'/                                "
              "t37,'[2pi]',                                                      "
              "t49,'[m]',t61,'[1/m]',t73,'[1]',                                  "
              "t85,'[m]',t97,'[1/m]',t109,'[1]')");
  const std::string lab = emlabel(code, ienum);
  const std::string_view name8(elmnam, 8);
  const double* orbit = &optic1.w[kOwX];
  const double* d = &optic1.w[kOwDx];
  if (l3) {
    double o[6];
    for (int j = 0; j < 6; ++j) o[j] = 1000.0 * orbit[j];
    fio::write(u, "(' ',a5,' ',a8,i4,f10.3,t32,10x,3(5x,2f10.6,5x))",
               {std::string_view(lab), name8, iocc, optic1.w[kOwS],
                fio::arr(static_cast<const double*>(o), 6)});
    mode_lines(u, 3, "(t31,i1,10f10.5)", s1, s2, amu, bet, alf, gam);
  } else {
    double o[8];
    // o[0] to o[3] hold the orbit in mm and mrad, o[4] to o[7] the unscaled dispersion, matching
    // the two printed lines.
    for (int j = 0; j < 4; ++j) {
      o[j] = 1000.0 * orbit[j];
      o[4 + j] = d[j];
    }
    fio::write(
        u,
        "(' ',a5,' ',a8,i4,f10.3,t32,12x,2(6x,2f12.6,6x)/                   t32,12x,2(6x,2f12.6,6x))",
        {std::string_view(lab), name8, iocc, optic1.w[kOwS],
         fio::arr(static_cast<const double*>(o), 8)});
    mode_lines(u, 2, "(t31,i1,7f12.6)", s1, s2, amu, bet, alf, gam);
  }
}

void emtwsv(int mode, const char* name, int ipos, const double* em, const double* amu) {
  double v[kCols - 1];
  if (mode == 2) {
    double bet[9], alf[9], gam[9];
    functions(em, bet, alf, gam);
    v[0] = optic1.w[kOwS];
    // One copy takes orbit and dispersion together, which requires the six dispersion words to
    // follow the six orbit words in optic1.
    for (int k = 0; k < 12; ++k) v[1 + k] = optic1.w[kOwX + k];
    // Each block holds nine values with the plane fastest: BETX2 is bet[3], goes to v[16] and
    // lands in column 17, behind NAME.
    for (int k = 0; k < 9; ++k) {
      v[13 + k] = bet[k];
      v[22 + k] = alf[k];
      v[31 + k] = gam[k];
    }
    for (int k = 0; k < 3; ++k) v[40 + k] = amu[k];
  }
  emtsave(mode, kTable, name, ipos, v);
}
