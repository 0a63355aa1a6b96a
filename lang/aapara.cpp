// Parameter definitions (process code 2): aapara for the constant form
// (subprocess 1, "X: CONSTANT = expression"), the normal form (2, "X =
// expression", "X := expression") and the phrase form (3, attribute
// phrases). The value is value 1 of the bank (type code 30 + kind, data
// words 10-11), its expression at link -1.
#include "lang/aa.h"

#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"

void aadefd(const char* label, std::string_view what, bool made) {
  // The directory may have refused the definition: then the bank is not
  // defined under the label.
  int num;
  int32_t lb;
  difind(kDirBank, std::string_view(label, 16), num, lb);
  if (lb == 0 || lb != refer[kRfCmd]) {
    // Refused by the directory (a change of category): the bank goes.
    if (made && refer[kRfCmd] && !mzbdropped(refer[kRfCmd])) aadrop(refer[kRfCmd]);
    return;
  }
  int lev = optint.w[kDumpDefine];
  if (lev == 1 || lev == 3) aadump(refer[kRfCmd]);
  if (lev == 2 || lev == 3) dzshow(what, 0, refer[kRfCmd], "V", 0, 0, 0, 0);
}

bool aadefn(const char* label, int m, bool phrases) {
  if (phrases && rdchar() != ';') {
    int ierr;
    aaattr(LQ(refer[kRfKey] - kKwDefaults), refer[kRfCmd], m, ierr);
  }
  if (status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return false;
  }
  didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
  return true;
}

void aapara(const char* label, const char* /*keyword*/) {
  char c = rdchar();
  const int32_t lk = refer[kRfKey];
  const int isp0 = IQ(lk + kKwSub);
  if (isp0 != 3 && c != ',' && c != '=') {
    rdfail("AAPARA", std::string("Character \"") + c + "\" is not allowed here.");
    return;
  }
  int iln, ipr, isp, m;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  aabook(refer[kRfCmd], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  if (isp == 1 || isp == 2) {
    rdnext();
    double v;
    int kind;
    exread(isp == 1 ? 1 : 2, v, kind);
    if (kind != 0) {
      exmake(refer[kRfCmd], 1, kCmCell * 1 + kCmVal, v, kind);
      IQ(refer[kRfCmd] + kCmCell * 1 + kCmType) = 30 + kind;
      if (rdchar() != ';') rdfail("AAPARA", "Invalid form of PARAMETER.");
    }
  }
  if (!aadefn(label, m, isp == 3)) return;
  aadefd(label, "parameter", true);
}
