// Expansion of a beam line into a used line: lnrefe (the SEQ bank and its
// head), lnxpnd (the iterative ring walk), lnxput (one position with its
// occurrence count), lnform (binding formal arguments), lnxres and lnxlst
// (replacement lists) and utclrc (occurrence counters).
//
// The walk keeps no stack: an interrupted ring's state lives in its head
// cell (words 4-6) and in links -2 and -3 of the bank walked. Bank
// addresses live in lnlink, since recording positions pushes SDIR and SFLG
// and generated drifts book banks: 1 the line named, 4 actual arguments,
// 5 the bank of the current cell, 6 the bank being walked, 8 the used line.
#include "model/ln.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/kernel.h"

namespace {

constexpr int kGrowPos = 500;

int32_t& cw(int32_t bank, int c, int w) { return IQ(bank + c + w); }

std::string nametext(int iname) {
  char n[16];
  diname(kDirBank, iname, n);
  return std::string(aatrim(n, 16));
}

struct Walk {
  int nerror = 0;
  int nrefl = 0;
  int count = 0;
  int capacity = 0;
};

void walk_error(Walk& w, const std::string& text) {
  aafail("LNXPND", text);
  ++w.nerror;
}

// Bind the formal arguments of line R (lnlink[kLlRef]) to the actual ring with
// head h in bank Q (lnlink[kLlArgs]); h = 0 or no Q means no actual list was
// written. enter is the bank R will be entered from: actuals that keep
// offsets into Q (sub-lists, calls with their own arguments) can only be
// found again when Q is that bank. iname names the line in the messages.
// Returns false after an error: the line must not be walked, since its
// formal cells are not (or only partly) bound.
bool bind(int iname, int h, int32_t enter) {
  int32_t r = lnlink[kLlRef], q = lnlink[kLlArgs];
  auto fail = [&](const char* text) {
    char line[120];
    std::memset(line, ' ', 120);
    std::memcpy(line, text, std::strlen(text));
    std::string tail = "entering \"" + nametext(iname) + "\".";
    std::memcpy(line + 32, tail.data(), tail.size() < 88 ? tail.size() : 88);
    aafail("LNFORM", 1, line, 80);
  };
  if (h == 0) q = 0;
  int f0 = IQ(r + kLbFcell);
  if (f0 == 0 && q == 0) return true;
  if (f0 == 0) {
    fail("Redundant actual argument list,");
    return false;
  }
  if (q == 0) {
    fail("Missing actual argument list,");
    return false;
  }
  int nform = (IQ(r + kLbFend) - f0 + 12) / 12;
  for (int k = 0; k < nform; ++k) {
    h = cw(q, h, kLcNext);
    if (cw(q, h, kLcType) == 1) {
      fail("Too few actual arguments seen,");
      return false;
    }
    if (q != enter && (cw(q, h, kLcType) == 4 || cw(q, h, kLcType) == 7)) {
      fail("Actual list nested too deep,");
      return false;
    }
    int m = f0 + 12 * k + 6;
    if (cw(q, h, kLcType) == 4) {
      cw(r, m, kLcType) = 5;
      cw(q, cw(q, h, kLcRef), kLcType) = 3;
    } else {
      cw(r, m, kLcType) = cw(q, h, kLcType);
    }
    for (int w = 4; w <= 6; ++w) cw(r, m, w) = cw(q, h, w);
  }
  if (cw(q, cw(q, h, kLcNext), kLcType) != 1) {
    fail("Too many actual arguments seen,");
    return false;
  }
  return true;
}

// True when cell c of bank b is a bound formal argument of a LINE: its
// words came from the actual list in the bank the line was entered from.
bool formal_cell(int32_t b, int c) {
  return IQ(b + kCmSub) == 1 && IQ(b + kLbFcell) != 0 && c >= IQ(b + kLbFcell) &&
         c <= IQ(b + kLbFend);
}

enum class St { Enter, Pass, Step, Leave, Done };

// Where the walk stands: the head of the ring entered, its direction and
// the passes left, the cell, the name recorded at the ring's ends, the
// signed repeat of the member entered next and the last name met.
struct Cursor {
  int ihed = 0, idir = 0, irep = 0, icel = 0, ilst = 0, idirep = 1, ibnk = 0;
};

// A member of bank b that names something (cell type t, 6 or 7): an
// element is recorded, a sequence expanded in place, a line or list
// entered (St::Enter); anything else is an error and the walk steps on.
St named_member(Walk& w, Cursor& k, int32_t b, int t) {
  k.idirep = cw(b, k.icel, kLcRep) * k.idir;
  if (k.idirep == 0) return St::Step;
  k.ibnk = cw(b, k.icel, kLcRef);
  int iact = cw(b, k.icel, kLcArgs);
  int32_t r = dibank(kDirBank, k.ibnk);
  if (r == 0) {
    walk_error(w, "Undefined name \"" + nametext(k.ibnk) + "\" encountered in beam line.");
  } else if (IQ(r + kCmProc) == 5) {
    for (int n = std::abs(k.idirep); n > 0; --n) lnxput(kPosElem, k.ibnk, w.count, w.capacity);
  } else if (IQ(r + kCmProc) == 6 && IQ(r + kCmSub) == 1) {
    int h = IQ(r + kLbHead);
    // The line expanded saves 0 in its head, so its re-entry is
    // seen only one level down; with formal arguments that
    // re-entry would rebind the cells being walked.
    if (cw(r, h, kLcRep) != 0 || (r == lnlink[kLlLine] && IQ(r + kLbFcell) != 0)) {
      walk_error(w, "LINE \"" + nametext(k.ibnk) + "\" has a recursive definition.");
      return St::Step;
    }
    if (t == 7 || IQ(r + kLbFcell) != 0) {
      // A bound formal that is a call keeps the offset of its
      // actual ring in the bank this line was entered from.
      lnlink[kLlRef] = r;
      lnlink[kLlArgs] = t == 7 && formal_cell(b, k.icel) ? LQ(b - kLbFrom) : b;
      bool ok = bind(k.ibnk, t == 7 ? iact : 0, b);
      r = lnlink[kLlRef];
      b = lnlink[kLlWalk];
      lnlink[kLlArgs] = 0;
      if (!ok) return St::Step;
    }
    LQ(r - kLbFrom) = b;
    lnlink[kLlWalk] = r;
    k.ihed = h;
    k.ilst = k.ibnk;
    return St::Enter;
  } else if (IQ(r + kCmProc) == 6 && IQ(r + kCmSub) == 2) {
    lnlink[kLlSeq] = r;
    lnxseq(w.count, w.capacity);
  } else if (IQ(r + kCmProc) == 6 && IQ(r + kCmSub) == 3) {
    // A list met again while one of its members is expanded
    // refers to itself.
    if (cw(r, kLsHead, kLcArgs) != 0) {
      walk_error(w, "LIST \"" + nametext(k.ibnk) + "\" has a recursive definition.");
      return St::Step;
    }
    if (k.idir < 0) ++w.nrefl;
    lnlink[kLlRef] = r;
    lnxlst(k.idir);
    r = lnlink[kLlRef];
    if (cw(r, kLsSlot, kLcType) == 0) {
      walk_error(w, "LIST \"" + nametext(k.ibnk) + "\" has no members.");
      return St::Step;
    }
    k.idirep = 1;
    k.ihed = 10;
    LQ(r - kLbFrom) = lnlink[kLlWalk];
    lnlink[kLlWalk] = r;
    k.ilst = k.ibnk;
    return St::Enter;
  } else {
    walk_error(w, "Name \"" + nametext(k.ibnk) + "\" is invalid in a beam line.");
  }
  return St::Step;
}

// The ring walk of LINE iname (bank lnlink[kLlLine]), one state at a time:
// enter a ring, pass its head, step to the next cell, leave the ring.
void walk_line(int iname, Walk& w) {
  lnlink[kLlWalk] = lnlink[kLlLine];
  int32_t b = lnlink[kLlWalk];
  Cursor k;
  k.ihed = IQ(b + kLbHead);
  k.ilst = iname;
  LQ(b - kLbFrom) = lnlink[kLlArgs];
  St st = St::Enter;
  if (IQ(b + kLbFcell) != 0 || lnlink[kLlArgs] != 0) {
    lnlink[kLlRef] = b;
    if (!bind(iname, lnlink[kLlArgs] ? IQ(lnlink[kLlArgs] + kLbHead) : 0, lnlink[kLlArgs]))
      st = St::Done;
  }
  while (st != St::Done) {
    b = lnlink[kLlWalk];
    switch (st) {
      case St::Enter:
        cw(b, k.ihed, kLcRep) = k.idir * k.irep;
        cw(b, k.ihed, kLcRef) = k.icel;
        cw(b, k.ihed, kLcArgs) = k.ilst;
        k.idir = k.idirep >= 0 ? 1 : -1;
        k.irep = std::abs(k.idirep);
        k.icel = k.ihed;
        st = St::Pass;
        break;
      case St::Pass:
        if (cw(b, k.icel, kLcType) == 1) lnxput(kPosBegin, k.ilst, w.count, w.capacity);
        st = St::Step;
        break;
      case St::Step: {
        k.icel = k.idir < 0 ? cw(b, k.icel, kLcPrev) : cw(b, k.icel, kLcNext);
        int t = cw(b, k.icel, kLcType);
        if (t == 1) {
          k.ilst = cw(b, k.icel, kLcArgs);
          lnxput(kPosEnd, k.ilst, w.count, w.capacity);
          st = St::Leave;
        } else if (t == 2 || t == 3) {
          st = St::Leave;
        } else if (t == 5) {
          k.idirep = cw(b, k.icel, kLcRep) * k.idir;
          if (k.idirep == 0) break;
          int32_t a = LQ(b - kLbFrom);
          if (a == 0) {
            walk_error(w, "Formal argument bound outside its line.");
            break;
          }
          LQ(a - kLbBack) = b;
          k.ihed = cw(b, k.icel, kLcRef);
          k.ilst = k.ibnk;
          lnlink[kLlWalk] = a;
          st = St::Enter;
        } else if (t == 6 || t == 7) {
          st = named_member(w, k, b, t);
        } else {
          k.idirep = cw(b, k.icel, kLcRep) * k.idir;
          if (k.idirep == 0) break;
          k.ihed = cw(b, k.icel, kLcRef);
          // A formal ring passed on as an argument (head type 3) and
          // entered directly returns to this bank.
          if (cw(b, k.ihed, kLcType) == 3) LQ(b - kLbBack) = b;
          st = St::Enter;
        }
        break;
      }
      case St::Leave: {
        if (--k.irep > 0) {
          st = St::Pass;
          break;
        }
        k.ihed = k.icel;
        k.idirep = cw(b, k.ihed, kLcRep);
        k.icel = cw(b, k.ihed, kLcRef);
        k.ilst = cw(b, k.ihed, kLcArgs);
        cw(b, k.ihed, kLcRep) = cw(b, k.ihed, kLcRef) = cw(b, k.ihed, kLcArgs) = 0;
        int t = cw(b, k.ihed, kLcType);
        if (t == 1)
          lnlink[kLlWalk] = LQ(b - kLbFrom);
        else if (t == 3)
          lnlink[kLlWalk] = LQ(b - kLbBack);
        k.idir = k.idirep >= 0 ? 1 : -1;
        k.irep = std::abs(k.idirep);
        st = k.icel != 0 && lnlink[kLlWalk] != 0 ? St::Step : St::Done;
        break;
      }
      default: break;
    }
  }
  lnlink[kLlWalk] = lnlink[kLlRef] = 0;
}

}  // namespace

