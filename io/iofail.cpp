// iofail: the decoder error of a line the io routines scan themselves (TFS
// files): the error message, then the echo of the line with "???" at the
// cursor, 70 characters a record from column 11, and a blank record.
#include "io/iolang.h"

#include <string>

#include "platform/fio.h"

void iofail(std::string_view rout, std::string_view text, std::string_view line, int cursor,
            int lineno) {
  aafail(rout, text);
  const int echo = zunit.w[kZuEcho];
  fio::write(echo, "(t11,'Statement beginning at line',i6,':')", {lineno});
  size_t at = size_t(std::max(1, cursor)) - 1;
  if (at > line.size()) at = line.size();
  std::string s = std::string(line.substr(0, at)) + "???" + std::string(line.substr(at));
  for (size_t k = 0; k < s.size(); k += 70)
    fio::write(echo, "(t11,a)", {std::string_view(s).substr(k, 70)});
  fio::write(echo, "(' ')");
}
