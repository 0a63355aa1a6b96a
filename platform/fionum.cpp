// Number editing of the record I/O layer: the I, F, E, D, ES, G and Z output
// forms and list-directed reals, and the input conversions of numeric and
// logical fields.
//
// Digits come from correctly rounded conversions (std::to_chars with a
// precision rounds the exact binary value to nearest, ties to even, as
// printf does; strtod and strtof round the exact decimal value), so a float
// item is edited from its own value and every result matches a Fortran
// runtime that does the same.
#include "platform/fioint.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fio {
namespace {

// Place the n characters of s right-justified in a field of width w, or
// w asterisks when they do not fit; w == 0 writes them as they are.
int place(char* out, int cap, int w, const char* s, int n) {
  if (w == 0) {
    if (n > cap) n = cap;
    std::memcpy(out, s, size_t(n));
    return n;
  }
  if (w > cap) w = cap;
  if (n > w) {
    std::memset(out, '*', size_t(w));
    return w;
  }
  std::memset(out, ' ', size_t(w - n));
  std::memcpy(out + (w - n), s, size_t(n));
  return w;
}

int stars(char* out, int cap, int w) {
  if (w > cap) w = cap;
  std::memset(out, '*', size_t(w));
  return w;
}

// NaN and infinities as gfortran spells them in a field of width w.
int nonfinite(char* out, int cap, int w, double x, bool plus) {
  if (std::isnan(x)) return place(out, cap, w, "NaN", 3);
  bool neg = std::signbit(x);
  const char* s;
  if (w == 0 || w >= 8 + int(neg || plus))
    s = neg ? "-Infinity" : plus ? "+Infinity" : "Infinity";
  else
    s = neg ? "-Inf" : plus ? "+Inf" : "Inf";
  return place(out, cap, w, s, int(std::strlen(s)));
}

// Significant digits of |x| rounded to ndig (1..40) digits: digits[0..ndig)
// and the decimal exponent x10 with |x| ~ d.ddd * 10^x10.
void sig_digits(double ax, int ndig, char* digits, int& x10) {
  char tmp[64];
  int n = int(
      std::to_chars(tmp, tmp + sizeof tmp, ax, std::chars_format::scientific, ndig - 1).ptr - tmp);
  tmp[n] = 0;
  int k = 0;
  int i = 0;
  for (; i < n && tmp[i] != 'e'; ++i)
    if (tmp[i] != '.') digits[k++] = tmp[i];
  x10 = std::atoi(tmp + i + 1);
}

// Digits before the point of the F form that Gw.d chooses for m = |x|, or
// -1 for the E form. The bounds 10^(p-1) * (1 - 0.5 * 10^-d) are computed in
// the item's own precision and searched as gfortran's runtime does, so that
// values on a bound (9.9995 under G12.4) take the same form.
template <class T>
int g_int_digits(T m, int d) {
  if (d <= 0) return -1;
  auto exp10 = [](int k) {
    T r = 1;
    for (int i = 0; i < (k >= 0 ? k : -k); ++i) r *= 10;
    return k >= 0 ? r : T(1) / r;
  };
  const T r = T(0.5);
  volatile T exp_d = exp10(d);
  volatile T r_sc = T(1) - r / exp_d;
  volatile T temp = T(0.1) * r_sc;
  if (m == 0) return 1;
  if (m < temp || r >= exp_d - m) return -1;
  int low = 0, high = d + 1, mid = 0, lbound = 0, ubound = d + 1;
  while (low <= high) {
    mid = (low + high) / 2;
    temp = exp10(mid - 1) * r_sc;
    if (m < temp) {
      ubound = mid;
      if (ubound == lbound + 1) break;
      high = mid - 1;
    } else if (m > temp) {
      lbound = mid;
      if (ubound == lbound + 1) {
        ++mid;
        break;
      }
      low = mid + 1;
    } else {
      ++mid;
      break;
    }
  }
  return mid - 1;
}

}  // namespace

int edit_int(char* out, int cap, int w, int m, int64_t v, const NumOpts& o) {
  char tmp[48];
  char* e = tmp + sizeof tmp;
  char* p = e;
  uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  while (u != 0) {
    *--p = char('0' + u % 10);
    u /= 10;
  }
  // m < 0: no minimum given (Iw); zero prints one 0, but Iw.0 prints blanks.
  if (m > 40) m = 40;
  while (e - p < m) *--p = '0';
  if (p == e && (m < 0 || w == 0)) *--p = '0';
  if (v < 0)
    *--p = '-';
  else if (o.plus && p != e)
    *--p = '+';
  return place(out, cap, w, p, int(e - p));
}

