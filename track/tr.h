// Tracking: the tracking process and its commands, the turn loop, the
// TRANSPORT element routine with its kicks, losses, track tables and ray
// prints, and the records and banks of the whole tracking subsystem.
//
// Word numbers in the comments count from 1; the arrays are 0-based, so
// word k of trkint is trkint.w[k - 1]. Use the named indices below.
//
// Rays: six doubles (x, px, y, py, t, pt) per slot, slot k at rays[6(k-1)];
// ray numbers 1, 2, ... in START order, 0 the closed-orbit ray (slot 1,
// radiation on and DAMP off); the ray count says how many leading slots
// are in use.
//
// trlink "/TRLINK/" (words 1-6 structural, 7-10 reference):
//   | 1 TNUM | 2 TRAK | 3 NOIS chain | 4 FBUF | 5 RBUF | 6 TOBS chain |
//   | 7 noise walk | 8 current TOBS | 9 track table | 10 its row buffer |
// TNUM: one integer per slot (the ray number); TRAK: six doubles per slot.
// Both start with 50 slots and grow together by 50.
#pragma once

#include <cstdint>

#include "store/mz.h"

// ------------------------------------------------------------ tracking records
inline constexpr int kTlNum = 0, kTlTrak = 1, kTlNois = 2, kTlFbuf = 3, kTlRbuf = 4, kTlTobs = 5,
                     kTlNwalk = 6, kTlCobs = 7, kTlTable = 8, kTlRow = 9;
extern LinkArea trlink;
inline constexpr int kTrSlots = 50;  // slots of the first ray banks

// TRAK: slot k (1-based) holds its ray at data word kTrakSlot(k-1) + kTrakZ.
inline constexpr int kTrakZ = 1;      // data word 1: x of slot 1 (six doubles per slot)
inline constexpr int kTrakSlot = 12;  // data words per slot

// TOBS, one per observation point (identifier the position), chained from
// trlink word 6; TVAL below it holds the reference orbit:
//   TOBS link -2 track table, -1 TVAL
//   data word 1-4                        5-14
//             +--------------------------+--------------------------+
//             |table name (16 characters)|range text (40 characters)|
//             +--------------------------+--------------------------+
inline constexpr int kToTval = 1;    // link -1: TVAL
inline constexpr int kToTable = 2;   // link -2: the track table of the point
inline constexpr int kToName = 1;    // data words 1-4: table name (16 characters)
inline constexpr int kToText = 5;    // data words 5-14: range text (40 characters)
inline constexpr int kToWords = 14;  // data words
inline constexpr int kTvOrbit = 1;   // TVAL data word 1: reference orbit, six doubles
inline constexpr int kTvWords = 12;  // TVAL data words

// trkint.
inline constexpr int kTkPrint = 0;   // word 1 print frequency (0 none)
inline constexpr int kTkFile = 1;    // word 2 track-file frequency (0 none)
inline constexpr int kTkStarts = 2;  // word 3 START count
inline constexpr int kTkCount = 3;   // word 4 ray count (closed-orbit slot included)
inline constexpr int kTkUnit = 4;    // word 5 block-I/O unit of the open track file
struct Trkint {
  int32_t w[5];
};
extern Trkint trkint;

// trkflg.
inline constexpr int kTfNoOrbit = 0;  // word 1 track without closed-orbit search
inline constexpr int kTfDamp = 1;     // word 2 DAMP
inline constexpr int kTfQuantum = 2;  // word 3 QUANTUM
inline constexpr int kTfDynap = 3;    // word 4 dynamic-aperture mode
inline constexpr int kTfDynDone = 4;  // word 5 DYNAPSTART done
inline constexpr int kTfCheck = 5;    // word 6 check run: track only
struct Trkflg {
  bool w[6];
};
extern Trkflg trkflg;

// Page title of the tracking listings ("Tracking method: ...").
struct Trkchr {
  char c[32];
};
extern Trkchr trkchr;

// CPU times (TRACE option): 1 at TRACK, 2 at the end, 3 the difference.
struct Trktim {
  float w[3];
};
extern Trktim trktim;

