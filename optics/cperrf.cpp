// The complex error function at single-precision arguments, for the
// beam-beam kicks of tracking and of the beam-beam element map.
#include "optics/cp.h"

#include <complex>

#include "store/kernel.h"

void cperrf(double x, double y, double& wr, double& wi) {
  // The rounding to single precision goes through memory: the compiler
  // otherwise drops the round trip double -> float -> double in the x86-64
  // build, and the two executables would disagree.
  volatile float fx = float(x), fy = float(y);
  const std::complex<double> w = wwerf({double(fx), double(fy)});
  wr = w.real();
  wi = w.imag();
}
