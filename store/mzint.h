// Internals of the store package shared by its files: the package control
// record `mzca` (routine trace, fatal-case words, permit word, link-region
// allocator), the system links, division helpers, the routine-trace guard
// and the fatal-error protocol. Not for use outside store/.
#pragma once

#include <initializer_list>
#include <string_view>

#include "store/mz.h"

// First LQ index of the link region (the arena word just after `store`'s
// words). The 20 system links come first, then the areas of mzarea.
inline constexpr int32_t kLinkRegion = kStoreWords - 1;
inline constexpr int kNSysLinks = 20;
inline constexpr int kSysDiv = 20;
inline constexpr int kTraceMax = 40;  // words: 20 routines

struct Mzca {
  int32_t nstore;     // last store created, -1 before the first
  int32_t trace[42];  // routine names, two text words each
  int32_t ntrace;     // depth in words
  int32_t ncase;      // case number of the fatal error
  int32_t npar;       // parameter words for the report
  int32_t permit;     // mzneed: collection may report a shortage
  int32_t guard;      // 1234321 while mtarvo primes zfatal
  int32_t areanext;   // next free LQ index of the link region
  int32_t npass;      // collection passes that moved or relocated
};
extern Mzca mzca;

// System link k (1..20).
inline int32_t& lsys(int k) { return LQ(kLinkRegion + k - 1); }
inline constexpr int kSlSysl = 1;      // the SYSL bank (link-area table)
inline constexpr int kSlLift = 2;      // lift: supporting bank or link kept across a collection
inline constexpr int kSlBank = 11;     // mzpush: the bank pushed; mzcopy: the entry bank
inline constexpr int kSlCopySup = 12;  // mzcopy: the supporting link of the copy

// Bits of a word, numbered from 1.
inline int32_t mzbit(int32_t w, int j) { return (w >> (j - 1)) & 1; }
inline void mzsetbit(int32_t& w, int j) { w |= int32_t(1u << (j - 1)); }
inline void mzclrbit(int32_t& w, int j) { w &= ~int32_t(1u << (j - 1)); }
inline int mzbnio(int32_t l) { return (IQ(l) >> (kBitNio - 1)) & kNioMask; }
// First word of bank l (the length word in front of its I/O words).
inline int32_t mzbfirst(int32_t l) { return l - IQ(l + kBkNl) - mzbnio(l) - 1; }
// Total words of bank l.
inline int32_t mzbsize(int32_t l) { return mzbnio(l) + IQ(l + kBkNl) + IQ(l + kBkNd) + kBkFixed; }

// f(x) for every link word x that is not 0 (structural and reference
// links, next, up, origin) of every bank in the words [p, end) of a
// division; dead areas are stepped over.
template <typename F>
inline void mzeachlink(int32_t p, int32_t end, F&& f) {
  while (p < end) {
    const int32_t w = LQ(p);
    const int32_t low = w & kFwLow;
    if (low < kBkLead) {
      p += (w >> kFwHigh) & kFwDeadN;
      continue;
    }
    const int32_t l = p + low - (kBkLead - 1);
    const int32_t nl = IQ(l + kBkNl);
    for (int32_t k = -nl; k <= kBkOrig; ++k)
      if (LQ(l + k) != 0) f(LQ(l + k));
    p = l + IQ(l + kBkNd) + kBkTail;
  }
}

// Option letters present in an option string.
inline bool mzopt(std::string_view options, char c) { return options.find(c) != options.npos; }

// Routine trace: names as two text words, at most 20 routines deep.
void mztrace_push(const char* name);
void mztrace_overflow(int32_t w1, int32_t w2);  // fatal
inline void mztrace_push2(int32_t w1, int32_t w2) {
  int d = mzca.ntrace;
  if (d + 2 > kTraceMax) return mztrace_overflow(w1, w2);
  mzca.trace[d] = w1;
  mzca.trace[d + 1] = w2;
  mzca.ntrace = d + 2;
}
inline void mztrace_pop() {
  if (mzca.ntrace >= 2) mzca.ntrace -= 2;
}
// Text word of characters off..off+3 of a name literal, blank-filled.
template <size_t N>
constexpr int32_t mzword(const char (&s)[N], int off) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = size_t(off + i) < N - 1 ? static_cast<unsigned char>(s[off + i]) : ' ';
    w |= uint32_t(c) << (8 * i);
  }
  return int32_t(w);
}
// Push on construction, pop on destruction.
struct MzTrace {
  template <size_t N>
  explicit MzTrace(const char (&name)[N]) {
    mztrace_push2(mzword(name, 0), mzword(name, 4));
  }
  ~MzTrace() { mztrace_pop(); }
  MzTrace(const MzTrace&) = delete;
  MzTrace& operator=(const MzTrace&) = delete;
};

// Fatal-error protocol: name into IQUEST(9-10), the parameters into
// IQUEST(11...), the case, then zfatal. Does not return.
[[noreturn]] void mzfail(const char* routine, int ncase, std::initializer_list<int32_t> params);
// The same with parameters already stored in IQUEST(11...).
[[noreturn]] void mzfailn(const char* routine, int ncase, int npar);

// Core of the lift, shared by mzlift, mzbook, mzpush and mzcopy.
// desc: ID, NL, NS, ND, IOCH, then NIO I/O words.
int32_t mzlift_core(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                    int nzero);

// The same with the bank's own I/O words: rawio[0] the first word's high
// half, then rawnio words (mzpush re-lifts a bank this way).
int32_t mzlift_raw(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                   int nzero, int rawnio, const int32_t* rawio);

// Make a run of freed words [first, first + n) a dead area (n >= 1).
void mzdead(int32_t first, int32_t n);

// Relocation pass for a single move (mzpush without "I"): every link in
// the link areas and in the live banks of the divisions that points into
// [keeplo, keephi) moves by shift; one into the rest of [gonelo, gonehi)
// becomes 0.
void mzrelmove(int32_t keeplo, int32_t keephi, int32_t shift, int32_t gonelo, int32_t gonehi);

// Structure walk shared by mzflag and mzmark: visits every bank of head's
// data structure (not head itself) in post order; linear: also head's
// linear structure; n > 0: only chains whose first bank's identifier is in
// ids (reverse: not in ids). Fatal cases 1, 3, 4, 5 under routine's name.
// Banks carrying donebit (> 0) count as reached. Returns the number of
// banks visited.
int32_t mzwalk(int32_t head, bool linear, int n, const int32_t* ids, bool reverse,
               void (*visit)(int32_t, void*), void* ctx, const char* routine, int donebit);

// Lowest word of the free gap the collection may use for its tables (set by
// mzwork while the working space grows into the gap; 0 none).
extern int32_t mzgaplow;

// Capacity of the collection's relocation table in entries (tests lower it
// to force partial passes); 0 restores the default.
void mzgtabcap(int32_t entries);
