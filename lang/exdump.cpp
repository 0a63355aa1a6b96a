// exdump: the code listing of one expression bank on the ECHO stream, one
// line per operation, then the PUT line naming the owner and its data word.
#include "lang/ex.h"

#include <cstring>
#include <string_view>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "platform/fio.h"

// Walks the operations of an EXPR bank in order and writes each as text, taking the code from the
// bank's data and, for a reference, the names and indices from the bank at link -k. The booking
// routines exmake and exmak1 reach it when the dump option asks for a listing, while exordr and
// exevl1 also use it to show an expression they report. A zero address writes nothing, not even
// the heading.
void exdump(int32_t le) {
  if (le == 0) return;
  const int u = zunit.w[kZuEcho];
  fio::write(u, "(' EXDUMP.')");
  const int n = IQ(le + kBkNl);
  for (int k = 1; k <= n; ++k) {
    const int c = IQ(le + kExOpLen * k + kExCode);
    int32_t lv = LQ(le - k);
    if (c == kGetCon) {
      fio::write(u, "(t11,'GETCON',t21,1pe16.8)", {double(QD(le + kExOpLen * k + kExConst))});
    } else if (c >= 1 && c <= 26) {
      fio::write(u, "(t11,a)", {std::string_view(funnam.name[c], 16)});
    } else if (c >= -7 && c <= -5) {
      // Column reads have no bank at link -k, so they must be handled before the test for a
      // missing reference. Code -6 takes nm[1], GETTABS.
      static const char* const nm[3] = {"GETTABD", "GETTABS", "GETTABI"};
      fio::write(u, "(t11,a,t41,'[',i5,']')",
                 {std::string_view(nm[c + 7]), IQ(le + kExOpLen * k + kExConst)});
    } else if (c < kGetCon && c >= -8 && lv == 0) {
      fio::write(u, "(t11,a)", {std::string_view("(missing reference)")});
    } else if (c == kGetPar) {
      fio::write(u, "(t11,'GETPAR',t21,a,t41,'[',i5,']')",
                 {std::string_view(textp(lv, kVrBank), 16), IQ(lv + kVrIdx)});
    } else if (c == kGetAttr) {
      fio::write(u, "(t11,'GETATTR',t21,a,t41,'[',a,'(',i5,',',i5,',',i5,')]')",
                 {std::string_view(textp(lv, kVrBank), 16),
                  std::string_view(textp(lv, kVrAttr), 16), IQ(lv + kVrIdx), IQ(lv + kVrIdx + 1),
                  IQ(lv + kVrIdx + 2)});
    } else if (c == kGetSeq) {
      fio::write(u, "(t11,'GETSEQ',t21,a,t41,'[',i5,']')",
                 {std::string_view(textp(lv, kVrBank), 16), IQ(lv + kVrIdx)});
    } else if (c == -8) {
      // The descriptor name is the data of the GTBD bank at link -k.
      fio::write(u, "(t11,'GETDESC',t21,a)", {std::string_view(textp(lv, 1), 16)});
    }
  }
  // exmake books closing words after the n operations, which give the PUT line; exmak1 books
  // exactly kExOpLen * n words, so its expressions end without one.
  if (IQ(le + kBkNd) > kExOpLen * n) {
    int32_t owner = LQ(le + kBkUp);
    char name[16];
    diname(kDirBank, owner && IQ(owner + kCmCtl) == 82 ? IQ(owner + kCmDir) : 0, name);
    fio::write(u, "(t11,'PUT',t21,a,t41,'[',i5,']'/' ')",
               {std::string_view(name, 16), IQ(le + kExOpLen * n + kExOwner)});
  }
}
