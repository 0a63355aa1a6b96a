// The math layer (platform/zmath.cpp) against the C library's functions,
// taken from libm.so.6 by dlsym since zmath's own definitions replace the C
// names at link time. Per function: ns per call over a fixed argument set,
// the best of a few rounds, and the ratio zmath / libm.
//   bench_zmath [reps] [size]   (defaults 20 and 4096)
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using F1 = double (*)(double);
using F2 = double (*)(double, double);
using FSC = void (*)(double, double*, double*);

// Xorshift generator with a fixed seed, so each run with the same size sees the same arguments.
// The state must not be zero, as it would then stay zero.
struct Rng {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  double unit() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Keeps the top 53 bits, which a double holds exactly, and scales by 2^-53; the result is at
    // least 0 and below 1.
    return double(s >> 11) * 0x1p-53;
  }
  double in(double a, double b) { return a + (b - a) * unit(); }
};

volatile double g_sink;

// Times three rounds and keeps the fastest, the one least disturbed by other load. With the
// defaults a round is 20 * 4096 = 81920 calls. The call gets an index, so one template serves
// functions of one and two arguments.
template <class Call>
double ns_per_call(int reps, size_t n, Call call) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    double acc = 0;
    for (int r = 0; r < reps; ++r)
      for (size_t i = 0; i < n; ++i) acc += call(i);
    auto t1 = std::chrono::steady_clock::now();
    // The volatile store makes the sum count as used, so the calls cannot be optimised away.
    g_sink = acc;
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                (double(reps) * double(n));
    if (ns < best) best = ns;
  }
  return best;
}

// A ratio below 1 means zmath is faster: 10 ns against 20 ns prints 0.50.
void row(const char* name, double ours, double theirs) {
  std::printf("%-14s %8.1f %8.1f %7.2f\n", name, ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number is read as 0 and ends in the usage message.
  int reps = argc > 1 ? std::atoi(argv[1]) : 20;
  size_t n = argc > 2 ? size_t(std::atol(argv[2])) : 4096;
  if (reps < 1 || n < 1) {
    std::fprintf(stderr, "usage: bench_zmath [reps] [size]\n");
    return 2;
  }
  void* lm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lm) {
    std::fprintf(stderr, "dlopen libm.so.6: %s\n", dlerror());
    return 1;
  }
  // Exits when a name is missing, so callers can use the pointer without a null test.
  auto sym = [lm](const char* s) {
    void* p = dlsym(lm, s);
    if (!p) {
      std::fprintf(stderr, "dlsym %s: %s\n", s, dlerror());
      std::exit(1);
    }
    return p;
  };

  // One generator feeds the rows in turn, so adding or moving a row changes the arguments of those
  // after it.
  Rng g;
  std::vector<double> a(n), b(n);
  std::printf("%-14s %8s %8s %7s   (%d x %zu calls)\n", "function", "zmath", "libm", "ratio", reps,
              n);

  struct U {
    const char* name;
    F1 ours;
    double lo, hi;
  };
  const U unary[] = {
      {"sin", ::sin, -10, 10},        {"cos", ::cos, -10, 10},   {"tan", ::tan, -10, 10},
      {"sin big", ::sin, 1e6, 1e300}, {"asin", ::asin, -1, 1},   {"acos", ::acos, -1, 1},
      {"atan", ::atan, -10, 10},      {"sinh", ::sinh, -20, 20}, {"cosh", ::cosh, -20, 20},
      {"exp", ::exp, -50, 50},        {"log", ::log, 1e-3, 1e3}, {"log10", ::log10, 1e-3, 1e3},
      {"log1p", ::log1p, -0.5, 10},
  };
  for (const U& u : unary) {
    // Uniform over the range, so for "sin big" about nine in ten arguments lie above 1e299.
    for (size_t i = 0; i < n; ++i) a[i] = g.in(u.lo, u.hi);
    // "sin big" is a label and not a symbol, so it is looked up as sin. Another label with a space
    // would also get sin.
    const char* cname = std::strchr(u.name, ' ') ? "sin" : u.name;
    F1 ours = u.ours, theirs = reinterpret_cast<F1>(sym(cname));
    row(u.name, ns_per_call(reps, n, [&](size_t i) { return ours(a[i]); }),
        ns_per_call(reps, n, [&](size_t i) { return theirs(a[i]); }));
  }

  // Arguments next to multiples of pi/2, where the exact reduction runs.
  for (size_t i = 0; i < n; ++i) {
    // A whole k times pi/2 is already rounded to a double; nextafter then moves it one step up for
    // odd i and one step down for even i.
    double k = std::floor(g.in(1, 1e6));
    a[i] = std::nextafter(k * 0x1.921fb54442d18p+0, (i & 1) ? HUGE_VAL : 0.0);
  }
  {
    F1 ours = ::cos, theirs = reinterpret_cast<F1>(sym("cos"));
    row("cos near k pi/2", ns_per_call(reps, n, [&](size_t i) { return ours(a[i]); }),
        ns_per_call(reps, n, [&](size_t i) { return theirs(a[i]); }));
  }

  for (size_t i = 0; i < n; ++i) a[i] = g.in(-10, 10);
  {
    FSC ours = ::sincos, theirs = reinterpret_cast<FSC>(sym("sincos"));
    // sincos returns through pointers, so it is wrapped to return s + c, which uses both results.
    auto run = [&](FSC f) {
      return ns_per_call(reps, n, [&](size_t i) {
        double s, c;
        f(a[i], &s, &c);
        return s + c;
      });
    };
    row("sincos", run(ours), run(theirs));
  }

  struct B {
    const char* name;
    F2 ours;
    double alo, ahi, blo, bhi;
  };
  // The base of pow stays positive, because a negative base with a fractional exponent would give
  // NaN.
  const B binary[] = {
      {"atan2", ::atan2, -10, 10, -10, 10},
      {"pow", ::pow, 0.01, 10, -5, 5},
      {"hypot", ::hypot, -10, 10, -10, 10},
  };
  for (const B& f : binary) {
    for (size_t i = 0; i < n; ++i) {
      a[i] = g.in(f.alo, f.ahi);
      b[i] = g.in(f.blo, f.bhi);
    }
    F2 ours = f.ours, theirs = reinterpret_cast<F2>(sym(f.name));
    row(f.name, ns_per_call(reps, n, [&](size_t i) { return ours(a[i], b[i]); }),
        ns_per_call(reps, n, [&](size_t i) { return theirs(a[i], b[i]); }));
  }
  // The pointers from sym are invalid after this, so it comes after the last row.
  dlclose(lm);
  return 0;
}
