// Used-line services: lnchck, utbeam, utelem, utgpos, utgrng, anylcav,
// lnmark, lnpmod, the class-chain test lnisa and the size check lnfits of
// per-position lists. They read the position banks of a
// used line (SDIR, SFLG, ENUM, the error lists) and keep no state besides
// status word 12 (maps obsolete).
#include "model/ln.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/en.h"

// Reports an error under the caller's name and sets ierr to 1 when refer[kRfLine] is zero,
// otherwise ierr is 0. It does not stop anything itself, so the caller has to test ierr before
// using the line.
void lnchck(const char* rout, int& ierr) {
  ierr = 0;
  if (refer[kRfLine] == 0) {
    aafail(rout, "USE command missing.");
    ierr = 1;
  }
}

// With a zero lseq none of the outputs is written, so the caller must preset them. name needs room
// for 16 characters and range for 40; both are copied without a terminator.
void utbeam(int32_t lseq, int& first, int& last, bool& symm, int& super, char* name, char* range) {
  if (lseq == 0) return;
  first = IQ(lseq + kSqFirst);
  last = IQ(lseq + kSqLast);
  symm = IQ(lseq + kSqSymm) != 0;
  super = IQ(lseq + kSqSuper);
  std::memcpy(name, textp(lseq, kSqName), 16);
  std::memcpy(range, textp(lseq, kSqRange), 40);
}

// Besides its arguments this sets refer[kRfElem] and the three per-position links, which hold
// until the next call replaces them. i is not checked here and must be a position of the line,
// since SDIR, SFLG and ENUM are read at i directly.
void utelem(int32_t lseq, int i, int32_t& flag, char* name, int& occ, int& enumb) {
  int iname = IQ(LQ(lseq - kSqDir) + i);
  refer[kRfElem] = dibank(kDirBank, iname);
  enumb = IQ(LQ(lseq - kSqNum) + i);
  diname(kDirBank, iname, name);
  flag = IQ(LQ(lseq - kSqFlg) + i);
  occ = posocc(flag);
  // An unknown element is only reported: the outputs are already set, and the caller finds
  // refer[kRfElem] zero.
  if (refer[kRfElem] == 0) {
    char t[80];
    std::snprintf(t, sizeof t, "Unknown element name \"%.*s\" occurs in working line.",
                  int(aatrim(name, 16).size()), name);
    aafail("UTELEM", t);
  }
  // Cleared first, so that a position without an entry does not keep the links of the one read
  // before it.
  refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  int32_t l;
  // The list may have fewer links than the line has positions, so i is compared with its link
  // count before the link is read.
  if (stflag.w[kSfAlign] && (l = LQ(lseq - kSqAli)) != 0 && i <= IQ(l + kBkNl))
    refer[kRfAli] = LQ(l - i);
  if (stflag.w[kSfField] && (l = LQ(lseq - kSqFld)) != 0 && i <= IQ(l + kBkNl))
    refer[kRfField] = LQ(l - i);
  if (stflag.w[kSfCorr] && (l = LQ(lseq - kSqCotb)) != 0 && i <= IQ(l + kBkNl))
    refer[kRfCorr] = LQ(l - i);
}

// The test starts with le itself, so an element also counts as belonging to its own name.
bool lnisa(int32_t le, int iname) {
  // Walk the class chain up to the keyword's prototype (empty class link).
  for (int guard = 0; le != 0 && guard < 10000; ++guard) {
    if (IQ(le + kCmDir) == iname) return true;
    if (IQ(le + kCmProc) != 5) return false;
    int n = IQ(le + kCmNval);
    // The class link lies behind the links of the n values. A bank with fewer than n + 3 links
    // ends the walk before that link is read.
    if (n + 3 > IQ(le + kBkNl)) return false;
    le = LQ(le - (n + kElClass));
  }
  return false;
}

