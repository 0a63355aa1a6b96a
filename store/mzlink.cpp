// Link areas and the working space: mzarea (link words of the arena's link
// region), mzlink (registration in SYSL; collections relocate the area),
// mzwork (links and data of the working space; division 1 restarts above
// it) and wsneed (the work stack's reserve).
#include "store/mz.h"

#include <cstring>

#include "store/mzint.h"

namespace {

// Checks run before anything is written: the bounds, then overlap with the store, then overlap
// with each registered area. The entry is appended to SYSL last. w1 to w3 serve the bounds check
// and, raised by one, the failure report.
void register_area(std::string_view name, int32_t first, int32_t ns, int32_t nl, int32_t w1,
                   int32_t w2, int32_t w3) {
  int32_t nm[2] = {ztext(name.substr(0, 4)), ztext(name.size() > 4 ? name.substr(4, 4) : "")};
  auto fail = [&](int c, std::initializer_list<int32_t> more) {
    int k = 11;
    for (int32_t v : {nm[0], nm[1], w1 + 1, w2 + 1, w3 + 1, ns, nl}) IQUEST(k++) = v;
    for (int32_t v : more) IQUEST(k++) = v;
    mzfailn("MZLINK", c, k - 11);
  };
  if (w2 < w1 || w3 < w1 || nl < ns || ns < 0) fail(1, {});
  int32_t end = first + nl;
  // The store's words, fence included: LQ(-fence+1 .. last).
  int32_t slo = 1 - mzcb.fence;
  int32_t shi = mzcc.lqstor + 2;
  if (first <= shi && end - 1 >= slo) fail(3, {mzcb.nstore, mzcb.name[0], mzcb.name[1]});

  int32_t lsysl = lsys(kSlSysl);
  int32_t used = IQ(lsysl + kSyUsed);
  for (int32_t j = kSyUser; j + kSyEntry - 1 <= used; j += kSyEntry) {
    int32_t a = IQ(lsysl + j + kSyFirst), e = IQ(lsysl + j + kSyEnd);
    // Ends are exclusive, so touching areas pass: with [100,110) registered, a new area may start
    // at 110.
    if (first < e && end > a && nl > 0)
      fail(4, {mzcb.nstore, mzcb.name[0], mzcb.name[1], IQ(lsysl + j + kSyName),
               IQ(lsysl + j + kSyName + 1), a + 1});
  }
  // Growing SYSL can move the bank, so its address is read again from the system link before the
  // entry is written.
  if (IQ(lsysl + kBkNd) - used < kSyEntry) {
    mzpush(-7, lsys(kSlSysl), 0, 100, "I");
    lsysl = lsys(kSlSysl);
  }
  int32_t j = used + 1;
  IQ(lsysl + j + kSyFirst) = first;
  IQ(lsysl + j + kSyEnd) = end;
  IQ(lsysl + j + kSyNs) = ns;
  IQ(lsysl + j + kSyName) = nm[0];
  IQ(lsysl + j + kSyName + 1) = nm[1];
  if (first < mzcc.lowarea) mzcc.lowarea = first;
  if (end > mzcc.higharea) mzcc.higharea = end;
  IQ(lsysl + kSyUsed) = used + kSyEntry;
  // Stale words must not be taken for bank addresses once the area is registered.
  for (int32_t k = 0; k < nl; ++k) LQ(first + k) = 0;
}

}  // namespace

int32_t mzarea(int n) {
  // The sum is taken in 64 bits so that a huge n cannot wrap past the limit.
  if (n < 0 || int64_t(mzca.areanext) + n > int64_t(kLinkRegion) + kLinkRegionWords)
    mzfail("MZAREA", 1, {n, mzca.areanext});
  int32_t base = mzca.areanext;
  mzca.areanext += n;
  for (int k = 0; k < n; ++k) LQ(base + k) = 0;
  return base;
}

void mzlink(int ixstor, std::string_view name, int32_t first, int32_t firstref, int32_t last) {
  MzTrace tr("MZLINK");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  int32_t ns, nl;
  // With last equal to first, firstref is the last link and all are structural: 100, 104, 100
  // gives ns = nl = 5. Otherwise 100, 103, 109 gives ns = 3, nl = 10.
  if (last == first) {
    ns = nl = firstref - first + 1;
  } else {
    ns = firstref - first;
    nl = last - first + 1;
  }
  register_area(name, first, ns, nl, first, firstref, last);
}

// Takes the words from the link region first; nl = 0 then ends in fatal case 1, since the last
// word falls below the first.
LinkArea mzlink(int ixstor, std::string_view name, int ns, int nl) {
  MzTrace tr("MZLINK");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  int32_t base = mzarea(nl);
  register_area(name, base, ns, nl, base, base + ns, base + nl - 1);
  return LinkArea{base};
}

// iflag selects what changes: -1 empties the working space, 0 and 1 set links and data, 2 moves
// only the data end, 3 and 4 only the link end. Except for 3 and 4, division 1 is emptied, so
// addresses of its banks become invalid.
void mzwork(int ixstor, int32_t first_data, int32_t last_data, int iflag) {
  MzTrace tr("MZWORK");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  const int32_t nqref = mzcb.nqref;
  const int32_t oldlink = mzcb.nqlink;
  int32_t linkend = oldlink, dataend = 0;
  switch (iflag) {
    case -1:
      linkend = nqref;
      dataend = nqref;
      break;
    case 0:
    case 1:
      linkend = first_data - 1;
      dataend = last_data;
      break;
    case 2: dataend = last_data; break;
    case 3:
    case 4:
      linkend = first_data - 1;
      // Division 1 stays in place here, so links reaching into it fail with case 3.
      dataend = mzcc.lqsta[1] - 1;
      break;
    default: break;
  }
  auto fail = [&](int c) { mzfail("MZWORK", c, {nqref, linkend, dataend, iflag}); };
  if (iflag < -1 || iflag > 4) fail(1);
  if (linkend < nqref) fail(2);
  if (dataend < linkend) fail(3);
  if (iflag >= 0 && iflag <= 2 && dataend >= mzcc.lqend[2]) fail(4);

  if (iflag >= 0 && iflag <= 2) {
    int32_t room = mzcc.lqsta[2] - mzcb.nqminr - dataend;
    if (room < 1) {
      // Division 1 is abandoned; collect division 2 toward its top so that
      // the gap keeps its minimum above the new data end.
      mzcc.lqend[1] = mzcc.lqsta[1];
      mzcb.jqdivi = 2;
      mzresv();
      // Set after mzresv, which stores its own result in reserve. A room of -10 asks for 11 words,
      // leaving room 1.
      mzcb.reserve = room - 1;
      mzgaplow = dataend + 1;
      mzgar1();
      mzgaplow = 0;
    }
  }
  if (iflag == 0 || iflag == 3)
    for (int32_t k = nqref + 1; k <= linkend; ++k) LQ(k) = 0;
  // Links up to the old end keep their values; only added ones are cleared.
  if (iflag == 1 || iflag == 4)
    for (int32_t k = oldlink + 1; k <= linkend; ++k) LQ(k) = 0;
  mzcb.nqlink = linkend;
  if (iflag <= 2) mzcc.lqsta[1] = mzcc.lqend[1] = dataend + 1;
}

// The reserve only grows; a call that raises it also empties division 1 through mzwork.
void wsneed(int32_t top) {
  if (top <= wstack.reserve) return;
  // Doubles 1..top are IQ(1)..IQ(2 top), LQ indices 9..2 top + 8.
  mzwork(0, mzcb.nqlink + 1, 2 * top + 9, 2);
  wstack.reserve = top;
}
