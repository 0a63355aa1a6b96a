// EFIELD and EFCOMP: erfiel and erfcom run over the ERROR-selected
// positions of the USE range; erfica and erfcca assign the field errors of
// one position (an EFLD bank of normal/skew pairs of orders 0..m at link -p
// of the list at link -4 of the used line).
#include "model/er.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

int32_t cmd() { return refer[kRfCmd]; }
bool given(int j) { return cmgiven(cmd(), j); }
double value(int j) {
  double x = 0;
  utgflt(cmd(), j, j, &x);
  return x;
}

// Value index of the first value of each attribute (1-based, off[k] for
// attribute k) and the first dimensions dim[k], from the keyword table.
struct Layout {
  int off[16] = {};
  int dim[16] = {};
  int order = 0;
  double radius = 1;
};
Layout layout;

void load_layout() {
  int iln, ipr, isp, m;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  int j = 1;
  for (int k = 1; k < 16; ++k) {
    layout.off[k] = j;
    layout.dim[k] = k <= m ? keywdi.dim1[k - 1] : 0;
    if (k <= m) j += keywdi.dim1[k - 1] * keywdi.dim2[k - 1] * keywdi.dim3[k - 1];
  }
  int32_t ord = 0;
  utgint(cmd(), 1, 1, &ord);
  layout.order = ord;
  layout.radius = 1;
  utgflt(cmd(), 2, 2, &layout.radius);
}

// Index of order k of the group whose order-0 value is attribute a (its
// orders 1.. in attribute a + 1); 0 when the command has no such order.
int vindex(int a, int k) {
  if (k > layout.dim[a + 1]) return 0;
  return layout.off[a] + k;
}

void conflict(const char* tag, int k) {
  ermsg(1, tag,
        fio::sformat("('Both absolute and relative field error of order ',i2,' seen,'/"
                     "'absolute errors will be used in case of conflict.')",
                     {k}));
}

int32_t fldlist() {
  int32_t ls = refer[kRfLine];
  if (LQ(ls - kSqFld) == 0) {
    int n = lnnpos(ls);
    int32_t l;
    mzbook(2, l, ls, -kSqFld, "EFLD", n, n, 0, 2, 0);
  }
  return LQ(refer[kRfLine] - kSqFld);
}

// Shared state of one position.
struct Pos {
  int p = 0, occ = 0, b = 0, lo = 0, hi = 0, top = -1;
  double s = 0;
  char name[16];
  double pair[kErMaxOrder + 1][2];
};

// Steps 1-3: element and start values; false when the position takes no
// field errors.
bool start(int p, int* cnt, Pos& q) {
  int32_t ls = refer[kRfLine];
  int iname = IQ(LQ(ls - kSqDir) + p);
  int32_t le = dibank(kDirBank, iname);
  if (le == 0 || IQ(le + kCmProc) != 5 || IQ(le + kCmSub) < kEcDrift || IQ(le + kCmSub) > kEcIdent3)
    return false;
  if (!erbase(le, layout.order, q.b, q.s, q.lo, q.hi)) return false;
  q.p = p;
  diname(kDirBank, iname, q.name);
  q.occ = posocc(IQ(LQ(ls - kSqFlg) + p));
  std::memset(q.pair, 0, sizeof q.pair);
  q.top = -1;
  int32_t old = LQ(LQ(ls - kSqFld) - p);
  if (old) {
    if (erdata.add) {
      q.top = IQ(old + kBkNd) / 4 - 1;
      if (q.top > kErMaxOrder) q.top = kErMaxOrder;
      for (int k = 0; k <= q.top; ++k) {
        q.pair[k][0] = QD(old + kEfOrder * k + kEfNorm);
        q.pair[k][1] = QD(old + kEfOrder * k + kEfSkew);
      }
    }
    ++cnt[1];
    mzdrop(0, old, "");
  } else {
    ++cnt[0];
  }
  return true;
}

void cannot(const char* tag, int k, const Pos& q) {
  aawarn(tag, fio::sformat("('Element cannot handle field errors of order ',i2,"
                           "': ',a,'[',i8,'].')",
                           {k, aatrim(q.name, 16), q.occ}));
}

bool accepted(int k, const Pos& q) { return k >= q.lo && k <= q.hi; }

// Steps 7-8: warn about an all-zero result or book and fill the bank.
void finish(const char* tag, const Pos& q) {
  if (q.top < 0) {
    aawarn(tag, fio::sformat("('Field errors for the following element are zero: ',"
                             "a,'[',i8,'].')",
                             {aatrim(q.name, 16), q.occ}));
    return;
  }
  int32_t l;
  mzbook(2, l, LQ(refer[kRfLine] - kSqFld), -q.p, "EFLD", 0, 0, 4 * (q.top + 1), 4, 0);
  for (int k = 0; k <= q.top; ++k) {
    QD(l + kEfOrder * k + kEfNorm) = q.pair[k][0];
    QD(l + kEfOrder * k + kEfSkew) = q.pair[k][1];
  }
}

