// exupdt and exeval: evaluation of stored expression code. exupdt runs the
// ordered, non-deferred expressions of EDIR in order; exeval runs one EXPR
// on a value stack and stores the result into its owner's data word. A
// value read from a bank marked modified marks the owner modified too, so
// that cached maps depending on it are dropped.
#include "lang/ex.h"

#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

void bad_bank(int32_t le) {
  aafail("EXEVAL", "Internal ZOQ error: Invalid expression bank.");
  exdump(le);
}

}  // namespace

void exupdt() {
  const int n = IQ(LQ(lroot() - kRootEdir) + kEdOrdered);
  for (int k = 1; k <= n; ++k) {
    int32_t le = exentry(LQ(lroot() - kRootEdir), k);
    if (le == 0 || jbit(IQ(le), 2)) continue;
    refer[kRfExpr] = le;
    exeval(le);
  }
  refer[kRfExpr] = 0;
}

void exeval(int32_t le) {
  if (le == 0) {
    aafail("EXEVAL", "Internal ZOQ error: Missing expression.");
    return;
  }
  // Nothing here books banks: le stays valid throughout.
  double stk[kMaxOps + 2];
  int lev = 0;
  bool changed = false;
  const int n = IQ(le + kBkNl);
  if (IQ(le + kBkNd) < kExOpLen * n + kExClose) {
    bad_bank(le);
    return;
  }
  for (int k = 1; k <= n; ++k) {
    const int c = IQ(le + kExOpLen * k + kExCode);
    if (c >= kGetCon) {
      if (c == kGetCon || c == 0) {
        if (c == 0 || lev > kMaxOps) {
          bad_bank(le);
          return;
        }
        stk[++lev] = QD(le + kExOpLen * k + kExConst);
        continue;
      }
      // An operation needs its arguments on the stack.
      if (c <= 26 && lev < fundat.nargs[c]) {
        bad_bank(le);
        return;
      }
      if (c <= 26 && fundat.nargs[c] == 0 && lev > kMaxOps) {
        bad_bank(le);
        return;
      }
      exoper(c, stk, lev);
      continue;
    }
    if (lev > kMaxOps) {
      bad_bank(le);
      return;
    }
    double v = 0.0;
    int32_t lv = LQ(le - k);
    int32_t lb = lv ? LQ(lv - kVrRef) : 0;
    if (lb && !mzbdropped(lb)) {
      int m = IQ(lv + kVrPos);
      int w = c == kGetSeq ? m : kCmCell * m + kCmVal;
      if (m >= 1 && w + 1 <= IQ(lb + kBkNd)) v = QD(lb + w);
      if (c != kGetSeq && jbit(IQ(lb), kBitModified)) changed = true;
    }
    stk[++lev] = v;
  }
  int32_t owner = LQ(le + kBkUp);
  if (lev >= 1 && owner) {
    int w = IQ(le + kExOpLen * n + kExOwner);
    if (w >= 1 && w + 1 <= IQ(owner + kBkNd)) QD(owner + w) = stk[lev];
  }
  if (changed && owner) {
    sbit1(IQ(owner), kBitModified);
    if (optlog.w[kOptDebug]) {
      char name[16];
      diname(kDirBank, IQ(owner + kCmCtl) == 82 ? IQ(owner + kCmDir) : 0, name);
      aainfo("EXEVAL", "Marking bank as modified: " + std::string(name, 16));
    }
  }
  double result = lev >= 1 ? stk[lev] : 0.0;
  --lev;
  int dump = optint.w[kDumpExpress];
  if (dump == 1 || dump == 3) {
    exdump(le);
    aainfo("EXEVEAL", fio::sformat("('Result = ',1P,E16.8)", {result}));
  }
  if (dump == 2 || dump == 3) dzshow("expression", 0, le, "V", 0, 0, 0, 0);
  if (lev != 0) bad_bank(le);
}