void utgpos(int32_t lrang, int32_t lseq, int place, int& pos, int& ierr) {
  ierr = 0;
  if (lseq == 0) {
    lnchck("UTGPOS", ierr);
    return;
  }
  int code = IQ(lrang + place + kRgCode), iname = IQ(lrang + place + kRgName),
      n = IQ(lrang + place + kRgIndex);
  int32_t ldir = LQ(lseq - kSqDir), lflg = LQ(lseq - kSqFlg);
  refer[kRfWDir] = ldir;
  refer[kRfWFlg] = lflg;
  int npos = IQ(lflg + kBkNd);
  char t[120];
  switch (code) {
    case 1: pos = 1; return;
    case 2: pos = npos; return;
    case 3: pos = IQ(lseq + kSqFirst); return;
    case 4: pos = IQ(lseq + kSqLast); return;
    case 5: {
      int count = 0;
      for (int i = 1; i <= npos; ++i) {
        // Only element positions count, not the begin and end of beam lines. With positions begin,
        // element, element, end, element, number 3 gives position 5; number 0 is taken as 1.
        if (poscode(IQ(lflg + i)) != kPosElem) continue;
        if (++count == (n == 0 ? 1 : n)) {
          pos = i;
          return;
        }
      }
      std::snprintf(t, sizeof t, "Element number %8d not found in working beam line.", n);
      aafail("UTGPOS", t);
      ierr = 1;
      return;
    }
    case 6:
    case 7: {
      int32_t lb = dibank(kDirBank, iname);
      bool elem = lb != 0 && IQ(lb + kCmProc) == 5;
      // A name that is not an element is sought among beam line marks: the begin mark for the
      // start of a range, the end mark for its end. The same line name at both places therefore
      // spans that line.
      int target = elem ? kPosElem : (place == kRgBegin ? kPosBegin : kPosEnd);
      int count = 0, want = n == 0 ? 1 : n;
      for (int i = 1; i <= npos; ++i) {
        int32_t f = IQ(lflg + i);
        if (poscode(f) != target) continue;
        int in = IQ(ldir + i);
        bool hit = in == iname;
        // A class name also matches elements derived from it, and both kinds of match share one
        // count for the occurrence number.
        if (!hit && target == kPosElem) {
          int32_t le = dibank(kDirBank, in);
          hit = le != 0 && IQ(le + kCmProc) == 5 && lnisa(le, iname);
        }
        if (hit && ++count == want) {
          pos = i;
          return;
        }
      }
      char name[16];
      diname(kDirBank, iname, name);
      int ln = int(aatrim(name, 16).size());
      const char* what = elem ? "Element" : "Beam line";
      if (n != 0)
        std::snprintf(t, sizeof t, "%s \"%.*s[%6d]\" not found in working beam line.", what, ln,
                      name, n);
      else
        std::snprintf(t, sizeof t, "%s \"%.*s\" not found in working beam line.", what, ln, name);
      aafail("UTGPOS", t);
      ierr = 1;
      return;
    }
    default: aafail("UTGPOS", "Invalid range code."); ierr = 1;
  }
}

// Each end is resolved on its own, then the order is checked. Equal positions are a valid range of
// one. If the begin fails, the end is not looked up and last stays 0.
void utgrng(int32_t lrang, int32_t lseq, int& first, int& last, int& ierr) {
  first = last = 0;
  utgpos(lrang, lseq, kRgBegin, first, ierr);
  if (ierr) return;
  utgpos(lrang, lseq, kRgEnd, last, ierr);
  if (ierr) return;
  if (last < first) {
    aafail("UTGRNG", "Begin and end of range inverted.");
    ierr = 1;
  }
}

bool anylcav() {
  int32_t lseq = refer[kRfLine];
  if (lseq == 0) return false;
  int32_t ldir = LQ(lseq - kSqDir), lflg = LQ(lseq - kSqFlg);
  // Cavities outside the range in use do not count.
  for (int i = IQ(lseq + kSqFirst); i <= IQ(lseq + kSqLast); ++i) {
    if (poscode(IQ(lflg + i)) != kPosElem) continue;
    int32_t le = dibank(kDirBank, IQ(ldir + i));
    if (le && IQ(le + kCmProc) == 5 && IQ(le + kCmSub) == kEcLcavity) return true;
  }
  return false;
}