void utclrc() {
  int32_t locc = refer[kDirBank + kDiOcc];
  int n = IQ(refer[kDirBank + kDiPntr] + kPnCount);
  if (locc == 0) return;
  for (int k = 1; k <= n && k <= IQ(locc + kBkNd); ++k) IQ(locc + k) = 0;
}

void lnxput(int code, int iname, int& count, int& capacity) {
  ++count;
  if (count > capacity) {
    // Grow by the larger of 500 words and the current size, so that a long
    // line costs a few copies, not one per 500 positions; the banks are
    // trimmed to the positions recorded at the end.
    int grow = capacity > kGrowPos ? capacity : kGrowPos;
    int32_t l = LQ(lnlink[kLlUsed] - kSqDir);
    mzpush(0, l, 0, grow, "I");
    l = LQ(lnlink[kLlUsed] - kSqFlg);
    mzpush(0, l, 0, grow, "I");
    capacity += grow;
  }
  int32_t locc = refer[kDirBank + kDiOcc];
  if (code != kPosEnd) {
    IQ(locc + iname) += 1;
    int32_t le = dibank(kDirBank, iname);
    for (int guard = 0; le != 0 && guard < 10000; ++guard) {
      int own = IQ(le + kCmDir);
      if (own != iname && own > 0) IQ(locc + own) += 1;
      if (IQ(le + kCmProc) == 6) break;
      int n = IQ(le + kCmNval);
      if (n + 3 > IQ(le + kBkNl)) break;
      le = LQ(le - (n + kElClass));
    }
  }
  int32_t seq = lnlink[kLlUsed];
  IQ(LQ(seq - kSqDir) + count) = iname;
  int32_t occ = IQ(locc + iname);
  // Occurrence numbers beyond the 20-bit field stay at its largest value.
  if (occ > kOccMax) occ = kOccMax;
  IQ(LQ(seq - kSqFlg) + count) = code | (occ << kOccShift);
}

