// Decoder messages: rdfail and rdwarn (message plus statement echo) and
// rdmark, the echo itself: the statement with "???" at the scan cursor, 70
// characters a record from column 11, then a blank record.
#include "lang/rd.h"

#include <string>

#include "lang/aa.h"
#include "platform/fio.h"

void rdmark() {
  int u = zunit.w[kZuEcho];
  fio::write(u, "(t11,'Statement beginning at line',i6,':')", {stbufi.line});
  int cur = stbufi.cursor < 1 ? 1 : stbufi.cursor;
  if (cur > stbufi.len + 1) cur = stbufi.len + 1;
  std::string s(stbufc.c, cur - 1);
  s += "???";
  s.append(stbufc.c + cur - 1, stbufi.len - (cur - 1));
  fio::write(u, "(t11,70a1)", {fio::Out(fio::Kind::Text, s.data(), int(s.size()), 1)});
  fio::write(u, "(' ')");
}

void rdfail(std::string_view rout, int n, const char* lines, int linelen) {
  aafail(rout, n, lines, linelen);
  rdmark();
}

void rdfail(std::string_view rout, std::string_view text) {
  rdfail(rout, 1, text.data(), int(text.size()));
}

void rdwarn(std::string_view rout, int n, const char* lines, int linelen) {
  if (!optlog.w[kOptWarn]) return;
  aawarn(rout, n, lines, linelen);
  rdmark();
}

void rdwarn(std::string_view rout, std::string_view text) {
  rdwarn(rout, 1, text.data(), int(text.size()));
}
