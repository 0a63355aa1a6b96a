// aaproc: collects the body of the current procedure bank into its PROC
// bank, statement by statement, up to an end statement. Definitions are
// made at once (with a warning) and are not part of the body; every other
// statement becomes a command bank defined under its label (a generated
// one, "KEYWORD*nnnnnn*", when it has none) and is stored, not executed.
//
// PROC (division 2, at link -1 of its procedure; reference links only;
// 2 data words): link -1 the PROC running when this one started, links
// -2.. the body's commands; data 1 the index being run (0: not running),
// data 2 the rounds still to run. aalink word 6 holds the PROC collected.
#include "lang/aa.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr int kMaxLabel = 999999;  // generated labels end in *999999*

// Give an unlabelled statement its generated label; false when the
// counter is exhausted (a wrapped counter would repeat labels): an error,
// except for an end statement (quiet), which needs no label to close.
bool genlabel(char* label, const char* keyword, bool quiet) {
  if (std::memcmp(label, "                ", 16) != 0) return true;
  int32_t& count = IQ(lroot() + kRootLabels);
  if (count >= kMaxLabel) {
    if (!quiet) rdfail("AAPROC", "Too many generated labels --- statement not stored.");
    return false;
  }
  ++count;
  fio::swrite(std::span<char>(label, 16), "(A8,'*',I6.6,'*')",
              {std::string_view(keyword, 8), count});
  return true;
}

}  // namespace

void aaproc() {
  mzbook(2, aalink[kAlProc], refer[kRfCmd], -1, "PROC", 21, 0, 2, 2, 0);
  int n = kPcUp;
  for (;;) {
    status.w[kStErr] = 0;
    char label[16], key[16];
    int ifs, ife;
    aaread(label, key, ifs, ife);
    bool store = false;
    // The end of the input closes the body even when its line fails to
    // decode (a dictionary without END_FILE): the body never stays open.
    if (stbufi.len >= 8 && std::memcmp(stbufc.c, "END_FILE", 8) == 0 &&
        (stbufi.len == 8 || !rdletter(stbufc.c[8]))) {
      status.w[kStErr] = 0;
      aawarn("AAPROC", "End of input inside a procedure body --- body closed.");
      lnbufi.pos = 1;  // the loop reads the end line again
      break;
    }
    const int32_t lk0 = refer[kRfKey];
    const bool end = lk0 && IQ(lk0 + kKwProc) == 10 &&
                     (IQ(lk0 + kKwSub) == 2 || IQ(lk0 + kKwSub) == 6 || IQ(lk0 + kKwSub) == 9);
    if (!status.w[kStErr] && end) {
      genlabel(label, key, true);
      break;
    }
    if (!status.w[kStErr] && genlabel(label, key, false)) {
      const int32_t lk = refer[kRfKey];
      const int ipr = IQ(lk + kKwProc), isp = IQ(lk + kKwSub);
      if (ipr <= 9) {
        rdwarn("AAPROC",
               "Definition should not occur within a subroutine --- it will be executed now.");
        switch (ipr) {
          case 1: kwmain(label); break;
          case 2: aapara(label, key); break;
          case 3: aastrg(label, key); break;
          case 5: aaelem(label, key); break;
          case 6: aalinep(label, ifs, ife); break;
          default: userdf(ipr, isp); break;
        }
      } else if (ipr == 10) {
        if (isp == 7) {
          aacmnd(label, key);
          if (!status.w[kStErr]) {
            int32_t l = aasubf();
            if (l) {
              refer[kRfCmd] = l;
              store = true;
            }
          }
        } else if (isp == 3 || isp == 4) {
          aafail("AAPROC", "STORE or ENDSTORE must not occur within DO or SUBROUTINE range.");
        } else if (refer[kRfCmd]) {
          store = true;
        } else {
          aafail("AAPROC", "Nested definition of DO or SUBROUTINE.");
        }
      } else {
        aacmnd(label, key);
        store = !status.w[kStErr];
      }
    }
    // A link per statement after the up link: a full body refuses more.
    if (store && !status.w[kStErr] && n >= kMzMaxLinks)
      aafail("AAPROC", "Procedure body too long --- at most " +
                           std::to_string(kMzMaxLinks - kPcUp) + " statements, \"" +
                           std::string(aatrim(label, 16)) + "\" not stored.");
    if (store && !status.w[kStErr]) {
      ++n;
      const int nl = IQ(aalink[kAlProc] + kBkNl);
      if (n > nl) mzpush(0, aalink[kAlProc], std::min(20, kMzMaxLinks - nl), 0, "I");
      LQ(aalink[kAlProc] - n) = refer[kRfCmd];
    } else if (status.w[kStErr]) {
      if (optlog.w[kOptInter] && zunit.w[kZuCur] == zunit.w[kZuStdin]) {
        char lines[2][120];
        aafill(lines[0], 120, "*** Please retype command ***");
        aafill(lines[1], 120, "*** To quit subroutine, type ENDSUB ***");
        aainfo("AAPROC", 2, lines[0]);
      } else if (!status.w[kStScan]) {
        aainfo("AAPROC", "Entering scanning mode.");
        status.w[kStScan] = 1;
      }
    }
  }
  status.w[kStErr] = 0;
  if (n < IQ(aalink[kAlProc] + kBkNl))
    mzpush(0, aalink[kAlProc], n - IQ(aalink[kAlProc] + kBkNl), 0, "I");
  refer[kRfCmd] = LQ(aalink[kAlProc] + kBkUp);
  aalink[kAlProc] = 0;
}