// Normal (c = 0) or skew (c = 1) component of order k of EFCOMP: the
// absolute value, else the relative one times f(k) S.
double comp(int c, int k, const Pos& q) {
  int ja = vindex(c == 0 ? 3 : 5, k);
  if (ja && given(ja)) return value(ja);
  int jr = vindex(c == 0 ? 7 : 9, k);
  if (jr && given(jr)) return errelf(layout.radius, q.b, k) * value(jr) * q.s;
  return 0;
}

// The common frame of EFIELD and EFCOMP.
void frame(bool efield) {
  const char* tag = efield ? "ERFIEL" : "ERFCOM";
  int ierr;
  lnchck(efield ? "EFIELD" : "EFCOMP", ierr);
  if (ierr) return;
  load_layout();
  if (efield) {
    int kmax = std::min(std::min(layout.dim[4], kErMaxOrder), layout.dim[6]);
    for (int k = 0; k <= kmax; ++k)
      if (given(vindex(3, k)) && given(vindex(5, k))) conflict(tag, k);
  } else {
    for (int k = 0; k <= kErMaxOrder; ++k) {
      if (k <= layout.dim[4] && k <= layout.dim[8] && given(vindex(3, k)) && given(vindex(7, k)))
        conflict(tag, k);
      if (k <= layout.dim[6] && k <= layout.dim[10] && given(vindex(5, k)) && given(vindex(9, k)))
        conflict(tag, k);
    }
  }
  if (layout.order < 0 || layout.order > kErMaxOrder) {
    aafail(tag,
           fio::sformat("('Order of basic component = ',i5,' is out of order.')", {layout.order}));
    return;
  }
  if (!lnfits(tag, refer[kRfLine])) return;
  fldlist();
  int first = 0, last = 0, super = 0;
  bool symm = false;
  char name[16], range[40];
  utbeam(refer[kRfLine], first, last, symm, super, name, range);
  int cnt[2] = {0, 0};
  for (int p = first; p <= last; ++p) {
    if (!(IQ(LQ(refer[kRfLine] - kSqFlg) + p) & posbit(kBitError))) continue;
    if (efield)
      erfica(p, cnt, 0, ierr);
    else
      erfcca(p, cnt, 0, ierr);
  }
  if (cnt[0] == 0 && cnt[1] == 0) {
    aawarn(tag, "No field errors assigned (no or empty range seen).");
    return;
  }
  lnmark(tag);
  const char* fmt = "('Field errors ',a,' ',i7,' element(s).')";
  if (cnt[0]) aainfo(tag, fio::sformat(fmt, {"assigned to", cnt[0]}));
  if (cnt[1]) aainfo(tag, fio::sformat(fmt, {erdata.add ? "added to on" : "replaced on", cnt[1]}));
}

}  // namespace

void erfica(int p, int* cnt, int, int& ierr) {
  ierr = 0;
  Pos q;
  if (!start(p, cnt, q)) return;
  for (int k = 0; k <= kErMaxOrder; ++k) {
    double a = 0, t = 0;
    int ja = vindex(3, k), jr = vindex(5, k), jt = vindex(7, k);
    if (ja && given(ja))
      a = value(ja);
    else if (jr && given(jr))
      a = errelf(layout.radius, q.b, k) * value(jr) * q.s;
    if (jt && given(jt)) t = value(jt);
    if (a == 0) continue;
    if (!accepted(k, q)) {
      cannot("ERFICA", k, q);
      continue;
    }
    q.pair[k][0] += a * std::cos((k + 1) * t);
    q.pair[k][1] += a * std::sin((k + 1) * t);
    if (q.top < k) q.top = k;
  }
  finish("ERFICA", q);
}

void erfcca(int p, int* cnt, int, int& ierr) {
  ierr = 0;
  Pos q;
  if (!start(p, cnt, q)) return;
  bool split = false;
  int32_t le = dibank(kDirBank, IQ(LQ(refer[kRfLine] - kSqDir) + p));
  if (IQ(le + kCmSub) == kEcMultipole) utglog(cmd(), layout.off[11], layout.off[11], &split);
  if (split) {
    // All normal components first, then all skew ones.
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k <= kErMaxOrder; ++k) {
        double x = comp(c, k, q);
        if (x == 0) continue;
        if (!accepted(k, q)) {
          cannot("ERFCCA", k, q);
          continue;
        }
        q.pair[k][c] += x;
        if (q.top < k) q.top = k;
      }
    }
  } else {
    for (int k = 0; k <= kErMaxOrder; ++k) {
      double n = comp(0, k, q), s = comp(1, k, q);
      if (n == 0 && s == 0) continue;
      if (!accepted(k, q)) {
        cannot("ERFCCA", k, q);
        continue;
      }
      q.pair[k][0] += n;
      q.pair[k][1] += s;
      if (q.top < k) q.top = k;
    }
  }
  finish("ERFCCA", q);
}

void erfiel() { frame(true); }
void erfcom() { frame(false); }
