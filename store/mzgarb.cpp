// Garbage collection and relocation: mzgar1 (automatic collection of the
// selected division, with the shift of division 2 for the system division),
// mzgarb (collection and wipe asked for), the memory table, the relocation
// table of live runs, the relocation of link areas and bank links, and the
// move of the live runs; mzrelmove re-points links after a single move.
//
// The collection works in place. Its relocation table (start, end, shift,
// end of the dead run behind) lives in a fixed work area or, when larger,
// in the free gap between divisions 1 and 2 (which a collection of those
// divisions never moves into). When the table fills, the pass collects what
// it describes (the lower part of that division) and another pass follows,
// so no memory proportional to the store is ever needed.
#include "store/mz.h"

#include "store/kernel.h"
#include "store/mzint.h"

int32_t mzgaplow = 0;

namespace {

enum Action { kEmpty = -1, kUntouched = 0, kRelink = 1, kShift = 2, kCollect = 3, kWipe = 4 };

struct MemEntry {
  int div;
  int action;
  int32_t shift;  // whole-division shift
  int32_t sta, end;
  int rfirst, rlast;  // its relocation-table entries
  int32_t freed;
  int32_t partx;  // scan stopped here (partial pass), else 0
};

MemEntry g_mem[3];
constexpr int kDivs[3] = {1, 2, kSysDiv};

int32_t g_rtbuf[2560];
int32_t* g_rt = g_rtbuf;  // 4 words per entry
int32_t g_cap = 0;        // entries
int32_t g_capoverride = 0;
int32_t g_nrt = 0;
int32_t g_lowb = 0, g_highb = 0;
int64_t g_won = 0;
bool g_partial = false;

// Where to keep the relocation table for a pass. The gap is usable when no
// division will be shifted into it.
void place_table(bool shifting) {
  g_rt = g_rtbuf;
  g_cap = 2560 / 4;
  if (!shifting) {
    int32_t lo = mzcc.lqend[1];
    if (mzgaplow > lo) lo = mzgaplow;
    int32_t hi = mzcc.lqsta[2] - 8;
    int32_t words = hi - lo;
    if (words / 4 > g_cap) {
      g_rt = &LQ(lo);
      g_cap = words / 4;
    }
  }
  if (g_capoverride > 0 && g_capoverride < g_cap) g_cap = g_capoverride < 4 ? 4 : g_capoverride;
}

void mem_table(int32_t gmask, int32_t wmask) {
  for (int i = 0; i < 3; ++i) {
    int d = kDivs[i];
    MemEntry& e = g_mem[i];
    e = MemEntry{};
    e.div = d;
    e.sta = mzcc.lqsta[d];
    e.end = mzcc.lqend[d];
    if (e.sta == e.end) {
      e.action = kEmpty;
      continue;
    }
    if (e.end - e.sta > mzcc.highw[d]) mzcc.highw[d] = e.end - e.sta;
    if (((wmask >> (d - 1)) & 1) && d != kSysDiv)
      e.action = kWipe;
    else if ((gmask >> (d - 1)) & 1)
      e.action = kCollect;
    else
      e.action = kUntouched;
  }
}

inline void add_entry(int32_t sta, int32_t end, int32_t shift, int32_t deadend) {
  int32_t* p = g_rt + 4 * g_nrt;
  p[0] = sta;
  p[1] = end;
  p[2] = shift;
  p[3] = deadend;
  ++g_nrt;
}

[[noreturn]] void tabc_fail(int32_t p, int32_t sta, int32_t end) {
  mzfail("MZTABC", 1, {p, sta, end});
}

// Scan a collected division into live runs; false when the table filled.
bool scan_division(MemEntry& e) {
  int32_t p = e.sta;
  int32_t live = -1;
  const int32_t end = e.end;
  while (p < end) {
    int32_t w = LQ(p);
    int32_t low = w & kFwLow;
    int32_t next;
    bool dead;
    if (low >= kBkLead) {
      int32_t l = p + low - (kBkLead - 1);
      if (l + 8 >= end) tabc_fail(p, e.sta, end);
      int32_t nd = IQ(l + kBkNd);
      if (nd < 0 || IQ(l + kBkNl) < 0 || int64_t(l) + nd + kBkTail > end) tabc_fail(p, e.sta, end);
      next = l + nd + kBkTail;
      dead = (IQ(l) >> (kBitDropped - 1)) & 1;
    } else {
      int32_t n = (w >> kFwHigh) & kFwDeadN;
      if (n == 0 || n != low || p + n > end) tabc_fail(p, e.sta, end);
      next = p + n;
      dead = true;
    }
    if (!dead) {
      if (live < 0) {
        if (g_nrt >= g_cap) {
          // Table full: collect up to here now, the rest in the next pass.
          if (g_nrt > e.rfirst) g_rt[4 * (g_nrt - 1) + 3] = p;
          e.partx = p;
          g_partial = true;
          return false;
        }
        live = p;
      }
    } else {
      if (live >= 0) {
        add_entry(live, p, 0, 0);
        live = -1;
      }
      if (g_nrt > e.rfirst) g_rt[4 * (g_nrt - 1) + 3] = next;
      g_won += next - p;
    }
    p = next;
  }
  if (live >= 0) add_entry(live, end, 0, 0);
  return true;
}

// Build the relocation table; sets g_partial when the table filled. Past
// that point nothing is collected or wiped in this pass, and the high bound
// keeps links beyond it unchanged.
void rel_table() {
  g_nrt = 0;
  g_won = 0;
  g_partial = false;
  g_lowb = mzcb.nqlink + 1;
  g_highb = mzcc.lqend[kSysDiv];
  for (int i = 0; i < 3; ++i) {
    MemEntry& e = g_mem[i];
    e.rfirst = g_nrt;
    if (g_partial) {
      if (e.action == kCollect || e.action == kWipe) e.action = kUntouched;
      e.rlast = g_nrt;
      continue;
    }
    switch (e.action) {
      case kCollect:
        if (!scan_division(e)) {
          g_highb = e.partx;
        } else if (g_nrt == e.rfirst) {
          e.action = kWipe;
          e.freed = e.end - e.sta;
        }
        break;
      case kWipe:
        e.freed = e.end - e.sta;
        g_won += e.freed;
        break;
      case kEmpty: break;
      default:
        if (g_nrt >= g_cap) {
          g_partial = true;
          g_highb = e.sta;
          break;
        }
        add_entry(e.sta, e.end, 0, 0);
        break;
    }
    e.rlast = g_nrt;
  }
}

void bystanders() {
  int32_t merged = 0;
  for (auto& e : g_mem)
    if (e.action >= kShift) merged |= mzcc.kind[e.div];
  merged &= kIxDiv;
  for (auto& e : g_mem) {
    if (e.action != kUntouched) continue;
    if ((merged & mzcc.mask1[e.div]) && (merged & mzcc.mask2[e.div])) e.action = kRelink;
  }
}

bool final_shifts() {
  int first_changed = -1;
  for (int i = 0; i < 3; ++i)
    if (g_mem[i].action >= kShift) {
      first_changed = i;
      break;
    }
  if (first_changed < 0) return false;
  g_lowb = mzcb.nqlink + 1;
  for (int i = 0; i < first_changed; ++i)
    if (g_mem[i].action == kUntouched || g_mem[i].action == kRelink) g_lowb = g_mem[i].end;
  for (auto& e : g_mem) {
    if (e.action == kShift) {
      for (int r = e.rfirst; r < e.rlast; ++r) g_rt[4 * r + 2] = e.shift;
    } else if (e.action == kCollect) {
      int32_t lim = e.partx != 0 ? e.partx : e.end;
      if (mzcc.mode[e.div] == 0) {
        int32_t pos = e.sta;
        for (int r = e.rfirst; r < e.rlast; ++r) {
          int32_t* p = g_rt + 4 * r;
          p[2] = pos - p[0] + e.shift;
          pos += p[1] - p[0];
        }
      } else {
        int32_t pos = lim;
        for (int r = e.rlast - 1; r >= e.rfirst; --r) {
          int32_t* p = g_rt + 4 * r;
          p[2] = pos - p[1] + e.shift;
          pos -= p[1] - p[0];
        }
      }
    }
  }
  return true;
}

// ------------------------------------------------------------ relocation
enum LinkKind { kStruct, kRef, kOrigin };

struct Where {
  const char* routine;  // "MZRELB" or "MZRELL"
  int32_t owner;        // bank, or area address
  int32_t pos;          // position of the word
  int32_t name0, name1;
};

[[noreturn]] void bad_link(const Where& w, int32_t v) {
  if (w.routine[4] == 'L') mzfail("MZRELL", 1, {w.owner, w.pos, v, w.name0, w.name1});
  mzfail("MZRELB", 2, {w.owner, w.pos, v});
}

inline int find_entry(int32_t v) {
  int lo = 0, hi = g_nrt - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) >> 1;
    if (g_rt[4 * mid] <= v)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int32_t relocate(int32_t v, LinkKind kind, const Where& w) {
  const int32_t v0 = v;
  for (int guard = 0; guard < (1 << 22); ++guard) {
    if (v == 0) return 0;
    if (v < g_lowb || v >= g_highb) return v;
    if (g_nrt == 0 || v < g_rt[0]) return 0;
    int i = find_entry(v);
    const int32_t* e = g_rt + 4 * i;
    if (v < e[1]) return v + e[2];
    if (e[3] == 0 || v >= e[3]) return 0;
    switch (kind) {
      case kStruct:
        mzchls(-7, v);
        if (mzcn.w[kCnVerdict] != 0) bad_link(w, v);
        v = LQ(v);
        if (v == v0) return 0;
        break;
      case kOrigin:
        v = LQ(v + kBkOrig);
        if (v == v0) return 0;
        break;
      default: return 0;
    }
  }
  return 0;
}

void relocate_bank(int32_t l) {
  Where w{"MZRELB", l, 0, 0, 0};
  const int32_t nl = IQ(l + kBkNl), ns = IQ(l + kBkNs);
  for (int32_t k = nl; k >= 1; --k) {
    int32_t& x = LQ(l - k);
    if (x == 0) continue;
    w.pos = -k;
    x = relocate(x, k <= ns ? kStruct : kRef, w);
  }
  w.pos = 0;
  if (LQ(l) != 0) LQ(l) = relocate(LQ(l), kStruct, w);
  w.pos = 1;
  if (LQ(l + kBkUp) != 0) LQ(l + kBkUp) = relocate(LQ(l + kBkUp), kRef, w);
  w.pos = 2;
  if (LQ(l + kBkOrig) != 0) LQ(l + kBkOrig) = relocate(LQ(l + kBkOrig), kOrigin, w);
}

// Walk the banks of [a, b) (every bank, dead ones too) and relocate them.
void relocate_range(int32_t a, int32_t b) {
  int32_t p = a;
  while (p < b) {
    int32_t w = LQ(p);
    int32_t low = w & kFwLow;
    if (low < kBkLead) {
      int32_t n = (w >> kFwHigh) & kFwDeadN;
      if (n == 0) mzfail("MZRELB", 1, {p, a, b});
      p += n;
      continue;
    }
    int32_t l = p + low - (kBkLead - 1);
    relocate_bank(l);
    p = l + IQ(l + kBkNd) + kBkTail;
  }
}

void relocate_areas() {
  int32_t lsysl = lsys(kSlSysl);
  IQ(lsysl + kSyTable + kSyEnd) = mzcb.nqlink + 1;  // "qwsp" covers the working-space links
  const int32_t used = IQ(lsysl + kSyUsed);
  for (int32_t j = kSyTable; j + kSyEntry - 1 <= used; j += kSyEntry) {
    int32_t a = IQ(lsysl + j + kSyFirst), e = IQ(lsysl + j + kSyEnd), ns = IQ(lsysl + j + kSyNs);
    Where w{"MZRELL", a + 1, 0, IQ(lsysl + j + kSyName), IQ(lsysl + j + kSyName + 1)};
    for (int32_t k = a; k < e; ++k) {
      int32_t& x = LQ(k);
      if (x == 0) continue;
      w.pos = k - a + 1;
      x = relocate(x, k - a < ns ? kStruct : kRef, w);
    }
  }
}

void relocate_all() {
  relocate_areas();
  for (auto& e : g_mem) {
    if (e.action == kRelink || e.action == kShift) {
      relocate_range(e.sta, e.end);
    } else if (e.action == kCollect) {
      for (int r = e.rfirst; r < e.rlast; ++r) relocate_range(g_rt[4 * r], g_rt[4 * r + 1]);
      if (e.partx != 0) relocate_range(e.partx, e.end);
    }
  }
}

void move_all() {
  // Wiped and shifted divisions take their new bounds here.
  for (auto& e : g_mem) {
    int d = e.div;
    if (e.action == kWipe) {
      if (mzcc.mode[d] == 1)
        mzcc.lqsta[d] = mzcc.lqend[d];
      else
        mzcc.lqend[d] = mzcc.lqsta[d];
      mzcc.lqsta[d] += e.shift;
      mzcc.lqend[d] += e.shift;
    } else if (e.action == kShift) {
      mzcc.lqsta[d] += e.shift;
      mzcc.lqend[d] += e.shift;
    }
  }
  // Negative shifts from the lowest run up, positive from the highest down.
  for (int i = 0; i < 3; ++i) {
    MemEntry& e = g_mem[i];
    if (e.action != kCollect && e.action != kShift) continue;
    for (int r = e.rfirst; r < e.rlast; ++r) {
      int32_t* p = g_rt + 4 * r;
      if (p[2] < 0) ucopy2(&LQ(p[0]), &LQ(p[0] + p[2]), p[1] - p[0]);
    }
  }
  for (int i = 2; i >= 0; --i) {
    MemEntry& e = g_mem[i];
    if (e.action != kCollect && e.action != kShift) continue;
    for (int r = e.rlast - 1; r >= e.rfirst; --r) {
      int32_t* p = g_rt + 4 * r;
      if (p[2] > 0) ucopy2(&LQ(p[0]), &LQ(p[0] + p[2]), p[1] - p[0]);
    }
  }
}

// Bounds of collected divisions after the move (from the table entries,
// which must be read before the table area could be overwritten).
struct NewBounds {
  int32_t sta, end, hole_a, hole_b;
};

void collected_bounds(NewBounds* nb) {
  for (int i = 0; i < 3; ++i) {
    MemEntry& e = g_mem[i];
    nb[i] = NewBounds{0, 0, 0, 0};
    if (e.action != kCollect) continue;
    int d = e.div;
    const bool any = e.rlast > e.rfirst;
    if (mzcc.mode[d] == 0) {
      nb[i].sta = e.sta + e.shift;
      if (e.partx != 0) {
        nb[i].end = e.end + e.shift;
        const int32_t* l = g_rt + 4 * (e.rlast - 1);
        nb[i].hole_a = any ? l[1] + l[2] : e.sta + e.shift;
        nb[i].hole_b = e.partx + e.shift;
      } else {
        const int32_t* l = g_rt + 4 * (e.rlast - 1);
        nb[i].end = l[1] + l[2];
      }
    } else {
      const int32_t* f = g_rt + 4 * e.rfirst;
      nb[i].sta = any ? f[0] + f[2] : e.partx + e.shift;
      nb[i].end = e.end + e.shift;
    }
  }
}

// One pass: tables, bystanders, shifts; then, when there is work, the
// relocation and the move. Returns false when nothing changed.
// Divisions collected and wiped by the passes of one collection: each
// collection counts once in the statistics, however many passes it took.
int32_t g_didc = 0, g_didw = 0;

void count_collection(bool automatic) {
  for (int d : kDivs) {
    int32_t bit = int32_t(1u << (d - 1));
    if (g_didc & bit) ++(automatic ? mzcc.ngarba[d] : mzcc.ngarbu[d]);
    if (g_didw & bit) ++mzcc.nwipe[d];
  }
  g_didc = g_didw = 0;
}

bool run_pass() {
  bystanders();
  if (!final_shifts()) return false;
  ++mzca.npass;
  NewBounds nb[3];
  collected_bounds(nb);
  for (auto& e : g_mem) {
    if (e.action == kCollect) g_didc |= int32_t(1u << (e.div - 1));
    if (e.action == kWipe) g_didw |= int32_t(1u << (e.div - 1));
  }
  relocate_all();
  move_all();
  for (int i = 0; i < 3; ++i) {
    if (g_mem[i].action != kCollect) continue;
    int d = g_mem[i].div;
    mzcc.lqsta[d] = nb[i].sta;
    mzcc.lqend[d] = nb[i].end;
    if (nb[i].hole_b > nb[i].hole_a) mzdead(nb[i].hole_a, nb[i].hole_b - nb[i].hole_a);
  }
#ifdef ZOQ_CHECK
  // Check build: every division must scan as banks and dead areas, and
  // every link of a live bank must point to a valid bank or be 0.
  for (int d : kDivs) {
    for (int32_t p = mzcc.lqsta[d]; p < mzcc.lqend[d];) {
      mzchln(-7, p);
      if (mzcn.w[kCnVerdict] != 0) mzfail("MZCHECK", 1, {d, p});
      const int32_t l = mzcn.w[kCnL], item = mzcn.w[kCnNext];
      if (mzcn.w[kCnNd] >= 0 && !mzbdropped(l)) {
        for (int32_t k = -IQ(l + kBkNl); k <= kBkUp; ++k) {
          int32_t v = LQ(l + k);
          if (v == 0) continue;
          mzchls(-7, v);
          if (mzcn.w[kCnVerdict] != 0) mzfail("MZCHECK", 2, {l, k, v});
        }
      }
      p = item;
    }
  }
#endif
  return true;
}

}  // namespace

