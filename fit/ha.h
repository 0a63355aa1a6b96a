// HARMON: the chromatic and resonance analysis of process 19 (HARMON ...
// ENDHARM), its lattice tables, its fit quantities and its two fits.
//
// Words of records are counted from 1 in the comments, arrays from 0.
//
//   halink "/HALINK/" (5 reference links): | 1 HARM-LNG | 2 its row buffer |
//     | 3 HARM-SHT | 4 its row buffer | 5 the working line seen at the start |
//   HARM-LNG (17 doubles per row, row i the values after position i, row
//     first-1 the start values): BETX ALFX AMUX BETY ALFY AMUY X PX Y PY T
//     PT DX DPX DY DPY S.
//   HARM-SHT (12 doubles, rows of element positions): BXBAR BYBAR DXBAR
//     DYBAR MUXBAR MUYBAR BXBARP BYBARP DXBARP DXBARPP DYBARP DYBARPP.
//   hafbad (84): 1-21 designs, 22-42 current values, 43-63 weights, 64-84
//     effective weights of the 21 fit quantities.
//
// The analyses read copies of both tables held by this module (filled when
// the tables are written) and write their per-element columns back into
// HARM-SHT at the end of each command, so that the fit's residual calls
// never go through the table store.
#pragma once

#include <cstdint>
#include <vector>

#include "store/mz.h"

inline constexpr int kHaLng = 0, kHaLngBuf = 1, kHaSht = 2, kHaShtBuf = 3, kHaLine = 4;
extern LinkArea halink;

struct Harchr {
  char name[2][16];
};
extern Harchr harchr;
// Scale factors of the horizontal, vertical and momentum amplitudes.
inline constexpr int kHrFx = 0;  // word 1 fx
inline constexpr int kHrFy = 1;  // word 2 fy
inline constexpr int kHrFp = 2;  // word 3 fp
struct Harflt {
  double w[3];
};
extern Harflt harflt;
inline constexpr int kHfDesign = 0, kHfValue = 21, kHfWeight = 42, kHfEff = 63;
struct Hafbad {
  double w[84];
};
extern Hafbad hafbad;

// Columns of the two tables (0-based).
inline constexpr int kLBetx = 0, kLAlfx = 1, kLMux = 2, kLBety = 3, kLAlfy = 4, kLMuy = 5,
                     kLDx = 12, kLDpx = 13, kLS = 16, kLCols = 17;
inline constexpr int kSBx = 0, kSBy = 1, kSDx = 2, kSDy = 3, kSMux = 4, kSMuy = 5, kSBxp = 6,
                     kSByp = 7, kSDxp = 8, kSDxpp = 9, kSCols = 12;

// The module's copies of the tables and the element positions of the range.
struct Hatabs {
  std::vector<double> lng;     // 17 per position, index = position
  std::vector<double> sht;     // 12 per position
  std::vector<int32_t> elems;  // element positions first..last
  int first = 0, last = 0, nsup = 1, npos = 0;
  bool symm = false;
  double qx = 0.0, qy = 0.0, circ = 0.0;  // tunes and circumference of the start
  bool valid = false;
  const double* row(int i) const { return &lng[size_t(i) * kLCols]; }
  double* srow(int i) { return &sht[size_t(i) * kSCols]; }
};
extern Hatabs hatabs;

// ------------------------------------------------------------ mode
void hamain(int ipr, int isp);
void habegn();
void haweig();
// The working line is still the one the mode started on; else an error
// under rout and false.
bool haline(const char* rout);
// Warning under rout for a vanishing denominator of the term named what.
void hazero(const char* rout, const char* what);
// 1 / s, or 0 with the warning when |s| < 1e-10.
double hadiv(double s, const char* rout, const char* what);

// ------------------------------------------------------------ tables, strengths
void halong();
void hashrt();
// Per-element columns of the copy into HARM-SHT.
void hasync();
// Strengths of the current element (refer word 7): angle, k1l, k2l, k3l, k4l.
void hastrg(double& angle, double& k1l, double& k2l, double& k3l, double& k4l);
// The same for the element at position i of the working line; its class
// code into cls (0 when no element).
void hastrp(int i, double* k, int& cls);

// ------------------------------------------------------------ analyses
void hachcl(double& qx, double& qy);
void hachrm();
void hadtun(double* t2x, double* t2y, double* t3x, double* t3y);
// hadtun with its terms summed into the second and third order tune
// derivatives, values 3-6 of the HARMON value array v.
void ha_tune_sums(double* t2x, double* t2y, double* t3x, double* t3y, double* v);
void haddsp(int level, double& d1ip, double& d2ip, double& d1sp, double& d2sp);
void hadbet(int level, double& bxip, double& byip, double& bxsp, double& bysp);
void hareso(int level, double& rxip, double& ryip, double& rxsp, double& rysp);
void haatun(int level, double& dqxdex, double& dqydey, double& dqydex);
void hafunc();
void hathin(int level);
void hapave();

// ------------------------------------------------------------ fits
void havary();
void hacell();
void hafcn(int m, int n, const double* x, double* fvec, int& iflag);
void haprnt(const char* title);
void hatune();
void hacfit(int iprint, double tx, double ty, double prec);

// ------------------------------------------------------------ fourth order
void haresc();
void harsig(bool disp, int nx, int ny, int p, double* sum, double& random);
void ha4sum(int j1, int k1, int l1, int m1, int j2, int k2, int l2, int m2, int p, double* result);
void ha4ana();
