// Dropping and flagging: mzdrop (mark a bank and its dependents dead and
// unlink it), mzflag (set or clear a status bit over a data structure),
// and the structure walk they share with mzmark. The walk keeps one level
// per structure depth (at most 849 below the head) and marks the banks it
// is visiting with bit 28, so that shared or circular chains are visited
// once.
#include "store/mz.h"

#include "store/mzint.h"

namespace {

struct Level {
  int32_t bank;  // bank whose links are being walked
  int32_t k;     // current link position (0 the next link, for the head)
  int32_t cur;   // current bank of the chain at that position, 0 none
};
Level g_stack[851];

inline bool walk_marked(int32_t l) { return (IQ(l) >> 27) & 1; }

void walk_fail(const char* routine, int c, std::initializer_list<int32_t> more) {
  int k = 12;
  for (int32_t v : more) IQUEST(k++) = v;
  mzfailn(routine, c, k - 11);
}

}  // namespace

int32_t mzwalk(int32_t head, bool linear, int n, const int32_t* ids, bool reverse,
               void (*visit)(int32_t, void*), void* ctx, const char* routine) {
  IQUEST(11) = head;
  auto valid = [](int32_t l) {
    mzchls(-7, l);
    return mzcn.w[8] == 0;
  };
  auto taken = [&](int32_t l) {
    if (n <= 0) return true;
    int32_t id = IQ(l - 4);
    bool in = false;
    for (int j = 0; j < n; ++j) in = in || ids[j] == id;
    return reverse ? !in : in;
  };
  int depth = 0;
  g_stack[0] = Level{head, linear ? 0 : 1, 0};
  mzsetbit(IQ(head), kBitWalk);
  int32_t count = 0;
  for (;;) {
    Level& f = g_stack[depth];
    int32_t child = 0;
    if (f.cur != 0) {
      // Back from a bank of the chain: go on along it.
      int32_t prev = f.cur;
      int32_t nx = LQ(prev);
      if (nx != 0 && !(valid(nx) ? walk_marked(nx) : false)) {
        if (mzcn.w[8] != 0) walk_fail(routine, 3, {nx, prev});
        if (LQ(nx + 2) != prev) walk_fail(routine, 5, {nx, prev, LQ(nx + 2)});
        child = nx;
      } else {
        f.cur = 0;
        ++f.k;
      }
    }
    if (child == 0) {
      int32_t ns = IQ(f.bank - 2);
      while (f.k <= ns) {
        int32_t b = f.k == 0 ? LQ(f.bank) : LQ(f.bank - f.k);
        if (b != 0) {
          if (!valid(b)) {
            if (f.k == 0) walk_fail(routine, 3, {b, f.bank});
            walk_fail(routine, 4, {b, f.bank, -f.k});
          }
          if (f.k == 0 && LQ(b + 2) != f.bank) walk_fail(routine, 5, {b, f.bank, LQ(b + 2)});
          if (!walk_marked(b) && (f.k == 0 || taken(b))) {
            child = b;
            break;
          }
        }
        ++f.k;
      }
    }
    if (child != 0) {
      f.cur = child;
      mzsetbit(IQ(child), kBitWalk);
      if (depth + 1 > 849) {
        mzfailn(routine, 1, 1);
      }
      g_stack[++depth] = Level{child, 1, 0};
      continue;
    }
    // All links of this bank are done.
    int32_t done = f.bank;
    mzclrbit(IQ(done), kBitWalk);
    if (depth == 0) break;
    visit(done, ctx);
    ++count;
    --depth;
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
  if (ixstor != -7 && ((ixstor >> 26) & 15) != mzcb.nstore) mzsdiv(ixstor, -7);
  mzchls(-7, l);
  if (mzcn.w[8] != 0) mzfail("MZFLAG", 2, {l});
  zlimit.low = mzcc.lqstor;
  zlimit.high = 0;
  FlagCtx c{bit, mzopt(options, 'Z')};
  mzwalk(l, mzopt(options, 'L'), 0, nullptr, false, flag_visit, &c, "MZFLAG");
  if (!mzopt(options, 'V')) flag_visit(l, &c);
}

void mzdrop(int ixstor, int32_t l, std::string_view options) {
  if (l == 0) return;
  MzTrace tr("MZDROP");
  if (ixstor != -7 && ((ixstor >> 26) & 15) != mzcb.nstore) mzsdiv(ixstor, -7);
  bool opt_v = mzopt(options, 'V');
  bool opt_l = !opt_v && mzopt(options, 'L');
  mzchls(-7, l);
  if (mzcn.w[8] != 0) mzfail("MZDROP", 1, {l});
  int32_t k = LQ(l + 2);
  if (opt_l) {
    mzflag(-7, l, kBitDropped, "L");
    if (k != 0) LQ(k) = 0;
  } else if (opt_v) {
    mzflag(-7, l, kBitDropped, "V");
    int32_t ns = IQ(l - 2);
    for (int32_t j = 1; j <= ns; ++j) LQ(l - j) = 0;
  } else {
    mzflag(-7, l, kBitDropped, "");
    int32_t n = LQ(l);
    if (n != 0 && n != l) {
      mzchls(-7, n);
      if (mzcn.w[8] != 0) mzfail("MZDROP", 2, {l, n});
      if (k != 0) LQ(k) = n;
      LQ(n + 2) = k;
    } else if (k != 0) {
      LQ(k) = 0;
    }
  }
}
