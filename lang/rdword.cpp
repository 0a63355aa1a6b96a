// Scanning primitives on the statement buffer: rdword, rdstrg, rdint,
// rdnumb, rdlogc, rdform, rdtest, rdfind, rdskip. All read at the scan
// cursor and leave it on the first character they did not use.
#include "lang/rd.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

bool name_cont(char c) { return chtype.t[uint8_t(c)] <= 10 || c == '.' || c == '\'' || c == '_'; }

// 10^e for the exact powers, so that short decimal numbers convert exactly
// as written (15 / 10^4 is the double nearest to 0.0015).
double pow10i(int e) {
  static const double t[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // 10^22 is the last power of ten that a double holds exactly; larger ones come from std::pow and
  // may be rounded.
  if (e >= 0 && e <= 22) return t[e];
  return std::pow(10.0, double(e));
}

}  // namespace

void rdword(char* name, int& len, int cap) {
  std::memset(name, ' ', cap);
  len = 0;
  char c = rdchar();
  if (c == '"' || c == '\'') {
    rdstrg(name, len, cap);
    return;
  }
  if (!rdletter(c)) return;
  while (stbufi.cursor <= stbufi.len && name_cont(rdchar())) {
    // Characters beyond cap are dropped but still consumed, so the cursor ends after the whole
    // name, not inside it.
    if (len < cap) name[len++] = rdchar();
    rdnext();
  }
}

void rdstrg(char* text, int& len, int cap) {
  std::memset(text, ' ', cap);
  len = 0;
  const char q = rdchar();
  rdnext();
  while (stbufi.cursor <= stbufi.len) {
    char c = rdchar();
    rdnext();
    if (c == '\\') {
      if (stbufi.cursor > stbufi.len) break;
      c = rdchar();
      rdnext();
    } else if (c == q) {
      // A doubled quote stands for one: 'IT''S' gives IT'S. A single one ends the string, with the
      // cursor already past it.
      if (rdchar() != q || stbufi.cursor > stbufi.len) break;
      rdnext();
    }
    if (len < cap) text[len++] = c;
  }
}

void rdint(int32_t& value, int& ierr) {
  ierr = 0;
  bool neg = false;
  char c = rdchar();
  if (c == '+' || c == '-') {
    neg = c == '-';
    rdnext();
  }
  int64_t v = 0;  // stops growing once past the 32-bit range
  int nd = 0;
  const int from = stbufi.cursor;
  while (rddigit(rdchar()) && stbufi.cursor <= stbufi.len) {
    // Stopping above 2^32 keeps v inside 64 bits yet still out of range: 99999999999 stays at
    // 9999999999, while the cursor passes the remaining digits.
    if (v <= int64_t(1) << 32) v = v * 10 + chtype.t[uint8_t(rdchar())];
    ++nd;
    rdnext();
  }
  if (nd == 0) {
    rdfail("RDINT", "Integer expected.");
    value = 0;
    ierr = 1;
    return;
  }
  c = rdchar();
  if (c == '.' || c == 'D' || c == 'E') {
    rdskip("0123456789.E");
    rdfail("RDINT", "Real value not allowed.");
    value = 0;
    ierr = 1;
    return;
  }
  // The negative range is one larger: -2147483648 is accepted, 2147483648 is refused.
  if (v > (neg ? int64_t(1) << 31 : (int64_t(1) << 31) - 1)) {
    std::string digits(stbufc.c + from - 1, size_t(nd < 24 ? nd : 24));
    if (nd > 24) digits += "...";
    rdfail("RDINT", "Integer value " + std::string(neg ? "-" : "") + digits + " out of range.");
    value = 0;
    ierr = 1;
    return;
  }
  value = int32_t(neg ? -v : v);
}