void lnxres() {
  int n;
  int32_t lkey;
  difind(kDirKey, "LIST", n, lkey);
  if (lkey == 0) return;
  for (int32_t l = LQ(lkey - kKwChain); l != 0; l = LQ(l)) {
    if (IQ(l + kCmProc) != 6 || IQ(l + kCmSub) != 3) continue;
    IQ(l + kLbFcell) = IQ(l + kLbHead);
    IQ(l + kLbFend) = 0;
  }
}

void lnxlst(int dir) {
  int32_t l = lnlink[kLlRef];
  IQ(l + kLbFend) -= 1;
  if (IQ(l + kLbFend) <= 0) {
    int c = cw(l, IQ(l + kLbFcell), kLcNext);
    // A list without members would cycle for ever: stop after two turns.
    int heads = 0;
    for (;;) {
      int t = cw(l, c, kLcType);
      if (t == 6 || t == 7) break;
      if (t == 4 || t == 5) {
        int sub = cw(l, c, kLcRef);
        cw(l, sub, kLcRep) = std::abs(cw(l, c, kLcRep));
        cw(l, sub, kLcRef) = c;
        c = cw(l, sub, kLcNext);
      } else if (t == 1) {
        if (++heads > 2) {
          c = 0;
          break;
        }
        c = cw(l, c, kLcNext);
      } else if (t == 2 || t == 3) {
        cw(l, c, kLcRep) -= 1;
        if (cw(l, c, kLcRep) <= 0) {
          int back = cw(l, c, kLcRef);
          cw(l, c, kLcRep) = cw(l, c, kLcRef) = 0;
          c = cw(l, back, kLcNext);
        } else {
          c = cw(l, c, kLcNext);
        }
      } else {
        c = cw(l, c, kLcNext);
      }
    }
    if (c == 0) {
      cw(l, kLsSlot, kLcType) = 0;
      cw(l, kLsSlot, kLcRep) = 0;
      return;
    }
    IQ(l + kLbFcell) = c;
    IQ(l + kLbFend) = std::abs(cw(l, c, kLcRep));
  }
  int c = IQ(l + kLbFcell);
  cw(l, kLsSlot, kLcType) = cw(l, c, kLcType);
  cw(l, kLsSlot, kLcRep) = dir;
  cw(l, kLsSlot, kLcRef) = cw(l, c, kLcRef);
  cw(l, kLsSlot, kLcArgs) = cw(l, c, kLcArgs);
}

