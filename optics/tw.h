// Linear optics: the TWISS family and its records, the survey process, and
// the orbit threader's records. The process routine of code 16 (twmain)
// is in the program's top (top/top.h): it also reaches the beam commands.
//
// TWISS records (words counted from 1 in the comments, arrays from 0):
//
//   twlink "/TWLINK/" (6 reference links, registered by twlkin):
//     | 1 LINE's temporary line | 2 BETA0 bank in use | 3 row buffer being filled |
//     | 4 TWISS table           | 5 OPTICS table      | 6 TUNES table             |
//   twdata (3 int32): | 1 number of DELTAP values | 2 CHROM | 3 COUPLE |
//   twchar (64 characters):
//     |  1-16 TWISS table | 17-32 OPTICS table | 33-48 TUNES table | 49-64 BETA0 |
//
// status words used here: 7 run from given initial values; 9, 10, 11 motion
// stable horizontally, vertically, longitudinally in the last analysis.
//
// Every table and bank address outside twlink is stale after a call that
// books or drops banks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "optics/tm.h"
#include "store/mz.h"

// ------------------------------------------------------------ TWISS records
inline constexpr int kTwLine = 0, kTwBeta0 = 1, kTwRow = 2, kTwTable = 3, kTwOptics = 4,
                     kTwTunes = 5;
extern LinkArea twlink;
// Register "/TWLINK/" on first use (twmain calls it; so may any other user).
void twlkin();
// Start energy of a walk: optic0's ENERGY when it is given and the running
// energy is carried in optic1 (option switch), else the beam's.
double twener();
// Start of a walk over the range of the current line: the range into the
// rng records, optic1 from optic0 (words 1-30) at S = 0 with the start
// energy, which the beam takes too when a file (ftape, frtape) is written.
void twstrt(bool ftape, bool frtape);

inline constexpr int kTdNdelta = 0, kTdChrom = 1, kTdCouple = 2;
struct Twdata {
  int32_t w[3];
};
extern Twdata twdata;

inline constexpr int kTcTwiss = 0, kTcOptics = 16, kTcTunes = 32, kTcBeta0 = 48;
struct Twchar {
  char c[64];
};
extern Twchar twchar;

// TWISS command attribute positions (1-based values of the command bank).
inline constexpr int kTwaChrom = 28, kTwaCouple = 29, kTwaTape = 30, kTwaRtape = 31, kTwaSave = 32,
                     kTwaTunes = 33, kTwaBeta0 = 34, kTwaSeq = 35, kTwaLine = 36, kTwaDelta = 37,
                     kTwaNdelta = 25;

// ------------------------------------------------------------ commands
// TWISS on the current command bank.
void twiss();

// ------------------------------------------------------------ uncoupled functions
// d (out, 4) solves (R4 - I) d = -b(1..4), R4 the upper-left 4x4 block of
// the 6x6 r; a singular system warns and gives d = 0.
void twdisp(const double* r, const double* b, double* d);
// Periodic solution of the one-turn map in maptrn into optic0 (with the
// chromatic start values and R' when fchrom); stability flags of status and
// beaaux words 4, 5, 14, 15. lseq: the line bank named in the warning.
// eflag (out) true when a plane is unstable.
void twbtin(int32_t lseq, bool fchrom, bool& eflag);
// Propagate optic1 through mapelm (TE only when fchrom); radiation terms
// into synch. The second flag is accepted and ignored.
void twbttk(bool fchrom, bool fdummy = false);
// TWISS walk over the range: listing (fprint), lattice-function and
// effective R-matrix files (ftape, frtape on streams[0], streams[1]),
// TWISS table rows, BETA0 points, maxima, r.m.s. values and the summary.
void twbtgo(bool fprint, bool ftape, bool frtape, const int32_t* streams);

// ------------------------------------------------------------ tables
// TWISS table: mode 1 create, 2 store the row of position pos, 3 read it
// back into optic1 and beaaux word 24, 4 close.
void twbtsv(int mode, int pos);
// TUNES table: mode 1 create, 2 store row index, 4 close.
void twsmsv(int mode, int index);

// ------------------------------------------------------------ listings
// "Linear lattice functions.": mode 1 reset, 4 element, 5 sub-line begin,
// 6 sub-line end, 7 summary. name: 16 characters.
void twbtpr(int mode, const char* name, int pos, int enumb, int occ);
// "Chromatic functions." (modes as twbtpr).
void twchpr(const char* name, int mode, int pos, int enumb, int occ);
// "Coupled lattice functions." (modes as twbtpr).
void twcppr(const char* name, int mode, int pos, int enumb, int occ);

// ------------------------------------------------------------ structure files
// Lattice-function file: mode 1 header "TWISS" and start record, 2 element
// record, 3 summary record.
void twbttp(int mode, const char* name, int stream);
// Lattice-function file, chromatic section: mode 1 header "CHROM" and start
// record, 2 element record, 3 nothing.
void twchtp(int mode, const char* name, int stream);
// Effective R-matrix file: r the 6x6 matrix; mode 1 header "RMAT" and start
// record, 2 element record, 3 closing record.
void twrmtp(int mode, const char* name, const double* r, int stream);
// Start records of a walk's files: the lattice-function file through tape
// (twbttp or twchtp) on streams[0] when ftape, the effective R-matrix file
// with reff on streams[1] when frtape; the current element is cleared first.
void twtpbg(bool ftape, bool frtape, const int32_t* streams, void (*tape)(int, const char*, int),
            const double* reff);
