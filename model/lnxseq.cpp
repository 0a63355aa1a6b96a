// Sequence expansion with generated drifts (lnxseq) and the dropping of a
// used line with its drifts (lndrop).
//
// A generated drift is a DRIFT command bank named "[nnnnnn]" from the
// run-wide counter lndrft; only its value 2 (L) is set, a constant or an
// expression of the AT positions and element lengths. It lives as long as
// the used line that refers to it.
#include "model/ln.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"

namespace {

// A gap within this tolerance of zero gets no drift, and a constant gap below minus the tolerance
// is an error: 3e-7 and -3e-7 are passed over, -1e-6 is reported.
constexpr double kDriftTol = 6.0e-7;
constexpr int kOpAdd = 1, kOpSub = 2, kOpMul = 3;

// Postfix code of the drift length, with its value folded alongside.
struct Code {
  bool expr = false;
  // Entries are filled from 1, since n is raised before it is used as the index. The code arrays
  // are shared, so n must be 0 before a new length is started.
  void constant(double v) {
    int k = ++exprsa.n;
    exprsa.code[k] = kGetCon;
    exprsr.c[k] = v;
  }
  void ref(int code, const char* bank, const char* attr, int i1) {
    int k = ++exprsa.n;
    exprsa.code[k] = code;
    exprsr.c[k] = 0;
    std::memcpy(exprsc.bank[k], bank, 16);
    std::memcpy(exprsc.attr[k], attr, 16);
    exprsa.i1[k] = i1;
    exprsa.i2[k] = exprsa.i3[k] = 1;
    expr = true;
  }
  void op(int o) {
    int k = ++exprsa.n;
    exprsa.code[k] = o;
  }
};

// Push member k's position (value word 2k+11 of the sequence lnlink[kLlSeq]).
double push_pos(Code& c, int k) {
  int32_t s = lnlink[kLlSeq];
  double v = QD(s + 2 * k + kSbPos);
  // The link count is tested first, as the bank may hold fewer links than members. A set link k
  // makes the code refer to the position by sequence name and word instead of freezing it; the
  // value returned is the present one.
  if (k <= IQ(s + kBkNl) && LQ(s - k) != 0) {
    char name[16];
    diname(kDirBank, IQ(s + kCmDir), name);
    char blank[16];
    std::memset(blank, ' ', 16);
    c.ref(kGetSeq, name, blank, 2 * k + kSbPos);
  } else {
    c.constant(v);
  }
  return v;
}

// Push f x L of element name iname; returns the value.
double push_len(Code& c, int iname, double f) {
  int32_t le = dibank(kDirBank, iname);
  double len = 0;
  if (le == 0) return 0;
  utgflt(le, kAtL, kAtL, &len);
  le = dibank(kDirBank, iname);
  if (LQ(le - kAtL) != 0) {
    char name[16], attr[16];
    diname(kDirBank, iname, name);
    aafill(attr, 16, "L");
    c.ref(kGetAttr, name, attr, 1);
  } else {
    c.constant(len);
  }
  // The subtraction takes the gap already on the stack, so a position must be pushed before any
  // length. For positions 2 and 5, lengths 1 and 2 and centre reference the code reads 5 2 - 1 0.5
  // * - 2 0.5 * - and gives 1.5.
  c.constant(f);
  c.op(kOpMul);
  c.op(kOpSub);
  return f * len;
}

// Chord factor of an RBEND when lengths are chords: (a/2) / sin(a/2).
double chord(int iname) {
  int32_t le = dibank(kDirBank, iname);
  if (le == 0 || IQ(le + kCmSub) != kEcRbend || !optlog.w[kOptRbarc]) return 1;
  double a = 0;
  utgflt(le, kBnAngle, kBnAngle, &a);
  return a != 0 ? (a / 2) / std::sin(a / 2) : 1;
}

int subp(int iname) {
  int32_t le = dibank(kDirBank, iname);
  return le ? IQ(le + kCmSub) : 0;
}

std::string_view nm(const char* n) { return aatrim(n, 16); }

}  // namespace