int edit_f(char* out, int cap, int w, int d, double x, const NumOpts& o) {
  if (!std::isfinite(x)) return nonfinite(out, cap, w, x, o.plus);
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  int k = o.scale;
  int nf = d + k;  // decimals of |x| before shifting by k
  // Exact decimal text of |x| rounded at 10^-nf.
  char tmp[1100];
  int n;
  if (nf >= 0) {
    if (nf > 700) return stars(out, cap, w);
    auto r = std::to_chars(tmp, tmp + sizeof tmp - 1, ax, std::chars_format::fixed, nf);
    if (r.ec != std::errc()) return stars(out, cap, w);
    n = int(r.ptr - tmp);
  } else {
    // Rounding left of the units (kP with k < -d): keep the leading
    // x10 + 1 + nf significant digits, then zeros up to the units.
    char dg[48];
    int x10;
    sig_digits(ax, 17, dg, x10);
    int keep = x10 + 1 + nf;
    n = 0;
    if (keep >= 1 && keep <= 17) {
      sig_digits(ax, keep, dg, x10);
      int nz = x10 + 1 - keep;  // the rounding may have carried into a new digit
      std::memcpy(tmp, dg, size_t(keep));
      n = keep;
      for (int j = 0; j < nz; ++j) tmp[n++] = '0';
    } else if (keep == 0) {
      // |x| below 10^-nf: 0 or 10^-nf, ties to even (to 0).
      bool up = dg[0] > '5';
      for (int j = 1; j < 17 && !up && dg[0] == '5'; ++j) up = dg[j] != '0';
      tmp[n++] = up ? '1' : '0';
      for (int j = 0; up && j < -nf; ++j) tmp[n++] = '0';
    } else if (keep > 17) {
      // |x| >= 10^17 is an integer: round its exact digits, ties to even.
      n = int(std::to_chars(tmp, tmp + sizeof tmp, ax, std::chars_format::fixed, 0).ptr - tmp);
      int cut = n + nf;  // digits kept
      char first = tmp[cut];
      bool rest = false;
      for (int j = cut + 1; j < n; ++j) rest = rest || tmp[j] != '0';
      bool up = first > '5' || (first == '5' && (rest || (tmp[cut - 1] - '0') % 2 == 1));
      for (int j = cut; j < n; ++j) tmp[j] = '0';
      for (int j = cut - 1; up && j >= 0; --j) {
        if (tmp[j] == '9') {
          tmp[j] = '0';
        } else {
          ++tmp[j];
          up = false;
        }
      }
      if (up) {
        std::memmove(tmp + 1, tmp, size_t(n));
        tmp[0] = '1';
        ++n;
      }
    } else {
      tmp[n++] = '0';
    }
    nf = 0;
  }
  // Digits without the point; the point sits after ip digits.
  char dig[1100];
  int nd = 0;
  for (int i = 0; i < n; ++i)
    if (tmp[i] != '.') dig[nd++] = tmp[i];
  int ip = nd - nf + k;  // integer digits after the scale shift
  // Integer part: dig[0..ip) (zeros on the left when ip <= 0).
  char res[1200];
  int r = 0;
  if (neg || o.plus) res[r++] = neg ? '-' : '+';
  int lead = r;
  int first = 0;
  while (first < ip - 1 && first < nd && dig[first] == '0') ++first;
  for (int i = first; i < ip; ++i) res[r++] = i < nd && i >= 0 ? dig[i] : '0';
  bool zero_int = (r == lead) || (r == lead + 1 && res[lead] == '0');
  if (r == lead) res[r++] = '0';
  res[r++] = '.';
  for (int i = ip; i < ip + d; ++i) res[r++] = i >= 0 && i < nd ? dig[i] : '0';
  // The leading zero is optional: drop it when the field is too narrow, and
  // in F0.d (minimal width), as gfortran does.
  if (zero_int && d > 0 && (w == 0 || r > w)) {
    std::memmove(res + lead, res + lead + 1, size_t(r - lead - 1));
    --r;
  }
  return place(out, cap, w, res, r);
}

