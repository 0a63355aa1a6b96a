// Printed blocks of the beam shared by several reports: enprem
// (emittances), enprgl (global parameters, sets the transition gamma) and
// enprrf (the RF cavities). All go to the print stream.
#include "optics/enfix.h"

#include <cmath>
#include <string_view>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/ut.h"
#include "model/en.h"
#include "optics/tm.h"
#include "platform/fio.h"

// Formats beam and ring records as report blocks, scaling stored values to the printed units.
// Derived figures are read as enfix or enfreq last left them, so those must run first. Only enprgl
// writes back to the beam records; enprrf walks the cavity chain and prints one row per element.
void enprem() {
  fio::write(zunit.w[kZuPrint],
             "(' '/' Emittances:'/' '/"
             "t6,'Ex',t16,e16.6,' pi*mm*mrad',t48,'sigx',t58,f14.6,' mm'/"
             "t6,'Ey',t16,e16.6,' pi*mm*mrad',t48,'sigy',t58,f14.6,' mm'/"
             "t6,'Et',t16,e16.6,' pi*mm*mrad',t48,'sigt',t58,f14.6,' mm',"
             "t88,'sigE',t96,f14.6,' 1/1000')",
             {beaflt.w[kBfEx] * 1e6, beaaux.w[kBaSigx] * 1e3, beaflt.w[kBfEy] * 1e6,
              beaaux.w[kBaSigy] * 1e3, beaflt.w[kBfEt] * 1e6, beaflt.w[kBfSigt] * 1e3,
              beaflt.w[kBfSige] * 1e3});
}

void enprgl() {
  double alfa = beaaux.w[kBaAlfa];
  // Inverts alfa = 1/gtr^2 and carries the sign of alfa over to gtr, so the root stays real:
  // 0.0025 gives 20, -0.0025 gives -20, and zero gives 0.
  double gtr = alfa > 0 ? std::sqrt(1 / alfa) : alfa < 0 ? -std::sqrt(-1 / alfa) : 0;
  beaaux.w[kBaGamtr] = gtr;
  double g = beaflt.w[kBfGamma];
  // Same slip formula as in enfreq; a zero gamma yields 0 instead of a division by zero.
  double eta = g != 0 ? alfa - 1 / (g * g) : 0;
  // In MHz, so its reciprocal is in microseconds: 0.5 gives 2.
  double f0 = beaaux.w[kBaFreq0];
  // A line of zero length has no revolution period.
  double t0 = f0 != 0 ? 1 / f0 : 0;
  fio::write(zunit.w[kZuPrint],
             "(' '/' Global parameters for ',a,'S, radiate = ',l1,':'/' '/"
             "t6,'C',t16,f14.6,' m',t46,'f0',t56,f14.6,' MHz',"
             "t86,'T0',t96,f14.6,' microseconds'/"
             "t6,'alfa',t16,e18.6,t46,'eta',t56,e18.6,"
             "t86,'gamma(tr)',t96,f14.6/"
             "t6,'Bcurrent',t16,f14.6,' A/bunch',t46,'Kbunch',t56,f14.6,"
             "t86,'Npart',t96,e18.6,' per bunch'/"
             "t6,'E',t16,f14.6,' GeV',t46,'gamma',t56,f14.6,"
             "t86,'beta',t96,f14.6)",
             {aatrim(beanam.part, 16), bealog.w[kBlRadiate], optic0.w[kOwS], f0, t0, alfa, eta, gtr,
              beaflt.w[kBfCurrent], beaflt.w[kBfKbunch], beaflt.w[kBfNpart], beaflt.w[kBfEnergy], g,
              beaaux.w[kBaBeta]});
}

void enprrf() {
  int u = zunit.w[kZuPrint];
  fio::write(u,
             "(' '/' RF system:'/' '/' Cavity',t40,'L',t57,'volt',"
             "t78,'lag',t92,'frequency',t109,'harmon',t119,'occur.'/"
             "' name',t40,'m',t59,'MV',t98,'MHz')");
  int n;
  int32_t lkey;
  difind(kDirKey, "RFCAVITY", n, lkey);
  // The headings are already out by now, so without the keyword the block is just a title.
  if (lkey == 0) return;
  for (int32_t l = LQ(lkey - kKwChain); l != 0; l = LQ(l)) {
    double a[4] = {0, 0, 0, 0};
    int32_t h = 0;
    utgflt(l, kAtL, kRcFreq, a);  // L, VOLT, LAG, FREQ
    utgint(l, kRcHarmon, kRcHarmon, &h);
    char name[16];
    diname(kDirBank, IQ(l + kCmDir), name);
    // The last column is the occurrence count that enfix accumulates in the bank's numeric ID; the
    // frequency is harmonic number times f0, stored by setfreq.
    fio::write(u, "(' ',a16,t21,4f20.6,i14,i10)",
               {std::string_view(name, 16), a[0], a[1], a[2], a[3], h, IQ(l + kBkIdn)});
  }
}
