// The complex error function at single-precision arguments, for the
// beam-beam kicks of tracking and of the beam-beam element map.
#include "track/cp.h"

#include <complex>

#include "store/kernel.h"

void cperrf(double x, double y, double& wr, double& wi) {
  const std::complex<double> w = wwerf({double(float(x)), double(float(y))});
  wr = w.real();
  wi = w.imag();
}
