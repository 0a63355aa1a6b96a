// twmain: the process routine of the optics family (process code 16).
// Dispatches by subprocess code, publishes the tunes and start values of
// the last analysis, and empties the work stack and the working space.
#include "top/top.h"

#include "beam/bm.h"
#include "beam/em.h"
#include "lang/aa.h"
#include "model/en.h"
#include "optics/tw.h"

void twmain(int ipr, int isp) {
  twlkin();
  if (isp <= 0 || isp > 40) {
    usercm(ipr, isp);
  } else {
    switch (isp) {
      case 1: twiss(); break;
      case 2: twoptc(); break;
      case 23: twsmap(); break;
      // Beam properties.
      case 3: emnorm(); break;
      case 4: ememdo(); break;
      case 5: emevdo(); break;
      case 6: emendo(); break;
      case 7: emtwdo(); break;
      case 21: bmmain(); break;
      case 22: twibs(); break;
      default: break;
    }
    if (isp <= 10) {
      aasetp("QX", beaaux.w[kBaQx]);
      aasetp("QY", beaaux.w[kBaQy]);
      aasetp("QS", beaaux.w[kBaQs]);
      aasetp("QX'", beaaux.w[kBaQxp]);
      aasetp("QY'", beaaux.w[kBaQyp]);
      aasetp("ALFX", optic0.w[kOwAlfx]);
      aasetp("ALFY", optic0.w[kOwAlfy]);
      aasetp("BETX", optic0.w[kOwBetx]);
      aasetp("BETY", optic0.w[kOwBety]);
      static constexpr const char* kOrbit[6] = {"X0", "PX0", "Y0", "PY0", "T0", "PT0"};
      for (int k = 0; k < 6; ++k) aasetp(kOrbit[k], optic0.w[kOwX + k]);
    }
  }
  wstack.top = 0;
  wstack.reserve = 0;
  mzwork(0, 0, 0, -1);
}
