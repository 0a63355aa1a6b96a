// The yardstick the speed figures are given in: a plain loop multiplying
// two 6x6 double matrices (column-major, the straightforward triple loop),
// each product feeding the next so none can be skipped. Prints the time of
// one product in the fastest of ten equal batches (the least disturbed by
// other load, as the benchmarks take the best of their runs); a benchmark
// reports its own time divided by it, measured in the same run, so figures
// from loaded or different machines compare.
//   yardstick [products]    (default 2000000; non-numeric arguments ignored)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/plain6.h"

int main(int argc, char** argv) {
  long n = 2000000;
  if (argc > 1) {
    char* end = nullptr;
    const long v = std::strtol(argv[1], &end, 10);
    if (end != argv[1] && *end == '\0' && v > 0) n = v;
  }
  // A rotation-like matrix close to the identity keeps the product bounded.
  double m[36], acc[36];
  for (int i = 0; i < 36; ++i) m[i] = (i % 7 == 0) ? 1.0 : 1e-9 * (i % 5);
  for (int i = 0; i < 36; ++i) acc[i] = (i % 7 == 0) ? 1.0 : 0.0;
  constexpr int kBatches = 10;
  const long per = n / kBatches > 0 ? n / kBatches : 1;
  double best = 0.0;
  for (int b = 0; b < kBatches; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long r = 0; r < per; ++r) plain_mpy(m, acc, acc);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (b == 0 || s < best) best = s;
  }
  std::printf("ns per 6x6 product: %.2f (best of %d batches of %ld, checksum %.6f)\n",
              1e9 * best / double(per), kBatches, per, acc[0]);
  return 0;
}