int edit_e(char* out, int cap, int w, int d, int e, char letter, bool es, double x,
           const NumOpts& o) {
  if (!std::isfinite(x)) return nonfinite(out, cap, w, x, o.plus);
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  int k = es ? 1 : o.scale;
  int ndig;
  if (es)
    ndig = d + 1;
  else if (k <= 0 && k > -d)
    ndig = d + k;
  else if (k > 0 && k < d + 2)
    ndig = d + 1;
  else
    return stars(out, cap, w);
  if (ndig > 40) return stars(out, cap, w);
  char dig[48];
  int x10 = 0;
  sig_digits(ax, ndig, dig, x10);
  int expo = ax == 0 ? 0 : x10 + 1 - k;
  char res[96];
  int r = 0;
  if (neg || o.plus) res[r++] = neg ? '-' : '+';
  int lead = r;
  if (k > 0) {
    for (int i = 0; i < k; ++i) res[r++] = dig[i];
    res[r++] = '.';
    for (int i = k; i < ndig; ++i) res[r++] = dig[i];
  } else {
    res[r++] = '0';
    res[r++] = '.';
    for (int i = 0; i < -k; ++i) res[r++] = '0';
    for (int i = 0; i < ndig; ++i) res[r++] = dig[i];
  }
  int ae = expo < 0 ? -expo : expo;
  if (e > 0) {
    int lim = 1;
    for (int i = 0; i < e && lim <= 100000; ++i) lim *= 10;
    if (ae >= lim) return stars(out, cap, w);
    res[r++] = letter;
    res[r++] = expo < 0 ? '-' : '+';
    for (int i = e - 1, div = lim / 10; i >= 0; --i, div /= 10)
      res[r++] = char('0' + ae / div % 10);
  } else if (ae <= 99) {
    res[r++] = letter;
    res[r++] = expo < 0 ? '-' : '+';
    res[r++] = char('0' + ae / 10);
    res[r++] = char('0' + ae % 10);
  } else if (ae <= 999) {
    res[r++] = expo < 0 ? '-' : '+';
    res[r++] = char('0' + ae / 100);
    res[r++] = char('0' + ae / 10 % 10);
    res[r++] = char('0' + ae % 10);
  } else {
    return stars(out, cap, w);
  }
  if (k <= 0 && (w == 0 || r > w)) {
    std::memmove(res + lead, res + lead + 1, size_t(r - lead - 1));
    --r;
  }
  return place(out, cap, w, res, r);
}

int edit_g(char* out, int cap, int w, int d, int e, double x, bool single, const NumOpts& o) {
  if (!std::isfinite(x)) return nonfinite(out, cap, w, x, o.plus);
  int p = single ? g_int_digits(float(std::fabs(x)), d) : g_int_digits(std::fabs(x), d);
  if (p < 0) return edit_e(out, cap, w, d, e, 'E', false, x, o);
  int nb = e > 0 ? e + 2 : 4;  // trailing blanks standing for the exponent
  if (nb >= w) nb = w - 1;
  NumOpts fo = o;
  fo.scale = 0;
  int fw = w - nb;
  if (fw <= 0) return stars(out, cap, w);
  int n = edit_f(out, cap, fw, d - p, x, fo);
  if (out[0] == '*' && n == fw) return stars(out, cap, w);
  for (int i = 0; i < nb && n < cap; ++i) out[n++] = ' ';
  return n;
}

int edit_z(char* out, int cap, int w, int m, uint64_t bits, int nbits) {
  if (nbits < 64) bits &= (uint64_t(1) << nbits) - 1;
  char tmp[80];
  char* e = tmp + sizeof tmp;
  char* p = e;
  while (bits != 0) {
    *--p = "0123456789ABCDEF"[bits & 15];
    bits >>= 4;
  }
  if (m > 64) m = 64;
  while (e - p < m) *--p = '0';
  if (p == e && m < 0) *--p = '0';
  return place(out, cap, w, p, int(e - p));
}

int edit_list_real(char* out, int cap, double x, int s, int e) {
  int w = s + e + 5;
  if (!std::isfinite(x)) return nonfinite(out, cap, w, x, false);
  double ax = std::fabs(x);
  int p = s == 9 ? g_int_digits(float(ax), s) : g_int_digits(ax, s);
  NumOpts o;
  if (p >= 0) {
    int n = edit_f(out, cap, w - (e + 2), s - p, x, o);
    for (int i = 0; i < e + 2 && n < cap; ++i) out[n++] = ' ';
    return n;
  }
  o.scale = 1;
  return edit_e(out, cap, w, s - 1, e, 'E', false, x, o);
}