// Linear motion at the start: words 1-36 the eigenvector matrix E by
// columns (modes 1-3 in column pairs), 37-42 and 43-48 the real and
// imaginary parts of the eigenvalues.
//   word 1-36                37-42      43-48
//        +-------------------+----------+----------+
//        |E (6x6, by columns)|Re(lambda)|Im(lambda)|
//        +-------------------+----------+----------+
inline constexpr int kTxVec = 0;    // words 1-36: eigenvectors E by columns
inline constexpr int kTxReal = 36;  // words 37-42: real parts of the eigenvalues
inline constexpr int kTxImag = 42;  // words 43-48: imaginary parts of the eigenvalues
struct Troptc {
  double w[48];
};
extern Troptc troptc;

// Turns of the current RUN (at least 1).
struct Turns {
  int32_t n;
};
extern Turns turns;

// ------------------------------------------------------------ dynamic-aperture records
// trfdyn: 1 CHKBELOW 2 D0 3 DTUNE 4 DYNAPFRAC 5 FRACMIN 6 SMEAR 7 STEP
// 8 TUNX 9 TUNY 10-15 WXMAX WXMIN WYMAX WYMIN WXYMAX WXYMIN 16-18 start
// amplitudes 19 LYAPUNOV 20-25 start and 26-31 end coordinates.
//   word 1   2  3     4    5       6     7    8    9
//        +---+--+-----+----+-------+-----+----+----+----+
//        |CHK|D0|DTUNE|FRAC|FRACMIN|SMEAR|STEP|TUNX|TUNY|
//        +---+--+-----+----+-------+-----+----+----+----+
//   word 10-15                                 16-18   19   20-25 26-31
//        +-------------------------------------+-------+----+-----+-----+
//        |WXMAX WXMIN WYMAX WYMIN WXYMAX WXYMIN|start W|LYAP|start|end  |
//        +-------------------------------------+-------+----+-----+-----+
inline constexpr int kFdChk = 0;        // word 1: CHKBELOW
inline constexpr int kFdD0 = 1;         // word 2: D0, initial separation
inline constexpr int kFdDtune = 2;      // word 3: DTUNE
inline constexpr int kFdFrac = 3;       // word 4: DYNAPFRAC
inline constexpr int kFdFracmin = 4;    // word 5: FRACMIN
inline constexpr int kFdSmear = 5;      // word 6: SMEAR
inline constexpr int kFdStep = 6;       // word 7: STEP
inline constexpr int kFdTunx = 7;       // word 8: TUNX
inline constexpr int kFdTuny = 8;       // word 9: TUNY
inline constexpr int kFdWxmax = 9;      // word 10: WXMAX
inline constexpr int kFdWxmin = 10;     // word 11: WXMIN
inline constexpr int kFdWymax = 11;     // word 12: WYMAX
inline constexpr int kFdWymin = 12;     // word 13: WYMIN
inline constexpr int kFdWxymax = 13;    // word 14: WXYMAX
inline constexpr int kFdWxymin = 14;    // word 15: WXYMIN
inline constexpr int kFdWxstart = 15;   // word 16: start amplitude WX
inline constexpr int kFdWystart = 16;   // word 17: start amplitude WY
inline constexpr int kFdWxystart = 17;  // word 18: start amplitude WXY
inline constexpr int kFdLyap = 18;      // word 19: LYAPUNOV
inline constexpr int kFdStart = 19;     // words 20-25: start coordinates
inline constexpr int kFdEnd = 25;       // words 26-31: end coordinates
struct Trfdyn {
  double w[31];
};
extern Trfdyn trfdyn;
// tridyn: 1 turns requested, 2 turns survived in the last run.
inline constexpr int kIdTurns = 0;  // word 1: turns requested
inline constexpr int kIdDone = 1;   // word 2: turns survived in the last run
struct Tridyn {
  int32_t w[2];
};
extern Tridyn tridyn;
// trldyn: 1 FASTUNE, 2 LYAPUNOV, 3 orbit switch.
inline constexpr int kLdFastune = 0;  // word 1: FASTUNE
inline constexpr int kLdLyap = 1;     // word 2: LYAPUNOV
inline constexpr int kLdOrbit = 2;    // word 3: orbit switch
struct Trldyn {
  bool w[3];
};
extern Trldyn trldyn;
// trcdyn: 1 the method, 2 the track-table name (16 characters each).
struct Trcdyn {
  char c[2][16];
};
extern Trcdyn trcdyn;

