// Randomized stress test of the store against a plain shadow model: random
// booking, pushing, dropping, copying, reference links, collections, wipes
// and working-space growth on a small store (with a roomy and with a tiny
// relocation table, which forces partial collection passes). After every
// step each division must scan as valid banks and dead areas, every bank
// reachable from the link area must match the model (counts, identity,
// next, up and origin links, division), and every reference link must
// point to its live bank, to the dropped bank until a collection of its
// division, and read 0 after it.
//
// ZOQ_STRESS_STEPS in the environment sets the number of steps per seed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "store/mz.h"
#include "store/mzint.h"
#include "tests/store/test_mzfix.h"

namespace {

constexpr int kHeads2 = 6;  // area words 0-5: chains in division 2
constexpr int kHeads = 8;   // words 6-7: chains in division 1
constexpr int kRefs = 8;    // words 8-15: reference words

struct SBank {
  int nl = 0, ns = 0, nd = 0;
  bool live = false;
  int div = 0;
  std::vector<int> lk;  // structural: chain heads; reference: targets (serials)
  int next = 0;         // next bank of the chain
  int prev = 0;         // previous bank, 0 for the chain head
  int owner = 0;        // supporting bank, 0 for an area word
  int ownerk = 0;       // its link number, or the area word
  long died = 0;        // collection count when it was dropped
};

class Shadow {
 public:
  Shadow(uint32_t seed, int32_t cap) : rng_(seed) {
    lk_ = mz_fresh_store(kLast, kHeads, kHeads + kRefs);
    mzgtabcap(cap);
    sb_.resize(1);
  }
  ~Shadow() { mzgtabcap(0); }

  void step() {
    int r = int(rng_() % 100);
    long before = collections();
    if (r < 52)
      book();
    else if (r < 60)
      drop();
    else if (r < 74)
      setref();
    else if (r < 88)
      push();
    else if (r < 94)
      copy();
    else if (r < 96)
      rnd(2) ? shunt() : reorder();
    else if (r < 97)
      rnd(6) == 0 ? collect() : book();
    else if (r < 98)
      workspace();
    else
      book();
    // An automatic collection may stop as soon as it has made room, so
    // links to dropped banks may or may not read 0 after it (check_ref).
    (void)before;
    verify();
  }

  int live_count() const {
    int n = 0;
    for (size_t s = 1; s < sb_.size(); ++s) n += sb_[s].live;
    return n;
  }

 private:
  static constexpr int32_t kLast = 30009;

  // Collection passes so far (a partial pass counts: it collects too).
  long collections() const { return mzca.npass; }
  int rnd(int n) { return n <= 0 ? 0 : int(rng_() % uint32_t(n)); }
  int32_t& head_slot(const SBank& b) {
    return b.owner == 0 ? area_[b.ownerk] : sb_[b.owner].lk[b.ownerk - 1];
  }
  int pick_live(int div = 0) {
    std::vector<int> c;
    for (size_t s = 1; s < sb_.size(); ++s)
      if (sb_[s].live && (div == 0 || sb_[s].div == div)) c.push_back(int(s));
    return c.empty() ? 0 : c[rnd(int(c.size()))];
  }
  int64_t live_words() const {
    int64_t w = 0;
    for (size_t s = 1; s < sb_.size(); ++s)
      if (sb_[s].live) w += sb_[s].nl + sb_[s].nd + 10;
    return w;
  }
  bool room(int64_t words) const { return live_words() + words < 14000; }

  // Address of a live bank: found by the verification walk.
  int32_t addr(int s) const { return addr_[s]; }

  void book() {
    int nl = rnd(6), ns = rnd(nl + 1), nd = 1 + rnd(40);
    if (!room(nl + nd + 10)) return drop();
    int kind = rnd(3);
    SBank b;
    b.nl = nl;
    b.ns = ns;
    b.nd = nd;
    b.live = true;
    b.lk.assign(size_t(nl), 0);
    int s = int(sb_.size());
    int32_t l = 0;
    if (kind == 0 || pick_live() == 0) {
      int w = rnd(kHeads);
      b.div = w < kHeads2 ? 2 : 1;
      mzbook(b.div, l, lk_.at(w), 1, "BOOK", nl, ns, nd, 2, 0);
      b.owner = 0;
      b.ownerk = w;
      b.next = area_[w];
      area_[w] = s;
    } else if (kind == 1) {
      int p = pick_live();
      if (sb_[p].ns == 0) return;
      int k = 1 + rnd(sb_[p].ns);
      b.div = sb_[p].div;
      mzbook(0, l, addr(p), -k, "DEP", nl, ns, nd, 2, 0);
      b.owner = p;
      b.ownerk = k;
      b.next = sb_[p].lk[k - 1];
      sb_[p].lk[k - 1] = s;
    } else {
      int p = pick_live();
      b.div = sb_[p].div;
      mzbook(0, l, addr(p), 0, "NEXT", nl, ns, nd, 2, 0);
      b.owner = sb_[p].owner;
      b.ownerk = sb_[p].ownerk;
      b.prev = p;
      b.next = sb_[p].next;
      sb_[p].next = s;
    }
    if (b.next != 0) sb_[b.next].prev = s;
    IQ(l + 1) = s;
    sb_.push_back(b);
    addr_.resize(sb_.size(), 0);
    addr_[s] = l;
  }

