// TFS write and read-back of a table of 10^5 rows by 30 double columns (two
// segments of 50000 rows: a segment holds at most 64000), against a plain
// fprintf / fgets-strtod loop over the same numbers.
// Prints the times and the ratios; exits 1 when the read-back differs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/fl.h"
#include "io/iolang.h"
#include "io/tb.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

constexpr int kRows = 100000;
constexpr int kSegs = 2;
constexpr int kPerSeg = kRows / kSegs;
constexpr int kCols = 30;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cell(int r, int j) { return (r + 1) * 0.001 * (j + 1) - 3.5 * j + 1.0 / (r + 7); }

}  // namespace

int main(int argc, char** argv) {
  const char* file = argc > 1 ? argv[1] : "bench.tfs";
  const char* plain = argc > 2 ? argv[2] : "bench.txt";
  const int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 5600009, 56000009);
  tbinit(72);
  flinit();
  std::memset(header.c, ' ', sizeof header.c);
  zunit.w[kZuEcho] = 6;
  LinkArea links = mzlink(0, "/BENCH/", 0, 2);

  std::string names;
  std::vector<int32_t> formats(kCols, kTbDouble);
  for (int j = 0; j < kCols; ++j) {
    std::string n = "COL" + std::to_string(j + 1);
    n.resize(16, ' ');
    names += n;
  }
  tbcrea("BENCH", kSegs, kPerSeg, kCols, names.data(), formats.data(), 1, links[0]);
  for (int r = 0; r < kRows; ++r) {
    int32_t b = 0, err = 0;
    if (r % kPerSeg == 0) tbseg(links[0], r / kPerSeg + 1, err);
    tbset(links[0], r % kPerSeg + 1, 3, b);
    for (int j = 0; j < kCols; ++j) QD(b + 2 * j + 1) = cell(r, j);
  }
  tbclos(links[0]);

  // The table store: write, then read back.
  int32_t s = 0, err = 0;
  double t0 = now();
  flopen(file, "SWFD", 0, 0, s, err);
  tbwtfs("BENCH           ", s);
  flclos(s, err);
  double t1 = now();
  flopen(file, "SRFD", 0, 0, s, err);
  tbrtfs("BACK            ", s);
  flclos(s, err);
  double t2 = now();

  // The plain loop over the same numbers.
  double t3 = now();
  FILE* f = std::fopen(plain, "w");
  for (int r = 0; r < kRows; ++r) {
    for (int j = 0; j < kCols; ++j) std::fprintf(f, " %20.12G", cell(r, j));
    std::fputc('\n', f);
  }
  std::fclose(f);
  double t4 = now();
  std::vector<double> back(size_t(kRows) * kCols);
  f = std::fopen(plain, "r");
  char line[2048];
  for (int r = 0; r < kRows && std::fgets(line, sizeof line, f); ++r) {
    char* p = line;
    for (int j = 0; j < kCols; ++j) back[size_t(r) * kCols + j] = std::strtod(p, &p);
  }
  std::fclose(f);
  double t5 = now();

  // The read-back must hold the written numbers (to 12 digits).
  int bad = status.w[kStErr] != 0;
  int32_t l = tbcomm[kTbTabs];
  for (int r = 0; r < kRows && !bad; r += 997) {
    int32_t b = 0, err = 0;
    tbseg(l, r / kPerSeg + 1, err);
    tbset(l, r % kPerSeg + 1, 1, b);
    for (int j = 0; j < kCols && b != 0; ++j) {
      const double x = QD(b + 2 * j + 1), y = back[size_t(r) * kCols + j];
      if (std::abs(x - y) > 1e-11 * std::abs(y) + 1e-300) bad = 1;
    }
    if (b == 0) bad = 1;
  }
  std::printf("TFS write  %7.3f s   plain fprintf %7.3f s   ratio %5.2f\n", t1 - t0, t4 - t3,
              (t1 - t0) / (t4 - t3));
  std::printf("TFS read   %7.3f s   plain strtod  %7.3f s   ratio %5.2f\n", t2 - t1, t5 - t4,
              (t2 - t1) / (t5 - t4));
  std::printf("together   %7.3f s                 %7.3f s   ratio %5.2f%s\n", t2 - t0, t5 - t3,
              (t2 - t0) / (t5 - t3), bad ? "   READ-BACK DIFFERS" : "");
  std::remove(file);
  std::remove(plain);
  return bad;
}
