// The command loop aamain: reads each statement head (aaread) and hands it
// to its definition routine, or books the command and executes it (aaexec).
#include "top/top.h"

#include <cstring>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "model/ln.h"

void aamain() {
  rdinit();
  status.w[kStScan] = 0;
  for (;;) {
    status.w[kStErr] = 0;
    char label[16], key[16];
    int ifs, ife;
    aaread(label, key, ifs, ife);
    std::string_view k(key, 16);
    // The generated end line ends the input even when the dictionary gave
    // END_FILE no keyword: reading on would never end.
    if (rdeof() && stbufi.len >= 8 && std::memcmp(stbufc.c, "END_FILE", 8) == 0) {
      k = "END_FILE        ";
      status.w[kStErr] = 0;
    }
    if (k == "STOP            ") return;
    const bool ret = k == "RETURN          ", eof = k == "END_FILE        ";
    if ((ret || eof) && zunit.w[kZuCur] == kDictUnit) {
      // The dictionary must end with STOP: a run without it would go on
      // with half the language.
      aafail("ZOQ", "Dictionary ends without STOP -- Aborted.");
      zend();
      zoqstop(2);
    }
    if (ret) {
      flcall(2);
      continue;
    }
    if (eof) {
      if (zunit.w[kZuCur] == zunit.w[kZuStdin]) return;
      flcall(2);
      continue;
    }
    if (!status.w[kStErr]) {
      int32_t lk = refer[kRfKey];
      switch (IQ(lk + kKwProc)) {
        case 1: kwmain(label); break;
        case 2: aapara(label, key); break;
        case 3: aastrg(label, key); break;
        case 5: aaelem(label, key); break;
        case 6: lnmain(label, ifs, ife); break;
        case 10: aasubr(label, key); break;
        default:
          aacmnd(label, key);
          aaexec(label, key);
          if (std::memcmp(label, "                ", 16) == 0) {
            didrop(kDirBank, std::string_view(label, 16));
            aadrop(refer[kRfCmd]);
          }
          break;
      }
    }
    if (status.w[kStErr]) {
      if (optlog.w[kOptInter] && zunit.w[kZuCur] == zunit.w[kZuStdin]) {
        aainfo("AAMAIN", "*** Please retype command ***");
      } else if (!status.w[kStScan]) {
        aainfo("AAMAIN", "Entering scanning mode.");
        status.w[kStScan] = 1;
      }
    }
  }
}
