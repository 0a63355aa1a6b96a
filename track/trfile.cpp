// The track file on block-I/O unit 71 (file kiru71): trflop writes the
// header record (title, comment, date and time, the START count, the turns,
// the tunes, the eigenvectors, closed orbit and dispersion), trflsv one
// record per recorded turn (ray numbers, then eight IBM single reals per
// ray), trflcl the last block. The block buffer FBUF and the record buffer
// RBUF are held by trlink words 4 and 5 while the file is open.
#include "track/tr.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "exchange/ep.h"
#include "lang/aa.h"
#include "model/en.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr int kUnit = 71;

inline int32_t fbits(double v) {
  const float f = float(v);
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

bool write_record(int turn, int m, int nwords) {
  int32_t head[6] = {0, 0, 0, 0, turn, m};
  int32_t ierr = 0;
  epoutl(trkint.w[kTkUnit], 3, 6, head, nwords, &IQ(trlink[kTlRbuf] + 1), &IQ(trlink[kTlFbuf] + 1),
         ierr);
  return ierr == 0;
}

// The error of a track file that takes no more: the text, the file's
// name and the system's reason when it gave one.
void file_failed(std::string_view rout, const std::string& text) {
  const std::string file = epfile(kUnit), why = epwhy();
  const std::string t[3] = {text, "File name: " + file, "Reason: " + why};
  const int n = file.empty() ? 1 : why.empty() ? 2 : 3;
  char lines[3][120];
  std::memset(lines, ' ', sizeof lines);
  for (int k = 0; k < n; ++k)
    std::memcpy(lines[k], t[k].data(), std::min<size_t>(t[k].size(), 120));
  aafail(rout, n, &lines[0][0], 120);
  trkint.w[kTkFile] = 0;
}

}  // namespace

void trflop(const char* comment, int starts, int nturns) {
  trkint.w[kTkUnit] = kUnit;
  int32_t ierr = 0;
  epsetw(kUnit, 1, 16000, ierr);
  epsetw(kUnit, 3, 32, ierr);
  mzbook(2, trlink[kTlFbuf], trlink.at(kTlFbuf), 1, "FBUF", 0, 0, 8000, 2, -1);
  const int nr = 9 * starts > 160 ? 9 * starts : 160;
  mzbook(2, trlink[kTlRbuf], trlink.at(kTlRbuf), 1, "RBUF", 0, 0, nr, 2, -1);
  char text[200];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, header.c, 80);
  std::memcpy(text + 80, comment, 80);
  std::memcpy(text + 160, header.c + kHdDate, 16);
  std::memcpy(text + 176, "ZOQ     ", 8);
  int32_t packed[50], swapped[50];
  uctoh(text, packed, 4, 200);
  stoasc(packed, 1, swapped, 1, 200);
  int32_t* w = &IQ(trlink[kTlRbuf] + 1);
  blo32w(swapped, 1, w, 1, 50);
  w[50] = 1;
  w[51] = starts;
  w[52] = starts;
  w[53] = 7;
  w[54] = nturns;
  w[55] = fbits(beaaux.w[kBaQx]);
  w[56] = fbits(beaaux.w[kBaQy]);
  w[57] = fbits(beaaux.w[kBaQs]);
  for (int i = 0; i < 6; ++i) {
    int32_t* r = w + 58 + 8 * i;
    for (int j = 0; j < 6; ++j) r[j] = fbits(troptc.w[i + 6 * j]);
    r[6] = fbits(optic0.w[kOwX + i]);
    r[7] = fbits(optic0.w[kOwDx + i]);
  }
  for (int k = 106; k < 156; ++k) w[k] = 0;
  ctoibm(w + 55, 101, 3);
  if (!write_record(0, 0, 156)) file_failed("TRFLOP", "Cannot write file header.");
}

void trflsv(int turn, const double* rays, const int32_t* numbers, int count) {
  const int first = count > 0 && numbers[0] == 0 ? 1 : 0;
  const int m = count - first;
  int32_t* w = &IQ(trlink[kTlRbuf] + 1);
  for (int i = 0; i < m; ++i) w[i] = numbers[first + i];
  const double energy = beaflt.w[kBfEnergy];
  for (int i = 0; i < m; ++i) {
    int32_t* r = w + m + 8 * i;
    const double* z = rays + 6 * (first + i);
    for (int k = 0; k < 6; ++k) r[k] = fbits(z[k]);
    r[6] = 0;
    r[7] = fbits(energy);
  }
  ctoibm(w + m, 8 * m, 3);
  if (!write_record(turn, m, 9 * m))
    file_failed("TRFLSV", fio::sformat("('Cannot write record for turn number ',i8,'.')", {turn}));
}

void trflcl() {
  int32_t ierr = 0;
  epend(trkint.w[kTkUnit], &IQ(trlink[kTlFbuf] + 1), ierr);
  // After a failed write (the frequency was switched off) the file is not
  // whole: no claim that the results were written. The last block failing
  // is told as a record failing is.
  if (ierr != 0 && trkint.w[kTkFile] != 0) file_failed("TRFLCL", "Cannot write the last block.");
  if (ierr == 0 && fio::close(trkint.w[kTkUnit]) == 0 && trkint.w[kTkFile] != 0)
    aainfo("TRFLCL",
           fio::sformat("('Tracking results written on logical unit ',i3)", {trkint.w[kTkUnit]}));
  if (trlink[kTlFbuf]) mzdrop(0, trlink[kTlFbuf], ".");
  if (trlink[kTlRbuf]) mzdrop(0, trlink[kTlRbuf], ".");
  trkint.w[kTkUnit] = 0;
}