  void kill(int s) {
    SBank& b = sb_[s];
    b.live = false;
    b.died = collections();
    for (int k = 0; k < b.ns; ++k)
      for (int c = b.lk[k]; c != 0; c = sb_[c].next) kill(c);
  }

  void drop() {
    int s = pick_live();
    if (s == 0) return;
    int opt = rnd(6);
    opt = opt < 4 ? 0 : opt - 3;
    SBank& b = sb_[s];
    if (opt == 0) {
      mzdrop(0, addr(s), "");
      if (b.prev != 0)
        sb_[b.prev].next = b.next;
      else
        head_slot(b) = b.next;
      if (b.next != 0) sb_[b.next].prev = b.prev;
      kill(s);
    } else if (opt == 1) {
      mzdrop(0, addr(s), "L");
      if (b.prev != 0)
        sb_[b.prev].next = 0;
      else
        head_slot(b) = 0;
      for (int c = s; c != 0; c = sb_[c].next) kill(c);
    } else {
      mzdrop(0, addr(s), "V");
      for (int k = 0; k < b.ns; ++k) {
        for (int c = b.lk[k]; c != 0; c = sb_[c].next) kill(c);
        b.lk[k] = 0;
      }
    }
  }

  void setref() {
    int t = rnd(4) == 0 ? 0 : pick_live();
    if (rnd(3) == 0) {
      int w = kHeads + rnd(kRefs);
      area_[w] = t;
      lk_[w] = t ? addr(t) : 0;
      return;
    }
    std::vector<int> c;
    for (size_t s = 1; s < sb_.size(); ++s)
      if (sb_[s].live && sb_[s].nl > sb_[s].ns) c.push_back(int(s));
    if (c.empty()) return;
    int p = c[rnd(int(c.size()))];
    int k = sb_[p].ns + 1 + rnd(sb_[p].nl - sb_[p].ns);
    sb_[p].lk[k - 1] = t;
    LQ(addr(p) - k) = t ? addr(t) : 0;
  }

  bool referenced(int s) const {
    for (int w = kHeads; w < kHeads + kRefs; ++w)
      if (area_[w] == s) return true;
    for (size_t p = 1; p < sb_.size(); ++p) {
      const SBank& b = sb_[p];
      for (int k = b.ns; k < b.nl; ++k)
        if (b.lk[k] == s) return true;
    }
    return false;
  }

  void push() {
    int s = pick_live();
    if (s == 0) return;
    SBank& b = sb_[s];
    int incnl = rnd(6) - 2, incnd = rnd(16) - 5;
    int newnl = b.nl + incnl, newnd = b.nd + incnd;
    if (newnl < 0 || newnd < 1 || !room(incnl + incnd)) return;
    int newns = (b.ns < b.nl && b.ns < newnl) ? b.ns : newnl;
    for (int k = newns; k < b.ns; ++k)
      if (b.lk[k] != 0) return;
    const char* opt = referenced(s) ? "" : (rnd(2) ? "I" : "");
    int32_t l = addr(s);
    mzpush(0, l, incnl, incnd, opt);
    addr_[s] = l;
    std::vector<int> lk2(size_t(newnl), 0);
    for (int k = 0; k < newnl && k < b.nl; ++k) lk2[k] = b.lk[k];
    // Reference links past the new structural count keep their targets.
    b.lk = lk2;
    b.nl = newnl;
    b.ns = newns;
    b.nd = newnd;
    EXPECT_EQ(IQ(l + 1), s);
  }

