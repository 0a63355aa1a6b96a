// Orbit correction: the process routine comain (code 21), CORRECT and
// MICADO, the least-squares solver htlsq, the correction step, the
// listings, the orbit, setting and dispersion files, corrector and monitor
// activation, the closed-orbit guess, and the correction table. Its
// exchange buffer codata and the words of its table banks are in
// optics/codata.h: the element maps, the orbit threader, the optics tables
// and tracking read them.
//
// Correction table of the used line (SEQ link -6), bank COTB: one
// structural link per position, 8 data words: 1-2 corrector counts x, y,
// 3-4 monitor counts x, y, 5-8 the half phase advances (two doubles).
// Link -p holds the table bank of position p (numeric ID p, 18 data words
// = 9 doubles laid out as codata words 1-9):
//
//   DCOR  corrector (class 14-16)  link -1 next DCOR
//   DMON  monitor   (class 17-19)  link -1 next DMON
//   DELM  quadrupole, sextupole, multipole (5, 6, 8)
//                                  link -1 next DELM, -2 the element bank
//
// Status bits of DCOR and DMON (from 1):
//
//   bit   |    6     |    5     |    4    |    3    |    2    |    1    |
//   DCOR  | active y | active x |  set y  |  set x  | acts y  | acts x  |
//   DMON  |  disp y  |  disp x  | orbit y | orbit x | reads y | reads x |
//   (set: has a setting; disp, orbit: that reading is valid)
//
// Bits 1-2 never change after building. The chains start at SEQ reference
// links -12 (DCOR), -13 (DMON), -14 (DELM), in position order.
#pragma once

#include <cstdint>
#include <string_view>

#include "optics/codata.h"
#include "store/mz.h"

// "/COLINK/" (5 reference links): 0 table of a file command, 1 its row
// buffer, 2-4 the last DCOR, DMON, DELM chained while the table is built.
inline constexpr int kClTab = 0, kClBuf = 1, kClCor = 2, kClMon = 3, kClElm = 4;
extern LinkArea colink;

// COTB data words (8, integers for the exchange file):
//
//   | 1-2 correctors x, y | 3-4 monitors x, y | 5-6 codata 11 | 7-8 codata 12 |
inline constexpr int kCtCount = 1;  // words 1-4 codata words 16-19
inline constexpr int kCtHmux = 5;   // words 5-6 codata word 11 (double)
inline constexpr int kCtHmuy = 7;   // words 7-8 codata word 12 (double)

// Status bits of the table banks.
inline constexpr int kCoActs = 1;    // + plane - 1: acts / reads in the plane
inline constexpr int kCoSet = 3;     // + plane - 1: has a setting / orbit valid
inline constexpr int kCoActive = 5;  // + plane - 1: active / dispersion valid

inline bool cobit(int32_t l, int bit) { return (IQ(l) >> (bit - 1)) & 1; }
inline void cosetb(int32_t l, int bit, bool v) {
  if (v)
    IQ(l) |= int32_t(1u << (bit - 1));
  else
    IQ(l) &= ~int32_t(1u << (bit - 1));
}
// Copy a table bank's 9 doubles into codata words 1-9, and back.
void coget(int32_t l);
void coput(int32_t l);

// ------------------------------------------------------------ process
// Process code 21: 1 CORRECT, 2 GETORBIT, 3 PUTORBIT, 4 GETKICK, 5 PUTKICK,
// 6 MICADO, 7 GETDISP, 8 PUTDISP, 9 USEKICK, 10 USEMONITOR, 11 COGUESS;
// 12-20 nothing; others usercm. Empties the working space afterwards.
void comain(int ipr, int isp);
// CORRECT and MICADO on the current command bank.
void cocorr();
void comica();

// ------------------------------------------------------------ least squares
// MICADO: choose up to iter (in; 0 all, < 0 none; out the number used) of
// the n columns of A (m x n, column-major, destroyed) one at a time to
// cancel b (m, destroyed) until the r.m.s. residual is at most tol; x (n,
// out) the values in input column order, r (m, out) the residual b - A x;
// ip, rho, xi (n) work. r must not share storage with b.
void htlsq(double* a, double* b, int m, int n, double tol, int& iter, double* x, int32_t* ip,
           double* r, double* rho, double* xi);

// ------------------------------------------------------------ correction step
// One correction of one plane (1 x, 2 y) with at most nkick correctors:
// orbit only (colorb) or orbit and weighted dispersion (coldis). ok (out)
// true when the plane needed or allowed no correction.
void colorb(int nkick, int plane, bool& ok);
void coldis(int nkick, int plane, bool& ok);
// Chain walkers: monitors with a valid orbit (cogmon) or dispersion
// (cogdis) reading, active correctors (cogkik); n (out) the count.
void cogmon(int plane, double* orbit, double* beta, double* phase, int& n);
void cogdis(int plane, double* orbit, double* disp, double* beta, double* phase, int& n);
void cogkik(int plane, double* kick, double* beta, double* phase, int& n);
// Response matrices: orbit (nm x nc) and orbit plus weighted dispersion
// (2 nm x nc), leading dimension nm or 2 nm.
void comorb(bool symm, int plane, double* a, int nm, int nc, const double* betm, const double* phim,
            const double* betc, const double* phic);
void comdis(bool symm, int plane, double* a, int nm, int nc, const double* betm, const double* phim,
            const double* betc, const double* phic);
// Subtract x from the kicks of the correctors active in the plane, mark
// them set, drop the cached maps of the used line.
void coskik(int plane, const double* x);

// ------------------------------------------------------------ listings
// Corrector strengths and monitor readings on the PRINT stream; mode 0-3
// (0, 1 summary only, 2 counted banks, 3 all); copdis returns the r.m.s.
// readings (mm) and dispersions (m) per plane.
void copkik(int mode, std::string_view title);
void copdis(int mode, std::string_view title, double* rrms, double* drms);

// ------------------------------------------------------------ files
void cormon();  // GETORBIT
void cowmon();  // PUTORBIT
void corkik();  // GETKICK
void cowkik();  // PUTKICK
void cordis();  // GETDISP
void cowdis();  // PUTDISP

// ------------------------------------------------------------ activation, guess
void coukik();
void coumon();
// ensrng callbacks: a2 the switch (1 on, 0 off); counts in cocnts.
void cofkik(int pos, int& a1, int a2, int& eflag);
void cofmon(int pos, int& a1, int a2, int& eflag);
// COGUESS: the closed-orbit guess, tolerance and automatic update.
void coguess();

// ------------------------------------------------------------ table
// Build the correction table of the used line once, or reload its counts
// and half phases into codata; eflag (the statement's flag) set when the
// reference optics is unstable or the line is too long.
void cotble(int32_t& eflag);
// Model monitor readings from the orbit and map just found by tmturn.
void cofill();
