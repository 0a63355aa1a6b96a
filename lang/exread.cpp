// Expression reader: exinit, exread with its reference reader (exrefe),
// constant push and reduction. Operator precedence is built into the steps
// of the reader; constant sub-expressions are folded while reading, so the
// code buffer (exprsa/exprsr/exprsc) holds only what depends on names or
// random functions.
//
// Stack levels hold a pending operation or a marker (100 bottom, 101 open
// parenthesis, 100 + m a function still expecting m arguments) with the
// operand that follows it. Reducing the operation at level T with a
// arguments takes the operands of levels T-a+1..T and leaves the result as
// the operand of level T-1.
#include "lang/ex.h"

#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"

Exprsa exprsa;
Exprsr exprsr;
Exprsc exprsc;
Funnam funnam;
Fundat fundat;
LinkArea exlink;

namespace {

struct Stack {
  int32_t lev;
  int32_t op[kMaxOps + 2];
  int32_t kind[kMaxOps + 2];
  double val[kMaxOps + 2];
};
Stack st;
int rmode;
bool failed;

void fail(std::string_view rout, std::string_view text) {
  if (!failed) rdfail(rout, text);
  failed = true;
}

bool push(int op) {
  if (st.lev >= kMaxOps) {
    fail("EXREAD", "Expression nested too deeply --- at most 100 levels.");
    return false;
  }
  ++st.lev;
  st.op[st.lev] = op;
  st.kind[st.lev] = 0;
  st.val[st.lev] = 0.0;
  return true;
}

bool emit(int code) {
  if (exprsa.n >= kMaxOps) {
    fail("EXREAD", "Expression too long --- at most 100 operations.");
    return false;
  }
  int k = ++exprsa.n;
  exprsa.code[k] = code;
  exprsa.i1[k] = exprsa.i2[k] = exprsa.i3[k] = 0;
  exprsr.c[k] = 0.0;
  std::memset(exprsc.bank[k], ' ', 16);
  std::memset(exprsc.attr[k], ' ', 16);
  return true;
}

// The constant push: value as code -1 at the current level.
bool excons(double v) {
  if (!emit(kGetCon)) return false;
  exprsr.c[exprsa.n] = v;
  st.val[st.lev] = v;
  st.kind[st.lev] = 0;
  return true;
}

// The reduction of the operation at the top.
void exunst() {
  int t = st.lev;
  int op = st.op[t];
  int a = fundat.nargs[op];
  int cls = fundat.cls[op];
  bool allconst = true;
  int kind = cls;
  for (int l = t - a + 1; l <= t; ++l) {
    if (st.kind[l] != 0) allconst = false;
    if (st.kind[l] > kind) kind = st.kind[l];
  }
  if (allconst && (cls != 3 || rmode != 3)) {
    if (cls == 3) {
      std::string nm(aatrim(funnam.name[op], 16));
      rdwarn("EXUNST", "Random function \"" + nm + "\" evaluated immediately in " +
                           (rmode == 1 ? "constant" : "non-deferred") + " expression.");
    }
    double s[4];
    int lev = 0;
    for (int l = t - a + 1; l <= t; ++l) s[++lev] = st.val[l];
    exoper(op, s, lev);
    exprsa.n -= a;
    st.lev = t - 1;
    excons(s[lev]);
    return;
  }
  emit(op);
  st.lev = t - 1;
  st.kind[st.lev] = kind;
  st.val[st.lev] = 0.0;
}

bool is_function(int op) { return op >= 8 && op <= 26; }

// A reference: name, or name[attribute(indices)].
void exrefe(const char* name) {
  int code = kGetPar;
  char attr[16];
  std::memset(attr, ' ', 16);
  int32_t i1 = 0, i2 = 0, i3 = 0;
  if (rdchar() == '[') {
    rdnext();
    int len;
    rdword(attr, len, 16);
    if (len == 0) {
      fail("EXREFE", "Attribute name expected.");
      return;
    }
    int e;
    dcindx(i1, i2, i3, e);
    if (e) {
      failed = true;
      return;
    }
    if (rdchar() != ']') {
      fail("EXREFE", "Closing bracket \"]\" missing.");
      return;
    }
    rdnext();
    code = kGetAttr;
  }
  if (code == kGetPar) {
    int num;
    int32_t lb;
    difind(kDirBank, std::string_view(name, 16), num, lb);
    if (lb && IQ(lb + kCmProc) == 2 && IQ(lb + kCmSub) == 1) {
      excons(cmgiven(lb, 1) ? double(QD(lb + kCmCell * 1 + kCmVal)) : 0.0);
      return;
    }
  }
  if (rmode == 1) {
    fail("EXREFE", "Variable in constant expression.");
    return;
  }
  if (!emit(code)) return;
  int k = exprsa.n;
  std::memcpy(exprsc.bank[k], name, 16);
  std::memcpy(exprsc.attr[k], attr, 16);
  exprsa.i1[k] = i1;
  exprsa.i2[k] = i2;
  exprsa.i3[k] = i3;
  st.kind[st.lev] = 1;
  st.val[st.lev] = 0.0;
}

// An operand; false when the reading failed or a call with arguments was
// opened (then *opened is true and the caller reads the first argument).
bool operand(bool sign, bool& opened) {
  opened = false;
  char c = rdchar();
  if (sign && (c == '+' || c == '-')) {
    rdnext();
    if (c == '-' && !push(7)) return false;
    c = rdchar();
  }
  if (c == '(') {
    rdnext();
    if (!push(101)) return false;
    opened = true;
    return true;
  }
  if (rdletter(c) || c == '"' || c == '\'') {
    char name[16];
    int len;
    rdword(name, len, 16);
    if (rdchar() == '(') {
      int f;
      utlook(std::string_view(name, len), &funnam.name[1][0], 26, f);
      if (f && !is_function(f)) f = 0;
      if (f == 0) {
        fail("EXREAD", "Unknown function\"" + std::string(name, len) + "\".");
        return false;
      }
      rdnext();
      if (!push(f)) return false;
      if (fundat.nargs[f] == 0) {
        if (rdchar() != ')') {
          fail("EXREAD", "Invalid expression.");
          return false;
        }
        rdnext();
        exunst();
        return !failed;
      }
      if (!push(100 + fundat.nargs[f])) return false;
      opened = true;
      return true;
    }
    exrefe(name);
    return !failed;
  }
  if (rddigit(c) || c == '.') {
    double v;
    int e;
    rdnumb(v, e);
    if (e) {
      failed = true;
      return false;
    }
    return excons(v);
  }
  fail("EXREAD", "Invalid operand.");
  return false;
}

}  // namespace

