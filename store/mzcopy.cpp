// Copying a data structure: mzcopy marks the entry bank's structure (or,
// with "S", takes the entry bank alone), lists the runs of marked banks,
// reserves their words at the growing end of the target division
// (collecting garbage first when short), copies the runs, relocates the
// links inside the copy (links leaving the copy are kept, or zeroed with
// "Z") and links the copy like a new bank with zshunt.
#include "store/mz.h"

#include "store/kernel.h"
#include "store/mzint.h"

namespace {

// Runs of marked banks: old start, end, shift (3 words each).
constexpr int kRunCap = 4096;
int32_t g_runs[3 * kRunCap];
int g_nruns = 0;

// Mark the structure of lentry (bit 26) and sum its words.
int64_t mark_structure(int32_t lentry, bool single) {
  if (single) {
    mzsetbit(IQ(lentry), kBitMark);
    zlimit.low = zlimit.high = lentry;
    return mzbsize(lentry);
  }
  mzmark(-7, lentry, "", 0, nullptr);
  return IQUEST(2);
}

// Scan the marked banks into runs, clearing bit 26. False on overflow (the
// marks are cleared all the same).
bool collect_runs() {
  g_nruns = 0;
  bool ok = true;
  int32_t run = -1;
  for (int d : {1, 2, kSysDiv}) {
    int32_t p = mzcc.lqsta[d];
    const int32_t end = mzcc.lqend[d];
    if (end <= zlimit.low - 64100 || p > zlimit.high) continue;
    while (p < end && p <= zlimit.high) {
      int32_t w = LQ(p);
      int32_t low = w & 0xFFFF;
      int32_t next;
      bool marked = false;
      if (low < 12) {
        next = p + ((w >> 16) & 0xFF);
      } else {
        int32_t l = p + low - 11;
        next = l + IQ(l - 1) + 9;
        if ((IQ(l) >> 25) & 1) {
          marked = true;
          mzclrbit(IQ(l), kBitMark);
        }
      }
      if (marked) {
        if (run < 0) run = p;
      } else if (run >= 0) {
        if (g_nruns < kRunCap) {
          g_runs[3 * g_nruns] = run;
          g_runs[3 * g_nruns + 1] = p;
          ++g_nruns;
        } else {
          ok = false;
        }
        run = -1;
      }
      p = next;
    }
    if (run >= 0) {
      if (g_nruns < kRunCap) {
        g_runs[3 * g_nruns] = run;
        g_runs[3 * g_nruns + 1] = p;
        ++g_nruns;
      } else {
        ok = false;
      }
      run = -1;
    }
  }
  return ok;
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
  IQUEST(1) = code;
  if (code == 4) {
    IQUEST(11) = a;
    IQUEST(12) = b;
  }
  ztell(15, 1);
  IQUEST(1) = code;
  return 0;
}

}  // namespace

int32_t mzcopy(int ixdivs, int32_t lentry, int ixdivt, int32_t lsup, int jbias,
               std::string_view options) {
  MzTrace tr("MZCOPY");
  const bool single = mzopt(options, 'S');
  const bool zero_out = mzopt(options, 'Z');
  if ((ixdivt & 0x3FFFFFF) == 0 && !(ixdivt & (1 << 30))) return copy_error(7);
  mzsdiv(ixdivt, 7);
  const int td = mzcb.jqdivi;
  if (td == 0) return copy_error(7);
  lsys(12) = jbias == 1 ? LQ(lsup) : lsup;
  if (((ixdivs >> 26) & 15) != mzcb.nstore) mzsdiv(ixdivs, -7);
  lsys(11) = lentry;

  int64_t total = 0;
  for (;;) {
    lentry = lsys(11);
    mzchls(-7, lentry);
    if (mzcn.w[8] != 0 || mzbdropped(lentry)) {
      lsys(11) = lsys(12) = 0;
      return copy_error(1);
    }
    total = mark_structure(lentry, single);
    if (!collect_runs()) {
      lsys(11) = lsys(12) = 0;
      return copy_error(3);
    }
    if (total > mzcc.maxsize[td]) {
      lsys(11) = lsys(12) = 0;
      return copy_error(4, int32_t(total), mzcc.maxsize[td]);
    }
    if (total == 0) {
      lsys(11) = lsys(12) = 0;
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
  lentry = lsys(11);
  if (jbias == 1) {
    if (lsys(12) != 0) lsup = LQ(lsys(12) + 2);
  } else if (jbias <= 0) {
    lsup = lsys(12);
  }
  lsys(11) = lsys(12) = 0;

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
    if (x == 0) return;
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
  for (int32_t p = base; p < pos;) {
    int32_t w = LQ(p);
    int32_t low = w & 0xFFFF;
    if (low < 12) {
      p += (w >> 16) & 0xFF;
      continue;
    }
    int32_t l = p + low - 11;
    const int32_t nl = IQ(l - 3);
    for (int32_t k = 1; k <= nl; ++k) fix(LQ(l - k));
    fix(LQ(l));
    fix(LQ(l + 1));
    fix(LQ(l + 2));
    p = l + IQ(l - 1) + 9;
  }
  // The copy of the entry stands alone, then goes to its place.
  LQ(copy) = 0;
  LQ(copy + 1) = 0;
  LQ(copy + 2) = 0;
  if (jbias < 2) zshunt(-7, copy, lsup, jbias, 0);
  IQUEST(1) = 0;
  IQUEST(2) = int32_t(total);
  IQUEST(3) = copy;
  return copy;
}