// Store optic1 into the BETA0 banks tied to position pos (chromatic words
// only when chrom, else a warning).
void twsbet(int pos, bool chrom);

// ------------------------------------------------------------ initial values, summary
// Given values of command or BETA0 bank lbank into optic0.
void twfill(int32_t lbank);
// Tunes, chromaticities, momentum compaction, transition gamma and the
// machine length of a finished walk (optic1 at its end, maptrn its map).
void twsumm(bool symm, int nsup);

// ------------------------------------------------------------ chromatic, coupled
// Chromatic pass over the range (fprint 1 prints; the files on streams[0],
// streams[1]). It walks the same maps as twbtgo before it and carries the
// same values, so it shows twbtgo's record (twrec) when that is valid.
void twchgo(int fprint, bool ftape, bool frtape, const int32_t* streams);
// The uncoupled walk's record for the chromatic pass that follows: optic1
// where that pass shows it (the first and last positions, those selected
// for TWISS and those a BETA0 bank refers to) and the state the pass would
// leave. twbtgo keeps it when the pass writes no structure file and the
// walk met no misalignment, only maps that tmmap's memo serves (no
// messages, no change of the beam) and at most kTrMax such positions.
inline constexpr int kTrMax = 4096;
struct Twrec {
  bool valid;
  int n;
  int pos[kTrMax], code[kTrMax];
  double optic[kTrMax][kOwWords];
  double last[kOwWords];  // optic1 at the end of the walk
  double synch[7];        // synch and synchb as the pass would leave them
  double synchb[3];
  int32_t coupled, rfmet;  // stflag words
};
extern Twrec twrec;
// Periodic coupled solution of maptrn; eflag (out) 1 when both modes are
// unstable.
void twcpin(int32_t lseq, int& eflag);
// Propagate the coupled functions of optic1 through mapelm (order unused).
void twcptk(int order);
// Coupled walk over the range (arguments as twchgo).
void twcpgo(int fprint, bool ftape, bool frtape, const int32_t* streams);

// ------------------------------------------------------------ sector maps
// SECTORMAP on the current command bank.
void twsmap();
// Write the sector map (r, t) about orb1 ending at orb2 as a map about zero
// on stream unit; r, t reset to the identity and orb1 := orb2 on return.
void twwmap(int unit, double s, const char* name, int iocc, double* r, double* t, double* orb1,
            const double* orb2);

// ------------------------------------------------------------ OPTICS
// OPTICS on the current command bank.
void twoptc();
// Walk for OPTICS; centre: values at element centres; order unused.
void twopgo(bool centre, int order);
// OPTICS table: mode 1 create from names (50 x 16 characters; on return the
// first entries hold the known names kept), 2 one row (kind 1 sub-line
// begin or end, 2 element exit, 3 at fraction of the element; names the
// row's four 16-character names), 4 close.
void twopsv(int mode, int kind, char* names, double fraction);

// ------------------------------------------------------------ survey
// Process code 15.
void sumain(int ipr, int isp);

// ------------------------------------------------------------ orbit threader
inline constexpr int kThOn = 0;       // word 1: threader on
inline constexpr int kThFile = 1;     // word 2: write its orbit file
inline constexpr int kThAllowed = 2;  // word 3: threader allowed
struct Thrcml {
  bool w[3];  // threader on, write its orbit file, threader allowed
};
extern Thrcml thrcml;

// Orbit threader counters and its circular store of slots.
struct Thrcmi {
  int32_t runs;                   // tmfrst calls with the threader on in this correction command
  int32_t stored;                 // valid slots (at most 500)
  int32_t mark;                   // last position accepted after a change of the start orbit
  int32_t limit;                  // largest number of threader steps in one walk
  int32_t slotpos[500];           // position of each slot
  int32_t slotcls[500];           // element class of each slot, 0 for a sub-line begin or end
  std::vector<int32_t> accepted;  // per position: 1 = do not test the orbit deviation here
};
extern Thrcmi thrcmi;

// Threader tolerances, reference orbit and stores. Slots are 1-based in
// the design (slot k at index k - 1); the per-position stores are indexed by
// position and hold as many positions as the line has.
struct Thrcmr {
  double tol[6];            // x, px, y, py deviations; |R12| and determinant; |1 - |R22||
  double ref[6];            // orbit that deviations are measured from
  double slotlen[500];      // S at each slot
  double slotorb[500][6];   // orbit at the exit of each slot's position
  double slotmap[500][36];  // first-order map from the line start to there
  std::vector<std::array<double, 6>> posorb;  // orbit at each position (for the file)
  std::vector<double> poslen;                 // S at each position
};
extern Thrcmr thrcmr;
