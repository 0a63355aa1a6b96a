// Dropping and flagging: mzdrop (mark a bank and its dependents dead and
// unlink it), mzflag (set or clear a status bit over a data structure),
// and the structure walk they share with mzmark. The walk keeps one level
// per structure depth (at most 849 below the head) and marks the banks it
// is visiting with bit 28, so that shared or circular chains are visited
// once.
#include "store/mz.h"

#include "store/mzint.h"

namespace {

// One level per chain being walked: its first bank, the bank whose links
// are being walked (the chain is done from its last bank back to its
// first, through the origin links) and the next link position (0: the
// head's own next link, with "L").
struct Level {
  int32_t first;
  int32_t cur;
  int32_t k;
};
Level g_stack[851];

void walk_fail(const char* routine, int c, std::initializer_list<int32_t> more) {
  int k = 12;
  for (int32_t v : more) IQUEST(k++) = v;
  mzfailn(routine, c, k - 11);
}

}  // namespace

int32_t mzwalk(int32_t head, bool linear, int n, const int32_t* ids, bool reverse,
               void (*visit)(int32_t, void*), void* ctx, const char* routine, int donebit) {
  IQUEST(11) = head;
  // A bank counts as reached while it is on the walk, or, for a marking
  // walk, once it carries the mark (two links may hold one chain).
  const int32_t reachmask = (1 << 27) | (donebit > 0 ? (1 << (donebit - 1)) : 0);
  auto reached = [reachmask](int32_t l) { return (IQ(l) & reachmask) != 0; };
  auto valid = [](int32_t l) {
    mzchls(-7, l);
    return mzcn.w[kCnVerdict] == 0;
  };
  auto taken = [&](int32_t l) {
    if (n <= 0) return true;
    int32_t id = IQ(l + kBkId);
    bool in = false;
    for (int j = 0; j < n; ++j) in = in || ids[j] == id;
    return reverse ? !in : in;
  };
  int depth = 0;
  g_stack[0] = Level{head, head, linear ? 0 : 1};
  mzsetbit(IQ(head), kBitWalk);
  int32_t count = 0;
  for (;;) {
    Level& f = g_stack[depth];
    bool pushed = false;
    const int32_t ns = IQ(f.cur + kBkNs);
    while (f.k <= ns) {
      const int32_t k = f.k++;
      int32_t b = k == 0 ? LQ(f.cur) : LQ(f.cur - k);
      if (b == 0) continue;
      if (!valid(b)) {
        if (k == 0) walk_fail(routine, 3, {b, f.cur});
        walk_fail(routine, 4, {b, f.cur, -k});
      }
      if (k == 0 && LQ(b + kBkOrig) != f.cur) walk_fail(routine, 5, {b, f.cur, LQ(b + kBkOrig)});
      if (reached(b) || (k > 0 && !taken(b))) continue;
      // Mark the whole chain first, so that a circular one ends here.
      mzsetbit(IQ(b), kBitWalk);
      int32_t last = b;
      for (;;) {
        int32_t nx = LQ(last);
        if (nx == 0) break;
        if (!valid(nx)) walk_fail(routine, 3, {nx, last});
        if (reached(nx)) break;
        if (LQ(nx + kBkOrig) != last) walk_fail(routine, 5, {nx, last, LQ(nx + kBkOrig)});
        mzsetbit(IQ(nx), kBitWalk);
        last = nx;
      }
      if (depth + 1 > 849) mzfailn(routine, 1, 1);
      g_stack[++depth] = Level{b, last, 1};
      pushed = true;
      break;
    }
    if (pushed) continue;
    // The links of f.cur are done.
    if (depth == 0) {
      mzclrbit(IQ(head), kBitWalk);
      break;
    }
    const int32_t done = f.cur;
    mzclrbit(IQ(done), kBitWalk);
    visit(done, ctx);
    ++count;
    if (done == f.first) {
      --depth;
    } else {
      f.cur = LQ(done + kBkOrig);
      f.k = 1;
    }
  }
  return count;
}

namespace {

struct FlagCtx {
  int bit;
  bool clear;
};

void flag_visit(int32_t l, void* p) {
  auto* c = static_cast<FlagCtx*>(p);
  if (c->clear)
    mzclrbit(IQ(l), c->bit);
  else
    mzsetbit(IQ(l), c->bit);
  if (l < zlimit.low) zlimit.low = l;
  if (l > zlimit.high) zlimit.high = l;
}

}  // namespace

void mzflag(int ixstor, int32_t l, int bit, std::string_view options) {
  if (l == 0) return;
  MzTrace tr("MZFLAG");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  mzchls(-7, l);
  if (mzcn.w[kCnVerdict] != 0) mzfail("MZFLAG", 2, {l});
  zlimit.low = mzcc.lqstor;
  zlimit.high = 0;
  FlagCtx c{bit, mzopt(options, 'Z')};
  mzwalk(l, mzopt(options, 'L'), 0, nullptr, false, flag_visit, &c, "MZFLAG", 0);
  if (!mzopt(options, 'V')) flag_visit(l, &c);
}

void mzdrop(int ixstor, int32_t l, std::string_view options) {
  if (l == 0) return;
  MzTrace tr("MZDROP");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  bool opt_v = mzopt(options, 'V');
  bool opt_l = !opt_v && mzopt(options, 'L');
  mzchls(-7, l);
  if (mzcn.w[kCnVerdict] != 0) mzfail("MZDROP", 1, {l});
  int32_t k = LQ(l + kBkOrig);
  if (opt_l) {
    mzflag(-7, l, kBitDropped, "L");
    if (k != 0) LQ(k) = 0;
  } else if (opt_v) {
    mzflag(-7, l, kBitDropped, "V");
    int32_t ns = IQ(l + kBkNs);
    for (int32_t j = 1; j <= ns; ++j) LQ(l - j) = 0;
  } else {
    mzflag(-7, l, kBitDropped, "");
    int32_t n = LQ(l);
    if (n != 0 && n != l) {
      mzchls(-7, n);
      if (mzcn.w[kCnVerdict] != 0) mzfail("MZDROP", 2, {l, n});
      if (k != 0) LQ(k) = n;
      LQ(n + kBkOrig) = k;
    } else if (k != 0) {
      LQ(k) = 0;
    }
  }
}
