// Division selection, bank checks and the free reserve: mzsdiv (decode an
// index word, select store and division), mzixco (compound index), mzdvac
// (division mask), mzfdiv (division of an address), mzresv (free reserve
// of the selected division), mzchls / mzchln (bank checks into mzcn),
// mzchnb (link variables must lie outside the divisions) and mzwipe.
#include "store/mz.h"

#include "store/mzint.h"

namespace {

// Bits 20 to 23 of the kind word. They line up with division numbers 21 to 24, so kind 1 answers
// to 21 and kind 8 to 24.
int32_t kind_bits(int d) { return (mzcc.kind[d] >> 20) & 15; }

}  // namespace

// A negative flag selects the store only and clears the division. A positive flag insists on one
// definite division, so compound indices and the numbers 21 to 23 fail, and flag 4 also refuses
// division 0.
void mzsdiv(int ix, int flag) {
  int s = (ix >> kIxStoreShift) & kIxStoreMask;
  if (s != mzcb.nstore) {
    if (s > mzca.nstore || mzca.nstore < 0) mzfail("MZSDIV", 1, {ix, flag, s});
    mzcb.nstore = s;
    // The reserve figures belong to the store just left, so the division they were worked out for
    // is forgotten.
    mzcb.jqdivr = 0;
    zstate.storelog = mzcb.log;
  }
  if (flag < 0) {
    mzcb.jqdivi = 0;
    return;
  }
  if (ix < 0) mzfail("MZSDIV", 1, {ix, flag, s});
  if (ix & kIxCompound) {
    int32_t mask = ix & kIxDiv;
    if (flag > 0) mzfail("MZSDIV", 3, {ix, flag, s, mask});
    if (mask >> 24) mzfail("MZSDIV", 2, {ix, flag, s, mask});
    mzcb.jqdivi = 0;
    return;
  }
  int d = ix & kIxDiv;
  if (d > 24) mzfail("MZSDIV", 2, {ix, flag, s, d});
  if (d >= 21) {
    // Number 24 names one division, the system division, so it can be selected even where the
    // other kind numbers cannot.
    if (d == 24) {
      mzcb.jqdivi = kSysDiv;
      return;
    }
    if (flag > 0) mzfail("MZSDIV", 3, {ix, flag, s, d});
    mzcb.jqdivi = 0;
    return;
  }
  // Numbers between the last user division and the system division are not in use.
  if (d > mzcb.ndivu && d < kSysDiv) mzfail("MZSDIV", 2, {ix, flag, s, d});
  if (d == 0 && flag == 4) mzfail("MZSDIV", 4, {ix, flag, s, d});
  mzcb.jqdivi = d;
}

int32_t mzixco(int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  int32_t args[4] = {i1, i2, i3, i4};
  int32_t result = 0;
  int rstore = -1;
  for (int k = 0; k < 4; ++k) {
    int32_t a = args[k];
    // Zero arguments after the first are skipped; a zero first argument fails with code 2.
    if (a == 0 && k > 0) continue;
    int s = (a >> kIxStoreShift) & kIxStoreMask;
    auto fail = [&](int c, int32_t dv) { mzfail("MZIXCO", c, {i1, i2, i3, i4, k + 1, s, dv}); };
    if (a & kIxCompound) {
      int32_t mask = a & kIxDiv;
      if (s > mzca.nstore) fail(1, mask);
      if (mask >> 24) fail(2, mask);
      if (k == 0) {
        result = a;
        rstore = s;
      } else {
        if (s != rstore) fail(3, mask);
        result |= mask;
      }
      continue;
    }
    int d = a & kIxDiv;
    if (s > mzca.nstore) fail(1, d);
    if (d == 0 || d > 24) fail(2, d);
    if (k == 0) {
      rstore = s;
      // The store field starts as the store number plus 16, and each division d then adds bit d -
      // 1: divisions 1 and 2 of a store give mask 3.
      result = int32_t((uint32_t(s) + 16u) << kIxStoreShift);
    } else if (s != rstore) {
      // Divisions 1 and 2 and the kind numbers, when given for store 0, may be combined with any
      // other store's index.
      bool common = s == 0 && (d == 1 || d == 2 || d >= 21);
      if (!common) fail(3, d);
    }
    result |= int32_t(1u << (d - 1));
  }
  return result;
}