// Beam-beam parameter vector of the current beam-beam element (26 doubles,
// words kPv... in optics/tm.h).
struct Parvec {
  double w[26];
};
extern Parvec parvec;

// ------------------------------------------------------------ process and commands
// Process code 18: by subprocess code (1 TRACK, 2 end, 3 RUN, 4 CONTINUE,
// 5 START, 6 TSAVE, 7 NOISE, 8 observation point, 21 DYNAPSTART,
// 22 DYNAP); the mode checks give the "TRMAIN" errors.
void trmain(int ipr, int isp);
// The commands on the current command bank.
void trtrkcmd();
void trend();
void trstrt();
void trsave();
// Set-up shared by TRACK and the dynamic-aperture commands: range, beam
// quantities, closed orbit and eigenvectors (troptc). iprint is always 0;
// forbit false keeps the orbit in force. Failure sets the statement's
// error flag.
void trbegn(int iprint, bool forbit);
// RUN (and CONTINUE after its warning).
void trrun();

// ------------------------------------------------------------ the turn loop
// Element routine of a tracking method: turn, order, superperiod and
// position in; s the path length at the element's entry (the routine adds
// the element's length); rays, numbers and count in/out.
using TrElement = void (*)(int turn, int order, int super, int pos, double& s, double* rays,
                           int32_t* numbers, int& count);
// The element routine of the LIE3 and LIE4 methods; the Lie-map code sets it
// at start-up. While it is null those methods track with TRANSPORT.
extern TrElement trlmel;
// Turns 1..nturns of the rays (count in/out); fastune (4 x nturns) and
// lyapunov (nturns) are written only in the dynamic-aperture mode.
// tridyn word 2 receives the number of completed turns.
void trexec(TrElement routine, int order, int nturns, double* rays, int32_t* numbers, int& count,
            double* fastune, double* lyapunov);
// One pass through the range for one turn.
void trturn(TrElement routine, int order, int turn, double* rays, int32_t* numbers, int& count);
// Entrance and exit misalignment of all rays at position pos, from the
// position's alignment-error bank (refer word 2).
void trdsp1(int pos, double* rays, int count);
void trdsp2(int pos, double* rays, int count);

// ------------------------------------------------------------ losses
// Aperture test of a collimator (kind 1 elliptic, 2 rectangular): el (out)
// its length, tracked here; lost rays are printed and compacted away.
void trkill(int kind, int turn, int super, int pos, double s, double& el, double* rays,
            int32_t* numbers, int& count);
// Overflow test after a drift: a ray not within 1 m in x and y is lost.
void trflow(int turn, int super, int pos, double s, double* rays, int32_t* numbers, int& count);
// Loss of all rays in an accelerating cavity that stops the beam.
void trstop(int turn, int super, int pos, double s, double* rays, int32_t* numbers, int& count);

// ------------------------------------------------------------ TRANSPORT
// The TRANSPORT element routine (TrElement).
void ttelem(int turn, int order, int super, int pos, double& s, double* rays, int32_t* numbers,
            int& count);
// Exact drift over the current element's length el (out).
void ttdrf(double& el, double* rays, int count);
// All rays through the second-order map (EK, R, T).
void tttrak(const double* ek, const double* re, const double* te, double* rays, int count);
// Rotation of all rays by angle about the s axis.
void tttilt(double angle, double* rays, int count);
// Rotation elements about s and about the vertical axis (attribute 3).
void ttsrot(double* rays, int count);
void ttyrot(double* rays, int count);
// Thick-element kicks: el (out) the element length.
void ttbend(double& el, double* rays, int count);
void ttquad(double& el, double* rays, int count);
void ttsext(double& el, double* rays, int count);
void ttoct(double& el, double* rays, int count);
void ttsol(double& el, double* rays, int count);
void ttsep(double& el, double* rays, int count);
void ttcorr(double& el, double* rays, int count);
// RF cavity and accelerating cavity (with their wake kicks).
void ttrf(double& el, double* rays, int count);
// ttlcav returns false, changing nothing but the entry energy, when the
// cavity would take the reference energy to the rest energy or below.
bool ttlcav(double& el, double* rays, int count);
// Wake kick of length length: nbin < 1 pairwise, else binned (bins used
// out) over largest |t| tmax; wake file names of 80 characters; energy the
// reference energy (GeV).
void ttwake(double length, int& nbin, double tmax, const char* lname, const char* tname,
            double energy, double* rays, int count);
