// Matching: the mode of process 17 (MATCH, CELL ... ENDMATCH), its
// variables, constraints, penalty walk, start optics and minimisers.
//
// Words of records are counted from 1 in the comments, arrays from 0.
//
//   mtlink "/MTLINK/" (13 links; 1-3 structural, 4-13 reference):
//     |  1 SMAT (position structure)  |  2 constraint chain  |  3 BVAR chain  |
//     |  4 MATCH's LINE               |  5 LINE of the constraint in hand    |
//     |  6 start values in use        |  7, 8 BETASPLT of sequences 1, 2     |
//     |  9 global procedure           | 10 constraint bank in hand           |
//     | 11 bank of the variable       | 12 BVAR in hand  | 13 scratch        |
//   SMAT: link -i the MSUB of sequence i; MSUB link -p the CCM chain of
//   position p (newest first). CCM: link -1 its constraint bank, data word 1
//   the code (1 CONSTRAINT, 2/3 COUPLE start/end, 4/5 RMATRIX, 6/7 TMATRIX).
//
//   BVAR (23 data words): | 1 34 | 2 limit code | 3 attribute | 4 260 |
//     | 5-6 value at VARY | 7-8 step | 9-10 lower | 11-12 upper | 13-14 0 |
//     | 15 133 | 16-19 bank name | 20-23 attribute name |  link -1 the bank
//   CNST/CPLE (326 data words, links: -1 LINE, -2 copied expressions,
//     -3 BETA0 bank): | 1 578 | 2-37 kinds | 38 4612 | 39-110 minima |
//     | 111-182 maxima | 183-254 saved values | 255-326 weights |
//   RMAT (216): | 1-72 inverse R at start | 73-144 targets | 145-216 weights |
//   TMAT (1368): | 1-72 inverse R | 73-504 inverse T | 505-936 targets |
//     | 937-1368 weights |
//
// Bank addresses are kept only in mtlink, refer and bank links: any call
// that books or drops banks may move them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "store/mz.h"

// ------------------------------------------------------------ records
inline constexpr int kMlSmat = 0, kMlCons = 1, kMlVar = 2, kMlLine = 3, kMlCline = 4, kMlStart = 5,
                     kMlSplt = 6, kMlProc = 8, kMlCurCons = 9, kMlBank = 10, kMlCurVar = 11,
                     kMlScratch = 12;
extern LinkArea mtlink;

// CCM (one per constraint at a position): link -1 its constraint bank.
inline constexpr int kCmCons = 1;  // link -1 the CNST, CPLE, RMAT or TMAT bank
inline constexpr int kCmCode =
    1;  // word 1 code: 1 CONSTRAINT, 2/3 COUPLE, 4/5 RMATRIX, 6/7 TMATRIX

// BVAR (23 data words, link -1 the bank of the variable).
inline constexpr int kBvBank = 1;    // link -1 the bank that holds the parameter
inline constexpr int kBvCtl1 = 1;    // word 1 control word 34 (2 integers follow)
inline constexpr int kBvCode = 2;    // word 2 limit code
inline constexpr int kBvAttr = 3;    // word 3 attribute number in the bank
inline constexpr int kBvCtl2 = 4;    // word 4 control word 260 (the doubles follow)
inline constexpr int kBvValue = 5;   // words 5-6 value at VARY
inline constexpr int kBvStep = 7;    // words 7-8 step
inline constexpr int kBvLower = 9;   // words 9-10 lower limit
inline constexpr int kBvUpper = 11;  // words 11-12 upper limit
inline constexpr int kBvSpare = 13;  // words 13-14 0
inline constexpr int kBvCtl3 = 15;   // word 15 control word 133 (the texts follow)
inline constexpr int kBvName = 16;   // words 16-19 bank name (the VREF text words)
inline constexpr int kBvAname = 20;  // words 20-23 attribute name
inline constexpr int kBvWords = 23;  // data words