int32_t mzdvac(int32_t ix) {
  MzTrace tr("MZDVAC");
  int s = (ix >> kIxStoreShift) & kIxStoreMask;
  if (s != mzcb.nstore) mzsdiv(ix, -7);
  int32_t mask = 0;
  int32_t kinds = 0;
  if (ix & kIxCompound) {
    // The low 20 bits name divisions directly; the four above them name kinds, expanded by the
    // loops at the end.
    mask = ix & 0xFFFFF;
    kinds = (ix >> 20) & 15;
    if (kinds == 0) return mask;
    if ((ix >> 24) & 3) mzsdiv(ix, 0);
  } else {
    int d = ix & kIxDiv;
    if (d > 24) mzsdiv(ix, 0);
    if (d >= 1 && d <= 20) return int32_t(1u << (d - 1));
    if (d == 0) return 0;
    // Number 21 becomes kind bit 1. With the divisions as mzstor creates them, that selects 1 and
    // 2, so the mask is 3.
    kinds = 1 << (d - 21);
  }
  // Two loops, because the numbers between ndivu and kSysDiv have no division behind them.
  for (int d = 1; d <= mzcb.ndivu; ++d)
    if (kind_bits(d) & kinds) mask |= int32_t(1u << (d - 1));
  for (int d = kSysDiv; d <= 20; ++d)
    if (kind_bits(d) & kinds) mask |= int32_t(1u << (d - 1));
  return mask;
}

