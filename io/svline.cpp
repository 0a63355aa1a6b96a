// Line, list and sequence writers of the definition writer: svlist (a
// line or list body in parentheses), svline (the whole definition) and
// svseq (the members and ENDSEQUENCE of a sequence). See model/ln.h for
// the cell layout of BLST banks.
#include "io/sv.h"

#include <cstdlib>
#include <string_view>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"

namespace {

// Cells are named by their word offset c from the bank address b, not by an address of their own.
// The result is a reference, so it could also be assigned to.
int32_t& cw(int32_t b, int c, int w) { return IQ(b + c + w); }

void name_of(int number) {
  char n[16];
  diname(kDirBank, number, n);
  svname(std::string_view(n, 16));
}

// Items of the ring with head h of bank b, in parentheses.
void ring(int32_t b, int h, int depth) {
  svlitt("(");
  bool first = true;
  // The ring ends at the first cell whose type is 3 or less. The guard stops the walk after
  // 1000000 cells if no such cell is met.
  for (int c = cw(b, h, kLcNext), guard = 0; cw(b, c, kLcType) > 3 && guard < 1000000;
       c = cw(b, c, kLcNext), ++guard) {
    if (!first) svlitt(",");
    first = false;
    int rep = cw(b, c, kLcRep);
    // The sign and the count are written apart: 1 gives nothing, -1 gives "-", and -3 gives "-3*".
    if (rep < 0) svlitt("-");
    if (std::abs(rep) != 1) {
      svint(std::abs(rep));
      svlitt("*");
    }
    int t = cw(b, c, kLcType);
    if (t == 4) {
      int sub = cw(b, c, kLcRef);
      // A reference up to kLbFend, in a bank that has formal cells, is a formal argument and is
      // written by name. Formal cells lie 12 words apart, so an offset 24 past the first gives k =
      // 2 and the name at text word 9. Other references are nested lists.
      if (IQ(b + kLbFcell) != 0 && sub <= IQ(b + kLbFend)) {
        int k = (sub - IQ(b + kLbFcell)) / 12;
        int32_t lf = LQ(b - kLbForm);
        if (lf) svname(std::string_view(textp(lf, 1 + 4 * k), 16));
      } else if (depth < 1000) {
        ring(b, sub, depth + 1);
      }
    } else {
      name_of(cw(b, c, kLcRef));
      // Actual arguments form a ring of their own, written in parentheses straight after the name.
      // Nesting stops at depth 1000.
      if (cw(b, c, kLcArgs) != 0 && depth < 1000) ring(b, cw(b, c, kLcArgs), depth + 1);
    }
  }
  svlitt(")");
}

}  // namespace

void svlist(int32_t l) {
  if (l == 0) return;
  ring(l, IQ(l + kLbHead), 0);
}

void svseq(int32_t l) {
  int32_t lm = LQ(l - kSbList);
  // Members start at index 2, so n = 1 makes the loop write nothing when there is no list bank.
  int n = lm ? IQ(lm + kSmLast) : 1;
  for (int k = 2; k <= n; ++k) {
    svbegn();
    svlitt("   ");
    int number = IQ(lm + k);
    name_of(number);
    svlitt(": ");
    int32_t lb = dibank(kDirBank, number);
    // The bank's own directory number is used, so a member entered under another name is written
    // with the name its bank carries.
    name_of(lb ? IQ(lb + kCmDir) : number);
    svlitt(", AT=");
    // The position is written as its expression if link k exists and is set, otherwise as the
    // stored number.
    if (k <= IQ(l + kBkNl) && LQ(l - k) != 0)
      svexpr(LQ(l - k));
    else
      svreal(QD(l + 2 * k + kSbPos));
    svdump();
    lm = LQ(l - 1);
  }
  svbegn();
  svlitt("ENDSEQUENCE");
  svdump();
}

void svline(int32_t l) {
  char name[16];
  diname(kDirBank, IQ(l + kCmDir), name);
  int isp = IQ(l + kCmSub);
  if (isp == 1) {
    if (std::string_view(name, 5) == "*LIN.") return;
    svbegn();
    svname(std::string_view(name, 16));
    int32_t lf = LQ(l - 1);
    if (lf) {
      svlitt("(");
      // A name takes four words; the division rounds up, so 8 data words give 2 names.
      int nf = (IQ(lf + kBkNd) + 3) / 4;
      for (int k = 0; k < nf; ++k) {
        if (k) svlitt(", ");
        svname(std::string_view(textp(lf, 1 + 4 * k), 16));
      }
      svlitt(")");
    }
    svlitt(": LINE=");
    svlist(l);
    svdump();
  } else if (isp == 2) {
    svbegn();
    svname(std::string_view(name, 16));
    svlitt(": SEQUENCE, REFER=");
    char ref[16];
    aafill(ref, 16, "CENTRE");
    utgnam(l, 1, 1, ref);
    svname(std::string_view(ref, 16));
    svdump();
    svseq(l);
  } else if (isp == 3) {
    svbegn();
    svname(std::string_view(name, 16));
    svlitt(": LIST=");
    svlist(l);
    svdump();
  }
}
