// Pushing banks: mzpush changes a bank's number of links and data words in
// place (at the growing end of its division, or a shrink), or by lifting a
// copy and dropping the old bank. With "I" only the bank's origin link, its
// next bank's origin and its dependents' up and origin links are re-pointed;
// otherwise a relocation pass re-points every link to the bank.
#include "store/mz.h"

#include "store/kernel.h"
#include "store/mzint.h"

namespace {

// Move words [a, b) by shift (overlap-safe).
void move_words(int32_t a, int32_t b, int32_t shift) {
  if (b > a && shift != 0) ucopy2(&LQ(a), &LQ(a + shift), b - a);
}

// One push request: the bank and its sizes before it, the increments, and
// the sizes after it (cl, cd: the link and data words kept).
struct PushReq {
  int32_t lb, id, ns, nl, nd;
  int nio;
  int incnl, incnd;
  int32_t newnl, newns, newnd, cl, cd;
};

// Failure c of the request, more parameters behind the request's own.
[[noreturn]] void push_fail(PushReq r, int c, std::initializer_list<int32_t> more) {
  int k = 11;
  for (int32_t v :
       {r.lb, r.id, r.ns, r.nl, r.nd, int32_t(r.nio), int32_t(r.incnl), int32_t(r.incnd)})
    IQUEST(k++) = v;
  for (int32_t v : more) IQUEST(k++) = v;
  mzfailn("MZPUSH", c, k - 11);
}

// The bank lb, at the growing end of division d (first its first word),
// changes size in place: its links and data move by the growth (mode 1:
// towards the division's start) and its first word is written anew. Its
// new address.
inline int32_t resize_at_end(const PushReq& r, int32_t lb, int d, int mode, int32_t first) {
  const int32_t inc = r.incnl + r.incnd;
  int32_t ioword = LQ(first) & int32_t(0xFFFF0000u);
  int32_t iow[16];
  for (int k = 0; k < r.nio; ++k) iow[k] = LQ(first + 1 + k);
  int32_t shift = mode == 1 ? -r.incnd : r.incnl;
  move_words(lb - r.cl, lb + kBkTail + r.cd, shift);
  const int32_t newl = lb + shift;
  int32_t newfirst;
  if (mode == 1) {
    mzcc.lqsta[d] -= inc;
    newfirst = mzcc.lqsta[d];
  } else {
    mzcc.lqend[d] += inc;
    newfirst = first;
  }
  LQ(newfirst) = ioword | (r.nio + r.newnl + kBkLead);
  for (int k = 0; k < r.nio; ++k) LQ(newfirst + 1 + k) = iow[k];
  for (int32_t k = r.cl + 1; k <= r.newnl; ++k) LQ(newl - k) = 0;
  return newl;
}

// Shrink the bank lb (first its first word) in place: the freed link
// words at its front and data words at its end become dead areas.
inline void shrink_in_place(const PushReq& r, int32_t lb, int32_t first) {
  int32_t ioword = LQ(first) & int32_t(0xFFFF0000u);
  int32_t iow[16];
  for (int k = 0; k < r.nio; ++k) iow[k] = LQ(first + 1 + k);
  if (r.incnl < 0) {
    int32_t nf = first - r.incnl;
    LQ(nf) = ioword | (r.nio + r.newnl + kBkLead);
    for (int k = 0; k < r.nio; ++k) LQ(nf + 1 + k) = iow[k];
    mzdead(first, -r.incnl);
  }
  if (r.incnd < 0) mzdead(lb + 9 + r.newnd, -r.incnd);
}

// Lift a bank of the new size in division d, copy the bank lb into it and
// mark the old one dropped. The new bank's address; oldl becomes the old
// one's (the lift may have moved it: lsys(kSlBank) follows it).
inline int32_t push_by_copy(const PushReq& r, int d, int32_t lb, int32_t& oldl) {
  int32_t f0 = mzbfirst(lb);
  int32_t raw[16];
  raw[0] = (LQ(f0) >> kFwHigh) & kFwLow;
  for (int k = 0; k < r.nio; ++k) raw[1 + k] = LQ(f0 + 1 + k);
  int32_t desc[5] = {r.id, r.newnl, r.newns, r.newnd, 0};
  int32_t nb = mzlift_raw(d, nullptr, 0, 2, desc, -1, r.nio, raw);
  lb = lsys(kSlBank);
  for (int32_t k = 1; k <= r.cl; ++k) LQ(nb - k) = LQ(lb - k);
  LQ(nb) = LQ(lb);
  LQ(nb + kBkUp) = LQ(lb + kBkUp);
  LQ(nb + kBkOrig) = LQ(lb + kBkOrig);
  IQ(nb + kBkIdn) = IQ(lb + kBkIdn);
  IQ(nb) = IQ(lb);
  ucopy2(&IQ(lb + 1), &IQ(nb + 1), r.cd);
  mzsetbit(IQ(lb), kBitDropped);
  oldl = lb;
  return nb;
}

// Option I: of the links to the bank moved from oldl to newl only its
// origin link, its next bank's origin link and its dependents' up and
// origin links follow (the first cs structural links).
inline void repoint_moved(int32_t oldl, int32_t newl, int32_t cs) {
  int32_t k = LQ(newl + kBkOrig);
  if (k != 0) {
    if (LQ(k) != oldl) {
      IQUEST(11) = oldl;
      for (int j = 12; j <= 18; ++j) IQUEST(j) = 0;
      IQUEST(19) = k;
      mzfailn("MZPUSH", 5, 9);
    }
    LQ(k) = newl;
  }
  if (LQ(newl) == oldl) LQ(newl) = newl;
  int32_t n = LQ(newl);
  if (n != 0) LQ(n + kBkOrig) = newl;
  for (int32_t j = 1; j <= cs; ++j) {
    int32_t b = LQ(newl - j);
    if (b == 0) continue;
    LQ(b + kBkOrig) = newl - j;
    int32_t c = b;
    do {
      LQ(c + kBkUp) = newl;
      c = LQ(c);
    } while (c != 0 && c != b);
  }
}

}  // namespace

