// The "SPECIAL" table: aapush appends a row of the set values of the
// current command, creating the table at the first append (1 segment of
// 1000 rows, one double column per value, named by the value's text as the
// definition writer writes it); aaepush closes it and writes it as a TFS
// file. Its link is tbcomm word 4, its row count tbcomm word 15.
#include "io/tb.h"

#include <cstring>
#include <string>
#include <vector>

#include "io/fl.h"
#include "io/sv.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr int kSpecialRows = 1000;
constexpr char kSpecial[] = "SPECIAL         ";

// The text of value j of the current command, first 16 characters. The
// definition writer may end a long line on its stream, so it writes on a
// scratch unit and the first line is read back.
std::string value_text(int j) {
  int unit = 99;
  while (unit > 60 && fio::is_open(unit)) --unit;
  std::string text;
  if (fio::open(unit, "", fio::Status::Scratch) != 0) return text;
  const int32_t keep = svinfo.w[kSvStream];
  svinfo.w[kSvStream] = unit;
  svbegn();
  const int32_t lc = refer[kRfCmd];
  svattr(lc, j, IQ(lc + kCmCell * j + kCmType) / 10);
  svdump();
  svinfo.w[kSvStream] = keep;
  char line[16];
  std::memset(line, ' ', sizeof line);
  fio::rewind(unit);
  fio::read(unit, "(a16)", {fio::In(std::span<char>(line, 16))});
  fio::close(unit, false);
  return std::string(line, 16);
}

}  // namespace

void aapush() {
  int32_t& lt = tbcomm[kTbSpecial];
  if (lt != 0 && mzbdropped(lt)) lt = 0;  // replaced or dropped meanwhile
  int n = IQ(refer[kRfCmd] + kCmNval);
  if (lt == 0) {
    std::string names;
    std::vector<int32_t> formats;
    for (int j = 1; j <= n; ++j) {
      if (!cmgiven(refer[kRfCmd], j)) continue;
      names += value_text(j);
      formats.push_back(kTbDouble);
    }
    if (formats.empty()) return;
    tbcrea(kSpecial, 1, kSpecialRows, int(formats.size()), names.data(), formats.data(), 1,
           tbcomm[kTbSpecial]);
    if (tbcomm[kTbSpecial] == 0) return;
    tbpdsc(tbcomm[kTbSpecial], "TYPE", 5, 0, 0.0, "SPECIAL");
    tbcomm[kTbSpecRows] = 0;
  }
  if (!jbit(IQ(lt), kTabOpen)) {
    // Listed or written meanwhile, which closes it: open it again.
    char name[16];
    std::memcpy(name, kSpecial, 16);
    tbopen(name, 1, tbcomm[kTbSpecial]);
    if (tbcomm[kTbSpecial] == 0) return;
  }
  tbcomm[kTbSpecRows] += 1;
  int32_t b = 0;
  tbset(tbcomm[kTbSpecial], tbcomm[kTbSpecRows], 3, b);
  if (b == 0) return;
  tbcomm[kTbRowBuf] = b;
  const int32_t l = tbcomm[kTbSpecial], lc = refer[kRfCmd];
  const int ncol = IQ(l + kTabNcol);
  const int32_t cpos = LQ(l - kTabCpos);
  int c = 0;
  for (int j = 1; j <= n && c < ncol; ++j) {
    if (!cmgiven(lc, j)) continue;
    ++c;
    QD(b + IQ(cpos + c) + 1) = QD(lc + kCmCell * j + kCmVal);
  }
}

void aaepush() {
  int32_t& lt = tbcomm[kTbSpecial];
  if (lt != 0 && mzbdropped(lt)) lt = 0;
  char name[16];
  std::memset(name, ' ', 16);
  tbgnam(lt, name);
  tbcomm[kTbSpecRows] = 0;
  if (lt == 0) return;  // tbgnam has warned: no table to report or write
  tbclos(tbcomm[kTbSpecial]);
  tbcomm[kTbSpecial] = 0;
  aainfo("AAEPUSH", "Special table closed: " + std::string(aatrim(name, 16)));
  char file[kFlName];
  std::memset(file, ' ', sizeof file);
  const int32_t lc = refer[kRfCmd];
  if (IQ(lc + kCmNval) < 1 || !cmgiven(lc, 1)) return;
  utgstr(lc, 1, 1, file, kFlName);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SWFD", 2048, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  tbwtfs(std::string_view(name, 16), stream);
  char stored[kFlName];
  flname(stream, stored, kFlName);
  flclos(stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  aainfo("FLWTFS", "Table \"" + std::string(aatrim(name, 16)) +
                       "\" written on file: " + std::string(aatrim(stored, kFlName)));
}
