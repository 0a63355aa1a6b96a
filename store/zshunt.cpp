// Linear-structure utilities that only change links, never move words:
// lzfind, lzlong, lzlast, nzbank (searches and counts), ztopsy (reverse),
// zsorti (stable sort by a data word) and zshunt (re-link a bank or the
// rest of its structure to a new place).
#include "store/mz.h"

#include "platform/fio.h"
#include "store/mzint.h"

namespace {

void select(int ixstor) {
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
}

}  // namespace

int32_t lzfind(int ixstor, int32_t lfirst, int32_t value, int jw) {
  select(ixstor);
  for (int32_t l = lfirst; l != 0; l = LQ(l))
    if (IQ(l + jw) == value) return l;
  return 0;
}

int32_t lzlong(int ixstor, int32_t lfirst, int n, const int32_t* keys, int jw) {
  select(ixstor);
  if (n <= 1) return lzfind(ixstor, lfirst, keys[0], jw);
  for (int32_t l = lfirst; l != 0; l = LQ(l)) {
    int k = 0;
    while (k < n && IQ(l + jw + k) == keys[k]) ++k;
    if (k == n) return l;
  }
  return 0;
}

int32_t lzlast(int ixstor, int32_t lfirst) {
  select(ixstor);
  if (lfirst == 0) return 0;
  int32_t l = lfirst;
  while (LQ(l) != 0) l = LQ(l);
  return l;
}

int nzbank(int ixstor, int32_t lfirst) {
  select(ixstor);
  int n = 0;
  for (int32_t l = lfirst; l != 0; l = LQ(l)) ++n;
  return n;
}

void ztopsy(int ixstor, int32_t& head) {
  select(ixstor);
  int32_t l = head;
  if (l == 0) return;
  const int32_t k = LQ(l + kBkOrig);
  int32_t prev = 0;
  while (l != 0) {
    int32_t next = LQ(l);
    LQ(l) = prev;
    LQ(l + kBkOrig) = next;
    prev = l;
    l = next;
  }
  // prev is the old last bank, now the first.
  LQ(prev + kBkOrig) = k;
  if (k != 0) LQ(k) = prev;
  head = prev;
}

void zsorti(int ixstor, int32_t& head, int jw) {
  MzTrace tr("ZSORTI");
  select(ixstor);
  int32_t first = head;
  if (first == 0) return;
  // Heads and tails of the chains of negative and of non-negative keys.
  int32_t hneg = 0, tneg = 0, hpos = 0, tpos = 0;
  bool inserted = false, mixed = false;
  for (int32_t l = first; l != 0;) {
    int32_t next = LQ(l);
    int32_t key = IQ(l + jw);
    bool neg = key < 0;
    if (neg && hpos != 0) mixed = true;
    int32_t& h = neg ? hneg : hpos;
    int32_t& t = neg ? tneg : tpos;
    if (h == 0) {
      h = t = l;
      LQ(l) = 0;
    } else if (key >= IQ(t + jw)) {
      LQ(t) = l;
      LQ(l) = 0;
      t = l;
    } else {
      inserted = true;
      // After the last bank whose key is <= key, from the head.
      if (key < IQ(h + jw)) {
        LQ(l) = h;
        h = l;
      } else {
        int32_t p = h;
        while (LQ(p) != 0 && IQ(LQ(p) + jw) <= key) p = LQ(p);
        LQ(l) = LQ(p);
        LQ(p) = l;
      }
    }
    l = next;
  }
  if (!inserted && !mixed) {
    // Already in order: the chain was the negative chain, then the other.
    if (tneg != 0) LQ(tneg) = hpos;
    return;
  }
  int32_t newfirst;
  if (hneg != 0) {
    LQ(tneg) = hpos;
    newfirst = hneg;
  } else {
    newfirst = hpos;
  }
  const int32_t k = LQ(first + kBkOrig);
  LQ(newfirst + kBkOrig) = k;
  if (k != 0) LQ(k) = newfirst;
  head = newfirst;
  for (int32_t p = newfirst; LQ(p) != 0; p = LQ(p)) LQ(LQ(p) + kBkOrig) = p;
}