// CNST, CPLE (326 data words): the kind of function f (1..36) at word
// kCsKindF + f, its minimum at words kCsMinF + 2 f and so on.
inline constexpr int kCsLine = 1;      // link -1 LINE
inline constexpr int kCsExpr = 2;      // link -2 copied expressions
inline constexpr int kCsBeta0 = 3;     // link -3 BETA0 bank
inline constexpr int kCsCtl1 = 1;      // word 1 control word 578 (36 integers follow)
inline constexpr int kCsKind = 2;      // words 2-37 kinds
inline constexpr int kCsCtl2 = 38;     // word 38 control word 4612 (288 words follow)
inline constexpr int kCsMin = 39;      // words 39-110 minima
inline constexpr int kCsMax = 111;     // words 111-182 maxima
inline constexpr int kCsSaved = 183;   // words 183-254 saved values
inline constexpr int kCsWeight = 255;  // words 255-326 weights
inline constexpr int kCsWords = 326;   // data words
inline constexpr int kCsKindF = kCsKind - 1, kCsMinF = kCsMin - 2, kCsMaxF = kCsMax - 2,
                     kCsWeightF = kCsWeight - 2;

// RMAT (216 data words) and TMAT (1368), doubles.
inline constexpr int kRxInv = 1;       // words 1-72 inverse R at start
inline constexpr int kRxTarget = 73;   // words 73-144 targets
inline constexpr int kRxWeight = 145;  // words 145-216 weights
inline constexpr int kRxWords = 216;   // data words
inline constexpr int kTxInvR = 1;      // words 1-72 inverse R at start
inline constexpr int kTxInvT = 73;     // words 73-504 inverse T at start
inline constexpr int kTxTarget = 505;  // words 505-936 targets
inline constexpr int kTxWeight = 937;  // words 937-1368 weights
inline constexpr int kTxWords = 1368;  // data words

// minint words (0-based).
inline constexpr int kMiLimFlag = 0, kMiCovar = 1, kMiCflag = 2, kMiMode = 3, kMiLevel = 4,
                     kMiStrat = 5, kMiNcon = 6, kMiNvar = 7, kMiCalls = 8, kMiLimit = 9;
struct Minint {
  int32_t w[10];
};
extern Minint minint;

// Raises the call limit by a minimiser's allowance, held at the largest
// count a word can take so that huge CALLS never wrap it negative.
inline void mt_allow_calls(int32_t calls) {
  const int64_t limit = int64_t(minint.w[kMiLimit]) + calls;
  minint.w[kMiLimit] = int32_t(limit > INT32_MAX   ? INT32_MAX
                               : limit < INT32_MIN ? INT32_MIN
                                                   : limit);
}

// A minimiser's tolerance: command attribute 1 (default deflt) into mindbl.
double mt_tol(double deflt);
// Warnings of routine rout when the problem has no constraints (m) or no
// variables (n); true when it has both.
bool mt_seen(const char* rout, int m, int n);

// mindbl: 1 estimated distance, 2 penalty, 3 tolerance, 4 error definition.
inline constexpr int kMdEdm = 0, kMdPen = 1, kMdTol = 2, kMdUp = 3;
struct Mindbl {
  double w[4];
};
extern Mindbl mindbl;

// Method name (8 characters) and status (16 characters).
struct Minchr {
  char method[8];
  char status[16];
};
extern Minchr minchr;

// CPU seconds at the start and at the end of the mode.
inline constexpr int kMtTimeStart = 0;  // word 1 CPU seconds at the start
inline constexpr int kMtTimeEnd = 1;    // word 2 CPU seconds at the end
struct Minflt {
  float w[2];
};
extern Minflt minflt;

// 1 a constraint seen; 2 orbit flag; 3 RMATRIX; 4 TMATRIX; 5 chromatic.
inline constexpr int kMfCons = 0, kMfOrbit = 1, kMfRmat = 2, kMfTmat = 3, kMfChrom = 4;
struct Mtcflg {
  bool w[5];
};
extern Mtcflg mtcflg;

// Sequences of the mode: names of sequences 1, 2 and of their BETA0 banks.
struct Dmatchc {
  char seq[2][16];
  char beta0[2][16];
};
extern Dmatchc dmatchc;
// 1 number of sequences (0: the working line, set up by HARMON); 2 the
// sequence in hand.
inline constexpr int kDmNseq = 0;  // word 1 number of sequences
inline constexpr int kDmSeq = 1;   // word 2 the sequence in hand (1 or 2)
struct Dmatchi {
  int32_t w[2];
};
extern Dmatchi dmatchi;
struct Dmatchl {
  bool w[2];
};
extern Dmatchl dmatchl;
// First and last position of each sequence's range.
struct Tmptmp {
  int32_t first[2];
  int32_t last[2];
};
extern Tmptmp tmptmp;