void lnmark(const char* rout) {
  // The message appears only when the status word changes, not on repeated calls.
  if (status.w[kStStale]) return;
  status.w[kStStale] = 1;
  if (optlog.w[kOptDebug]) aainfo(rout, "Precomputed maps for main beam line marked as obsolete.");
}

namespace {

// Bits are numbered from 1, so bit 8 is the mask 1 << 7, or 128.
bool bitset(int32_t l, int b) { return (IQ(l) >> (b - 1)) & 1; }
void setbit8(int32_t l) { IQ(l) |= 1 << 7; }

void uptodate(int32_t l) {
  if (!optlog.w[kOptDebug]) return;
  char n[16];
  diname(kDirBank, IQ(l + kCmDir), n);
  aainfo("LNPMOD", "Marking bank as up  to date: " + std::string(aatrim(n, 16)));
}

// Depth-first visit of bank l. Nothing here books or moves banks, so the
// walk needs no stack bank. Returns whether a modified bank was found at or
// below l; every bank on the way up is then marked modified and visited.
bool visit(int32_t l, int depth) {
  if (l == 0 || depth > 10000) return false;
  bool f = false;
  // A bank already visited answers from its modified bit, so a line used in several places is
  // walked once. Bit 8 is set before descending, which also ends a walk that comes back to the
  // same bank.
  if (bitset(l, 8)) {
    f = bitset(l, 7);
  } else if (IQ(l + kCmProc) == 5 && IQ(l + kCmSub) != kEcLump) {
    f = bitset(l, 7);
  } else if (IQ(l + kCmProc) == 5) {
    setbit8(l);
    f = visit(dibank(kDirBank, IQ(l + kCmCell * kLuLine + kCmVal)), depth + 1);
    // The bank linked to the lump is tried only when the line named by its value shows no
    // modification.
    if (!f && IQ(l + kBkNl) >= kLuLine) f = visit(LQ(l - kLuLine), depth + 1);
    if (!f) uptodate(l);
  } else if (IQ(l + kCmProc) == 6 && (IQ(l + kCmSub) == 1 || IQ(l + kCmSub) == 3)) {
    setbit8(l);
    // Cells are kLcWords wide and must fit wholly inside the bank. The loop stops at the first
    // modified reference, as one is enough to mark the list.
    for (int c = IQ(l + kLbHead); c + kLcWords <= IQ(l + kBkNd) && !f; c += kLcWords) {
      int t = IQ(l + c + kLcType);
      if (t == 6 || t == 7) f = visit(dibank(kDirBank, IQ(l + c + kLcRef)), depth + 1);
    }
    if (!f) uptodate(l);
  } else if (IQ(l + kCmProc) == 6 && IQ(l + kCmSub) == 2) {
    setbit8(l);
    int32_t lm = LQ(l - kSbList);
    // Members start at index 2, so without a member list n = 1 keeps the loop from running.
    int n = lm ? IQ(lm + kSmLast) : 1;
    for (int k = 2; k <= n && !f; ++k) f = visit(dibank(kDirBank, IQ(lm + k)), depth + 1);
    if (!f) uptodate(l);
  } else {
    return false;
  }
  if (f) {
    setbit8(l);
    aamark("LNPMOD", l);
  }
  return f;
}

}  // namespace

// The result is not needed here; the marks left on the banks are what the call is for.
void lnpmod(int32_t lbank) { visit(lbank, 0); }

bool lnfits(std::string_view rout, int32_t lseq) {
  const int n = lnnpos(lseq);
  if (n <= kMzMaxLinks) return true;
  char t[120];
  std::snprintf(t, sizeof t,
                "Used line has %d positions, more than the %d a position list can hold.", n,
                kMzMaxLinks);
  aafail(rout, t);
  return false;
}
