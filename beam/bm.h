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
// bmpmch (characters from 0): | 1-16 element name | 17-32 keyword name |
// | 33-3232 80 labels of 40 |
inline constexpr int kChName = 0;       // characters 1-16 element name
inline constexpr int kChKey = 16;       // characters 17-32 keyword name
inline constexpr int kChLabel = 32;     // characters 33-3232 the 80 labels
inline constexpr int kChLabelLen = 40;  // characters per label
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
// Names of the words above, by design number (the accessors of
// beam/bmrec.h take these):
//
//   bmpmrl | 1-18 parameters kR* | 19-98 values V1..V80 kV* (V(k) word 18+k) |
//   bmpmin | 1-24 integers kI*   | 25-104 value flags (F(k) word 24+k, kV*) |
namespace bmr {
// bmpmrl words 1-18, by design number (bmr::R).
enum : int {
  kRDelq = 1,       // word 1 DELQ, beam-beam tune-shift limit
  kRBucket = 2,     // word 2 BUCKET, bucket half-height in energy spreads
  kRI4i2 = 3,       // word 3 I4I2, imposed I4/I2
  kRCoup = 4,       // word 4 coupling factor
  kRTauq = 5,       // word 5 TAUQ, quantum lifetime, min
  kRExdata = 6,     // word 6 EXDATA, horizontal emittance, 1e-6 m rad
  kRFx = 7,         // word 7 FX, horizontal size factor of the listing
  kRFy = 8,         // word 8 FY, vertical size factor
  kRHml = 9,        // word 9 higher-mode loss factor, V/pC
  kRDytol = 10,     // word 10 DYTOL, largest vertical dispersion at the IP, m
  kRRadius = 11,    // word 11 mean radius, m
  kREnergy = 12,    // word 12 beam energy, GeV
  kREnergyEv = 13,  // word 13 beam energy, eV
  kRPower = 14,     // word 14 RF power of the active cavities, MW
  kRTauqSec = 15,   // word 15 quantum lifetime, s
  kRMassEv = 16,    // word 16 rest energy, eV
  kRCompton = 17,   // word 17 reduced Compton wavelength, m
  kRGamma = 18,     // word 18 Lorentz factor
};
// bmpmrl values V1..V80 (words 19-98) and their flags, by value number
// (bmr::V, bmr::F).
enum : int {
  kVI1 = 1,          // value 1 I1 = int[D/rho], m
  kVI2 = 2,          // value 2 I2 = int[1/rho**2], 1/m
  kVI3 = 3,          // value 3 I3 = int[1/abs(rho)**3]
  kVI4 = 4,          // value 4 I4 = int[(1/rho**2+2K)*D/rho]
  kVI5 = 5,          // value 5 I5 = int[H/abs(rho)**3]
  kVI6x = 6,         // value 6 I6X = int[K**2*betx]
  kVI6y = 7,         // value 7 I6Y = int[K**2*bety]
  kVI7x = 8,         // value 8 I7X, sextupoles with betx**2
  kVI7y = 9,         // value 9 I7Y, with bety**2
  kVI7xy = 10,       // value 10 I7XY, with betx bety
  kVI8x = 11,        // value 11 I8X, abs(K)**3 with betx**1.5
  kVI8y = 12,        // value 12 I8Y, with bety**1.5
  kVI9x = 13,        // value 13 I9X, abs(K2)**3 with betx**3
  kVI9y = 14,        // value 14 I9Y, with bety**3
  kVZetmax = 15,     // value 15 ZETMAX, largest polarization, percent
  kVI8 = 16,         // value 16 I8 = int[K**2*D**2]
  kVSjxd = 17,       // value 17 SJXD = dJx/ddelta
  kVSjyd = 18,       // value 18 SJYD = dJy/ddelta
  kVSjed = 19,       // value 19 SJED = dJe/ddelta
  kVAlfa = 20,       // value 20 momentum compaction
  kVDeJx = 21,       // value 21 dE/E that makes Jx vanish
  kVSi4i2 = 22,      // value 22 SI4I2 = I4 / I2
  kVTrev = 23,       // value 23 one-turn time, s
  kVFrev = 24,       // value 24 revolution frequency, Hz
  kVJx = 25,         // value 25 JX, horizontal partition number
  kVJy = 26,         // value 26 JY
  kVJe = 27,         // value 27 JE
  kVBetxIp = 28,     // value 28 beta_x at IP, m
  kVBetyIp = 29,     // value 29 beta_y at IP, m
  kVDxIp = 30,       // value 30 D_x at IP, m
  kVDyIp = 31,       // value 31 D_y at IP, m
  kVCavImp = 32,     // value 32 cavity shunt impedance, ohm
  kVHmLoss = 33,     // value 33 higher-mode loss, MeV/A
  kVTauz = 34,       // value 34 tau_z, bunch spacing over filling time
  kVCurrent = 35,    // value 35 beam current, A
  kVVolt = 36,       // value 36 RF voltage, V
  kVU0 = 37,         // value 37 radiation loss per turn, MeV
  kVTaux = 38,       // value 38 damping time tau_x, s
  kVTauy = 39,       // value 39 damping time tau_y, s
  kVTaue = 40,       // value 40 damping time tau_e, s
  kVSige = 41,       // value 41 sigma_e, relative energy spread
  kVSigx0 = 42,      // value 42 sig_x_0, m
  kVSigy0 = 43,      // value 43 sig_y_0 (0)
  kVEx0 = 44,        // value 44 E_x_0, natural emittance, m rad
  kVExc = 45,        // value 45 E_x_c, with coupling
  kVEyc = 46,        // value 46 E_y_c, with coupling
  kVSigxc = 47,      // value 47 sig_x_c, m
  kVSigyc = 48,      // value 48 sig_y_c, m
  kVSigxT = 49,      // value 49 sig_x_T, with dispersion, m
  kVSigyT = 50,      // value 50 sig_y_T, m
  kVSigBucket = 51,  // value 51 sigma_bucket, bucket energy acceptance
  kVSigBrems = 52,   // value 52 sigma_brems, m**2
  kVBgam0 = 53,      // value 53 beam-gamma_0
  kVIx = 54,         // value 54 I_x, current of the horizontal tune shift, A
  kVIy = 55,         // value 55 I_y, A
  kVNx = 56,         // value 56 n_x, particles per beam
  kVNy = 57,         // value 57 n_y
  kVLx = 58,         // value 58 L_x, luminosity, 1/(m**2 s)
  kVLy = 59,         // value 59 L_y
  kVDqx = 60,        // value 60 delta_q_x
  kVDqy = 61,        // value 61 delta_q_y
  kVDqc = 62,        // value 62 delta_q_c, the larger of 60 and 61
  kVTauBrems = 63,   // value 63 tau_brems, s
  kVBgam = 64,       // value 64 beam_gamma, energy loss over RF voltage
  kVHmVolt = 65,     // value 65 higher-mode voltage loss, V
  kVPhis = 66,       // value 66 phi_s, synchronous phase, rad
  kVSigz = 67,       // value 67 sig_z, bunch length, m
  kVNus = 68,        // value 68 nu_s, synchrotron tune
  kVFs = 69,         // value 69 f_s, synchrotron frequency, Hz
  kVPsiRf = 70,      // value 70 psi_rf, detuning angle, rad
  kVBetaRf = 71,     // value 71 beta_rf, cavity coupling factor
  kVPowerW = 72,     // value 72 RF power, W
  kVDfrf = 73,       // value 73 DFRF, RF frequency change, MHz
  kVBrho = 74,       // value 74 B_rho, T m
  kVTousch = 75,     // value 75 Touschek lifetime, s
  kVPolTime = 76,    // value 76 polarization time, s
  kVSqx = 77,        // value 77 SQX
  kVSqy = 78,        // value 78 SQY
  kVSbx = 79,        // value 79 SBX
  kVSby = 80,        // value 80 SBY
};
// bmpmin words 1-16, by design number (bmr::I); 25-104 the value flags.
enum : int {
  kINip = 1,         // word 1 number of interaction points
  kIFirst = 2,       // word 2 first position of the listing range
  kILast = 3,        // word 3 last position of the listing range
  kIElFirst = 4,     // word 4 first element inside the listing range
  kIElLast = 5,      // word 5 last element inside the listing range
  kIIp = 6,          // word 6 interaction-point element
  kIRngFirst = 7,    // word 7 first position of the used range
  kIRngLast = 8,     // word 8 last position of the used range
  kINsup = 9,        // word 9 superperiods, doubled when symmetric
  kINelem = 10,      // word 10 elements in the range
  kINcav = 11,       // word 11 active RF cavities
  kIBeamEn = 12,     // word 12 1 while the energy is the beam's
  kICoupGiven = 13,  // word 13 1 when the coupling factor was given
  kITauqGiven = 14,  // word 14 1 when TAUQ was given
  kIFlag = 15,       // word 15 flag word of the current position
  kICavData = 16,    // words 16-24 set when cavity impedance and length are known
  kIKeepHarm = 24,   // word 24 keep the cavities' harmonic number
};
// bmpmlg switches (bmr::L): 1-5 attributes 12-16, 7 attribute 17.
enum : int {
  kLRad = 1,       // word 1 radiation figures per element
  kLOrbit = 2,     // word 2 orbit sensitivities, mean betas in bends
  kLTousch = 3,    // word 3 Touschek lifetime
  kLOneBeam = 4,   // word 4 one beam
  kLPower = 5,     // word 5 energy from the RF power
  kLSpare = 6,     // word 6 cleared, never set
  kLHalfTauz = 7,  // word 7 halve tau_z
  kLSymm = 8,      // word 8 symmetric line
};
// bmpmcv RF data (bmr::CV).
enum : int {
  kCvVolt = 1,    // word 1 total voltage, MV
  kCvLag = 2,     // word 2 detuning angle 2 pi x lag
  kCvFreq = 3,    // word 3 RF frequency, MHz
  kCvLength = 4,  // word 4 total cavity length, m
  kCvCoup = 5,    // word 5 coupling factor
  kCvPower = 6,   // word 6 total power, MW
  kCvShunt = 7,   // word 7 shunt impedance, MOhm/m
  kCvFill = 8,    // word 8 filling time, microseconds
  kCvHarm = 9,    // word 9 harmonic number
};
// bmpmel element data (bmr::EL).
enum : int {
  kElLength = 1,  // word 1 length, m
  kElAngle = 2,   // word 2 bend angle, rad
  kElK1 = 3,      // word 3 minus K1
  kElK2 = 4,      // word 4 minus K2
  kElE1 = 5,      // word 5 entrance pole-face angle
  kElE2 = 6,      // word 6 exit pole-face angle
};
}  // namespace bmr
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
