// Definitions of parameters and strings: aapara (CONSTANT, PARAMETER and the
// assignments name = expression, name := expression) and aastrg (STRING).
// Elements, procedures, stale-map dropping and the redefinition side
// effects of elements and lines come with the next part of the language;
// until then those statements are accepted and make nothing.
#include "lang/aa.h"

#include <string>

#include "exchange/dz.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"

namespace {

void define_dump(const char* label, std::string_view title) {
  didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
  if (status.w[kStErr]) return;
  int lev = optint.w[kDumpDefine];
  if (lev == 1 || lev == 3) aadump(refer[kRfCmd]);
  if (lev == 2 || lev == 3) dzshow(title, 0, refer[kRfCmd], "V", 0, 0, 0, 0);
}

}  // namespace

void aapara(const char* label, const char*) {
  char c = rdchar();
  if (c != ',' && c != '=') {
    rdfail("AAPARA", std::string("Character \"") + c + "\" is not allowed here.");
    return;
  }
  int iln, ipr, isp, nkat;
  kwget(refer[kRfKey], iln, ipr, isp, nkat);
  int32_t l;
  aabook(l, std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  refer[kRfCmd] = l;
  if (isp == 1 || isp == 2) {
    rdnext();
    double v;
    int kind;
    exread(isp == 1 ? 1 : 2, v, kind);
    if (kind != 0) {
      exmake(refer[kRfCmd], 1, 10, v, kind);
      IQ(refer[kRfCmd] + 8) = 30 + kind;
      if (rdchar() != ';') rdfail("AAPARA", "Invalid form of PARAMETER.");
    }
  } else if (isp == 3 && rdchar() != ';') {
    int e;
    aaattr(LQ(refer[kRfKey] - 2), refer[kRfCmd], nkat, e);
  }
  if (status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  define_dump(label, "parameter");
}

void aastrg(const char* label, const char*) {
  int iln, ipr, isp, nkat;
  kwget(refer[kRfKey], iln, ipr, isp, nkat);
  int32_t l;
  aabook(l, std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  refer[kRfCmd] = l;
  if (rdchar() != ';') {
    int e;
    aaattr(LQ(refer[kRfKey] - 2), refer[kRfCmd], nkat, e);
  }
  if (status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  define_dump(label, "string");
}

void aaelem(const char*, const char*) {}
void aasubr(const char*, const char*) {}
void aapmod() {}
void aasmod(int, int32_t, int32_t) {}
