// Arnold web: the constraint compiler plgarw (expressions in KX, KY, KS to
// postfix code), their evaluation plqcon, and the resonance lines plarwe
// inside a tune diagram.
//
// Code words: 0-99999 constants, 100001-100004 + - * /, 100005-100007 KX,
// KY, KS. Constants above 99999 are refused; the code (1000 words), the
// operator levels (100) and the evaluation stack (100) are bounds whose
// overrun is an error.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/gx.h"
#include "lang/aa.h"
#include "plot/pl.h"

namespace {
// The code limit is tested against the whole vector, so the two reserved words and the four header
// words of a constraint count towards the 1000.
constexpr int kMaxCode = 1000, kMaxLevel = 100, kMaxStack = 100;
// kVar is also the code of the division sign, kAdd + 3; the variables start one above it.
constexpr int32_t kAdd = 100001, kVar = 100004;
}  // namespace

// Operands go out in the order they are read, while an operator waits in pend at its nesting level
// until its right operand is out. KX-2*KY becomes KX 2 KY * -. strings and ints run in parallel,
// ints giving low, high and step. Blank strings are skipped and not counted. On a return of 1 the
// code is left partly written.
int plgarw(const std::vector<std::string>& strings, const std::vector<std::array<int32_t, 3>>& ints,
           std::vector<int32_t>& code) {
  // This drops constraints from an earlier call but keeps a superperiod word that is already
  // there.
  code.resize(kAwFirst);
  int count = 0;
  for (size_t s = 0; s < strings.size(); ++s) {
    std::string text;
    for (char c : strings[s])
      if (c != ' ') text += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (text.empty()) continue;
    // The added blank ends a name or number standing last in the text, since a token is closed
    // only by the character after it.
    text += ' ';
    ++count;
    for (int k = 0; k < 3; ++k) code.push_back(ints[s][k]);
    size_t lenword = code.size();
    // The length is not known yet; this word is filled in once the expression has been compiled.
    code.push_back(0);
    // hi is the highest level that can still hold a waiting operator. sign marks a level opened by
    // + or - rather than by a parenthesis, so that it can be closed without one.
    int level = 1, hi = 0, ntok = 0;
    int32_t pend[kMaxLevel + 2] = {};
    bool sign[kMaxLevel + 2] = {};
    size_t tstart[2] = {}, tend[2] = {};
    bool open = false, flushed = false;
    size_t ncode = 0;
    auto emit = [&](int32_t w) {
      if (code.size() >= size_t(kMaxCode)) return false;
      code.push_back(w);
      ++ncode;
      return true;
    };
    auto emit_tokens = [&]() {
      for (int t = 0; t < ntok; ++t) {
        std::string tok = text.substr(tstart[t], tend[t] - tstart[t]);
        int32_t w;
        if (tok[0] >= '0' && tok[0] <= '9') {
          if (tok.find_first_not_of("0123456789") != std::string::npos || tok.size() > 5)
            return false;
          w = std::atoi(tok.c_str());
          if (w > 99999) return false;
        } else {
          // The offset in the string gives the code: KX at 0 gives kVar + 1, KY at 2 gives kVar +
          // 2, KS at 4 gives kVar + 3.
          size_t k = std::string("KXKYKS").find(tok);
          if (k == std::string::npos) return false;
          w = kVar + int32_t(k + 2) / 2;
        }
        if (!emit(w)) return false;
      }
      ntok = 0;
      return true;
    };
    auto emit_ops = [&](int down_to) {
      for (int l = hi; l >= down_to; --l)
        if (pend[l] != 0) {
          if (!emit(pend[l])) return false;
          pend[l] = 0;
        }
      return true;
    };
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (alnum) {
        if (!open) {
          // At most two operands may wait for output, so a third one without an operator to
          // release them is an error.
          if (ntok >= 2) return 1;
          open = true;
          tstart[ntok++] = i;
        }
        continue;
      }
      if (open) {
        tend[ntok - 1] = i;
        open = false;
      }
      if (c == '(') {
        if (++level > kMaxLevel) return 1;
      } else if (c == ')') {
        // A sum inside the parentheses has opened a level of its own, which must be closed before
        // the level of the parenthesis.
        if (sign[level]) sign[level] = false, --level;
        if (--level < 1) return 1;
      } else if (c == '+' || c == '-' || c == '*' || c == '/') {
        // The first operand is held until a second one is there. After that first output a single
        // waiting operand is enough.
        if (ntok == 2 || (ntok == 1 && flushed)) {
          flushed = true;
          if (!emit_tokens()) return 1;
        }
        bool additive = c == '+' || c == '-';
        // A further + or - returns to the level of the one before, whose operator then goes out
        // first. This makes sums run from left to right: KX+KY-KS gives KX KY + KS -.
        if (additive && sign[level]) sign[level] = false, --level;
        if (!emit_ops(level)) return 1;
        hi = level;
        pend[level] = c == '+' ? kAdd : c == '-' ? kAdd + 1 : c == '*' ? kAdd + 2 : kAdd + 3;
        if (additive) {
          if (++level > kMaxLevel) return 1;
          sign[level] = true;
        }
      }
    }
    if (!emit_tokens() || !emit_ops(1)) return 1;
    code[lenword] = int32_t(ncode);
  }
  code[kAwCount] = count;
  return 0;
}

