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

constexpr int kGrow = 100;

// Append bank l to the list at root link -jroot. A full list grows by
// kGrow links, its last bank up to kMzMaxLinks, then by a further bank of
// kGrow links at that bank's next link (l is kept in the link area across
// the push or the booking, which may move banks).
void enlist(int jroot, int32_t l) {
  if (l == 0) return;
  int32_t ld = LQ(lroot() - jroot);
  if (ld == 0) return;
  int32_t last = ld;
  int64_t room = IQ(ld + kBkNl);
  while (LQ(last) != 0) {
    last = LQ(last);
    room += IQ(last + kBkNl);
  }
  if (IQ(ld + kEdCount) >= room) {
    lkreg(exlist, "/EXLIST/", 2);
    exlist[0] = last;
    exlist[1] = l;
    const int left = kMzMaxLinks - IQ(last + kBkNl);
    if (left > 0)
      mzpush(0, exlist[0], left < kGrow ? left : kGrow, 0, "I");
    else
      mzbook(2, exlist[0], last, 0, jroot == kRootEdir ? "EDIR" : "VDIR", kGrow, 0, 0, 2, 0);
    l = exlist[1];
    exlist[0] = exlist[1] = 0;
  }
  ld = LQ(lroot() - jroot);
  exentry(ld, ++IQ(ld + kEdCount)) = l;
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
  exlink[kEkOwner] = bank;
  if (LQ(bank - i)) aadrop(LQ(bank - i));
  QD(exlink[kEkOwner] + w) = value;
  if (kind < 2) {
    exlink[kEkOwner] = 0;
    return;
  }
  const int n = exprsa.n;
  mzbook(2, refer[kRfExpr], exlink[kEkOwner], -i, "EXPR", n, n, kExOpLen * n + kExClose, 7, 0);
  int32_t le = refer[kRfExpr];
  if (kind == 3) sbit1(IQ(le), 2);
  for (int k = 1; k <= n; ++k) {
    IQ(le + kExOpLen * k + kExOpCtl) = 18;
    IQ(le + kExOpLen * k + kExCode) = exprsa.code[k];
    IQ(le + kExOpLen * k + kExValCtl) = 36;
    QD(le + kExOpLen * k + kExConst) = exprsa.code[k] == kGetCon ? exprsr.c[k] : 0.0;
  }
  IQ(le + kExOpLen * n + kExCloseCtl) = 18;
  IQ(le + kExOpLen * n + kExCloseCode) = 0;
  IQ(le + kExOpLen * n + kExCloseValCtl) = 34;
  IQ(le + kExOpLen * n + kExOwner) = w;
  IQ(le + kExOpLen * n + kExCloseTail) = 0;
  for (int k = 1; k <= n; ++k) {
    int code = exprsa.code[k];
    if (code >= kGetCon) continue;
    mzbook(2, refer[kRfVref], refer[kRfExpr], -k, "VREF", 1, 0, 15, 7, 0);
    int32_t lv = refer[kRfVref];
    IQ(lv + kVrCtl) = 133;
    std::memcpy(textp(lv, kVrBank), exprsc.bank[k], 16);
    std::memcpy(textp(lv, kVrAttr), exprsc.attr[k], 16);
    IQ(lv + kVrIntCtl) = 98;
    IQ(lv + kVrKind) = code == kGetAttr ? 2 : 1;
    IQ(lv + kVrIdx) = exprsa.i1[k];
    IQ(lv + kVrIdx + 1) = exprsa.i2[k];
    IQ(lv + kVrIdx + 2) = exprsa.i3[k];
    IQ(lv + kVrPos) = 0;
  }
  refer[kRfVref] = 0;
  exlkex();
  int lev = optint.w[kDumpExpress];
  if (lev == 1 || lev == 3) exdump(refer[kRfExpr]);
  if (lev == 2 || lev == 3) dzshow("expression", 0, refer[kRfExpr], "V", 0, 0, 0, 0);
  exlink[kEkOwner] = 0;
}
