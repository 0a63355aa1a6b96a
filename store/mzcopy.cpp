// Copying a data structure: mzcopy lists the banks of the entry bank's
// structure (or, with "S", the entry bank alone) as runs of adjacent words,
// reserves their words at the growing end of the target division
// (collecting garbage first when short), copies the runs, relocates the
// links inside the copy (links leaving the copy are kept, or zeroed with
// "Z") and links the copy like a new bank with zshunt.
#include "store/mz.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "store/kernel.h"
#include "store/mzint.h"

namespace {

// Runs of the banks to copy: old start, end, shift (3 words each), in
// increasing address order. The table is kept between calls, so it only
// grows with the largest structure copied.
std::vector<int32_t> g_runs;
int g_nruns = 0;
std::vector<std::pair<int32_t, int32_t>> g_banks;

void list_bank(int32_t l, void*) {
  mzsetbit(IQ(l), kBitMark);
  g_banks.push_back({mzbfirst(l), l + IQ(l + kBkNd) + kBkTail});
}

// List the banks of the structure (marking them with bit 26 while the walk
// runs, so shared chains count once), then clear the marks and merge the
// banks into runs of adjacent words. Returns the number of words.
int64_t list_structure(int32_t lentry, bool single) {
  g_banks.clear();
  if (!single) mzwalk(lentry, false, 0, nullptr, false, list_bank, nullptr, "MZCOPY", kBitMark);
  list_bank(lentry, nullptr);
  int64_t total = 0;
  for (auto& b : g_banks) {
    int32_t l = b.first + (LQ(b.first) & kFwLow) - (kBkLead - 1);
    mzclrbit(IQ(l), kBitMark);
    total += b.second - b.first;
  }
  std::sort(g_banks.begin(), g_banks.end());
  g_runs.clear();
  for (auto& b : g_banks) {
    if (!g_runs.empty() && g_runs[g_runs.size() - 2] == b.first) {
      g_runs[g_runs.size() - 2] = b.second;
    } else {
      g_runs.push_back(b.first);
      g_runs.push_back(b.second);
      g_runs.push_back(0);
    }
  }
  g_nruns = int(g_runs.size() / 3);
  return total;
}

int find_run(int32_t v) {
  int lo = 0, hi = g_nruns - 1;
  if (g_nruns == 0 || v < g_runs[0]) return -1;
  while (lo < hi) {
    int mid = (lo + hi + 1) >> 1;
    if (g_runs[3 * mid] <= v)
      lo = mid;
    else
      hi = mid - 1;
  }
  return v < g_runs[3 * lo + 1] ? lo : -1;
}

int32_t copy_error(int code, int32_t a = 0, int32_t b = 0) {
  IQUEST(kQuCode) = code;
  if (code == 4) {
    IQUEST(11) = a;
    IQUEST(12) = b;
  }
  ztell(15, 1);
  IQUEST(kQuCode) = code;
  return 0;
}

}  // namespace

int32_t mzcopy(int ixdivs, int32_t lentry, int ixdivt, int32_t lsup, int jbias,
               std::string_view options) {
  MzTrace tr("MZCOPY");
  const bool single = mzopt(options, 'S');
  const bool zero_out = mzopt(options, 'Z');
  if ((ixdivt & kIxDiv) == 0 && !(ixdivt & kIxCompound)) return copy_error(7);
  mzsdiv(ixdivt, 7);
  const int td = mzcb.jqdivi;
  if (td == 0) return copy_error(7);
  lsys(kSlCopySup) = jbias == 1 ? LQ(lsup) : lsup;
  if (((ixdivs >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixdivs, -7);
  lsys(kSlBank) = lentry;

  int64_t total = 0;
  for (;;) {
    lentry = lsys(kSlBank);
    mzchls(-7, lentry);
    if (mzcn.w[kCnVerdict] != 0 || mzbdropped(lentry)) {
      lsys(kSlBank) = lsys(kSlCopySup) = 0;
      return copy_error(1);
    }
    total = list_structure(lentry, single);
    if (total > mzcc.maxsize[td]) {
      lsys(kSlBank) = lsys(kSlCopySup) = 0;
      return copy_error(4, int32_t(total), mzcc.maxsize[td]);
    }
    if (total == 0) {
      lsys(kSlBank) = lsys(kSlCopySup) = 0;
      return copy_error(5);
    }
    mzcb.jqdivi = td;
    mzresv();
    if (mzcb.reserve >= total) break;
    // Short: collect (a store that stays full ends the run there), then
    // mark and list the structure again at its new place.
    mzcb.reserve -= int32_t(total);
    mzgar1();
  }
  lentry = lsys(kSlBank);
  if (jbias == 1) {
    if (lsys(kSlCopySup) != 0) lsup = LQ(lsys(kSlCopySup) + kBkOrig);
  } else if (jbias <= 0) {
    lsup = lsys(kSlCopySup);
  }
  lsys(kSlBank) = lsys(kSlCopySup) = 0;

  // Reserve the words at the growing end and copy the runs in order.
  int32_t base;
  if (mzcc.mode[td] == 1) {
    mzcc.lqsta[td] -= int32_t(total);
    base = mzcc.lqsta[td];
  } else {
    base = mzcc.lqend[td];
    mzcc.lqend[td] += int32_t(total);
  }
  int32_t pos = base;
  for (int r = 0; r < g_nruns; ++r) {
    int32_t a = g_runs[3 * r], b = g_runs[3 * r + 1];
    ucopy2(&LQ(a), &LQ(pos), b - a);
    g_runs[3 * r + 2] = pos - a;
    pos += b - a;
  }
  // Relocate the links inside the copy.
  auto fix = [&](int32_t& x) {
    int r = find_run(x);
    if (r >= 0)
      x += g_runs[3 * r + 2];
    else if (zero_out)
      x = 0;
  };
  int32_t copy = 0;
  {
    int r = find_run(lentry);
    copy = lentry + g_runs[3 * r + 2];
  }
  mzeachlink(base, pos, fix);
  // The copy of the entry stands alone, then goes to its place.
  LQ(copy) = 0;
  LQ(copy + kBkUp) = 0;
  LQ(copy + kBkOrig) = 0;
  if (jbias < 2) zshunt(-7, copy, lsup, jbias, 0);
  IQUEST(kQuCode) = 0;
  IQUEST(2) = int32_t(total);
  IQUEST(3) = copy;
  return copy;
}