int mzfdiv(int ixstor, int32_t l) {
  if (ixstor == -7) {
    int d = mzcb.jqdivi;
    // Tries the current division first, as a shortcut; the ordered search below gives the answer
    // when this misses.
    if (d != 0 && l >= mzcc.lqsta[d] && l < mzcc.lqend[d]) return d;
  } else {
    if (((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
    if (l >= mzcc.lqsta[2] && l < mzcc.lqend[2]) return 2;
  }
  int order[3] = {1, 2, kSysDiv};
  int k = 0;
  if (l >= mzcc.lqend[mzcb.ndivu]) {
    if (l >= mzcc.lqend[kSysDiv]) return 0;
    k = 2;
  }
  // The divisions are taken in ascending address order and their ends are exclusive. The first one
  // ending above l either holds it or leaves it in a gap, which gives 0.
  for (; k < 3; ++k) {
    int d = order[k];
    if (l >= mzcc.lqend[d]) continue;
    return l >= mzcc.lqsta[d] ? d : 0;
  }
  return 0;
}

void mzresv() {
  int d = mzcb.jqdivi;
  mzcb.jqdivr = d;
  if (d == 1 || d == 2) {
    mzcb.jqkind = 1;
    mzcb.jqdivl = 1;
    mzcb.jqdivh = 2;
    // Divisions 1 and 2 grow towards each other and share the gap, less the minimum kept back.
    // With lqend[1] = 5000, lqsta[2] = 9000 and nqminr = 164 the reserve is 3836.
    mzcb.reserve = mzcc.lqsta[2] - mzcc.lqend[1] - mzcb.nqminr;
    mzcb.jqmode = d == 1 ? 0 : 1;
    mzcb.jqdivn = d == 1 ? 2 : 1;
    mzcb.jqpart = mzcb.jqdivn;
    return;
  }
  // The system division: grows downward toward the last user division.
  mzcb.jqmode = mzcc.mode[d] & 1;
  mzcb.jqkind = kind_bits(d);
  mzcb.jqdivn = mzcb.ndivu;
  mzcb.jqpart = 0;
  mzcb.jqdivl = mzcb.ndivu;
  mzcb.jqdivh = d;
  // The lower limit is the higher of the maximum size and the end of the last user division. The
  // result may be negative.
  int32_t lim = mzcc.lqend[d] - mzcc.maxsize[d];
  if (mzcc.lqend[mzcb.ndivu] > lim) lim = mzcc.lqend[mzcb.ndivu];
  mzcb.reserve = mzcc.lqsta[d] - lim;
}

// Verdict -7 means the address is outside the store, 7 that the bank is inconsistent, 0 that it
// passed. Fields past the point of an early return keep their earlier values, so read the verdict
// first.
void mzchls(int ixstor, int32_t l) {
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  int32_t* r = mzcn.w;
  r[kCnL] = l;
  if (l < mzcc.lqsta[1] || l >= mzcc.lqstor) {
    r[kCnVerdict] = -7;
    return;
  }
  int32_t st = IQ(l);
  int32_t nio = (st >> (kBitNio - 1)) & kNioMask;
  int32_t nl = IQ(l + kBkNl), ns = IQ(l + kBkNs), nd = IQ(l + kBkNd);
  r[kCnNio] = nio;
  r[kCnId] = IQ(l + kBkId);
  r[kCnNl] = nl;
  r[kCnNs] = ns;
  r[kCnNd] = nd;
  // Set ahead of the tests so that each early return below reports failure.
  r[kCnVerdict] = 7;
  // Bounding the sizes first keeps the address sums below from overflowing.
  const int32_t big = (1 << 28) - 1;
  if (nl < 0 || nl > big || ns < 0 || ns > big || nd < 0 || nd > big) return;
  int32_t next = l + nd + kBkTail;
  r[kCnNext] = next;
  if (next > mzcc.lqstor) return;
  int32_t first = l - nl - nio - 1;
  if (first < mzcc.lqsta[1]) return;
  r[kCnFirst] = first;
  if ((LQ(first) & kFwLow) != nio + nl + kBkLead || nl < ns) return;
  r[kCnVerdict] = 0;
}

void mzchln(int ixstor, int32_t ln) {
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  int32_t* r = mzcn.w;
  r[kCnFirst] = ln;
  if (ln < mzcc.lqsta[1] || ln >= mzcc.lqstor) {
    r[kCnVerdict] = -7;
    return;
  }
  int32_t w = LQ(ln);
  int32_t low = w & kFwLow;
  if (low >= kBkLead) {
    // Inverts the first-word formula of mzchls: a bank with 3 links and no extra I/O words has low
    // = 3 + kBkLead, so l = ln + 4.
    int32_t l = ln + low - (kBkLead - 1);
    r[kCnL] = l;
    r[kCnVerdict] = 7;
    if (l >= mzcc.lqstor) return;
    mzchls(-7, l);
    if (r[kCnVerdict] == -7) r[kCnVerdict] = 7;
    // mzchls may have put its own first word here; the caller's ln goes back before the two are
    // compared.
    r[kCnFirst] = ln;
    if (r[kCnVerdict] == 0 && ln != l - r[kCnNl] - r[kCnNio] - 1) r[kCnVerdict] = 7;
    return;
  }
  // Too short for a bank, so it must be a dead area: its length has to appear in both halves of
  // the word. kCnNext then lets a scan step over it.
  int32_t n = (w >> kFwHigh) & kFwDeadN;
  r[kCnL] = ln - 8;
  r[kCnNio] = 0;
  r[kCnId] = 0;
  r[kCnNl] = 0;
  r[kCnNs] = 0;
  r[kCnNd] = -n;
  r[kCnNext] = ln + n;
  r[kCnVerdict] = (n != 0 && n == low && ((uint32_t(w) >> 24) & 0x7F) == 1) ? 0 : 7;
}

// Takes the variable by reference because its address is what gets tested, not its value.
void mzchnb(const int32_t& variable) {
  const int32_t* p = &variable;
  if (p < store || p >= store + kArenaWords) return;
  int32_t k = lqindex(variable);
  if (k >= mzcc.lqsta[1] && k < mzcc.lqend[kSysDiv]) {
    // The trace entry is made only on the failing path; the normal path leaves the trace alone.
    mztrace_push("MZCHNB");
    mzfail("MZCHNB", 1, {k, variable});
  }
}

void mzwipe(int ixdiv) {
  MzTrace tr("MZWIPE");
  // Zero stands for 21, the kind number of the user divisions.
  mzgarb(0, ixdiv == 0 ? 21 : ixdiv);
}
