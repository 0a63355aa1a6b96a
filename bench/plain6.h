// The plain 6x6 product the speed figures are measured against (the
// yardstick, and bench_tm's comparison loop): C = A B, column-major, the
// straightforward triple loop. C may be A or B.
#ifndef ZOQ_BENCH_PLAIN6_H
#define ZOQ_BENCH_PLAIN6_H

#include <cstring>

inline void plain_mpy(const double* a, const double* b, double* c) {
  double t[36];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += a[i + 6 * j] * b[j + 6 * k];
      t[i + 6 * k] = s;
    }
  std::memcpy(c, t, sizeof t);
}

#endif  // ZOQ_BENCH_PLAIN6_H