void zshunt(int ixstor, int32_t lsh, int32_t lsup, int jbias, int iflag) {
  MzTrace tr("ZSHUNT");
  if (lsh == 0) return;
  select(ixstor);
  auto fail = [&](int c, std::initializer_list<int32_t> more) {
    int k = 11;
    for (int32_t v : {lsh, lsup, int32_t(jbias), int32_t(iflag)}) IQUEST(k++) = v;
    for (int32_t v : more) IQUEST(k++) = v;
    mzfailn("ZSHUNT", c, k - 11);
  };
  mzchls(-7, lsh);
  if (mzcn.w[kCnVerdict] != 0) fail(1, {});
  if (mzcb.log > 1)
    fio::write(zunit.w[kZuEcho],
               "(' ZSHUNT-  Store',I3,' LSH/LSUP/JBIAS/IFLAG='             ,2I9,1X,I6,1X,I3,"
               "' IDH= ',A4)",
               {mzcb.nstore, lsh, jbias >= 2 ? 0 : lsup, jbias, iflag,
                std::string_view(reinterpret_cast<const char*>(&IQ(lsh + kBkId)), 4)});
  const int32_t oldorig = LQ(lsh + kBkOrig);

  int32_t target = 0, up = 0, newnext = 0, nb = 0;
  if (jbias >= 2) {
    target = 0;
  } else if (jbias <= 0) {
    mzchls(-7, lsup);
    if (mzcn.w[kCnVerdict] != 0) fail(2, {});
    if (-jbias > IQ(lsup + kBkNs)) fail(3, {});
    target = lsup + jbias;
    newnext = LQ(target);
    up = jbias == 0 ? LQ(lsup + kBkUp) : lsup;
    nb = jbias == 0 ? lsup : newnext;
  } else {
    int32_t b = LQ(lsup);
    if (b == 0) {
      target = lsup;
      up = 0;
    } else {
      mzchls(-7, b);
      if (mzcn.w[kCnVerdict] != 0) fail(2, {});
      target = LQ(b + kBkOrig);
      newnext = b;
      up = LQ(b + kBkUp);
      nb = b;
    }
  }
  if (target != 0 && target == oldorig) return;

  // The new neighbour must lie in the division of lsh.
  int d = mzfdiv(-7, lsh);
  if (d == 0) d = mzfdiv(0, lsh);
  if (nb != 0) {
    int dn = nb >= mzcc.lqend[kSysDiv] ? 0 : mzfdiv(0, nb);
    if (dn == 0 || dn != d) fail(4, {nb});
  }
  mzcb.jqdivi = d;

  // The moved part: lsh alone, or lsh to the end of its structure.
  int32_t last = lsh;
  if (iflag == 0) {
    int32_t n = LQ(lsh);
    if (n != 0) {
      mzchls(-7, n);
      if (mzcn.w[kCnVerdict] != 0) fail(5, {lsh, n});
    }
  } else {
    for (int32_t p = lsh;;) {
      int32_t n = LQ(p);
      if (n == 0 || n == lsh) break;
      mzchls(-7, n);
      if (mzcn.w[kCnVerdict] != 0) fail(5, {p, n});
      p = n;
      last = p;
    }
  }
  int32_t after = LQ(last);
  if (after == lsh) after = 0;
  // Close the old place.
  if (oldorig != 0) LQ(oldorig) = after;
  if (after != 0) LQ(after + kBkOrig) = oldorig;
  // A target inside the moved part's old neighbours may have changed.
  if (jbias <= 0) newnext = LQ(target);
  if (jbias == 1 && newnext != 0) target = LQ(newnext + kBkOrig);
  // Up links.
  for (int32_t p = lsh;; p = LQ(p)) {
    LQ(p + kBkUp) = up;
    if (p == last || iflag == 0) break;
  }
  // Open the new place.
  if (jbias >= 2) {
    LQ(lsh + kBkOrig) = 0;
    LQ(last) = 0;
  } else {
    LQ(target) = lsh;
    LQ(lsh + kBkOrig) = target;
    LQ(last) = newnext;
    if (newnext != 0) LQ(newnext + kBkOrig) = last;
  }
}