  // Clone s (alone, or with its dependents) for mzcopy; returns the copy.
  int clone(int s, bool single, bool zero, std::vector<std::pair<int, int>>& map) {
    int n = int(sb_.size());
    sb_.push_back(sb_[s]);
    addr_.push_back(0);
    map.push_back({s, n});
    sb_[n].div = 2;
    if (single) return n;
    for (int k = 0; k < sb_[n].ns; ++k) {
      int prevc = 0;
      int first = 0;
      for (int c = sb_[s].lk[k]; c != 0; c = sb_[c].next) {
        int cc = clone(c, false, zero, map);
        sb_[cc].owner = n;
        sb_[cc].ownerk = k + 1;
        sb_[cc].prev = prevc;
        sb_[cc].next = 0;
        if (prevc)
          sb_[prevc].next = cc;
        else
          first = cc;
        prevc = cc;
      }
      sb_[n].lk[k] = first;
    }
    return n;
  }

  void copy() {
    int s = pick_live();
    if (s == 0) return;
    int64_t words = 0;
    std::vector<int> todo = {s};
    while (!todo.empty()) {
      int x = todo.back();
      todo.pop_back();
      words += sb_[x].nl + sb_[x].nd + 10;
      for (int k = 0; k < sb_[x].ns; ++k)
        for (int c = sb_[x].lk[k]; c != 0; c = sb_[c].next) todo.push_back(c);
    }
    if (!room(words)) return;
    int o = rnd(3);
    const char* opt = o == 0 ? "" : o == 1 ? "Z" : "SZ";
    bool single = o == 2, zero = o != 0;
    int w = rnd(kHeads2);
    int32_t src = addr(s);
    mzcopy(2, src, 2, lk_.at(w), 1, opt);
    ASSERT_EQ(IQUEST(kQuCode), 0);
    std::vector<std::pair<int, int>> map;
    int n = clone(s, single, zero, map);
    if (single)
      for (int k = 0; k < sb_[n].ns; ++k) sb_[n].lk[k] = 0;
    // Reference links: inside the copy follow it, outside kept or zeroed.
    for (auto [from, to] : map) {
      SBank& b = sb_[to];
      for (int k = b.ns; k < b.nl; ++k) {
        int t = b.lk[k];
        if (t == 0) continue;
        int mapped = 0;
        for (auto [f2, t2] : map)
          if (f2 == t) mapped = t2;
        b.lk[k] = mapped ? mapped : (zero ? 0 : t);
      }
      (void)from;
    }
    sb_[n].owner = 0;
    sb_[n].ownerk = w;
    sb_[n].prev = 0;
    sb_[n].next = area_[w];
    if (area_[w]) sb_[area_[w]].prev = n;
    area_[w] = n;
    // Give the copied banks their new serials (the copy is isomorphic).
    renumber(lk_[w], n, single);
  }

  void renumber(int32_t l, int s, bool single) {
    IQ(l + 1) = s;
    addr_[s] = l;
    if (single) return;
    for (int k = 0; k < sb_[s].ns; ++k) {
      int32_t c = LQ(l - k - 1);
      for (int x = sb_[s].lk[k]; x != 0 && c != 0; x = sb_[x].next, c = LQ(c))
        renumber(c, x, false);
    }
  }

  // The chain at a head slot, in order.
  std::vector<int> chain_of(int head) const {
    std::vector<int> c;
    for (int h = head; h != 0; h = sb_[h].next) c.push_back(h);
    return c;
  }
  void relink(int32_t& slot, const std::vector<int>& c) {
    slot = c.empty() ? 0 : c[0];
    for (size_t i = 0; i < c.size(); ++i) {
      sb_[c[i]].prev = i == 0 ? 0 : c[i - 1];
      sb_[c[i]].next = i + 1 < c.size() ? c[i + 1] : 0;
    }
  }
  bool inside(int p, int s) const {  // p is s or lies below it
    for (int x = p; x != 0; x = sb_[x].owner)
      if (x == s) return true;
    return false;
  }

  // zsorti by the serial in data word 1, or ztopsy, on a random chain.
  void reorder() {
    int p = rnd(2) ? pick_live() : 0;
    int32_t* word;
    int32_t* slot;
    if (p != 0 && sb_[p].ns > 0) {
      int k = 1 + rnd(sb_[p].ns);
      word = &LQ(addr(p) - k);
      slot = &sb_[p].lk[k - 1];
    } else {
      int w = rnd(kHeads);
      word = &lk_[w];
      slot = &area_[w];
    }
    std::vector<int> c = chain_of(*slot);
    if (rnd(2)) {
      zsorti(0, *word, 1);
      std::stable_sort(c.begin(), c.end());
    } else {
      ztopsy(0, *word);
      std::reverse(c.begin(), c.end());
    }
    relink(*slot, c);
  }

