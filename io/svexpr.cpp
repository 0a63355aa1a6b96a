// svvref and svexpr: variable references and expressions written back in
// infix form from the postfix code of an EXPR bank. The tree is walked with
// an explicit stack of at most 100 entries; an entry holds a range of
// operations (its last one the root) and four suffix characters printed
// when it is finished. Parentheses go only where the reader needs them.
#include "io/sv.h"

#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/lk.h"

namespace {

// suf[0] closes a parenthesis the entry opened itself; suf[1..4] are the
// four suffix places its parent gives it.
struct Entry {
  int f, l;
  char suf[5];
};
constexpr int kMaxEntries = 100;

// Last character written by svexpr: a negative constant right after an
// operator gets parentheses (the reader takes no sign there).
char last_out;

void lit(std::string_view s) {
  svlitt(s, int(s.size()));
  if (!s.empty()) last_out = s.back();
}

int code(int32_t le, int k) { return IQ(le + 5 * k - 3); }
double cons(int32_t le, int k) { return QD(le + 5 * k - 1); }
int prio(int c) { return c < 0 ? 4 : (c <= 26 ? fundat.prio[c] : 4); }
int nargs(int c) { return c < 0 ? 0 : (c <= 26 ? fundat.nargs[c] : 0); }

void invalid(int32_t le) {
  aafail("SVEXPR", "Invalid expression seen:");
  exdump(le);
}

}  // namespace

void svvref(int32_t lv) {
  if (lv == 0) return;
  svname(std::string_view(textp(lv, 2), 16));
  if (IQ(lv + 11) != 2) return;
  svlitt("[");
  svname(std::string_view(textp(lv, 6), 16));
  int idx[3] = {IQ(lv + 12), IQ(lv + 13), IQ(lv + 14)};
  int last = 0;
  for (int k = 0; k < 3; ++k)
    if (idx[k] > 1) last = k + 1;
  if (last > 0) {
    svlitt("(");
    for (int k = 0; k < last; ++k) {
      if (k) svlitt(",");
      svint(idx[k]);
    }
    svlitt(")");
  }
  svlitt("]");
}

void svexpr(int32_t le) {
  if (le == 0) return;
  const int n = IQ(le + kBkNl);
  if (n < 1) {
    invalid(le);
    return;
  }
  Entry st[kMaxEntries + 1];
  int sp = 0;
  last_out = '(';
  auto push = [&](int f, int l) -> Entry* {
    if (sp >= kMaxEntries) return nullptr;
    Entry& e = st[++sp];
    e.f = f;
    e.l = l;
    std::memset(e.suf, ' ', 5);
    return &e;
  };
  auto finish = [&]() {
    for (char c : st[sp].suf)
      if (c != ' ') lit(std::string_view(&c, 1));
    --sp;
  };
  push(1, n);
  while (sp > 0) {
    const int f = st[sp].f, l = st[sp].l;
    const int c = code(le, l);
    if (f == l) {
      if (c < -1) {
        svvref(LQ(le - f));
        last_out = 'A';
      } else if (c == -1) {
        double v = cons(le, f);
        bool paren = v < 0.0 && std::strchr("+-*/^", last_out);
        if (paren) lit("(");
        svreal(v);
        last_out = '0';
        if (paren) lit(")");
      } else if (c >= 1 && c <= 26 && nargs(c) == 0) {
        lit(aatrim(funnam.name[c], 16));
        lit("()");
      } else {
        invalid(le);
        return;
      }
      finish();
      continue;
    }
    if (f > l) {
      finish();
      continue;
    }
    if (c < 1 || c > 26) {
      invalid(le);
      return;
    }
    st[sp].f = l + 1;
    const int na = nargs(c);
    if (na == 1) {
      const int self = sp;
      Entry* e = push(f, l - 1);
      if (!e) break;
      if (c == 6 || c == 7) {
        // A sign right after an operator does not read back: parenthesise.
        if (std::strchr("+-*/^", last_out)) {
          lit("(");
          st[self].suf[0] = ')';
        }
        lit(c == 6 ? "+" : "-");
      } else {
        lit(aatrim(funnam.name[c], 16));
      }
      if (prio(code(le, l - 1)) <= prio(c)) {
        lit("(");
        e->suf[1] = ')';
      }
    } else if (na == 2) {
      int count = 0, j = l;
      for (; j >= f; --j) {
        int cj = code(le, j);
        int a = nargs(cj);
        count += a == 2 ? 1 : (a == 0 ? -1 : 0);
        if (count == 0) break;
      }
      if (j < f) {
        invalid(le);
        return;
      }
      Entry* right = push(j, l - 1);
      Entry* left = right ? push(f, j - 1) : nullptr;
      if (!left) break;
      if (c <= 5) {
        static const char ops[] = " +-*/^";
        left->suf[2] = ops[c];
        if (prio(code(le, j - 1)) < prio(c)) {
          lit("(");
          left->suf[1] = ')';
        }
        bool negc = j == l - 1 && code(le, j) == -1 && cons(le, j) < 0.0;
        if (prio(code(le, l - 1)) <= prio(c) || negc) {
          left->suf[3] = '(';
          right->suf[1] = ')';
        }
      } else {
        lit(aatrim(funnam.name[c], 16));
        lit("(");
        left->suf[1] = ',';
        right->suf[1] = ')';
      }
    } else {
      finish();
    }
  }
  if (sp > 0) aafail("SVEXPR", "Expression stack overflow.");
}