void lnxpnd(int iname) {
  lnlink[kLlLine] = dibank(kDirBank, iname);
  lnxres();
  int32_t seq = lnlink[kLlUsed];
  mzbook(2, lnlink[kLlTmp2], seq, -kSqDir, "SDIR", 0, 0, kGrowPos, 2, 0);
  seq = lnlink[kLlUsed];
  mzbook(2, lnlink[kLlTmp2], seq, -kSqFlg, "SFLG", 0, 0, kGrowPos, 2, 0);
  lnlink[kLlTmp2] = 0;
  Walk w;
  w.capacity = kGrowPos;
  utclrc();

  int32_t lb = lnlink[kLlLine];
  int isp = lb ? IQ(lb + kCmSub) : 0;
  if (isp == 2) {
    lnlink[kLlSeq] = lnlink[kLlLine];
    lnxseq(w.count, w.capacity);
  } else if (isp == 1) {
    walk_line(iname, w);
  }

  // Trim the position lists to the positions recorded.
  seq = lnlink[kLlUsed];
  int32_t l = LQ(seq - kSqDir);
  mzpush(0, l, 0, w.count - w.capacity, "I");
  l = LQ(lnlink[kLlUsed] - kSqFlg);
  mzpush(0, l, 0, w.count - w.capacity, "I");
  if (w.nerror > 0) {
    char t[120];
    std::snprintf(t, sizeof t, "Beam line \"%s\" could not be expanded, %5d error(s) detected.",
                  nametext(iname).c_str(), w.nerror);
    aafail("LNXPND", t);
  } else if (w.nrefl > 0) {
    aawarn("LNXPND", "Replacement lists cannot be reflected.");
  }
}

