// Global parameters: aagetp reads and aasetp sets a parameter by name, so
// that processes publish results (tunes, chromaticities) that expressions
// read. aasetp books the parameter when the name has none.
#include "lang/aa.h"

#include <cstring>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"

namespace {

int number_of(std::string_view name) {
  char key[16];
  aafill(key, 16, name.substr(0, name.size() < 16 ? name.size() : 16));
  int num;
  direfe(kDirBank, std::string_view(key, 16), num);
  return num;
}

}  // namespace

void aagetp(std::string_view name, double& value) {
  int32_t lb = dibank(kDirBank, number_of(name));
  if (lb)
    utgflt(lb, 1, 1, &value);
  else
    value = 0.0;
}

void aasetp(std::string_view name, double value) {
  const int num = number_of(name);
  if (num == 0) return;
  if (dibank(kDirBank, num) == 0) {
    int k;
    int32_t lk;
    difind(kDirKey, "PARAMETER       ", k, lk);
    if (lk == 0) difind(kDirKey, "PARAMETE", k, lk);
    if (lk == 0) return;
    int iln, ipr, isp, m;
    kwget(lk, iln, ipr, isp, m);
    char key[16];
    diname(kDirBank, num, key);
    aabook(aalink[kAlHold], std::string_view(key, 16), ipr, isp, lk, 1);
    disetb(kDirBank, num, aalink[kAlHold]);
    aalink[kAlHold] = 0;
  }
  utpflt(dibank(kDirBank, num), 1, 1, &value);
}
