// Line and list definitions: lninit, lnmake, the process-6 dispatcher
// lnmain, lnbeam (LINE), lnlist (LIST) and the debug listing lndump. The
// sequence reader is lnseq; the editor statements go to lnedsx.
#include "model/ln.h"

#include <string_view>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "platform/fio.h"

// Turns LINE and LIST statements into BLST banks and enters them in the bank directory under their
// label. The dispatcher reads the subprocess code from the current keyword bank, and LINE and LIST
// share one path that books the bank, decodes the cells and defines the name once no error is
// left. Banks travel between the steps through the refer words, while lnlink holds links that must
// survive a booking. The link area has to be registered before the first bank is booked.
LinkArea lnlink;
Lndrft lndrft;

void lninit() { lkreg(lnlink, "/LNLINK/", 17); }

void lnmake(int32_t& bank, int32_t lkey) {
  // Booking can move banks, so lkey waits in the registered link area and is read back afterwards;
  // the plain argument could be stale.
  lnlink[kLlSeq] = lkey;
  mzbook(2, bank, lkey, -1, "BLST", 3, 1, 610, 7, 0);
  lkey = lnlink[kLlSeq];
  lnlink[kLlSeq] = 0;
  int32_t l = bank;
  aamark("LNMAKE", l);
  IQ(l + kCmCtl) = 82;
  IQ(l + kCmDir) = 0;
  IQ(l + kCmLine) = stbufi.line;
  IQ(l + kCmProc) = IQ(lkey + kKwProc);
  IQ(l + kCmSub) = IQ(lkey + kKwSub);
  IQ(l + kCmNval) = IQ(lkey + kKwNattr);
  IQ(l + kLbCtl) = 2;
  IQ(l + kLbHead) = kLbCells;
}

namespace {

// An optional formal argument list is decoded first, then an optional separator is skipped, then
// the list itself is read.
void define(const char* label, bool list, int ifs, int ife) {
  lnmake(refer[kRfCmd], refer[kRfKey]);
  int e = 0;
  if (list) {
    // Slot ring: head (type 1) at 10, slot cell at 16, linked both ways.
    int32_t l = refer[kRfCmd];
    const int w[2][3] = {{1, 16, 16}, {0, 10, 10}};
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k) IQ(l + kLsHead + kLcWords * c + kLcType + k) = w[c][k];
    // The two ring cells of six words fill words 10 to 21, so the header of the decoded list goes
    // to word 22.
    IQ(l + kLbHead) = 22;
  } else if (ifs) {
    dcform(refer[kRfCmd], ifs, ife, e);
  }
  if (rdchar() == ',' || rdchar() == '=') rdnext();
  int e2;
  dclist(refer[kRfCmd], e2);
  // A bank with an error is dropped before it reaches the directory, so no name ever refers to a
  // half-decoded line.
  if (e || e2 || status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
}

}  // namespace

void lnbeam(const char* label, int ifs, int ife) { define(label, false, ifs, ife); }
void lnlist(const char* label) { define(label, true, 0, 0); }

void lndump(int32_t l, const char* label) {
  int u = zunit.w[kZuEcho];
  fio::write(u,
             "(' '/' LNDUMP.  Command name:     ',a/"
             "t11,'Definition line:  ',i8/"
             "t11,'Process code:     ',i8/"
             "t11,'Subprocess code:  ',i8)",
             {std::string_view(label, 16), IQ(l + kCmLine), IQ(l + kCmProc), IQ(l + kCmSub)});
  int32_t lf = LQ(l - kLbForm);
  if (lf) {
    fio::write(u, "(' '/t11,'Formal arguments:')");
    // A name takes 16 characters, or 4 words, so 12 data words give 3 names; they are printed ten
    // to a line.
    int n = (IQ(lf + kBkNd) + 3) / 4;
    for (int k = 0; k < n; k += 10) {
      int m = n - k < 10 ? n - k : 10;
      std::string line;
      for (int i = 0; i < m; ++i) line += std::string(textp(lf, 1 + 4 * (k + i)), 16) + " ";
      fio::write(u, "(t11,a)", {std::string_view(line)});
    }
  }
  fio::write(u,
             "(' '/t11,'Beam line list (header at',i8,'):'/"
             "t11,'Position      Type  Previous      Next    Repeat',"
             "' Reference   Actuals')",
             {IQ(l + kLbHead)});
  // A bank as booked by lnmake, with 610 data words, gives (610 - 5) / 6 = 100 cells, used or not.
  int ncell = (IQ(l + kBkNd) - 5) / 6;
  for (int c = 0; c < ncell; ++c) {
    int off = kLbCells + kLcWords * c;
    fio::write(u, "(t11,i8,6i10)",
               {off, IQ(l + off + kLcType), IQ(l + off + kLcPrev), IQ(l + off + kLcNext),
                IQ(l + off + kLcRep), IQ(l + off + kLcRef), IQ(l + off + kLcArgs)});
  }
  fio::write(u, "(' ')");
}

void lnmain(const char* label, int ifs, int ife) {
  int isp = IQ(refer[kRfKey] + kKwSub);
  if (isp >= 1 && isp <= 10) {
    if (isp == 1)
      lnbeam(label, ifs, ife);
    else if (isp == 2)
      lnseq(label);
    else if (isp == 3)
      lnlist(label);
    else
      userdf(IQ(refer[kRfKey] + kKwProc), isp);
    // Dumps follow just a LINE or LIST that was defined without error, since define may have
    // dropped the bank.
    if (status.w[kStErr] || (isp != 1 && isp != 3) || refer[kRfCmd] == 0) return;
    // Level 1 gives the readable listing, level 2 the raw bank, and level 3 both.
    int lev = optint.w[kDumpLine];
    if (lev == 1 || lev == 3) lndump(refer[kRfCmd], label);
    if (lev == 2 || lev == 3) dzshow("line", 0, refer[kRfCmd], "V", 0, 0, 0, 0);
  } else if (isp >= 11 && isp <= 18) {
    lnedsx(label, isp);
  } else {
    userdf(IQ(refer[kRfKey] + kKwProc), isp);
  }
}