// Row of the first z above dist among rows 1..nrow of z (the last row for
// dist at the range).
void tt_wake(double dist, int& row, int nrow, const double* z);
// Thin beam-beam kick with the parameter vector pv (26 doubles); the
// closed-orbit kicks recorded by bbstore are subtracted.
void ttbb(const double* pv, double* rays, int count);
void bbstore();
// Six-dimensional beam-beam kick of the sliced strong bunch.
void beamint(const double* pv, double* rays, int count);
// Coherent synchrotron radiation kick of a bend (factor, length, angle).
void ttcsr(double factor, double length, double angle, double* rays, int count);
// Thin multipole kick of the current element with its cached MMAP bank.
void ttmult(double* rays, int count);
// Relative energy loss of one radiation half-kick by photon emission.
void trphot(double elrad, double curv, double& rfac);

// ------------------------------------------------------------ track tables
// Create and open a track table (name 16 characters) of nturns + 1
// segments and rows rows; its link into trlink word 9.
void trtbop(const double* orbit, const double* e, const char* name, int nturns, int rows);
// One row per ray whose number is not 0, measured from ref, in segment
// turn + 1. ltab: the link-area word holding the table.
void trtbsv(int32_t& ltab, int turn, const double* ref, const double* rays, const int32_t* numbers,
            int count);
// Row 1: the particle minus its twin (ray: 12 doubles).
void trtbsvly(int32_t& ltab, int turn, const double* ray);
// Close the table and clear the link ("Tracking table closed: ").
void trtbcl(int32_t& ltab);

// ------------------------------------------------------------ ray prints
// The rays relative to the closed orbit and in normalised form.
void trptrn(const double* rays, const int32_t* numbers, int count);
// The rays at a position with the TRACK flag (or "trackdump").
void trpelm(int turn, int super, int pos, double s, double energy, const double* rays,
            const int32_t* numbers, int count);
// After a RUN: push the "trackdump" records out; a failed write is reported
// (the stream is closed with its error) and dumping stops.
void trpend();

// ------------------------------------------------------------ track file
// Open the track file with its header (comment: 80 characters used), write
// the record of one turn, finish and close it.
void trflop(const char* comment, int starts, int nturns);
void trflsv(int turn, const double* rays, const int32_t* numbers, int count);
void trflcl();

// ------------------------------------------------------------ noise, observation points
// Scratch of the noise routines: 1 the value, 2-21 amplitudes, 22-41
// frequencies, 42-61 phases (w[k-1]).
inline constexpr int kNdValue = 0;   // word 1: the value
inline constexpr int kNdAmp = 1;     // words 2-21: amplitudes
inline constexpr int kNdFreq = 21;   // words 22-41: frequencies
inline constexpr int kNdPhase = 41;  // words 42-61: phases (2 pi units)
struct Trndat {
  double w[61];
};
extern Trndat trndat;
// NOISE and the observation point on the current command bank.
void trnois();
void trrobs();
// Noisy attributes at time (s), and back to their base values.
void trnset(double time);
void trnres();

// ------------------------------------------------------------ dynamic aperture
// DYNAPSTART and DYNAP on the current command bank; one search on the
// records of the last DYNAPSTART (matching calls it for its constraints).
void trinicmd();
void trdyncmd();
void trdynrun();
// Normalised amplitudes of ray z into the W records of trfdyn.
void wmaxmin(const double* z);
// Least-squares slope of y over x (n points).
double slopexy(const double* x, const double* y, int n);
// Lyapunov exponent per turn of the distances d (n turns); 0 when regular.
double fitlyap(const double* d, int n);
// Fractional tune of the sample (x, px) of n turns, plain or windowed.
double tuneabt(const double* x, const double* px, int n);
double tuneabt2(const double* x, const double* px, int n);
// In-place radix-2 transform of nn complex (re, im) values, sign +1 or -1.
void fft(double* data, int nn, int sign);
