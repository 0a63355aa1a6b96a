// Storing expressions: exmake (value plus EXPR and VREF banks) and the
// global lists EDIR (expressions) and VDIR (variable references) at root
// links -9 and -10, entered by exlkex and exlkvr.
#include "lang/ex.h"

#include <cstring>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "store/kernel.h"

namespace {

// The list being grown: the store takes the bank to push from a link area,
// never from a link of a bank (which the push itself may move).
LinkArea exlist;

// Append bank l to the list at root link -jroot (grown by 100 links when full;
// l is kept in the link area across the push, which may move banks).
void enlist(int jroot, int32_t l) {
  if (l == 0) return;
  int32_t ld = LQ(lroot() - jroot);
  if (ld == 0) return;
  if (IQ(ld + 1) >= IQ(ld + kBkNl)) {
    lkreg(exlist, "/EXLIST/", 2);
    exlist[0] = ld;
    exlist[1] = l;
    mzpush(0, exlist[0], 100, 0, "I");
    l = exlist[1];
    exlist[0] = exlist[1] = 0;
  }
  int32_t lst = LQ(lroot() - jroot);
  int n = ++IQ(lst + 1);
  LQ(lst - n) = l;
}

}  // namespace

void exlkex() {
  int32_t le = refer[kRfExpr];
  if (le == 0) return;
  enlist(kRootEdir, le);
  le = refer[kRfExpr];
  int nl = IQ(le + kBkNl);
  for (int k = 1; k <= nl; ++k) {
    le = refer[kRfExpr];
    if (LQ(le - k)) enlist(kRootVdir, LQ(le - k));
  }
}

void exlkvr() { enlist(kRootVdir, refer[kRfVref]); }

void exmake(int32_t bank, int i, int w, double value, int kind) {
  exlink[0] = bank;
  if (LQ(bank - i)) aadrop(LQ(bank - i));
  QD(exlink[0] + w) = value;
  if (kind < 2) {
    exlink[0] = 0;
    return;
  }
  const int n = exprsa.n;
  mzbook(2, refer[kRfExpr], exlink[0], -i, "EXPR", n, n, 5 * n + 5, 7, 0);
  int32_t le = refer[kRfExpr];
  if (kind == 3) sbit1(IQ(le), 2);
  for (int k = 1; k <= n; ++k) {
    IQ(le + 5 * k - 4) = 18;
    IQ(le + 5 * k - 3) = exprsa.code[k];
    IQ(le + 5 * k - 2) = 36;
    QD(le + 5 * k - 1) = exprsa.code[k] == kGetCon ? exprsr.c[k] : 0.0;
  }
  IQ(le + 5 * n + 1) = 18;
  IQ(le + 5 * n + 2) = 0;
  IQ(le + 5 * n + 3) = 34;
  IQ(le + 5 * n + 4) = w;
  IQ(le + 5 * n + 5) = 0;
  for (int k = 1; k <= n; ++k) {
    int code = exprsa.code[k];
    if (code >= kGetCon) continue;
    mzbook(2, refer[kRfVref], refer[kRfExpr], -k, "VREF", 1, 0, 15, 7, 0);
    int32_t lv = refer[kRfVref];
    IQ(lv + 1) = 133;
    std::memcpy(textp(lv, 2), exprsc.bank[k], 16);
    std::memcpy(textp(lv, 6), exprsc.attr[k], 16);
    IQ(lv + 10) = 98;
    IQ(lv + 11) = code == kGetAttr ? 2 : 1;
    IQ(lv + 12) = exprsa.i1[k];
    IQ(lv + 13) = exprsa.i2[k];
    IQ(lv + 14) = exprsa.i3[k];
    IQ(lv + 15) = 0;
  }
  refer[kRfVref] = 0;
  exlkex();
  int lev = optint.w[kDumpExpress];
  if (lev == 1 || lev == 3) exdump(refer[kRfExpr]);
  if (lev == 2 || lev == 3) dzshow("expression", 0, refer[kRfExpr], "V", 0, 0, 0, 0);
  exlink[0] = 0;
}
