// Records of the TWISS family (twlink, twdata, twchar) and of the orbit
// threader (thrcml, thrcmi, thrcmr).
#include "optics/tw.h"

#include "lang/lk.h"

LinkArea twlink;
Twdata twdata;
Twchar twchar = {{' '}};

void twlkin() { lkreg(twlink, "/TWLINK/", 6); }

Thrcml thrcml;
// The orbit-correction command's defaults until it sets its own.
Thrcmi thrcmi = {0, 0, 0, 10000, {}, {}, {}};
Thrcmr thrcmr = {{0.001, 0.00001, 0.001, 0.00001, 1.0, 0.1}, {}, {}, {}, {}, {}, {}};