void rdnumb(double& value, int& ierr) {
  ierr = 0;
  value = 0.0;
  char c = rdchar();
  if (!rddigit(c) && c != '+' && c != '-' && c != '.') {
    rdfail("RDNUMB", "Real value expected.");
    ierr = 1;
    return;
  }
  double sign = 1.0;
  if (c == '+' || c == '-') {
    if (c == '-') sign = -1.0;
    rdnext();
  }
  double m = 0.0;
  int nd = 0, places = 0;
  bool point = false, bad = false;
  for (;;) {
    c = rdchar();
    if (stbufi.cursor > stbufi.len) break;
    if (rddigit(c)) {
      m = m * 10.0 + chtype.t[uint8_t(c)];
      ++nd;
      if (point) ++places;
    } else if (c == '.') {
      if (point) {
        bad = true;
        break;
      }
      point = true;
    } else {
      break;
    }
    rdnext();
  }
  if (nd == 0) bad = true;
  int ex = 0;
  if (!bad && (c == 'D' || c == 'E' || c == 'd' || c == 'e')) {
    rdnext();
    int es = 1;
    c = rdchar();
    if (c == '+' || c == '-') {
      if (c == '-') es = -1;
      rdnext();
    }
    int ne = 0;
    while (rddigit(rdchar()) && stbufi.cursor <= stbufi.len) {
      // The cap keeps a long exponent from overflowing int; 100000 is already far beyond the
      // double range.
      if (ex < 100000) ex = ex * 10 + chtype.t[uint8_t(rdchar())];
      ++ne;
      rdnext();
    }
    if (ne == 0) bad = true;
    c = rdchar();
    if (!bad && (c == '.' || c == 'D' || c == 'E')) {
      rdskip("0123456789.DE");
      bad = true;
    }
    ex *= es;
  }
  if (bad) {
    rdfail("RDNUMB", "Incorrect real value.");
    ierr = 1;
    value = 0.0;
    return;
  }
  // 1.25E3 gives m = 125, places = 2 and ex = 3, so e = 1 and the value is 125 * 10 = 1250.
  int e = ex - places;
  // Zero is handled apart because 0E999 would give 0 times infinity, a NaN. Negative exponents
  // divide, since 10^-n is not exact in binary; 1E-400 divides by infinity and becomes 0 without
  // an error.
  value = m == 0.0 ? sign * 0.0 : sign * (e >= 0 ? m * pow10i(e) : m / pow10i(-e));
  // A literal beyond the double range would carry Infinity into every
  // value computed from it.
  if (!std::isfinite(value)) {
    rdfail("RDNUMB", "Real value out of range.");
    ierr = 1;
    value = 0.0;
  }
}

void rdlogc(int32_t& value, int& ierr) {
  ierr = 0;
  bool point = false;
  if (rdchar() == '.') {
    point = true;
    rdnext();
  }
  char w[8];
  int len = 0;
  // A point counts as a name character, so after the opening point of .TRUE. the word is "TRUE."
  // and its closing point is stripped below. Without an opening point, "TRUE." matches nothing.
  rdword(w, len, 8);
  bool ok = len > 0;
  if (ok && point) {
    if (w[len - 1] == '.')
      w[--len] = ' ';
    else
      ok = false;
  }
  if (ok) {
    std::string_view s(w, len);
    if (s == "F" || s == "N" || s == "FALSE" || s == "NO" || s == "OFF") {
      value = 0;
      return;
    }
    if (s == "T" || s == "Y" || s == "TRUE" || s == "YES" || s == "ON") {
      value = 1;
      return;
    }
  }
  rdfail("RDLOGC", "Logical value expected.");
  ierr = 1;
}

void rdform(int& open, int& close, int& ierr) {
  ierr = 0;
  open = 0;
  close = 0;
  char o = rdchar();
  if (o != '(' && o != '[') return;
  char cl = o == '(' ? ')' : ']';
  open = stbufi.cursor;
  int depth = 0;
  // Only brackets of the opening kind are counted. For "(A(1),B)" at cursor 5, depth reaches 2 at
  // the inner "(" and returns to 0 at position 12; the cursor moves to 13.
  for (int p = stbufi.cursor; p <= stbufi.len; ++p) {
    char c = stbufc.c[p - 1];
    if (c == ';') break;
    if (c == o) ++depth;
    if (c == cl && --depth == 0) {
      close = p;
      stbufi.cursor = p + 1;
      return;
    }
  }
  // Report at the end of the statement.
  stbufi.cursor = stbufi.len;
  rdfail("RDFORM", "Unbalanced parentheses or brackets.");
  ierr = 1;
}

// The cursor stays on the tested character even on success; the caller must step past it.
void rdtest(std::string_view chars, int& ierr) {
  ierr = 0;
  if (chars.find(rdchar()) != std::string_view::npos) return;
  std::string t;
  if (chars.size() == 1)
    t = "\"" + std::string(chars) + "\" expected.";
  else
    t = "One of \"" + std::string(chars) + "\" expected.";
  rdfail("RDTEST", t);
  ierr = 1;
}

// Without a match the cursor ends at len + 1. The length test is what stops the loop, because
// rdchar keeps giving ";" past the end.
void rdfind(std::string_view chars) {
  while (stbufi.cursor <= stbufi.len && chars.find(rdchar()) == std::string_view::npos) rdnext();
}

void rdskip(std::string_view chars) {
  while (stbufi.cursor <= stbufi.len && chars.find(rdchar()) != std::string_view::npos) rdnext();
}
