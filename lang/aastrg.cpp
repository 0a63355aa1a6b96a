// String definitions (process code 3): aastrg books the bank under the
// label and reads its attribute phrases (the text at value 1).
#include "lang/aa.h"

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"

void aastrg(const char* label, const char* /*keyword*/) {
  int iln, ipr, isp, m;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  aabook(refer[kRfCmd], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  if (!aadefn(label, m)) return;
  aadefd(label, "string", true);
}
