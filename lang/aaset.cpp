// SET: aaset stores a real value into the value named by a variable
// reference (value 1, resolved before execution), replacing its
// expression. Refused for unset operands, for a target used in a sequence
// and for a value that is not real.
#include "lang/aa.h"

#include <string>

#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/kernel.h"

void aaset() {
  int32_t lc = refer[kRfCmd];
  if (IQ(lc + kCmCell * 1 + kCmType) == 100) {
    aawarn("AASET", "No variable name found in SET command --- Command ignored.");
    return;
  }
  if (IQ(lc + kCmCell * 2 + kCmType) == 30) {
    aawarn("AASET", "No value found in SET command --- Command ignored.");
    return;
  }
  double v = 0.0;
  utgflt(lc, 2, 2, &v);
  lc = refer[kRfCmd];
  int32_t lv = LQ(lc - 1);
  int32_t lb = lv ? LQ(lv - kVrRef) : 0;
  const int m = lv ? IQ(lv + kVrPos) : 0;
  if (lb == 0 || m < 1 || m > IQ(lb + kCmNval)) {
    aawarn("AASET", "Variable to be SET is not real --- command ignored.");
    return;
  }
  if (jbit(IQ(lb), 5)) {
    char name[16];
    diname(kDirBank, IQ(lb + kCmDir), name);
    aafail("AASET",
           "Cannot SET name \"" + std::string(aatrim(name, 16)) + "\", it occurs in a sequence.");
    return;
  }
  int tc = IQ(lb + kCmCell * m + kCmType);
  if (tc < 30 || tc > 39) {
    aawarn("AASET", "Variable to be SET is not real --- command ignored.");
    return;
  }
  utpflt(lb, m, m, &v);
}
