// Element definitions (process code 5): aaelem makes a new element from
// its class (the keyword's prototype or a named element) or changes an
// existing one in place. An element used in a sequence (status bit 5) is
// never changed in place: the change makes a new bank and the sequence
// keeps the old one. LUMP (subprocess 23) gets its default order.
//
// Element bank: n values, n + 3 links (n + 2 structural); link -(n+3)
// references the class element; the class gets status bit 4 (protected).
#include "lang/aa.h"

#include <string>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/kernel.h"

void aaelem(const char* label, const char* /*keyword*/) {
  int iln, ipr, isp, m;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  const bool phrases = rdchar() != ';';
  if (refer[kRfCmd] && phrases && jbit(IQ(refer[kRfCmd]), 5)) {
    refer[kRfSource] = refer[kRfCmd];
    refer[kRfCmd] = 0;
  }
  bool created = false;
  if (refer[kRfCmd] == 0) {
    created = true;
    aabook(refer[kRfCmd], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
    const int n = IQ(refer[kRfCmd] + kCmNval);
    if ((isp == 2 || isp == 3 || isp == 26) && n >= 13)
      QD(refer[kRfCmd] + kCmCell * 13 + kCmVal) = -1.0;
    if (refer[kRfSource] == 0) refer[kRfSource] = LQ(refer[kRfKey] - kKwProto);
    if (refer[kRfSource]) {
      for (int j = 1; j <= n; ++j) aacopy(refer[kRfSource], j, refer[kRfCmd]);
      sbit1(IQ(refer[kRfSource]), 4);
      LQ(refer[kRfCmd] - (n + kElClass)) = refer[kRfSource];
    }
  }
  if (phrases) {
    int ierr;
    aaattr(LQ(refer[kRfKey] - kKwDefaults), refer[kRfCmd], m, ierr);
  }
  if (isp == 23 && !status.w[kStErr]) {
    int32_t l = refer[kRfCmd];
    if (IQ(l + kCmNval) >= 4) {
      if (!cmgiven(l, 3)) IQ(l + kCmCell * 3 + kCmVal) = 4;
      if (lump_without_line(l)) {
        aafail("AAELEM", "Unable to build lump \"" + std::string(aatrim(label, 16)) +
                             "\" --- LINE attribute missing.");
      } else {
        aalumpp();
      }
    }
  }
  if (status.w[kStErr]) {
    // Only a bank made by this statement goes; an existing element keeps
    // its definition.
    if (created) aadrop(refer[kRfCmd]);
    return;
  }
  if (created) didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
  aadefd(label, "element", created);
}