void mzpush(int ixstor, int32_t& l, int incnl, int incnd, std::string_view options) {
  MzTrace tr("MZPUSH");
  if (ixstor != -7) {
    if (((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
    mzchnb(l);
  }
  if (incnl == 0 && incnd == 0) return;
  const bool opt_i = mzopt(options, 'I');
  const bool opt_any = opt_i || mzopt(options, 'R');
  int32_t lb = l;
  lsys(kSlBank) = lb;
  int d = mzfdiv(0, lb);
  mzchls(-7, lb);
  if (d == 0 || mzcn.w[kCnVerdict] != 0) mzfail("MZPUSH", 1, {lb});
  const int32_t nl = IQ(lb + kBkNl), ns = IQ(lb + kBkNs), nd = IQ(lb + kBkNd);
  const int nio = mzbnio(lb);
  const int32_t newnl = nl + incnl, newnd = nd + incnd;
  const int32_t newns = (ns < nl && ns < newnl) ? ns : newnl;
  const int32_t cl = nl < newnl ? nl : newnl;
  const int32_t cd = nd < newnd ? nd : newnd;
  const PushReq r{lb, IQ(lb + kBkId), ns, nl, nd, nio, incnl, incnd, newnl, newns, newnd, cl, cd};
  if (mzbdropped(lb)) push_fail(r, 2, {});
  if (int64_t(newnl) + newnd >= mzcc.lqstor || newnd < 0 || newnl > kMzMaxLinks || newns < 0 ||
      newnl < 0)
    push_fail(r, 3, {});
  for (int32_t k = newns + 1; k <= ns; ++k) {
    int32_t b = LQ(lb - k);
    if (b != 0 && !mzbdropped(b)) push_fail(r, 4, {k, b});
  }

  int32_t oldl = lb, newl = lb;
  bool shrunk_in_place = false;
  for (;;) {
    mzcb.jqdivi = d;
    mzresv();
    const int32_t first = mzbfirst(lb);
    const int32_t lastw = lb + nd + 8;
    const int mode = mzcc.mode[d];
    const bool at_end = (mode == 1 && first == mzcc.lqsta[d]) ||
                        (mode == 0 && lastw == mzcc.lqend[d] - 1);
    const int32_t inc = incnl + incnd;
    if (at_end) {
      if (mzcb.reserve < inc) {
        mzcb.reserve -= inc;
        mzgar1();
        lb = lsys(kSlBank);
        d = mzfdiv(0, lb);
        continue;
      }
      oldl = lb;
      newl = resize_at_end(r, lb, d, mode, first);
      break;
    }
    if (incnl <= 0 && incnd <= 0) {
      shrink_in_place(r, lb, first);
      shrunk_in_place = true;
      break;
    }
    newl = push_by_copy(r, d, lb, oldl);
    break;
  }
  IQ(newl + kBkNl) = newnl;
  IQ(newl + kBkNs) = newns;
  IQ(newl + kBkNd) = newnd;
  lsys(kSlBank) = 0;

  if (newl != oldl) {
    if (opt_i) {
      repoint_moved(oldl, newl, ns < newns ? ns : newns);
    } else {
      mzrelmove(oldl - cl, oldl + kBkTail + cd, newl - oldl, oldl - nl - nio - 1,
                oldl + nd + kBkTail);
      ++mzcc.npush[d];
    }
  } else if (shrunk_in_place && !opt_any) {
    mzrelmove(oldl - cl, oldl + kBkTail + cd, 0, oldl - nl - nio - 1, oldl + nd + kBkTail);
    ++mzcc.npush[d];
  }
  vzero(&IQ(newl + nd + 1), newnd - nd);
  l = newl;
}
