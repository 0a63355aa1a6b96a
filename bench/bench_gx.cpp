// Graphics benchmark: one curve of 10^5 points with markers through the
// frame, the curve drawer and the PostScript writer into a file, against
// writing the same number of coordinate pairs with a bare snprintf loop.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/gx.h"

namespace {
using Clock = std::chrono::steady_clock;
double secs(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  constexpr int n = 100000;
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; ++i) x[i] = float(i) * 1e-3f, y[i] = std::sin(float(i) * 1e-3f);
  gxsdef("OPTION", 0);
  gxsvar("SMETNM", 0, 0, "bench_gx");
  gxsvar("IMETUN", 16, 0, " ");
  gxsvar("INTERM", 0, 0, " ");
  gxinit();
  auto t0 = Clock::now();
  gxopen();
  int32_t w[10] = {1, 1, 1, 1, 0, 2, 0, 3, 0, 10};
  gxscrv(1, 10, w, "*");
  int npts = n, xf = 1, yf = 1, set = 1, err;
  float window[80], clip[80];
  gxfrm1(1, &npts, &xf, &yf, &set, x.data(), y.data(), window, clip, err);
  gxcurv(1, &npts, &xf, &yf, &set, x.data(), y.data(), window, err);
  gxterm();
  double tg = secs(t0);
  auto t1 = Clock::now();
  std::FILE* f = std::fopen("bench_gx_plain.txt", "w");
  char buf[64];
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%6d%6d l\n", int(x[i] * 1000), int(y[i] * 1000));
      std::fputs(buf, f);
    }
  std::fclose(f);
  double tp = secs(t1);
  std::printf(
      "curve of %d points with markers to PostScript: %.3f s (plain coordinate writes %.3f s)\n", n,
      tg, tp);
  return 0;
}
