// The line and piece writers of the definition writer: svbegn, svdump,
// svcont, svlitt, svname, svint, svreal (with its text svrtxt), svstrg.
// svbuff holds the line; svinfo its stream and column.
#include "io/sv.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/fio.h"

Svbuff svbuff;
Svinfo svinfo;

namespace {

void put(const char* s, int n) {
  std::memcpy(svbuff.c + svinfo.w[kSvCol], s, n);
  svinfo.w[kSvCol] += n;
}

}  // namespace

void svbegn() { svinfo.w[kSvCol] = 0; }

void svdump() {
  if (svinfo.w[kSvCol] >= 1)
    fio::write(svinfo.w[kSvStream], "(A)", {std::string_view(svbuff.c, svinfo.w[kSvCol])});
  svinfo.w[kSvCol] = 0;
}

void svcont() {
  if (svinfo.w[kSvCol] < 1) return;
  if (svinfo.w[kSvCol] >= kSvLine) {
    // No room for the "&" on this line: move its last character on.
    char last = svbuff.c[kSvLine - 1];
    svinfo.w[kSvCol] = kSvLine - 1;
    svbuff.c[svinfo.w[kSvCol]++] = '&';
    svdump();
    put(&last, 1);
    return;
  }
  svbuff.c[svinfo.w[kSvCol]++] = '&';
  svdump();
}

void svlitt(std::string_view text, int n) {
  if (n > int(text.size())) n = int(text.size());
  if (n <= 0) return;
  if (svinfo.w[kSvCol] + n > 77) svcont();
  // A piece longer than a line runs on over as many lines as it needs.
  const char* s = text.data();
  while (n > 0) {
    int room = kSvLine - 1 - svinfo.w[kSvCol];
    if (room <= 0) {
      svcont();
      continue;
    }
    int k = n < room ? n : room;
    put(s, k);
    s += k;
    n -= k;
  }
}

void svname(std::string_view name) {
  int l = int(name.size());
  if (l > 16) l = 16;
  while (l > 0 && name[l - 1] == ' ') --l;
  // Lower-case letters come only from quoted names; unquoted, the reader
  // would turn them to upper case: they keep their quotes.
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool quote = l == 0 || !letter(name[0]);
  std::string text;
  for (int i = 0; i < l; ++i) {
    char c = name[i];
    if (i > 0 && !letter(c) && !digit(c) && c != '.' && c != '\'' && c != '_') quote = true;
    text += c;
    if (c == '"') text += c;
  }
  if (svinfo.w[kSvCol] + int(text.size()) > 76) svcont();
  if (quote) text = "\"" + text + "\"";
  put(text.data(), int(text.size()));
}

void svint(int32_t i) {
  std::string t = fio::sformat("(I10)", {i});
  size_t b = t.find_first_not_of(' ');
  t = b == std::string::npos ? "0" : t.substr(b);
  if (svinfo.w[kSvCol] + int(t.size()) > 78) svcont();
  put(t.data(), int(t.size()));
}

void svrtxt(double x, char* out, int& len) {
  len = 0;
  if (x == 0.0) {
    std::memcpy(out, "0.0", 3);
    len = 3;
    return;
  }
  double ax = std::fabs(x);
  int e = 0;
  double m = x;
  if (std::isfinite(x) && !(ax > double(0.01f) && ax < 100.0)) {
    e = int(std::trunc(std::log10(ax)));
    // In two factors: 10^-e alone overflows for the smallest numbers.
    m = x * std::pow(10.0, -(e / 2)) * std::pow(10.0, -(e - e / 2));
  }
  std::string t = fio::sformat("(F20.12)", {m});
  t.resize(20, ' ');
  int last = 20;
  while (last > 9 && t[last - 1] == '0') --last;
  t.resize(last);
  if (e != 0) t += fio::sformat("('E',I4)", {e});
  for (char c : t)
    if (c != ' ' && len < 32) out[len++] = c;
}

void svreal(double x) {
  char t[32];
  int n;
  svrtxt(x, t, n);
  if (svinfo.w[kSvCol] + n > 78) svcont();
  put(t, n);
}

void svstrg(std::string_view text, int n) {
  if (n > int(text.size())) n = int(text.size());
  if (n < 0) n = 0;
  if (svinfo.w[kSvCol] + n > 76) svcont();
  if (svinfo.w[kSvCol] >= kSvLine) svdump();
  put("\"", 1);
  // Quotes and backslashes are doubled as the reader undoes them; a pair
  // never splits across lines.
  for (int i = 0; i < n; ++i) {
    char c = text[i];
    int w = (c == '"' || c == '\\') ? 2 : 1;
    if (svinfo.w[kSvCol] + w > kSvLine) svdump();
    put(&c, 1);
    if (w == 2) put(&c, 1);
  }
  if (svinfo.w[kSvCol] >= kSvLine) svdump();
  put("\"", 1);
}