// ------------------------------------------------------------ input fields

namespace {
inline bool blank(char c) { return c == ' '; }  // a tab in a numeric field is an error

// Copy the field without blanks (bn) or with blanks after the first
// non-blank as zeros (bz). Returns the length written to t.
int squeeze(const char* s, int n, bool bz, char* t, int cap) {
  int k = 0;
  bool started = false;
  for (int i = 0; i < n && k < cap - 1; ++i) {
    char c = s[i];
    if (blank(c)) {
      if (bz && started) t[k++] = '0';
      continue;
    }
    started = true;
    t[k++] = c;
  }
  // Trailing blanks after an exponent letter are zeros too; harmless here.
  t[k] = 0;
  return k;
}
}  // namespace

int conv_int(const char* s, int n, bool bz, int64_t& v) {
  char t[1100];
  int k = squeeze(s, n, bz, t, int(sizeof t));
  int i = 0;
  bool neg = false;
  if (i < k && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i == k) {
    if (i > 0) return kErrConvert;  // a lone sign
    v = 0;
    return 0;
  }
  uint64_t u = 0;
  for (; i < k; ++i) {
    if (t[i] < '0' || t[i] > '9') return kErrConvert;
    if (u > (uint64_t(1) << 63) / 10) return kErrConvert;
    u = u * 10 + uint64_t(t[i] - '0');
  }
  if (u > (uint64_t(1) << 63) - (neg ? 0 : 1)) return kErrConvert;
  v = neg ? int64_t(0 - u) : int64_t(u);
  return 0;
}

int conv_real(const char* s, int n, int d, int scale, bool bz, bool single, double& v, float& vf) {
  char t[1100];
  int k = squeeze(s, n, bz, t, int(sizeof t));
  int i = 0;
  bool neg = false;
  if (i < k && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  // Infinity and NaN, as a Fortran runtime accepts them.
  if (i < k && (t[i] == 'I' || t[i] == 'i' || t[i] == 'N' || t[i] == 'n')) {
    const char* r = t + i;
    double val;
    if (strncasecmp(r, "inf", 3) == 0 && (k - i == 3 || strcasecmp(r, "infinity") == 0))
      val = HUGE_VAL;
    else if (strncasecmp(r, "nan", 3) == 0)
      val = NAN;
    else
      return kErrConvert;
    v = neg ? -val : val;
    vf = float(v);
    return 0;
  }
  // Mantissa digits (without the point), count of digits after the point.
  char m[1100];
  int nm = 0, frac = 0;
  bool point = false, any = false;
  for (; i < k; ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      m[nm++] = c;
      any = true;
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long ex = 0;
  bool has_exp = false;
  if (i < k) {
    char c = t[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
      ++i;
    } else if (c != '+' && c != '-') {
      return kErrConvert;
    }
    bool eneg = false;
    if (i < k && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i == k) return kErrConvert;  // an exponent letter without digits
    for (; i < k; ++i) {
      if (t[i] < '0' || t[i] > '9') return kErrConvert;
      if (ex < 100000) ex = ex * 10 + (t[i] - '0');
    }
    if (eneg) ex = -ex;
    has_exp = true;
  }
  if (!any) {
    if (has_exp) return kErrConvert;  // an exponent without a mantissa
    v = 0.0;                          // blank, or a lone sign or point
    vf = float(v);
    return 0;
  }
  long e10 = ex - (point ? frac : d);
  if (!has_exp) e10 -= scale;
  char buf[1140];
  int b = 0;
  if (neg) buf[b++] = '-';
  std::memcpy(buf + b, m, size_t(nm));
  b += nm;
  b += std::snprintf(buf + b, sizeof buf - size_t(b), "e%ld", e10);
  if (single) {
    vf = std::strtof(buf, nullptr);
    v = vf;
  } else {
    v = std::strtod(buf, nullptr);
    vf = float(v);
  }
  return 0;
}

int conv_logical(const char* s, int n, bool& v) {
  int i = 0;
  while (i < n && blank(s[i])) ++i;
  if (i < n && s[i] == '.') ++i;
  if (i >= n) return kErrConvert;
  char c = s[i];
  if (c == 'T' || c == 't') {
    v = true;
    return 0;
  }
  if (c == 'F' || c == 'f') {
    v = false;
    return 0;
  }
  return kErrConvert;
}

}  // namespace fio