// Constraint work record: kinds, minima, maxima, weights, current values.
struct Mtccon {
  int32_t kind[36];
  double vmin[36];
  double vmax[36];
  double weight[36];
  double value[36];
};
extern Mtccon mtccon;
// Current weights of the 36 functions.
struct Mtcwgt {
  double w[36];
};
extern Mtcwgt mtcwgt;
// Map of the range in hand (R 36, T 216), its targets and weights (216 each).
struct Mtcmtx {
  double r[36];
  double t[216];
  double target[216];
  double weight[216];
};
extern Mtcmtx mtcmtx;
// Variable in hand: value, step, lower, upper, limit code.
struct Mtcvar {
  double value, step, lower, upper;
  int32_t code;
};
extern Mtcvar mtcvar;

// Global constraints: targets of sequences 1 and 2 (1-29, 30-58), weights
// (59-87); counts and attribute types per sequence; the three switches.
inline constexpr int kMgTarget = 0;   // words 1-29, 30-58 targets of sequence 1, 2
inline constexpr int kMgSlots = 29;   // quantities per sequence
inline constexpr int kMgWeight = 58;  // words 59-87 weights
struct Mtfrgo {
  double w[87];
};
extern Mtfrgo mtfrgo;
// 1 number of quantities of the last command; 2 cleared at start; 3-34 and
// 35-66 attribute types of sequences 1, 2; 67 the stream of "CALL".
inline constexpr int kMuCount = 0;    // word 1 quantities of the last command
inline constexpr int kMuClear = 1;    // word 2 cleared at start
inline constexpr int kMuTypes = 2;    // words 3-34, 35-66 attribute types of sequence 1, 2
inline constexpr int kMuNtypes = 32;  // attribute types per sequence
inline constexpr int kMuCall = 66;    // word 67 stream of "CALL"
struct Mtirgo {
  int32_t w[67];
};
extern Mtirgo mtirgo;
inline constexpr int kMbTrack = 0;     // word 1 some tracking quantity (10-28) given
inline constexpr int kMbRelative = 1;  // word 2 relative end coordinates
inline constexpr int kMbStatic = 2;    // word 3 some static quantity (1-9) given
struct Mtlrgo {
  bool w[3];
};
extern Mtlrgo mtlrgo;

// Names (4 characters) and default weights of the 36 constraint functions.
extern const char kMtDict[36][5];
extern const double kMtWorig[36];

// Residual routine (m residuals, n variables, x in, fvec out, iflag out:
// 0 valid, else the point is unstable).
using Mtfun = void (*)(int m, int n, const double* x, double* fvec, int& iflag);
// One counted evaluation of fcn at x: penalty f (out) of a stable point;
// false when unstable.
bool mt_eval(Mtfun fcn, int m, int n, const double* x, double* fvec, double& f);
// The penalty f of the start point is a number; else the warning of routine
// rout and false (the minimiser stops, the variables unchanged).
bool mt_finite_start(const char* rout, double f);
// Counted evaluation of the start point x: its penalty f (out) into the
// penalty and distance words of mindbl. False, with the warning of routine
// rout, when the point is unstable or its penalty is not a number.
bool mt_start_point(const char* rout, Mtfun fcn, int m, int n, const double* x, double* fvec,
                    double& f);

// ------------------------------------------------------------ mode
// Process 17: the mode guard and the dispatch on the subprocess code.
void mtmain(int ipr, int isp);
// Reset the matching state and book the position structure.
void mtinit();
// MATCH, CELL and ENDMATCH on the current command bank.
void mtmtch();
void mtcell();
void mtend();
// Message of several lines under rout through the shared message record:
// kind 'E' error, 'W' warning, 'I' information, 'w' decoder warning.
void mtmess(char kind, const char* rout, std::initializer_list<std::string_view> lines);
// Progress report on the PRINT stream from the records and the BVAR chain.
void mtprnt(int n, const double* x);

// ------------------------------------------------------------ variables
// VREF of attribute 1 into mtlink word 13, an existing BVAR of it into word
// 12; skip (out) 1 when there is nothing to work on (error under name).
void mtvfnd(const char* name, int& skip);
void mtvary();
void mtfix();
// Parameter j of the bank at mtlink word 11 as a variable of routine rout:
// false (error set) unless it is a real value; a dependence is dropped with
// a warning, else an element length warns with the second line why.
bool mt_vreal(const char* rout, int j, bool length, std::string_view why);
// Books (or, with the warning again, reuses) the BVAR of parameter j:
// limit code, kind word, value and step, lower, upper in v; then clears
// the reference links.
void mt_vsave(const char* rout, std::string_view again, int j, int code, int kind, double value,
              const double* v);
