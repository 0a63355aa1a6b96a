// Procedures (process code 10): aasubr defines or runs DO, SUBROUTINE and
// conditional (IF) bodies and calls a SUBROUTINE (EXECUTE).
//
// Procedure bank: value 1 (data word 10) holds the number of runs of the
// body; link -1 its PROC bank (see aaproc.cpp).
#include "lang/aa.h"

#include <cstring>
#include <string>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"

// The SUBROUTINE named by value 1 of the current command (an EXECUTE), or 0
// after the decoder error.
int32_t aasubf() {
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, name);
  int num;
  int32_t lb;
  difind(kDirBank, std::string_view(name, 16), num, lb);
  if (lb && IQ(lb + 4) == 10 && IQ(lb + 5) == 5) return lb;
  rdfail("AASUBR", "\"" + std::string(aatrim(name, 16)) + "\" is not known as a subroutine.");
  return 0;
}

namespace {

void call() {
  int32_t l = aasubf();
  if (l == 0) return;
  refer[kRfCmd] = l;
  aaruns();
}

}  // namespace

void aasubr(const char* label, const char* /*keyword*/) {
  int iln, ipr, isp, m;
  if (refer[kRfCmd]) {
    // The head named an existing procedure: run it.
    kwget(refer[kRfKey], iln, ipr, isp, m);
    if (rdchar() != ';') {
      int ierr;
      aaattr(LQ(refer[kRfKey] - 2), refer[kRfCmd], m, ierr);
      if (status.w[kStErr]) return;
    }
    switch (IQ(refer[kRfCmd] + 5)) {
      case 1: case 5: case 8: aaruns(); break;
      case 7: call(); break;
      default: aafail("AASUBR", "Subroutine command out of order."); break;
    }
    return;
  }
  kwget(refer[kRfKey], iln, ipr, isp, m);
  aabook(refer[kRfCmd], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  if (rdchar() != ';') {
    int ierr;
    aaattr(LQ(refer[kRfKey] - 2), refer[kRfCmd], m, ierr);
  }
  if (status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
  if (status.w[kStErr]) {
    if (refer[kRfCmd] && !mzbdropped(refer[kRfCmd])) aadrop(refer[kRfCmd]);
    return;
  }
  const bool unlabelled = std::memcmp(label, "                ", 16) == 0;
  switch (isp) {
    case 1:
    case 8:
      IQ(refer[kRfCmd] + 10) = IQ(refer[kRfCmd] + 7 * 2 + 3);
      aaproc();
      if (unlabelled) aaruns();
      break;
    case 5:
      IQ(refer[kRfCmd] + 10) = 1;
      aaproc();
      break;
    case 7: call(); break;
    default: break;
  }
}
