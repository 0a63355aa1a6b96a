// Messages: aafail (error), aawarn (warning), aainfo (information).
//
// One layout for all three on the ECHO stream: a blank record, the routine
// name with "." and, from column 11, the marker and line 1; further lines
// from column 11; a blank record. Lines are written without trailing blanks
// (a blank line as one blank). Errors always print, count and set the
// statement's error flag; warnings print and count only while WARN is on;
// information prints only while INFO is on and is never counted.
#include "lang/aa.h"

#include "platform/fio.h"

namespace {

std::string_view trimmed(const char* s, int len) {
  int n = len;
  while (n > 0 && s[n - 1] == ' ') --n;
  if (n == 0) return " ";
  return std::string_view(s, n);
}

void emit(const char* head_fmt, std::string_view rout, int n, const char* lines, int len) {
  int u = zunit.w[kZuEcho];
  fio::write(u, head_fmt, {trimmed(rout.data(), int(rout.size())), trimmed(lines, len)});
  for (int k = 1; k < n; ++k) fio::write(u, "(t11,a)", {trimmed(lines + k * len, len)});
  fio::write(u, "(' ')");
}

}  // namespace

void aafail(std::string_view rout, int n, const char* lines, int len) {
  emit("(' '/' ',a,'.',t11,'*** Error *** ',a)", rout, n, lines, len);
  status.w[kStFail] += 1;
  status.w[kStErr] = 1;
}

void aawarn(std::string_view rout, int n, const char* lines, int len) {
  if (!optlog.w[kOptWarn]) return;
  emit("(' '/' ',a,'.',t11,'## Warning ## ',a)", rout, n, lines, len);
  status.w[kStWarn] += 1;
}

void aainfo(std::string_view rout, int n, const char* lines, int len) {
  if (!optlog.w[kOptInfo]) return;
  emit("(' '/' ',a,'.',t11,a)", rout, n, lines, len);
}

void aafail(std::string_view rout, std::string_view text) {
  aafail(rout, 1, text.data(), int(text.size()));
}
void aawarn(std::string_view rout, std::string_view text) {
  aawarn(rout, 1, text.data(), int(text.size()));
}
void aainfo(std::string_view rout, std::string_view text) {
  aainfo(rout, 1, text.data(), int(text.size()));
}
