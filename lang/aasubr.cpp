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
  if (lb && IQ(lb + kCmProc) == 10 && IQ(lb + kCmSub) == 5) return lb;
  rdfail("AASUBR", "\"" + std::string(aatrim(name, 16)) + "\" is not known as a subroutine.");
  return 0;
}

namespace {

// Whether the keyword just read (kwget) has the values its procedure reads:
// value 1 without a sub-bank (the body hangs at link -1), for a DO an
// integer count as value 2, for a CALL a name as value 1, for a
// conditional body reals as values 2 and 4 and a name as value 3.
bool has_values(int isp, int m) {
  constexpr int kName = 1, kInt = 2, kReal = 3, kDeferred = 4, kLogical = 5;
  int type[5] = {0, 0, 0, 0, 0};
  for (int a = 0, v = 1; a < m && v <= 4; ++a) {
    int cnt = keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
    for (int k = 0; k < cnt && v <= 4; ++k) type[v++] = keywdi.type[a];
  }
  auto real = [&](int v) { return type[v] == kReal || type[v] == kDeferred; };
  bool plain1 = type[1] == kName || type[1] == kInt || type[1] == kLogical;
  switch (isp) {
    case 1: return plain1 && type[2] == kInt;
    case 5: return plain1;
    case 7: return type[1] == kName;
    case 8: return plain1 && real(2) && type[3] == kName && real(4);
    default: return true;
  }
}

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
      aaattr(LQ(refer[kRfKey] - kKwDefaults), refer[kRfCmd], m, ierr);
      if (status.w[kStErr]) return;
    }
    switch (IQ(refer[kRfCmd] + kCmSub)) {
      case 1:
      case 5:
      case 8: aaruns(); break;
      case 7: call(); break;
      default: aafail("AASUBR", "Subroutine command out of order."); break;
    }
    return;
  }
  kwget(refer[kRfKey], iln, ipr, isp, m);
  if (!has_values(isp, m)) {
    char key[16];
    diname(kDirKey, IQ(refer[kRfKey] + kKwDir), key);
    rdfail("AASUBR", "Keyword \"" + std::string(aatrim(key, 16)) +
                         "\" lacks the values its procedure reads.");
    return;
  }
  aabook(refer[kRfCmd], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  if (!aadefn(label, m)) return;
  if (status.w[kStErr]) {
    if (refer[kRfCmd] && !mzbdropped(refer[kRfCmd])) aadrop(refer[kRfCmd]);
    return;
  }
  const bool unlabelled = std::memcmp(label, "                ", 16) == 0;
  switch (isp) {
    case 1:
    case 8:
      IQ(refer[kRfCmd] + kCmCell * 1 + kCmVal) = IQ(refer[kRfCmd] + kCmCell * 2 + kCmVal);
      aaproc();
      if (unlabelled) aaruns();
      break;
    case 5:
      IQ(refer[kRfCmd] + kCmCell * 1 + kCmVal) = 1;
      aaproc();
      break;
    case 7: call(); break;
    default: break;
  }
}