  // zshunt a bank (or the rest of its chain) in front of another chain of
  // the same division.
  void shunt() {
    int s = pick_live();
    if (s == 0) return;
    int div = sb_[s].div;
    int iflag = rnd(2);
    std::vector<int> moved = {s};
    if (iflag)
      for (int x = sb_[s].next; x != 0; x = sb_[x].next) moved.push_back(x);
    int p = rnd(2) ? pick_live(div) : 0;
    int k = 0, w = -1;
    if (p != 0 && sb_[p].ns > 0) {
      for (int m : moved)
        if (inside(p, m)) return;
      k = 1 + rnd(sb_[p].ns);
    } else {
      w = div == 2 ? rnd(kHeads2) : kHeads2 + rnd(kHeads - kHeads2);
      p = 0;
    }
    int32_t& target = p ? sb_[p].lk[k - 1] : area_[w];
    if (target == s) return;  // already there: no change
    if (p)
      zshunt(0, addr(s), addr(p), -k, iflag);
    else
      zshunt(0, addr(s), lk_.at(w), 1, iflag);
    // Detach from the old chain.
    SBank& b = sb_[s];
    int after = iflag ? 0 : b.next;
    if (b.prev != 0)
      sb_[b.prev].next = after;
    else
      head_slot(b) = after;
    if (after != 0) sb_[after].prev = b.prev;
    // In front of the target chain.
    int last = moved.back();
    int oldhead = target;
    sb_[last].next = oldhead;
    if (oldhead) sb_[oldhead].prev = last;
    sb_[s].prev = 0;
    target = s;
    for (size_t i = 0; i < moved.size(); ++i) {
      if (i > 0) sb_[moved[i]].prev = moved[i - 1];
      if (!iflag && i > 0) break;
      sb_[moved[i]].owner = p;
      sb_[moved[i]].ownerk = p ? k : w;
    }
  }

  void collect() {
    int r = rnd(5);
    if (r == 0) {
      mzgarb(2, 0);
      collected(2);
    } else if (r == 1) {
      mzgarb(21, 0);
      collected(3);
    } else if (r == 2) {
      wipe1();
    } else if (r == 3) {
      mzgarb(1, 0);
      collected(1);
    } else {
      mzgarb(mzixco(1, 2, 0, 0), 0);
      collected(3);
    }
  }

  void wipe1() {
    long before = collections();
    mzwipe(1);
    for (size_t s = 1; s < sb_.size(); ++s)
      if (sb_[s].div == 1 && sb_[s].live) kill(int(s));
    area_[6] = area_[7] = 0;
    wiped1_ = true;
    collected(1);
    (void)before;
  }

  void workspace() {
    // Division 1 must be empty across a change of the working space.
    wipe1();
    wstack = Wstack{0, 0};
    int64_t free = (kLast - 400 - 164 - 2000 - 2 * live_words()) / 2;
    if (free < 2) return;
    int top = 1 + rnd(int(free));
    wsneed(top);
    QD(2 * top - 1) = 1.5;
    mzwork(0, 0, 0, -1);
  }

  // A collection of divisions (bit 1: division 1, bit 2: division 2):
  // reference links to dropped banks there read 0 from now on.
  void collected(int which) {
    auto gone = [&](int t) {
      if (t == 0 || sb_[t].live) return false;
      return ((which & 1) && sb_[t].div == 1) || ((which & 2) && sb_[t].div == 2);
    };
    for (int w = kHeads; w < kHeads + kRefs; ++w)
      if (gone(area_[w])) area_[w] = 0;
    for (size_t p = 1; p < sb_.size(); ++p) {
      SBank& b = sb_[p];
      if (!b.live) continue;
      for (int k = b.ns; k < b.nl; ++k)
        if (gone(b.lk[k])) b.lk[k] = 0;
    }
    if (which & 1) {
      // Dropped banks of division 1 are gone; a link to one can only be 0.
    }
  }

  void check_bank(int32_t l, int s, int32_t up, int32_t origin, int& seen) {
    ASSERT_GT(s, 0);
    ASSERT_LT(size_t(s), sb_.size());
    const SBank& b = sb_[s];
    ASSERT_TRUE(b.live) << "bank " << s << " reached but dropped in the model";
    ASSERT_FALSE(mzbdropped(l)) << s;
    ASSERT_EQ(IQ(l + 1), s);
    ASSERT_EQ(IQ(l + kBkNl), b.nl) << s;
    ASSERT_EQ(IQ(l + kBkNs), b.ns) << s;
    ASSERT_EQ(IQ(l + kBkNd), b.nd) << s;
    ASSERT_EQ(LQ(l + kBkUp), up) << s;
    ASSERT_EQ(LQ(l + kBkOrig), origin) << s;
    ASSERT_EQ(mzfdiv(0, l), b.div) << s;
    addr_[s] = l;
    ++seen;
    for (int k = 1; k <= b.ns; ++k) check_chain(l - k, b.lk[k - 1], l, seen);
  }