// Runs the postfix code of each constraint on a stack and stops at the first one not met. Without
// constraints a resonance is selected. kx and ky are the 1-based places in k of the values for KX
// and KY; KS is k[2].
void plqcon(int kx, int ky, const int* k, const std::vector<int32_t>& arwe, int& selected,
            int& error) {
  selected = 1;
  error = 0;
  int m = arwe.size() > 1 ? arwe[kAwCount] : 0;
  size_t w = kAwFirst;
  int32_t kv[3] = {k[kx - 1], k[ky - 1], k[2]};
  for (int c = 0; c < m; ++c) {
    // A step below 1 counts as 1, which also keeps the remainder below from dividing by zero.
    int32_t lo = arwe[w], up = arwe[w + 1], step = std::max(1, arwe[w + 2]);
    int n = arwe[w + 3];
    w += 4;
    int32_t st[kMaxStack];
    int sp = 0;
    for (int j = 0; j < n; ++j) {
      int32_t code = arwe[w + j];
      if (code <= 100000) {
        if (sp >= kMaxStack) return void(error = 1);
        st[sp++] = code;
      } else if (code <= kAdd + 3) {
        if (sp < 2) return void(error = 1);
        int32_t b = st[--sp], a = st[--sp], r;
        if (code == kAdd)
          r = a + b;
        else if (code == kAdd + 1)
          r = a - b;
        else if (code == kAdd + 2)
          r = a * b;
        else {
          if (b == 0) return void(error = 2);
          // Integer division drops the fraction, so 7/2 is 3.
          r = a / b;
        }
        st[sp++] = r;
      } else {
        if (sp >= kMaxStack) return void(error = 1);
        st[sp++] = kv[code - kVar - 1];
      }
    }
    w += n;
    if (sp != 1) return void(error = 1);
    int32_t v = st[0];
    // With low 1, high 7 and step 3 the values 1, 4 and 7 pass.
    bool ok = v >= lo && v <= up && (v - lo) % step == 0;
    if (!ok) {
      selected = 0;
      return;
    }
  }
}

void plarwe(const std::vector<int32_t>& arwe, const float* rect, int order, float qs,
            const std::string& hname) {
  int kx = hname.substr(0, 2) == "QX" ? 1 : 2, ky = 3 - kx;
  float ql1 = rect[0], qu1 = rect[1], ql2 = rect[2], qu2 = rect[3];
  float S = float(arwe[kAwSuper]);
  // Without a synchrotron tune only k3 = 0 is tried. The loop bounds keep |k1| + |k2| + |k3|
  // within order.
  int k3lim = qs != 0 ? 10 : 0;
  static const int lstyl[4] = {1, 2, 4, 3};
  bool warned = false;
  for (int k1 = -order; k1 <= order; ++k1) {
    int l1 = order - std::abs(k1);
    for (int k2 = -l1; k2 <= l1; ++k2) {
      if (k1 == 0 && k2 == 0) continue;
      int l2 = std::min(k3lim, l1 - std::abs(k2));
      for (int k3 = -l2; k3 <= l2; ++k3) {
        int c[3];
        c[kx - 1] = k1;
        c[ky - 1] = k2;
        c[2] = k3;
        int sel, err;
        int kk[3] = {c[0], c[1], c[2]};
        plqcon(kx, ky, kk, arwe, sel, err);
        if (err != 0 && !warned) {
          aawarn("PLARWE", "Illegal constraint --- all constraints ignored.");
          warned = true;
        }
        // A resonance whose constraints cannot be evaluated is drawn all the same; the warning
        // comes once per call.
        if (sel == 0 && err == 0) continue;
        jsln(lstyl[std::min(std::abs(k3), 3)]);
        // Low orders get thicker lines: |k1| + |k2| = 1 gives width 5, and 5 or more gives width
        // 1.
        jslwsc(float(std::max(1, 6 - std::abs(k1) - std::abs(k2))));
        float c1 = float(c[0]), c2 = float(c[1]), c3 = float(k3) * qs;
        float va, vb;
        // The sum c1 x + c2 y takes its extremes at opposite corners of the rectangle, and the
        // signs of the coefficients decide which diagonal holds them.
        if (k1 * k2 < 0)
          va = c1 * ql1 + c2 * qu2 + c3, vb = c1 * qu1 + c2 * ql2 + c3;
        else
          va = c1 * qu1 + c2 * qu2 + c3, vb = c1 * ql1 + c2 * ql2 + c3;
        float vm = std::min(va, vb), vp = std::max(va, vb);
        // These round up and down to the multiples of S inside the range: 2.3 gives 3 for the
        // lower bound. Using 0.998 instead of 1 still admits 2 when the quotient is 2.001.
        int pm = vm >= 0 ? int(vm / S + 0.998f) : int(vm / S);
        int pp = vp >= 0 ? int(vp / S) : int(vp / S - 0.998f);
        // Negative p need no pass, as the same line comes up with the signs of k1, k2 and k3
        // reversed.
        for (int p = std::max(0, pm); p <= pp; ++p) {
          float rhs = float(p) * S - c3;
          float x[2], y[2];
          if (c2 != 0) {
            x[0] = ql1, x[1] = qu1;
            for (int e = 0; e < 2; ++e) {
              // The line is met with the left and right edges; an end outside the vertical range
              // is moved along the line to the lower or upper edge.
              y[e] = (rhs - c1 * x[e]) / c2;
              if (c1 != 0) {
                if (y[e] < ql2) y[e] = ql2, x[e] = (rhs - y[e] * c2) / c1;
                if (y[e] > qu2) y[e] = qu2, x[e] = (rhs - y[e] * c2) / c1;
              }
            }
          } else {
            // c1 cannot be zero here, because k1 = k2 = 0 was skipped above.
            x[0] = x[1] = rhs / c1;
            y[0] = ql2, y[1] = qu2;
          }
          gvpl(2, x, y);
        }
      }
    }
  }
  jslwsc(1.0f);
}
