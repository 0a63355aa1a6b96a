// EALIGN: eralig runs over the ERROR-selected positions of the USE range
// and eralca assigns the alignment errors of one position (an EALI bank
// of 6 or 10 doubles at link -p of the list at link -3 of the used line).
#include "model/er.h"

#include <cstring>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

int32_t cmd() { return refer[kRfCmd]; }
bool given(int j) { return cmgiven(cmd(), j); }

// The bank list at link -which of the working line, booked when missing.
int32_t errlist(int which) {
  int32_t ls = refer[kRfLine];
  if (LQ(ls - which) == 0) {
    int n = lnnpos(ls);
    int32_t l;
    mzbook(2, l, ls, -which, which == kSqAli ? "EALI" : "EFLD", n, n, 0, 2, 0);
  }
  return LQ(refer[kRfLine] - which);
}

}  // namespace

void eralca(int p, int* cnt, int, int& ierr) {
  ierr = 0;
  int32_t ls = refer[kRfLine];
  int iname = IQ(LQ(ls - kSqDir) + p);
  int32_t flag = IQ(LQ(ls - kSqFlg) + p);
  int n = eralnv(dibank(kDirBank, iname), poscode(flag));
  if (n == 0) return;
  char name[16];
  diname(kDirBank, iname, name);
  int occ = posocc(flag);
  double v[10] = {};
  int32_t lali = LQ(ls - kSqAli);
  int32_t old = LQ(lali - p);
  if (old) {
    if (erdata.add) {
      int m = IQ(old + kBkNd) / 2;
      for (int i = 0; i < m && i < 10; ++i) v[i] = QD(old + 2 * i + kEaDx);
    }
    ++cnt[1];
    mzdrop(0, old, "");
  } else {
    ++cnt[0];
  }
  int32_t lnew;
  mzbook(2, lnew, LQ(refer[kRfLine] - kSqAli), -p, "EALI", 0, 0, 2 * n, 4, 0);
  for (int i = 1; i <= 10; ++i) {
    double x = 0;
    utgflt(cmd(), i, i, &x);
    if (i <= n) {
      v[i - 1] += x;
    } else if (given(i)) {
      aawarn("ERALCA",
             fio::sformat("('Monitor errors ignored: ',a,'[',i8,'].')", {aatrim(name, 16), occ}));
    }
  }
  lnew = LQ(LQ(refer[kRfLine] - kSqAli) - p);
  for (int i = 0; i < n; ++i) QD(lnew + 2 * i + kEaDx) = v[i];
  // A line's end position carries the errors of its own begin: the first
  // end of this name after p with the same occurrence number.
  if (poscode(flag) != kPosBegin) return;
  ls = refer[kRfLine];
  int last = IQ(ls + kSqLast);
  for (int j = p + 1; j <= last; ++j) {
    int32_t fj = IQ(LQ(ls - kSqFlg) + j);
    if (IQ(LQ(ls - kSqDir) + j) != iname || poscode(fj) != kPosEnd || posocc(fj) != occ) continue;
    lali = LQ(ls - kSqAli);
    if (LQ(lali - j)) mzdrop(0, LQ(lali - j), "");
    mzcopy(2, LQ(LQ(refer[kRfLine] - kSqAli) - p), 2, LQ(refer[kRfLine] - kSqAli), -j, "S");
    break;
  }
}

void eralig() {
  int ierr;
  lnchck("EALIGN", ierr);
  if (ierr) return;
  if (!lnfits("ERALIG", refer[kRfLine])) return;
  errlist(kSqAli);
  int first = 0, last = 0, super = 0;
  bool symm = false;
  char name[16], range[40];
  utbeam(refer[kRfLine], first, last, symm, super, name, range);
  int cnt[2] = {0, 0};
  for (int p = first; p <= last; ++p) {
    if (IQ(LQ(refer[kRfLine] - kSqFlg) + p) & posbit(kBitError)) eralca(p, cnt, 0, ierr);
  }
  if (cnt[0] == 0 && cnt[1] == 0) {
    aawarn("ERALIG", "No alignment errors assigned (no or empty range seen).");
    return;
  }
  lnmark("ERALIG");
  const char* fmt = "('Alignment errors ',a,' ',i7,' elements and/or lines.')";
  if (cnt[0]) aainfo("ERALIG", fio::sformat(fmt, {"assigned to", cnt[0]}));
  if (cnt[1])
    aainfo("ERALIG", fio::sformat(fmt, {erdata.add ? "added to on" : "replaced on", cnt[1]}));
}
