// Service commands of process code 11: aaopts (the options command) and
// aadump (formatted dump of a command bank). SET is in aaset.cpp; VALUE and
// the "SPECIAL" table are in io/, the dispatch aaserv in top/.
#include "lang/aa.h"

#include <span>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"

// Values 1 and 2 are read first because a reset must come before values 3 to 20 are applied: the
// other way round it would wipe out options given in the same command. With a reset and a false
// warning flag, the loop sets the flag true and the last utglog then sets it false.
void aaopts() {
  int32_t l = refer[kRfCmd];
  bool req[2] = {optlog.w[kOptReset], optlog.w[kOptList]};
  utglog(l, 1, 2, req);
  optlog.w[kOptReset] = req[0];
  optlog.w[kOptList] = req[1];
  if (optlog.w[kOptReset]) {
    optflt.w[kOfCofact] = 1.0;
    for (int& d : optint.w) d = 0;
    for (int k : {kOptDebug, kOptDouble, kOptTrace, kOptVerify}) optlog.w[k] = false;
    for (int k : {kOptEcho, kOptWarn, kOptInfo, kOptSymplec, kOptRbarc}) optlog.w[k] = true;
    // The interactive flag has no fixed default; a reset asks intrac() again.
    optlog.w[kOptInter] = intrac();
  }
  utgflt(l, 3, 3, optflt.w);
  utgint(l, 4, 8, optint.w);
  // Twelve values fill optlog.w from word 0. The listing below prints the first ten by index, so
  // the order of its texts must follow that of the words.
  utglog(l, 9, 20, optlog.w);
  if (!optlog.w[kOptList]) return;
  int u = zunit.w[kZuEcho];
  fio::write(u, "(' '/' AAOPTS.  Command options in effect:')");
  fio::write(u, "(t11,'COFACT (orbit factor):       ',f8.6)", {optflt.w[kOfCofact]});
  static const char* const dumps[5] = {
      "COMMAND dump level:          ", "DEFINE dump level:           ",
      "EXPRESSion dump level:       ", "KEYWORD dump level:          ",
      "LINE dump level:             "};
  for (int k = 0; k < 5; ++k) fio::write(u, "(t11,a,i1)", {dumps[k], optint.w[k]});
  static const char* const flags[10] = {
      "DEBUG modification flags:    ", "DOUBLE precision tables:     ",
      "ECHO file log:               ", "INTERactive execution:       ",
      "TRACE command execution:     ", "VERIFY undefined params:     ",
      "WARNing messages:            ", "INFOrmation messages:        ",
      "SYMPLECtify matrices:        ", "convert RBEND length to arc: "};
  for (int k = 0; k < 10; ++k) fio::write(u, "(t11,a,l1)", {flags[k], optlog.w[k]});
  fio::write(u, "(' ')");
}

// Walks the keyword's attribute descriptions and the command's cells side by side: the keyword
// gives name, declared type and dimensions, and the running number ic picks the cell.
void aadump(int32_t l) {
  if (l == 0) return;
  int u = zunit.w[kZuEcho];
  char name[16];
  diname(kDirBank, IQ(l + kCmDir), name);
  fio::write(u,
             "(' '/' AADUMP.  Command name:     ',a/t11,'Definition line:  ',i8/"
             "t11,'Process code:     ',i8/t11,'Subprocess code:  ',i8)",
             {std::string_view(name, 16), IQ(l + kCmLine), IQ(l + kCmProc), IQ(l + kCmSub)});
  int32_t lkey = LQ(l + kBkUp);
  int m = lkey ? IQ(lkey + kKwNattr) : 0;
  if (m <= 0) return;
  fio::write(u, "(' '/t11,'Attribute',t23,'Type',t36,'Dim 1',t48,'Dim 2',t60,'Dim 3')");
  int ic = 0;
  for (int k = 0; k < m; ++k) {
    int32_t w = LQ(l + kBkUp) + kKwAttr + kKwAttrLen * k;
    int t = IQ(w + kKwType), d1 = IQ(w + kKwDim), d2 = IQ(w + kKwDim + 1), d3 = IQ(w + kKwDim + 2);
    std::string_view letter = t >= 1 && t <= 10 ? kDumpLetters.substr(t - 1, 1) : "?";
    fio::write(u, "(t11,a,t24,a1,t36,i5,t48,i5,t60,i5)",
               {std::string_view(textp(w, kKwName), 16), letter, d1, d2, d3});
    // The first index runs fastest, the order in which aaattr numbers values: a 2 by 2 array gives
    // (1,1), (2,1), (1,2), (2,2).
    for (int j3 = 1; j3 <= d3; ++j3)
      for (int j2 = 1; j2 <= d2; ++j2)
        for (int j1 = 1; j1 <= d1; ++j1) {
          ++ic;
          // Ends the dump when the keyword describes more values than the bank holds, so that no
          // cell beyond the last value is read.
          if (ic > IQ(l + kCmNval)) return;
          int32_t c = l + kCmCell * ic;
          int tc = IQ(c + kCmType);
          switch (t) {
            case 1:
              fio::write(u, "(t11,5i5,5x,a)",
                         {ic, j1, j2, j3, tc, std::string_view(textp(c, kCmVal), 16)});
              break;
            case 2: fio::write(u, "(t11,5i5,5x,i8)", {ic, j1, j2, j3, tc, IQ(c + kCmVal)}); break;
            case 3:
            case 4:
              fio::write(u, "(t11,5i5,5x,1pe16.8)", {ic, j1, j2, j3, tc, double(QD(c + kCmVal))});
              break;
            case 5:
              fio::write(u, "(t11,5i5,5x,l8)", {ic, j1, j2, j3, tc, IQ(c + kCmVal) != 0});
              break;
            case 6: {
              // The first value word is taken as a text length only under type code 61; with
              // another code the length counts as 0 and no text is printed.
              int len = tc == 61 ? IQ(c + kCmVal) : 0;
              if (len > 512) len = 512;
              fio::write(u, "(t11,6i5,5x,i8)", {ic, j1, j2, j3, tc, len, len});
              int32_t ls = LQ(l - ic);
              // The text is cut into records of 80 characters: a length of 200 gives 80, 80 and
              // 40. A zero link prints none.
              for (int p = 0; ls && p < len; p += 80)
                fio::write(u, "(t11,a)",
                           {std::string_view(textp(ls, 1) + p, len - p < 80 ? len - p : 80)});
              break;
            }
            // Other types print no value but are already counted in ic, so later cells keep their
            // numbers.
            default: break;
          }
        }
  }
  fio::write(u, "(' ')");
}