void mzgtabcap(int32_t entries) { g_capoverride = entries; }

namespace {

// Free reserve of the division being helped (divisions 1 and 2 share one).
int64_t free_reserve(int d) {
  int keep = mzcb.jqdivi;
  int32_t keepr = mzcb.reserve;
  mzcb.jqdivi = d == 0 ? 2 : d;
  mzresv();
  int64_t r = mzcb.reserve;
  mzcb.jqdivi = keep;
  mzcb.reserve = keepr;
  return r;
}

}  // namespace

void mzgar1() {
  MzTrace tr("MZGAR1");
  const int d = mzcb.jqdivi;
  const bool user = d == 0 || d == 1 || d == 2;
  const int32_t gmask = user ? 3 : int32_t(1u << (d - 1));
  g_didc = g_didw = 0;
  const int64_t asked = mzcb.reserve;  // free_reserve overwrites it
  const int64_t need = free_reserve(d) - asked;
  int64_t reserve = 0;
  for (;;) {
    place_table(!user);
    mem_table(gmask, 0);
    rel_table();
    int64_t projected = free_reserve(d) - need + g_won;
    if (projected < 0 && !g_partial) {
      bool ok = false;
      if (!user) {
        // Shift division 2 down toward division 1.
        int64_t most2 = int64_t(mzcc.lqsta[2]) - mzcc.lqend[1] - mzcb.nqminr;
        int64_t lim2 = int64_t(mzcc.lqend[2]) - mzcb.lq2end;
        if (lim2 < most2) most2 = lim2;
        int64_t grow = int64_t(mzcc.lqend[2]) + mzcc.maxsize[d] - mzcc.lqend[d];
        int32_t size = mzcc.lqend[d] - mzcc.lqsta[d];
        int64_t s = -projected + (size / 8 > 24 ? size / 8 : 24);
        if (most2 < s) s = most2;
        if (grow < s) s = grow;
        if (s > 0 && projected + s >= 0) {
          MemEntry& e2 = g_mem[1];
          if (e2.action == kEmpty) {
            mzcc.lqsta[2] -= int32_t(s);
            mzcc.lqend[2] -= int32_t(s);
          } else {
            e2.shift = -int32_t(s);
            if (e2.action != kCollect) e2.action = kShift;
          }
          ok = true;
        }
      }
      if (!ok) {
        IQUEST(11) = int32_t(projected);
        IQUEST(12) = mzcb.nstore;
        IQUEST(13) = d;
        if (mzca.permit) {
          mzcb.reserve = int32_t(projected);
          return;
        }
        if (user) ztell(99, 1);
        mzfail("MZGAR1", 1, {int32_t(projected), mzcb.nstore, d});
      }
    }
    bool partial = g_partial;
    run_pass();
    reserve = free_reserve(d) - need;
    if (reserve >= 0 || !partial) break;
  }
  count_collection(true);
  mzcb.reserve = int32_t(reserve);
}