void lnrefe(int32_t lcmd, int j, int32_t& lseq, int32_t lsup, int jbias) {
  lnlink[kLlCmd] = lcmd;
  mzbook(2, lnlink[kLlNew], lsup, jbias, "SEQ", 14, 11, 21, 7, 0);
  lnlink[kLlUsed] = lnlink[kLlNew];
  lcmd = lnlink[kLlCmd];
  int t = IQ(lcmd + kCmCell * j + kCmType);
  int iname = IQ(lcmd + kCmCell * j + kCmVal);
  lnlink[kLlArgs] = 0;
  if (iname == 0 || t < 70 || t > 79) {
    rdfail("LNREFE", "Invalid line reference.");
  } else {
    int32_t lb = dibank(kDirBank, iname);
    if (lb == 0 || IQ(lb + kCmProc) != 6 || IQ(lb + kCmSub) == 3) {
      rdfail("LNREFE", "Attempt to expand \"" + nametext(iname) + "\" --- not a beam line.");
    } else if (t == 71 || t == 73 || t == 72) {
      if (t == 72) lnlink[kLlArgs] = LQ(lcmd - j);
      lnxpnd(iname);
    } else {
      rdfail("LNREFE", "Invalid line reference.");
    }
  }
  if (status.w[kStErr]) {
    lndrop(lnlink[kLlNew]);
    lnlink[kLlUsed] = lnlink[kLlCmd] = lnlink[kLlArgs] = 0;
    lseq = 0;
    return;
  }
  int32_t s = lnlink[kLlNew];
  int n = IQ(LQ(s - kSqDir) + kBkNd);
  const int32_t head[6] = {66, 1, n, 0, 1, 229};
  for (int k = 0; k < 6; ++k) IQ(s + kSqHead + k) = head[k];
  char name[16];
  diname(kDirBank, iname, name);
  std::memcpy(textp(s, kSqName), name, 16);
  char range[40];
  aafill(range, 40, "#S/#E");
  std::memcpy(textp(s, kSqRange), range, 40);
  mzbook(2, lnlink[kLlTmp2], s, -kSqNum, "ENUM", 0, 0, n, 2, 0);
  lnlink[kLlTmp2] = 0;
  s = lnlink[kLlNew];
  int32_t lflg = LQ(s - kSqFlg), lnum = LQ(s - kSqNum);
  int e = 0;
  for (int i = 1; i <= n; ++i) {
    if (poscode(IQ(lflg + i)) == kPosElem) ++e;
    IQ(lnum + i) = e;
  }
  lseq = lnlink[kLlNew];
  lnlink[kLlNew] = lnlink[kLlUsed] = lnlink[kLlCmd] = lnlink[kLlArgs] = 0;
}
