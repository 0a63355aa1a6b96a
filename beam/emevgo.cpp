// EIGEN: emevdo (command), emevgo (closed orbit and eigenvectors carried
// along the used line with the phase of each mode), emevpr (the
// "Eigenmodes." listing) and emevsv (the table of 47 columns: NAME, S, the
// orbit, the eigenvector matrix by columns, MU1-MU3).
//
// The table is held in twlink link 4 and its row buffer in link 3 while
// the walk fills it; beaaux words 2, 12 (and 21 with stable synchrotron
// motion) receive the total phase advances times the superperiods.
#include "beam/em.h"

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

// Carries the eigenvectors of the one-turn map along the used line, counts the phase of every mode
// in turns, and sends both to a listing and, if a name was given, to a table. emevdo checks line
// and energy and passes the table name to emevgo. There emstart must succeed first, since it
// supplies the starting eigenvectors, orbit, dispersion and stability flags; emwalk then calls
// back for maps, reports and SIGMA0 points. Position, orbit and dispersion are shared through
// optic1, while em and amu are updated in place.
constexpr int kCols = 47;

// Indices count from 1 and columns lie one after another, so at(m, 3, 2) reads m[8].
inline double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Listing state of one EIGEN command.
EmPage list;

// The 47 columns: NAME S XCO ... PTCO, component j of eigenvector column k
// as Ejk (by columns), MU1 MU2 MU3.
constexpr const char* kNames[kCols] = {"NAME", "S",   "XCO", "PXCO", "YCO", "PYCO", "TCO", "PTCO",
                                       "E11",  "E21", "E31", "E41",  "E51", "E61",  "E12", "E22",
                                       "E32",  "E42", "E52", "E62",  "E13", "E23",  "E33", "E43",
                                       "E53",  "E63", "E14", "E24",  "E34", "E44",  "E54", "E64",
                                       "E15",  "E25", "E35", "E45",  "E55", "E65",  "E16", "E26",
                                       "E36",  "E46", "E56", "E66",  "MU1", "MU2",  "MU3"};
// The name order has to match the order in which emevsv fills its values, because emtsave pairs
// them by index alone: column c takes v[c - 1], and column 0 is the text NAME.
constexpr EmTable kTable = {kCols, kNames, "EIGEN", "EMEVSV"};

// The walk's line, kept where collections relocate it.
LinkArea evlink;

}  // namespace

void emevdo() {
  int ierr = 0;
  lnchck("EMEVDO", ierr);
  if (ierr) return;
  if (!enready("EMEVDO")) return;
  char tab[16];
  // A name left all blank is what emtopen takes as "no table wanted".
  std::memset(tab, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, tab);
  emevgo(tab);
}

void emevgo(const char* tabnam) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  double amu[3] = {0, 0, 0};
  double em[36];
  // An unstable or failed start returns here, before a table is created or a listing begun.
  if (!emstart(refer[kRfLine], "EMEVGO", "EIGEN", em)) return;
  // Read only after emstart, which sets the flag. A successful start with the flag at zero means a
  // static map, so l3 also decides whether dispersion is carried.
  const bool l3 = status.w[kStStabL] != 0;

  twlkin();
  if (!emtopen(kTable, tabnam)) return;
  optic1.w[kOwS] = 0.0;
  // Code 0 resets the page state and returns before the name is read, so a null name is allowed
  // here.
  emevpr("EIGEN", 0, nullptr, 0, 0, em, amu);

  lkreg(evlink, "/EVLINK/", 1);
  auto apply = [&](const double* r) { emmove(r, l3, em, amu); };
  auto report = [&](const EmStep& e) {
    if (e.fprt) emevpr("EIGEN", e.code, e.name, e.enumb, e.occ, em, amu);
    if (e.fsav) emevsv(2, e.name, e.i, em, amu);
  };
  emwalk(
      evlink, &optic1.w[kOwX], apply, [&](const double* r, const double*) { apply(r); }, report,
      [&](int i) { empoint(i, em); });

  const int u = zunit.w[kZuPrint];
  const int n = rngint.w[kRiSuper];
  prline(u);
  // amu holds turns for one pass of the line: 2.31 with 4 superperiods gives Q1 = 9.24.
  beaaux.w[kBaQx] = amu[0] * n;
  beaaux.w[kBaQy] = amu[1] * n;
  if (l3) {
    // The third phase can run negative, so its size is reported. Without stable synchrotron motion
    // this word keeps its former value.
    beaaux.w[kBaQs] = std::fabs(amu[2]) * n;
    fio::write(u, "(' ',t61,'Q1 = ',f14.6,t87,'Q2 = ',f14.6,t113,'Q3 = ',f14.6)",
               {beaaux.w[kBaQx], beaaux.w[kBaQy], beaaux.w[kBaQs]});
  } else {
    fio::write(u, "(' ',t74,'Q1 = ',f14.6,t100,'Q2 = ',f14.6)", {beaaux.w[kBaQx], beaaux.w[kBaQy]});
  }
  prline(u);
  if (twlink[kTwTable] != 0) emevsv(3, tabnam, 0, em, amu);
}

void emevpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* em, const double* amu) {
  if (code == 0) {
    list = EmPage{};
    return;
  }
  const int u = zunit.w[kZuPrint];
  const bool l3 = status.w[kStStabL] != 0;
  empage(list, 6, 8, cmd, "Eigenmodes.",
         l3 ? "(t8,'Element sequence',t47,'orbit',t60,'Re(1)',t73,'Im(1)',        "
              "t86,'Re(2)',t99,'Im(2)',t112,'Re(3)',t125,'Im(3)')"
            : "(t8,'Element sequence',t47,'orbit',t60,'dispersion',               "
              "t73,'Re(1)',t86,'Im(1)',t99,'Re(2)',t112,'Im(2)')");
  const std::string lab = emlabel(code, ienum);
  const std::string_view name8(elmnam, 8);
  const double* orbit = &optic1.w[kOwX];
  const double* d = &optic1.w[kOwDx];
  if (l3) {
    // Six rows of seven: the orbit value, then row j across all eigenvector columns. Row 2 starts
    // at v[7] with px. The factor 1000 turns metres and radians into the printed mm and mrad.
    double v[42];
    for (int j = 1; j <= 6; ++j) {
      v[7 * (j - 1)] = 1000.0 * orbit[j - 1];
      for (int k = 1; k <= 6; ++k) v[7 * (j - 1) + k] = at(em, j, k);
    }
    const double* p = v;
    fio::write(u,
               "(' ',a5,' ',a8,i4,f10.3,                                           "
               "t31,'x  [mm]',t41,7f13.6/t31,'px [mrad]',t41,7f13.6/              "
               "t31,'y  [mm]',t41,7f13.6/t31,'py [mrad]',t41,7f13.6/              "
               "t31,'t  [mm]',t41,7f13.6/t31,'pt [mrad]',t41,7f13.6/              "
               "t31,'mu [2pi]',t41,3f26.6)",
               {std::string_view(lab), name8, iocc, optic1.w[kOwS], fio::arr(p, 42),
                fio::arr(amu, 3)});
  } else {
    // Four rows of six: orbit, dispersion, then the first four eigenvector columns. The
    // longitudinal rows and the third mode are left out of this layout.
    double v[24];
    for (int j = 1; j <= 4; ++j) {
      v[6 * (j - 1)] = 1000.0 * orbit[j - 1];
      v[6 * (j - 1) + 1] = d[j - 1];
      for (int k = 1; k <= 4; ++k) v[6 * (j - 1) + 1 + k] = at(em, j, k);
    }
    const double* p = v;
    fio::write(u,
               "(' ',a5,' ',a8,i4,f10.3,                                           "
               "t31,'x  [mm]',t41,6f13.6/t31,'px [mrad]',t41,6f13.6/              "
               "t31,'y  [mm]',t41,6f13.6/t31,'py [mrad]',t41,6f13.6/              "
               "t31,'mu [2pi]',t41,2f26.6)",
               {std::string_view(lab), name8, iocc, optic1.w[kOwS], fio::arr(p, 24),
                fio::arr(amu, 2)});
  }
}

// Only mode 2 fills v; emtsave does not read it when closing, so mode 3 may pass it unset.
void emevsv(int mode, const char* name, int ipos, const double* em, const double* amu) {
  double v[kCols - 1];
  if (mode == 2) {
    v[0] = optic1.w[kOwS];
    for (int k = 0; k < 6; ++k) v[1 + k] = optic1.w[kOwX + k];
    // em is stored by columns, just as the names run, so a straight copy fits: E23 is em[13], goes
    // to v[20] and lands in column 21. The orbit above stays in metres and radians, unlike the
    // listing.
    for (int k = 0; k < 36; ++k) v[7 + k] = em[k];
    for (int k = 0; k < 3; ++k) v[43 + k] = amu[k];
  }
  emtsave(mode, kTable, name, ipos, v);
}
