// VALUE: aavalu prints each set value of the command on the ECHO stream
// through the definition writer: its expression (or number) and the real
// value it holds.
#include "io/sv.h"

#include "lang/aa.h"
#include "lang/lk.h"

void aavalu() {
  const int n = IQ(refer[kRfCmd] + kCmNval);
  svinfo.w[kSvStream] = zunit.w[kZuEcho];
  for (int j = 1; j <= n; ++j) {
    int32_t lc = refer[kRfCmd];
    int tc = IQ(lc + kCmCell * j + kCmType);
    if (!cmgiven(lc, j)) continue;
    svbegn();
    svlitt("Value of expression \"");
    if (tc / 10 == 3 || tc / 10 == 4) svattr(lc, j, tc / 10);
    lc = refer[kRfCmd];
    svlitt("\" is: ");
    svreal(QD(lc + kCmCell * j + kCmVal));
    svdump();
  }
}