// The caller leaves the sequence bank in lnlink[kLlSeq] and the line being built in
// lnlink[kLlUsed]. A begin position is recorded, then for each member the drift before it, if one
// is needed, and the member itself, and last the end position.
void lnxseq(int& count, int& capacity) {
  int32_t s = lnlink[kLlSeq];
  char refnam[16];
  aafill(refnam, 16, "CENTRE");
  utgnam(s, 1, 1, refnam);
  static const char refdic[3 * 16 + 1] = "ENTRY           EXIT            CENTRE          ";
  int iref;
  // The order of the names in refdic fixes iref: 1 means that positions mark the entry, 2 the
  // exit, 3 the centre; 0 is an unknown name.
  utlook(std::string_view(refnam, 16), refdic, 3, iref);
  if (iref == 0) {
    char t[100];
    std::snprintf(t, sizeof t, "Unknown reference keyword \"%.*s\" --- \"CENTRE\" assumed.",
                  int(nm(refnam).size()), refnam);
    aawarn("LNXSEQ", t);
    iref = 3;
  }
  s = lnlink[kLlSeq];
  int seqname = IQ(s + kCmDir);
  lnxput(kPosBegin, seqname, count, capacity);
  int n;
  difind(kDirKey, "DRIFT", n, lnlink[kLlTmp1]);
  if (lnlink[kLlTmp1] == 0) {
    aafail("LNXSEQ", "DRIFT keyword missing.");
    return;
  }
  int iln, ipr, isp, m;
  kwget(lnlink[kLlTmp1], iln, ipr, isp, m);
  int ndrift = 0;
  s = lnlink[kLlSeq];
  int klast = IQ(LQ(s - kSbList) + kSmLast);
  // No member precedes the first, so the last entry of the list stands in as its predecessor, with
  // position 0 as the start of the gap.
  int elm1 = klast >= 2 ? IQ(LQ(s - kSbList) + klast) : 0;
  double pos1 = 0;
  for (int k = 2; k <= klast; ++k) {
    s = lnlink[kLlSeq];
    int elm2 = IQ(LQ(s - kSbList) + k);
    exprsa.n = 0;
    Code c;
    double v = push_pos(c, k);
    double pos2 = v;
    if (k > 2) {
      v -= push_pos(c, k - 1);
      c.op(kOpSub);
    }
    // With exit positions the gap starts where the preceding element ends, so its length is not
    // taken off; with entry positions the following length is left out below. Centre positions
    // take off half of both.
    if (iref != 2 && subp(elm1) != kEcMultipole) {
      double f = chord(elm1) * (iref == 3 ? 0.5 : 1.0);
      v -= push_len(c, elm1, f);
    }
    if (iref != 1 && subp(elm2) != kEcMultipole) {
      double f = chord(elm2) * (iref == 3 ? 0.5 : 1.0);
      v -= push_len(c, elm2, f);
    }
    if (!c.expr && v < -kDriftTol) {
      char n1[16], n2[16];
      diname(kDirBank, elm1, n1);
      diname(kDirBank, elm2, n2);
      char lines[3][120];
      std::snprintf(lines[0], 120, "Negative drift length = %12.6f detected.", v);
      std::snprintf(lines[1], 120, "preceding element: %.*s at position %18.6f", int(nm(n1).size()),
                    n1, pos1);
      std::snprintf(lines[2], 120, "following element: %.*s at position %18.6f", int(nm(n2).size()),
                    n2, pos2);
      for (auto& l : lines) {
        size_t len = std::strlen(l);
        std::memset(l + len, ' ', 120 - len);
      }
      aafail("LNXSEQ", 3, &lines[0][0]);
    }
    // Once the error status is set no position is added, but the loop goes on, so that later
    // negative gaps are reported too.
    if (!status.w[kStErr]) {
      if (std::fabs(v) > kDriftTol || c.expr) {
        int32_t found = 0;
        if (!c.expr) {
          int seen = 0;
          for (int32_t l = LQ(lnlink[kLlTmp1] - kKwChain); l != 0 && seen < ndrift;
               l = LQ(l), ++seen) {
            // A set link 2 means that this drift's length is an expression, which a constant gap
            // must not share.
            if (LQ(l - 2) != 0) continue;
            // Reuse asks for a match within 6e-9, far closer than the tolerance for leaving a
            // drift out.
            if (std::fabs(double(QD(l + kCmCell * 2 + kCmVal)) - v) * 100 < kDriftTol) {
              found = l;
              break;
            }
          }
        }
        int idrift;
        if (found) {
          idrift = IQ(found + kCmDir);
        } else {
          ++ndrift;
          char name[17];
          std::snprintf(name, sizeof name, "[%06d]        ", lndrft.count++);
          kwget(lnlink[kLlTmp1], iln, ipr, isp, m);
          aabook(lnlink[kLlTmp2], std::string_view(name, 16), ipr, isp, lnlink[kLlTmp1], 1);
          IQ(lnlink[kLlTmp2] + kCmLine) = 0;
          int kind = c.expr ? 2 : 1;
          exmake(lnlink[kLlTmp2], 2, kCmCell * 2 + kCmVal, v, kind);
          IQ(lnlink[kLlTmp2] + kCmCell * 2 + kCmType) = 30 + kind;
          // A full directory refuses the drift (its bank dropped): the
          // expansion ends on the error.
          if (!didefi(kDirBank, std::string_view(name, 16), lnlink[kLlTmp2])) {
            lnlink[kLlTmp2] = 0;
            break;
          }
          int lev = optint.w[kDumpDefine];
          if (lev == 1 || lev == 3) aadump(lnlink[kLlTmp2]);
          if (lev == 2 || lev == 3) dzshow("element", 0, lnlink[kLlTmp2], "V", 0, 0, 0, 0);
          idrift = IQ(lnlink[kLlTmp2] + kCmDir);
          lnlink[kLlTmp2] = 0;
        }
        lnxput(kPosElem, idrift, count, capacity);
      }
      lnxput(kPosElem, elm2, count, capacity);
    }
    elm1 = elm2;
    pos1 = pos2;
  }
  exprsa.n = 0;
  lnlink[kLlTmp1] = 0;
  if (!status.w[kStErr]) lnxput(kPosEnd, seqname, count, capacity);
}

// Also takes a line given up before its position list was booked, where n is 0. The drifts go
// first, because the names that lead to them are in the SDIR bank under the used line. The
// caller's link is cleared.
void lndrop(int32_t& link) {
  if (link == 0) return;
  int32_t lsdir = LQ(link - kSqDir);
  int n = lsdir ? IQ(lsdir + kBkNd) : 0;
  for (int i = 1; i <= n; ++i) {
    int iname = IQ(LQ(link - kSqDir) + i);
    int32_t lb = dibank(kDirBank, iname);
    // A drift used at several positions is dropped at the first; its directory entry is cleared
    // then, so later positions find no bank and are passed over.
    if (lb == 0 || IQ(lb + kCmProc) != 5 || IQ(lb + kCmSub) != kEcDrift) continue;
    char name[16];
    diname(kDirBank, iname, name);
    if (name[0] != '[') continue;
    disetb(kDirBank, iname, 0);
    if (LQ(lb - 2) != 0) {
      lnlink[kLlTmp2] = lb;
      aadrop(lnlink[kLlTmp2]);
      lnlink[kLlTmp2] = 0;
    } else {
      mzdrop(0, lb, ".");
    }
  }
  mzdrop(0, link, ".");
  link = 0;
}