void mzgarb(int ixgarb, int ixwipe) {
  MzTrace tr("MZGARB");
  if (ixgarb != 0 && ixwipe != 0) {
    int sg = (ixgarb >> kIxStoreShift) & kIxStoreMask,
        sw = (ixwipe >> kIxStoreShift) & kIxStoreMask;
    if (sg != sw) mzfail("MZGARB", 1, {sg, sw});
  }
  int32_t gmask = ixgarb != 0 ? mzdvac(ixgarb) : 0;
  int32_t wmask = ixwipe != 0 ? mzdvac(ixwipe) : 0;
  if (gmask == 0 && wmask == 0) return;
  g_didc = g_didw = 0;
  for (int pass = 0; pass < (1 << 20); ++pass) {
    place_table((gmask & (1 << (kSysDiv - 1))) != 0);
    mem_table(gmask, wmask);
    rel_table();
    bool partial = g_partial;
    if (!run_pass()) break;
    if (!partial) break;
  }
  count_collection(false);
  mzcb.reserve = 0;
}

void mzrelmove(int32_t keeplo, int32_t keephi, int32_t shift, int32_t gonelo, int32_t gonehi) {
  auto fix = [&](int32_t& x) {
    if (x >= keeplo && x < keephi)
      x += shift;
    else if (x >= gonelo && x < gonehi)
      x = 0;
  };
  int32_t lsysl = lsys(kSlSysl);
  const int32_t used = IQ(lsysl + kSyUsed);
  for (int32_t j = kSyTable; j + kSyEntry - 1 <= used; j += kSyEntry) {
    int32_t a = IQ(lsysl + j + kSyFirst), e = IQ(lsysl + j + kSyEnd);
    for (int32_t k = a; k < e; ++k)
      if (LQ(k) != 0) fix(LQ(k));
  }
  for (int d : {1, 2, kSysDiv}) mzeachlink(mzcc.lqsta[d], mzcc.lqend[d], fix);
}
