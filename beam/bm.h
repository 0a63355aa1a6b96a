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

// ------------------------------------------------------------ ring-parameter records
// Word k of the design (counted from 1) is w[k - 1]; the accessors below
// take design numbers.
//   bmpmrl: 1-18 parameters, 19-98 the values V1..V80 (value k word 18+k)
//   bmpmin: 1-24 integers, 25-104 value flags (flag k word 24+k)
//   bmpmlg: 8 switches; bmpmcv: 9 RF data; bmpmel: 6 element data
//   bmpmch: element name (16), keyword name (16), 80 labels of 40
struct Bmpmrl {
  double w[98];
};
struct Bmpmin {
  int32_t w[104];
};
struct Bmpmlg {
  bool w[8];
};
struct Bmpmcv {
  double w[9];
};
struct Bmpmel {
  double w[6];
};
struct Bmpmch {
  char c[3232];
};
// Counters of the three warnings limited to 10 per command.
inline constexpr int kBeSync = 0;  // "x > 1 in asin(x)" of bmsync
inline constexpr int kBeVdat = 1;  // "x > 1 in acos(x)" of bmvdat
inline constexpr int kBeCoup = 2;  // no real root of bmcoup
struct Bmerrc {
  int32_t w[3];
};
extern Bmpmrl bmpmrl;
extern Bmpmin bmpmin;
extern Bmpmlg bmpmlg;
extern Bmpmcv bmpmcv;
extern Bmpmel bmpmel;
extern Bmpmch bmpmch;
extern Bmerrc bmerrc;

// ------------------------------------------------------------ ring-parameter routines
// The BMPM command (optics subprocess 21).
void bmmain();
// Start-up of one command: counters, labels, RF defaults, range, banks.
void bmini1();
// Command attributes into the records; ierr 1 for an invalid listing range.
void bmgcmd(int& ierr);
// Element scan: ierr 0 or 1-6 (see the report), jerr the element index.
void bmini2(int& ierr, int& jerr);
// Element k (clamped to 1..count) made current with its entrance functions
// in optic1 and its data in bmpmel and bmpmch.
void bmeget(int k);
// Data vector (9) of cavity j of CAVS; its bank becomes the current element.
void bmgcav(int j, double* cav);
// Selection test: i1 <= i <= i2 or bit 9 of the flag word.
bool bmusrg(int i, int i1, int i2, int32_t flag);
// Radiation integrals and lattice-derived parameters.
void bminti();
void bmipar();
double bmhavr(double d0, double d0p, double b0, double b0p, double el, double rho, double s,
              double phi, double sn, double cs, double k2, double k3);
double bmbetv(double s, void* par);
// Energy-dependent quantities, coupling, currents and RF (energies in eV).
void bmbcon(double e);
void bmcdep(double kappa);
void bmcurr(double e, bool pgiven, bool igiven);
void bmludq(const double* cur, double* n, double* lum, double* dq, double& tau);
void bmcoup(double& kappa);
void bmsync(double e);
void bmvdat(double v, double e, double cur);
void bmvolt(double e, double cur, double& v, double& x);
double bmzpow(double cur, void* e);
double bmvpow(double e, void*);
void bmenpw(int& ierr);
void bmpowr(double e, double cur, double& p, double& psi, double& betac);
// Per-element sizes, radiation, sensitivities and the Touschek lifetime.
void bmtall();
double bmjvav(double s, void* par);
double bmjofs(double x, void* par);
// The report and the beam update.
void bmzwrt();
void bmzfmt(const char* templ, int w, int d, const double* values, char* format);
void bmstor();
