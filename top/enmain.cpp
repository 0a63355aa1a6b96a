// The environment process (code 13): enmain dispatches each subprocess
// code to its command (in model/, MAKELUMP in lie/); TITLE is carried out
// here.
#include "top/top.h"

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "model/en.h"

void enmain(int ipr, int isp) {
  switch (isp) {
    case 1: enbeam(); break;
    case 5: {
      // The run title: 80 characters, blank-filled or cut.
      int32_t l = refer[kRfCmd];
      if (IQ(l + kCmNval) >= 1 && IQ(l + kCmCell * 1 + kCmType) == 61)
        utgstr(l, 1, 1, header.c, 80);
      break;
    }
    case 3: enprnt(); break;
    case 4: ensbet(); break;
    case 6: enuse(); break;
    case 7: endump(); break;
    case 8: ensplt(); break;
    case 9: enssig(); break;
    case 11: enlump(); break;  // MAKELUMP, with the Lie-map code
    case 2:
    case 10: break;
    default:
      if (isp < 1 || isp > 20) usercm(ipr, isp);
      break;
  }
}
