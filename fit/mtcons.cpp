// Matching constraints: CONSTRAINT (mtcons), its per-position routine
// mtacon, COUPLE (mtcple), RMATRIX (mtrmat), TMATRIX (mttmat) and the
// constraint weights (mtweig).
//
// Books CNST, CPLE, RMAT and TMAT banks at the head of the chain at mtlink
// word 2 and CCM banks below the MSUB of their sequence. A value given by an
// expression is copied to link -2 of the constraint bank with its result
// word bound to the slot it feeds, so every expression update refreshes it.
#include "fit/mt.h"

#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "store/kernel.h"

extern bool mt_dmu_from_cmd[2][2];

namespace {

constexpr double kInvTwoPi = 0.15915494309189535;

bool blank(const char* s, int n) {
  for (int k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

// Positions attached by the current CONSTRAINT, and those refused.
int attached = 0;
int refused = 0;

// Copy expression lexpr to link -2 of the constraint bank in hand, its
// result going to data word w of that bank.
void bind(int32_t lexpr, int w) {
  mtlink[kMlScratch] = lexpr;
  const int32_t copy = mzcopy(2, mtlink[kMlScratch], 2, mtlink[kMlCurCons], -2, "Z");
  mtlink[kMlScratch] = 0;
  if (copy == 0) return;
  const int n = IQ(copy + kBkNl);
  IQ(copy + kExOpLen * n + kExOwner) = w;
  refer[kRfExpr] = copy;
  exlkex();
  refer[kRfExpr] = 0;
}

// Value k (1 or 2) of the CONS bank lcons into data word w of the bank in
// hand (its expression bound when it has one).
void take_cons(int32_t lcons, int k, int w) {
  const int vw = k == 1 ? kCnsCell1 + kCmVal : kCnsCell2 + kCmVal;
  qdput(mtlink[kMlCurCons] + w, qdget(lcons + vw));
  if (LQ(lcons - k) != 0) bind(LQ(lcons - k), w);
}

// The constraint value of attribute a of the command in hand when it has
// a kind; else 0.
int32_t cons_value(int a) {
  const int32_t lcmd = refer[kRfCmd];
  const int32_t lcons = IQ(lcmd + kCmCell * a + kCmType) / 10 == 9 ? LQ(lcmd - a) : 0;
  return lcons != 0 && IQ(lcons + kCnsKind) != 0 ? lcons : 0;
}

// Limits of constraint value lcons (attribute a of the command in hand)
// into the minimum and maximum of function f of the bank in hand; returns
// its kind. The value is read again through the command after a binding
// may have moved it.
int take_limits(int32_t lcons, int a, int f) {
  take_cons(lcons, 1, kCsMinF + 2 * f);
  take_cons(LQ(refer[kRfCmd] - a), 2, kCsMaxF + 2 * f);
  return IQ(LQ(refer[kRfCmd] - a) + kCnsKind);
}

// The bank in hand attached at the range's first position with start code
// cs and at its last with end code ce and its nfun functions; then the
// matching flag word mf is set.
void attach_range(int first, int last, int cs, int ce, int nfun, int mf) {
  dmatchi.w[kDmSeq] = 1;
  int e = 0;
  // The chain of a position runs newest first: on a one-position range the
  // start is booked last so that it is evaluated before the end.
  if (first == last) {
    mtacon(last, ce, nfun, e);
    mtacon(first, cs, 0, e);
  } else {
    mtacon(first, cs, 0, e);
    mtacon(last, ce, nfun, e);
  }
  minint.w[kMiCovar] = minint.w[kMiCflag] = 0;
  mtcflg.w[mf] = true;
  mtlink[kMlCurCons] = 0;
  wstack.top = wstack.reserve = 0;
}

// Kind and weight of function f into the bank in hand.
void store_function(int f, int kind, double weight) {
  const int32_t lc = mtlink[kMlCurCons];
  IQ(lc + kCsKindF + f) = kind;
  qdput(lc + kCsWeightF + 2 * f, weight);
}

// Value of attribute k of command bank lcmd into data word w of the bank
// in hand (its expression bound when it has one).
void take_attr(int32_t lcmd, int k, int w) {
  if (lcmd == 0 || k > IQ(lcmd + kCmNval)) {
    qdput(mtlink[kMlCurCons] + w, 0.0);
    return;
  }
  qdput(mtlink[kMlCurCons] + w, qdget(lcmd + kCmCell * k + kCmVal));
  if (k <= IQ(lcmd + kBkNl) && LQ(lcmd - k) != 0 && IQ(lcmd + kCmCell * k + kCmType) / 10 == 3)
    bind(LQ(lcmd - k), w);
}

// Sequence of a constraint from its SEQUENCE name into dmatchi word 2.
void choose_sequence(const char* name, const char* rout, const char* text1, const char* text2) {
  dmatchi.w[kDmSeq] = 1;
  if (!blank(name, 16)) {
    if (std::memcmp(name, dmatchc.seq[0], 16) == 0) {
      dmatchi.w[kDmSeq] = 1;
    } else if (dmatchi.w[kDmNseq] == 2 && std::memcmp(name, dmatchc.seq[1], 16) == 0) {
      dmatchi.w[kDmSeq] = 2;
    } else {
      aawarn(rout, std::string(text1) + std::string(aatrim(name, 16)) + text2);
    }
  }
  const char* seq = dmatchc.seq[dmatchi.w[kDmSeq] - 1];
  if (!blank(seq, 16) && std::memcmp(seq, seqinfc.name[kScCur], 16) != 0) get_active(seq, rout);
}

void chromatic_warning() {
  mtmess('W', "MTCONS",
         {"You have selected a chromatic function for matching.",
          "The match module will IGNORE any coupling."});
}

// Drop the constraint bank at the head of the chain (and its line).
void drop_head() {
  const int32_t lc = mtlink[kMlCons];
  if (lc == 0) return;
  if (LQ(lc - kCsLine)) lndrop(LQ(mtlink[kMlCons] - kCsLine));
  mtlink[kMlScratch] = mtlink[kMlCons];
  aadrop(mtlink[kMlScratch]);
  mtlink[kMlScratch] = 0;
  mtlink[kMlCurCons] = mtlink[kMlCline] = 0;
}

// First and last position of the range of attribute 1 on sequence 1;
// false (error under rout) when there is none.
bool range_of_cmd(const char* rout, const char* text, int& first, int& last) {
  const int32_t lcmd = refer[kRfCmd];
  if (IQ(lcmd + kCmNval) < 1 || IQ(lcmd + kCmCell * 1 + kCmType) != 81 || LQ(lcmd - 1) == 0) {
    aafail(rout, text);
    return false;
  }
  dmatchi.w[kDmSeq] = 1;
  if (!blank(dmatchc.seq[0], 16) && std::memcmp(dmatchc.seq[0], seqinfc.name[kScCur], 16) != 0)
    get_active(dmatchc.seq[0], rout);
  int ierr = 0;
  utgrng(LQ(refer[kRfCmd] - 1), refer[kRfLine], first, last, ierr);
  if (ierr || status.w[kStErr]) return false;
  if (first < tmptmp.first[0] || last > tmptmp.last[0]) {
    aafail(rout, "Range lies outside the matched range.");
    return false;
  }
  return true;
}

}  // namespace

void mtacon(int ipos, int& code, int count, int& eflag) {
  eflag = 0;
  const int s = dmatchi.w[kDmSeq] - 1;
  if (ipos < tmptmp.first[s] || ipos > tmptmp.last[s]) {
    ++refused;
    return;
  }
  const int32_t lmsub = LQ(mtlink[kMlSmat] - dmatchi.w[kDmSeq]);
  if (lmsub == 0 || ipos > IQ(lmsub + kBkNl)) {
    ++refused;
    return;
  }
  int32_t l = 0;
  mzbook(2, l, lmsub, -ipos, "CCM", 1, 0, 1, 2, 0);
  LQ(l - kCmCons) = mtlink[kMlCurCons];
  IQ(l + kCmCode) = code;
  minint.w[kMiNcon] += count;
  ++attached;
}

void mtcons() {
  char names[2][16];
  std::memset(names, ' ', sizeof names);
  utgnam(refer[kRfCmd], 41, 42, &names[0][0]);
  mzbook(2, mtlink[kMlCurCons], mtlink.at(kMlCons), 1, "CNST", 4, 2, kCsWords, 7, 0);
  {
    const int32_t lc = mtlink[kMlCurCons];
    IQ(lc + kCsCtl1) = 578;
    IQ(lc + kCsCtl2) = 4612;
  }
  choose_sequence(names[1], "MTCONS", "Constraint SEQUENCE \"",
                  "\" not in MATCH command - first sequence used.");
  const bool fbeta = !blank(names[0], 16);
  const bool fline = cmgiven(refer[kRfCmd], 4);
  if (fbeta) {
    const std::string name(aatrim(names[0], 16));
    int number = 0;
    int32_t lb = 0;
    difind(kDirBank, name, number, lb);
    if (lb == 0) {
      aafail("MTCONS", "Constraint BETA0 bank \"" + name + "\" not found.");
    } else if (IQ(lb + kCmProc) != 13 || IQ(lb + kCmSub) != 2) {
      aafail("MTCONS", "\"" + name + "\" is not a \"BETA0\" bank.");
    } else {
      LQ(mtlink[kMlCurCons] - kCsBeta0) = lb;
    }
  }
  if (fline) {
    if (fbeta) {
      aafail("MTCONS", "Conflicting options BETA0 and LINE have been specified.");
    } else {
      int32_t lseq = 0;
      lnrefe(refer[kRfCmd], 4, lseq, mtlink[kMlCurCons], -1);
      mtlink[kMlCline] = lseq;
    }
  }
  if (status.w[kStErr]) {
    drop_head();
    return;
  }
  int nfun = 0;
  bool warn = false;
  const bool orbit = mtcflg.w[kMfOrbit];
  for (int f = 1; f <= 36; ++f) {
    const int a = f + 4;
    int32_t lc = mtlink[kMlCurCons];
    int kind = 0;
    double weight = 0.0;
    qdput(lc + kCsMinF + 2 * f, 0.0);
    qdput(lc + kCsMaxF + 2 * f, 0.0);
    const double w = mtcwgt.w[f - 1];
    const int32_t lcons = cons_value(a);
    const bool has = lcons != 0;
    if (w == 0.0) {
      if (has) aawarn("mtcons", "You have chosen a constraint with weight = 0.");
    } else if (fbeta && f != 3 && f != 6) {
      if (orbit || f < 7 || f > 12) {
        kind = 4;
        weight = w;
        const int32_t lb = LQ(lc - kCsBeta0);
        take_attr(lb, f, kCsMinF + 2 * f);
        // The bank holds the chromatic phase derivatives in radians.
        lc = mtlink[kMlCurCons];
        if (f == 19 || f == 22)
          qdput(lc + kCsMinF + 2 * f, qdget(lc + kCsMinF + 2 * f) * kInvTwoPi);
      }
    } else if (fline && f != 3 && f != 6) {
      if (orbit || f < 7 || f > 12) {
        kind = 4;
        weight = w;
      }
    } else if (has) {
      if (f >= 7 && f <= 12) mtcflg.w[kMfOrbit] = true;
      kind = take_limits(lcons, a, f);
      weight = w;
    }
    if (f >= 17 && f <= 26 && w != 0.0) {
      mtcflg.w[kMfChrom] = true;
      warn = true;
    }
    if (kind != 0) {
      ++nfun;
      if (f > 16) {
        mtcflg.w[kMfChrom] = true;
        warn = true;
      }
    }
    store_function(f, kind, weight);
  }
  if (warn) chromatic_warning();
  char cls[16];
  std::memset(cls, ' ', 16);
  utgnam(refer[kRfCmd], 2, 2, cls);
  char pattern[512];
  std::memset(pattern, ' ', sizeof pattern);
  utgstr(refer[kRfCmd], 3, 3, pattern, 512);
  int32_t lrang = IQ(refer[kRfCmd] + kCmCell * 1 + kCmType) == 81 ? LQ(refer[kRfCmd] - 1) : 0;
  int code = 1;
  bool done = false;
  attached = refused = 0;
  refer[kRfScratch] = lrang;
  ensrng(refer[kRfScratch], cls, std::string_view(pattern, size_t(lastnb({pattern, 512}))), mtacon,
         code, nfun, done);
  refer[kRfScratch] = 0;
  if (refused > 0) aawarn("MTCONS", "Constraint positions outside the matched range are ignored.");
  if (done && attached == 0 && refused > 0)
    aawarn("MTCONS", "No elements found in range which fulfill the conditions.");
  if (!done || attached == 0 || status.w[kStErr]) {
    drop_head();
    return;
  }
  minint.w[kMiCovar] = minint.w[kMiCflag] = 0;
  mtcflg.w[kMfCons] = true;
  mtlink[kMlCurCons] = mtlink[kMlCline] = 0;
  wstack.top = wstack.reserve = 0;
}

void mtcple() {
  int first = 0, last = 0;
  if (!range_of_cmd("MTCPLE", "COUPLE command requires a RANGE.", first, last)) return;
  mzbook(2, mtlink[kMlCurCons], mtlink.at(kMlCons), 1, "CPLE", 4, 2, kCsWords, 7, 0);
  int32_t lc = mtlink[kMlCurCons];
  IQ(lc + kCsCtl1) = 578;
  IQ(lc + kCsCtl2) = 4612;
  int nfun = 0;
  bool warn = false;
  for (int f = 1; f <= 36; ++f) {
    int kind = 4;
    double weight = mtcwgt.w[f - 1];
    if (f >= 7 && f <= 10) kind = 0, weight = 0.0;
    if (f == 3 || f == 6) {
      const int a = f == 3 ? 2 : 3;
      if (const int32_t lcons = cons_value(a); lcons != 0) {
        kind = take_limits(lcons, a, f);
      } else {
        kind = 0;
        weight = 0.0;
      }
    }
    if (weight == 0.0) kind = 0;
    if (weight != 0.0) {
      ++nfun;
      if (f >= 17 && f <= 26) {
        mtcflg.w[kMfChrom] = true;
        warn = true;
      }
    }
    store_function(f, kind, weight);
  }
  if (warn) chromatic_warning();
  attach_range(first, last, 2, 3, nfun, kMfCons);
}

namespace {

// RMATRIX (n = 36) and TMATRIX (n = 216).
void matrix_constraint(int n) {
  const bool rmat = n == 36;
  int first = 0, last = 0;
  if (!range_of_cmd(rmat ? "MTRMAT" : "MTTMAT",
                    rmat ? "RMATRIX command requires a RANGE."
                         : "TMATRIX command requires a RANGE.",
                    first, last))
    return;
  const int nd = rmat ? kRxWords : kTxWords;
  mzbook(2, mtlink[kMlCurCons], mtlink.at(kMlCons), 1, rmat ? "RMAT" : "TMAT", 4, 2, nd, 4, 0);
  const int tw = rmat ? kRxTarget - 2 : kTxTarget - 2;  // target k at words tw + 2k
  const int ww = rmat ? kRxWeight - 2 : kTxWeight - 2;  // weight k at words ww + 2k
  int nfun = 0;
  for (int k = 1; k <= n; ++k) {
    const int32_t lcmd = refer[kRfCmd];
    int32_t lc = mtlink[kMlCurCons];
    if (cmgiven(lcmd, k + 1)) {
      take_attr(lcmd, k + 1, tw + 2 * k);
      double w = 1.0;
      if (cmgiven(refer[kRfCmd], k + 1 + n)) utgflt(refer[kRfCmd], k + 1 + n, k + 1 + n, &w);
      lc = mtlink[kMlCurCons];
      qdput(lc + ww + 2 * k, w);
      ++nfun;
    } else {
      qdput(lc + tw + 2 * k, 0.0);
      qdput(lc + ww + 2 * k, 0.0);
    }
  }
  attach_range(first, last, rmat ? 4 : 6, rmat ? 5 : 7, nfun, rmat ? kMfRmat : kMfTmat);
}

}  // namespace

void mtrmat() { matrix_constraint(36); }
void mttmat() { matrix_constraint(216); }

void mtweig() { utgflt(refer[kRfCmd], 1, 36, mtcwgt.w); }
