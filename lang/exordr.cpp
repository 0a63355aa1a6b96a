// exordr: puts the expression list EDIR into dependency order (each
// expression after every expression it refers to) and reports those that
// cannot be ordered: cycles, unresolved references, references to deferred
// values. EDIR word 2 receives the number ordered; status bit 3 of an EXPR
// marks it ordered.
#include "lang/ex.h"

#include "lang/aa.h"
#include "lang/lk.h"
#include "store/kernel.h"

namespace {

constexpr int kBitDeferred = 2, kBitOrdered = 3;

// Whether every reference of expression le is known: its bank resolved and
// the value it reads either plain or given by an expression already ordered.
bool known(int32_t le) {
  const int n = IQ(le + kBkNl);
  for (int k = 1; k <= n; ++k) {
    int c = IQ(le + kExOpLen * k + kExCode);
    if (c != kGetPar && c != kGetAttr) continue;
    int32_t lv = LQ(le - k);
    if (lv == 0) return false;
    int32_t lb = LQ(lv - kVrRef);
    if (lb == 0) return false;
    int m = IQ(lv + kVrPos);
    if (m < 1) return false;
    if (m > IQ(lb + kBkNl)) continue;
    int32_t lx = LQ(lb - m);
    if (lx && !jbit(IQ(lx), kBitOrdered)) return false;
  }
  return true;
}

}  // namespace

void exordr() {
  int32_t ld = LQ(lroot() - kRootEdir);
  const int n = IQ(ld + kEdCount);
  for (int k = 1; k <= n; ++k)
    if (exentry(ld, k)) sbit0(IQ(exentry(ld, k)), kBitOrdered);
  int d = 1;
  for (; d <= n; ++d) {
    int found = 0;
    for (int p = d; p <= n && !found; ++p) {
      int32_t le = exentry(ld, p);
      if (le && !jbit(IQ(le), kBitDeferred) && known(le)) found = p;
    }
    if (!found) break;
    int32_t le = exentry(ld, found);
    exentry(ld, found) = exentry(ld, d);
    exentry(ld, d) = le;
    sbit1(IQ(le), kBitOrdered);
  }
  IQ(ld + kEdOrdered) = d - 1;
  for (int p = d; p <= n; ++p) {
    int32_t le = exentry(LQ(lroot() - kRootEdir), p);
    if (le == 0) continue;
    if (jbit(IQ(le), kBitDeferred) && known(le)) continue;
    aafail("EXORDR", "Unable to define expression (maybe circular definitions?):");
    exdump(le);
  }
}
