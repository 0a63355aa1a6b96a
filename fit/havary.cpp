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
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "store/mz.h"

namespace {

bool given(int32_t l, int k) { return l != 0 && k <= IQ(l + 6) && IQ(l + 7 * k + 1) % 10 != 0; }

}  // namespace

void havary() {
  int skip = 0;
  mtvfnd("HVARY", skip);
  if (skip || status.w[kStErr]) return;
  const int32_t lb = mtlink[kMlBank];
  const int j = IQ(mtlink[kMlScratch] + 15);
  const std::string_view attr(textp(mtlink[kMlScratch], 6), 16);
  const bool element = IQ(lb + 4) == 5;
  const bool length = element && attr == "L               ";
  if (!element || attr[0] != 'K') {
    mtmess('w', "HAVARY", {"Parameter may not refer to a multipole strength,",
           "Variation may perturb the linear optics."});
  }
  const int32_t lbank = mtlink[kMlBank];
  const int tc = j >= 1 && j <= IQ(lbank + 6) ? IQ(lbank + 7 * j + 1) : 0;
  if (tc / 10 != 3) {
    rdfail("HAVARY", "Parameter is not real value.");
    return;
  }
  if (LQ(lbank - j) != 0 && j <= IQ(lbank - 2)) {
    rdwarn("HAVARY", "Parameter depends on other values --- dependence ignored.");
    aadrop(LQ(mtlink[kMlBank] - j));
    IQ(mtlink[kMlBank] + 7 * j + 1) = 31;
  } else if (length) {
    mtmess('w', "HAVARY", {"You are varying an element length,",
           "This may cause the system length to change."});
  }
  double v[3] = {0.0, 0.0, 0.0};
  utgflt(refer[kRfCmd], 2, 4, v);
  int code = (given(refer[kRfCmd], 3) ? 1 : 0) + (given(refer[kRfCmd], 4) ? 2 : 0);
  if (code == 3 && v[1] > v[2]) {
    rdwarn("HAVARY", "Upper and lower limits interchanged.");
    std::swap(v[1], v[2]);
  }
  if (mtlink[kMlCurVar] != 0) {
    rdwarn("HAVARY", "Parameter is already variable --- new data will been used.");
  } else {
    mzbook(2, mtlink[kMlCurVar], mtlink.at(kMlVar), 1, "BVAR", 1, 0, 23, 7, 0);
    minint.w[kMiNvar] += 1;
  }
  const int32_t lv = mtlink[kMlCurVar];
  LQ(lv - 1) = mtlink[kMlBank];
  IQ(lv + 1) = 34;
  IQ(lv + 2) = code;
  IQ(lv + 3) = j;
  IQ(lv + 4) = 100;
  qdput(lv + 5, 0.0);
  qdput(lv + 7, v[0]);
  qdput(lv + 9, v[1]);
  qdput(lv + 11, v[2]);
  qdput(lv + 13, 0.0);
  IQ(lv + 15) = 133;
  std::memcpy(&IQ(lv + 16), &IQ(mtlink[kMlScratch] + 2), 32);
  wstack.top = wstack.reserve = 0;
  minint.w[kMiCovar] = 0;
  mtlink[kMlCurVar] = mtlink[kMlScratch] = mtlink[kMlBank] = 0;
}