  void check_chain(int32_t word, int head, int32_t up, int& seen) {
    int32_t c = LQ(word);
    int32_t origin = word;
    for (int h = head; h != 0; h = sb_[h].next) {
      ASSERT_NE(c, 0) << "chain shorter than the model at " << h;
      check_bank(c, h, up, origin, seen);
      origin = c;
      c = LQ(c);
    }
    ASSERT_EQ(c, 0) << "chain longer than the model";
  }

  void check_ref(int32_t v, int& t) {
    if (t == 0) {
      ASSERT_EQ(v, 0);
    } else if (sb_[t].live) {
      ASSERT_EQ(v, addr_[t]);
    } else if (v == 0) {
      // Cleared by a collection since the bank was dropped.
      ASSERT_GT(collections(), sb_[t].died) << "link to dropped bank " << t << " cleared early";
      t = 0;
    } else {
      ASSERT_TRUE(mzbdropped(v));
      ASSERT_EQ(IQ(v + 1), t);
    }
  }

  void verify() {
    for (int d : {1, 2, 20}) {
      for (int32_t p = mzcc.lqsta[d]; p < mzcc.lqend[d];) {
        mzchln(0, p);
        ASSERT_EQ(mzcn.w[kCnVerdict], 0) << "division " << d << " item at " << p;
        p = mzcn.w[kCnNext];
      }
    }
    ASSERT_GE(mzcc.lqsta[2] - mzcc.lqend[1], mzcb.nqminr);
    int seen = 0;
    for (int w = 0; w < kHeads; ++w) {
      check_chain(lk_.at(w), area_[w], 0, seen);
      if (::testing::Test::HasFatalFailure()) return;
    }
    ASSERT_EQ(seen, live_count());
    for (int w = kHeads; w < kHeads + kRefs; ++w) check_ref(lk_[w], area_[w]);
    for (size_t s = 1; s < sb_.size(); ++s) {
      SBank& b = sb_[s];
      if (!b.live) continue;
      for (int k = b.ns + 1; k <= b.nl; ++k) {
        check_ref(LQ(addr_[s] - k), b.lk[k - 1]);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    ASSERT_EQ(mzca.ntrace, 0);
  }

  std::mt19937 rng_;
  LinkArea lk_;
  std::vector<SBank> sb_;
  std::vector<int32_t> addr_ = std::vector<int32_t>(1, 0);
  int area_[kHeads + kRefs] = {};
  bool wiped1_ = false;
};

int steps_per_seed() {
  const char* e = std::getenv("ZOQ_STRESS_STEPS");
  return e ? std::atoi(e) : 2000;
}

class MzStress : public ::testing::TestWithParam<std::pair<uint32_t, int32_t>> {};

TEST_P(MzStress, ShadowModelAgrees) {
  auto [seed, cap] = GetParam();
  Shadow sh(seed, cap);
  int n = steps_per_seed();
  for (int i = 0; i < n; ++i) {
    sh.step();
    if (HasFatalFailure() || HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " cap " << cap << " step " << i;
      return;
    }
  }
  // The history must have exercised the collector.
  EXPECT_GT(mzcc.ngarba[2] + mzcc.ngarbu[2], 0);
  EXPECT_GT(mzcc.nwipe[1] + mzcc.ngarbu[1] + mzcc.ngarba[1], 0);
  if (std::getenv("ZOQ_STRESS_STEPS"))
    std::printf("live %d, auto %d/%d, user %d/%d, wipes %d, pushes %d, div 2 at %d..%d\n",
                sh.live_count(), mzcc.ngarba[1], mzcc.ngarba[2], mzcc.ngarbu[1], mzcc.ngarbu[2],
                mzcc.nwipe[1], mzcc.npush[2], mzcc.lqsta[2], mzcc.lqend[2]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MzStress,
                         ::testing::Values(std::make_pair(1u, 0), std::make_pair(2u, 0),
                                           std::make_pair(3u, 6), std::make_pair(4u, 5),
                                           std::make_pair(5u, 40)));

}  // namespace