// Internal values x and steps dx (n = the BVAR count, chain order).
void mtgeti(int n, double* x, double* dx);
// Store internal values x into the attributes, update expressions, drop maps.
void mtputi(int n, const double* x);
// Drop the cached maps that may be stale after parameters changed.
void mtpmod();
// SIMPLEX bookkeeping: vertex jh := p with penalty f, then best jl and
// worst jh; psim column k (k = 0..n) at psim + n*k.
void mtrazz(int n, double f, const double* p, double* y, double* psim, int& jh, int& jl);

// ------------------------------------------------------------ constraints
void mtcons();
// Per-position routine of CONSTRAINT (ensrng callback): a CCM with the code
// at position ipos; count residuals added; eflag 0.
void mtacon(int ipos, int& code, int count, int& eflag);
void mtcple();
void mtrmat();
void mttmat();
void mtweig();
void mtgwgt();
void mtucon();

// ------------------------------------------------------------ penalty
void mtfcn(int m, int n, const double* x, double* fvec, int& iflag);
// The walk: residuals into fvec; iflag 1 when a start failed. fprint: the
// matching summary.
void mtcond(bool fprint, int m, double* fvec, int& iflag);
// Make the symmetric n x n matrix v positive definite.
void mtpsdf(double* v, int n);

// ------------------------------------------------------------ start optics
// Start optics of the sequence in hand into optic0 and optic1; iflag 1 when
// unavailable.
void mtpini(int& iflag);
// Coupled periodic solution of maptrn into optic0; iflag 1 when unstable.
void mtbtin(int& iflag);
// Propagate optic1 through mapelm, accumulating the radiation integrals.
void mtbttk(bool element);

// ------------------------------------------------------------ minimisers
void mtlmdf();
void lmdif(Mtfun fcn, int m, int n, double* x, double* fvec, double ftol, double* diag,
           double factor, double* fjac, int ldfjac, int32_t* ipvt, double* qtf, double* wa1,
           double* wa2, double* wa3, double* wa4);
void fdjac2(Mtfun fcn, int m, int n, double* x, const double* fvec, double* fjac, int ldfjac,
            int& iflag, double epsfcn, double* wa);
void qrfac(int m, int n, double* a, int lda, bool pivot, int32_t* ipvt, int lipvt, double* rdiag,
           double* acnorm, double* wa);
void lmpar(int n, double* r, int ldr, const int32_t* ipvt, const double* diag, const double* qtb,
           double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2);
void qrsolv(int n, double* r, int ldr, const int32_t* ipvt, const double* diag, const double* qtb,
            double* x, double* sdiag, double* wa);
void mtmigr();
// MIGRAD on x (in, out) with search direction dir, V the inverse-Hessian
// estimate (n x n), wa 7n scratch.
void mtmig1(Mtfun fcn, int m, int n, double* x, double* dir, double* fvec, double* v, double* wa);
// Gradient g and second derivatives g2 of the penalty at x.
void mtderi(Mtfun fcn, int m, int n, double* x, double* g, double* g2, double* fvec);
// Inverse Hessian into v, with g and g2; scratch 2n.
void mthess(Mtfun fcn, int m, int n, double* v, double* x, double* g, double* g2, double* fvec,
            double* scratch);
// Line search from x along dir (out: the step taken); iflag 2 when no lower
// penalty was found.
void mtline(Mtfun fcn, int m, int n, double* x, double* dir, double* fvec, double* xt, int& iflag);
void mtsimp();
// SIMPLEX on x (in, out) with steps dx; psim n x (n+1), fsim n+1, wa 4n.
void mtsim1(Mtfun fcn, int m, int n, double* x, double* dx, double* fvec, double* psim,
            double* fsim, double* wa);
// Global constraints: a fresh state when a mode opens, the procedure's
// output closed when it ends.
void mtuini();
void mtuend();
// Global constraints, stage 1 (reserve), 2 (per element), 3 (evaluate).
void mtufun(bool fprint, int stage, int& icon, double* fvec, double& fsum);
