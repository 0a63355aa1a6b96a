// Ring parameters: the element parameter vector shared with plotting, and
// the numerical routines of the ring-parameter calculation (a bracketing
// root finder and an adaptive Gauss-Legendre quadrature, each in two
// instances because one use runs inside another; both are re-entrant).
#pragma once

#include <cstdint>

// Function of one variable with an opaque parameter block.
using BmFunc = double (*)(double x, void* par);

// Nine doubles describing element bank le (length, bend angle, gradients,
// tilt, pole-face angles, kicks by element kind) into v. For kickers the
// corrector setting of the current position (refer word 5) goes into the
// first two doubles of codata (0 without a corrector bank) and is added to
// the kicks.
void bmgelm(int32_t le, double* v);

// Zero of f(x, par) between a and b (Muller's quadratic interpolation
// safeguarded by bisection); eps the relative tolerance, maxf the largest
// number of counted evaluations. x (out) the result; ierr (out) 0 success,
// 1 no sign change (x the midpoint), 2 evaluation budget exhausted.
void bmfdz1(BmFunc f, void* par, double a, double b, double eps, int maxf, double& x, int& ierr);
void bmfdz2(BmFunc f, void* par, double a, double b, double eps, int maxf, double& x, int& ierr);

// Integral of f(s, par) from a to b by 8- and 16-point Gauss-Legendre rules
// compared on halved subintervals; eps the relative accuracy. ierr (out) 1
// and the result 0 when the accuracy cannot be reached.
double bmgau1(BmFunc f, void* par, double a, double b, double eps, int& ierr);
double bmgau2(BmFunc f, void* par, double a, double b, double eps, int& ierr);
