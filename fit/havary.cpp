// havary: HVARY, a variable of the HARMON fits. It books the same BVAR bank
// as VARY (chain at mtlink word 3, counted in minint word 8) and warns when
// the parameter is not a multipole strength, since HARMON keeps the linear
// optics of its start.
#include "fit/ha.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "store/mz.h"

void havary() {
  int skip = 0;
  mtvfnd("HVARY", skip);
  if (skip || status.w[kStErr]) return;
  const int32_t lb = mtlink[kMlBank];
  const int j = IQ(mtlink[kMlScratch] + kVrPos);
  const std::string_view attr(textp(mtlink[kMlScratch], kVrAttr), 16);
  const bool element = IQ(lb + kCmProc) == 5;
  const bool length = element && attr == "L               ";
  if (!element || attr[0] != 'K') {
    mtmess('w', "HAVARY",
           {"Parameter may not refer to a multipole strength,",
            "Variation may perturb the linear optics."});
  }
  if (!mt_vreal("HAVARY", j, length, "This may cause the system length to change.")) return;
  double v[3] = {0.0, 0.0, 0.0};
  utgflt(refer[kRfCmd], 2, 4, v);
  int code = (cmgiven(refer[kRfCmd], 3) ? 1 : 0) + (cmgiven(refer[kRfCmd], 4) ? 2 : 0);
  if (code == 3 && v[1] > v[2]) {
    rdwarn("HAVARY", "Upper and lower limits interchanged.");
    std::swap(v[1], v[2]);
  }
  mt_vsave("HAVARY", "Parameter is already variable --- new data will been used.", j, code, 100,
           0.0, v);
}
