// Records of the TWISS family (twlink, twdata, twchar) and of the orbit
// threader (thrcml, thrcmi, thrcmr).
#include "optics/tw.h"

#include <cstring>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"

LinkArea twlink;
Twdata twdata;
Twchar twchar;
Twrec twrec;

void twlkin() {
  if (twlink.base != 0) return;
  lkreg(twlink, "/TWLINK/", 6);
  std::memset(twchar.c, ' ', sizeof twchar.c);
}

double twener() {
  return optic0.w[kOwEnergy] != 0.0 && optlog.w[kOptCavEnergy] ? optic0.w[kOwEnergy]
                                                               : beaflt.w[kBfEnergy];
}

void twstrt(bool ftape, bool frtape) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  double* o = optic1.w;
  std::memcpy(o, optic0.w, kOwS * sizeof(double));
  o[kOwS] = 0.0;
  o[kOwEnergy] = twener();
  if (ftape || frtape) beaflt.w[kBfEnergy] = o[kOwEnergy];
}

Thrcml thrcml;
// The orbit-correction command's defaults until it sets its own.
Thrcmi thrcmi = {0, 0, 0, 10000, {}, {}, {}};
Thrcmr thrcmr = {{0.001, 0.00001, 0.001, 0.00001, 1.0, 0.1}, {}, {}, {}, {}, {}, {}};