void exinit() {
  lkreg(exlink, "/EXLINK/", 5);
  static const char* const names[27] = {"",     "+",     "-",     "*",      "/",     "^",    "+",
                                        "-",    "SQRT",  "LOG",   "EXP",    "SIN",   "COS",  "ABS",
                                        "TAN",  "ASIN",  "ACOS",  "ATAN",   "ATAN2", "MAX",  "MIN",
                                        "RANF", "GAUSS", "USER0", "TGAUSS", "USER1", "USER2"};
  static const int data[27][3] = {{0, 0, 0}, {1, 1, 2}, {1, 1, 2}, {2, 1, 2}, {2, 1, 2}, {3, 1, 2},
                                  {2, 1, 1}, {2, 1, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 1},
                                  {4, 2, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 1}, {4, 2, 1},
                                  {4, 2, 2}, {4, 2, 2}, {4, 2, 2}, {4, 3, 0}, {4, 3, 0}, {4, 3, 0},
                                  {4, 3, 1}, {4, 3, 1}, {4, 3, 2}};
  for (int k = 0; k <= 26; ++k) {
    aafill(funnam.name[k], 16, names[k]);
    fundat.prio[k] = data[k][0];
    fundat.cls[k] = data[k][1];
    fundat.nargs[k] = data[k][2];
  }
}

void exread(int mode, double& value, int& kind) {
  rmode = mode;
  failed = false;
  exprsa.n = 0;
  st.lev = 0;
  push(100);
  value = 0.0;
  kind = 0;
  bool sign = true;
  for (;;) {
    // Operands, opening parentheses and argument lists.
    bool opened;
    if (!operand(sign, opened)) return;
    if (opened) {
      sign = true;
      continue;
    }
    // After an operand: reduce and look at the next character.
    for (;;) {
      while (is_function(st.op[st.lev]) && !failed) exunst();
      if (st.op[st.lev] == 5) exunst();
      if (failed) return;
      char c = rdchar();
      if (c == '^') {
        rdnext();
        if (!push(5)) return;
        sign = false;
        break;
      }
      if (st.op[st.lev] == 6 || st.op[st.lev] == 7) {
        exunst();
        continue;
      }
      if (st.op[st.lev] == 3 || st.op[st.lev] == 4) exunst();
      if (c == '*' || c == '/') {
        rdnext();
        if (!push(c == '*' ? 3 : 4)) return;
        sign = false;
        break;
      }
      if (st.op[st.lev] == 1 || st.op[st.lev] == 2) exunst();
      if (c == '+' || c == '-') {
        rdnext();
        if (!push(c == '+' ? 1 : 2)) return;
        sign = false;
        break;
      }
      int top = st.op[st.lev];
      if (top > 101 && c == ',') {
        rdnext();
        st.op[st.lev] = top - 1;
        st.val[st.lev - 2] = st.val[st.lev];
        st.kind[st.lev - 2] = st.kind[st.lev];
        sign = true;
        break;
      }
      if (top == 101 && c == ')') {
        rdnext();
        st.val[st.lev - 1] = st.val[st.lev];
        st.kind[st.lev - 1] = st.kind[st.lev];
        --st.lev;
        continue;
      }
      if (top == 100) {
        int k = st.kind[1];
        if (k == 0) {
          kind = 1;
          value = st.val[1];
        } else {
          kind = k == 3 ? 3 : 2;
        }
        return;
      }
      fail("EXREAD", "Invalid expression.");
      return;
    }
  }
}
