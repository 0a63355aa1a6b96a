// Environment and beam: the beam records every subsystem reads (beaflt,
// beaaux, beaint, bealog, beanam), the element switches stflag, the
// used-sequence records (seqinfi, seqinfc), the environment process
// (code 13) and the beam routines.
//
// Word numbers in the comments are those of the design (counted from 1 for
// the beam records, from 0 for stflag); the arrays are 0-based, so word k of
// beaflt is beaflt.w[k - 1]. Use the named indices below, never bare offsets.
//
// BEAM command bank (values by position): 1 particle, 2 sequence, 3-17 the
// words of beaflt, 18-19 bealog, 20-27 beaaux words 27-34 (24 the sign
// factor BV). Its numeric ID holds 16 x beaint word 2 + beaint word 1. The
// bank hangs at link -3 of the BEAM keyword; a copy per sequence (SBEA)
// hangs at link -i of BACT for the sequence named at beanam.seq[i - 1].
#pragma once

#include <cstdint>
#include <string_view>

#include "store/mz.h"

// BEAM bank values (attribute numbers).
inline constexpr int kBvPart = 1;     // value 1 particle name
inline constexpr int kBvSequ = 2;     // value 2 sequence name
inline constexpr int kBvFlt = 3;      // values 3-17 beaflt words 1-15
inline constexpr int kBvFltEnd = 17;  // last of them
inline constexpr int kBvLog = 18;     // values 18-19 bealog words 1-2
inline constexpr int kBvLogEnd = 19;  // last of them
inline constexpr int kBvAux = 20;     // values 20-27 beaaux words 27-34
inline constexpr int kBvAuxEnd = 27;  // last of them
inline constexpr int kBvSign = 24;    // value 24 BV, the sign factor (beaaux word 31)

// ------------------------------------------------------------ beaflt
// 15 doubles from BEAM values 3-17.
inline constexpr int kBfMass = 0;      // word 1  rest energy, GeV
inline constexpr int kBfCharge = 1;    // word 2  charge, elementary charges
inline constexpr int kBfEnergy = 2;    // word 3  total energy, GeV
inline constexpr int kBfPc = 3;        // word 4  momentum x c, GeV
inline constexpr int kBfGamma = 4;     // word 5  relativistic gamma
inline constexpr int kBfEx = 5;        // word 6  horizontal emittance, m rad
inline constexpr int kBfExn = 6;       // word 7  normalised horizontal emittance
inline constexpr int kBfEy = 7;        // word 8  vertical emittance
inline constexpr int kBfEyn = 8;       // word 9  normalised vertical emittance
inline constexpr int kBfEt = 9;        // word 10 longitudinal emittance
inline constexpr int kBfSigt = 10;     // word 11 bunch length, m
inline constexpr int kBfSige = 11;     // word 12 relative energy spread
inline constexpr int kBfKbunch = 12;   // word 13 number of bunches
inline constexpr int kBfNpart = 13;    // word 14 particles per bunch
inline constexpr int kBfCurrent = 14;  // word 15 beam current per bunch, A
struct Beaflt {
  double w[15];
};

// ------------------------------------------------------------ beaaux
// 107 doubles. Words 2-10 and 12-20 are written by the optics and
// beam-property processes.
inline constexpr int kBaSigx = 0;      // word 1  horizontal beam size, m
inline constexpr int kBaQx = 1;        // word 2  horizontal tune QX
inline constexpr int kBaQxp = 2;       // word 3  horizontal chromaticity QX'
inline constexpr int kBaCosx = 3;      // word 4  cos mu x of the one-turn map
inline constexpr int kBaSinx = 4;      // word 5  sin mu x
inline constexpr int kBaBetxMax = 5;   // word 6  largest BETX, m
inline constexpr int kBaDxMax = 6;     // word 7  largest |DX|, m
inline constexpr int kBaXMax = 7;      // word 8  largest |X|, m
inline constexpr int kBaXRms = 8;      // word 9  r.m.s. X, m
inline constexpr int kBaDxRms = 9;     // word 10 r.m.s. DX, m
inline constexpr int kBaSigy = 10;     // word 11 vertical beam size, m
inline constexpr int kBaQy = 11;       // word 12 vertical tune QY
inline constexpr int kBaQyp = 12;      // word 13 vertical chromaticity QY'
inline constexpr int kBaCosy = 13;     // word 14 cos mu y
inline constexpr int kBaSiny = 14;     // word 15 sin mu y
inline constexpr int kBaBetyMax = 15;  // word 16 largest BETY, m
inline constexpr int kBaDyMax = 16;    // word 17 largest |DY|, m
inline constexpr int kBaYMax = 17;     // word 18 largest |Y|, m
inline constexpr int kBaYRms = 18;     // word 19 r.m.s. Y, m
inline constexpr int kBaDyRms = 19;    // word 20 r.m.s. DY, m
inline constexpr int kBaQs = 20;       // word 21 synchrotron tune
inline constexpr int kBaAlfa = 21;     // word 22 momentum compaction
inline constexpr int kBaGamtr = 22;    // word 23 transition gamma
inline constexpr int kBaDeltap = 23;   // word 24 momentum deviation
inline constexpr int kBaDpEta = 24;    // word 25 deltap x eta / beta
inline constexpr int kBaDpEtaC = 25;   // word 26 word 25 x circumference
inline constexpr int kBaFreq0 = 26;    // word 27 revolution frequency, MHz
inline constexpr int kBaBeta = 27;     // word 28 relativistic beta
inline constexpr int kBaU0 = 28;       // word 29 energy-loss term
inline constexpr int kBaArad = 29;     // word 30 classical particle radius, m
inline constexpr int kBaSign = 30;     // word 31 sign factor (default 1)
inline constexpr int kBaPdamp = 31;    // words 32-34 radiation terms
inline constexpr int kBaGammaDp = 34;  // word 35 gamma at deltap
inline constexpr int kBaBetaDp = 35;   // word 36 beta at deltap
inline constexpr int kBaElFac = 36;    // words 37-86 factor of element subprocess 1-50
inline constexpr int kBaOrdFac = 86;   // words 87-107 factor of multipole order 0-20
struct Beaaux {
  double w[107];
};
// Sign factor of the element of subprocess code isp (1..50).
inline double enelfac(const Beaaux& b, int isp) { return b.w[kBaElFac + isp - 1]; }
// Sign factor of multipole order n (0..20). Multipole elements carry orders
// 0 to kMultMaxOrder only (see kMultMaxOrder); orders 10-20 serve the field
// errors.
inline double enordfac(const Beaaux& b, int n) { return b.w[kBaOrdFac + n]; }

// ------------------------------------------------------------ beaint, bealog
inline constexpr int kBiLong = 0;   // word 1 longitudinal quantity given last: 1 Et, 2 SIGT, 3 SIGE
inline constexpr int kBiInten = 1;  // word 2 1 current given last, 2 NPART
inline constexpr int kBiCount = 2;  // word 3 number of sequence beams
inline constexpr int kBiLast = 3;   // word 4 sequence beam booked last
struct Beaint {
  int32_t w[4];
};
inline constexpr int kBlBunched = 0;  // word 1 bunched beam
inline constexpr int kBlRadiate = 1;  // word 2 radiation switch
struct Bealog {
  bool w[2];
};

// ------------------------------------------------------------ beanam
inline constexpr int kMaxSeqBeams = 100;
struct Beanam {
  char part[16];               // particle name
  char sequ[16];               // sequence of the current beam ("NO_SEQU")
  char seq[kMaxSeqBeams][16];  // sequence beam i (1-based) at seq[i - 1]
};

// ------------------------------------------------------------ stflag
// 20 switches counted from 0: 0-9 status flags of the element maps; 10-19
// set to 1 by enget before every command, 11 then the radiation switch;
// 12, 13, 14 make the position walk attach the alignment-error, field-error
// and corrector banks of a position.
inline constexpr int kSfCoupled = 0;   // word 0 transverse coupling met (set by the maps)
inline constexpr int kSfRfMet = 1;     // word 1 an active RF or accelerating cavity met (set)
inline constexpr int kSfRfOn = 10;     // word 10 RF cavities act (value 1)
inline constexpr int kSfRadiate = 11;  // word 11 synchrotron radiation on (from bealog)
inline constexpr int kSfAlign = 12;    // word 12 position walk attaches the EALI bank
inline constexpr int kSfField = 13;    // word 13 position walk attaches the EFLD bank
inline constexpr int kSfCorr = 14;     // word 14 position walk attaches the corrector bank;
                                       // corrector settings applied (value 1)
inline constexpr int kSfDamp = 15;     // word 15 tracking: radiation damping (from trkflg)
inline constexpr int kSfQuantum = 16;  // word 16 tracking: quantum excitation (from trkflg)
struct Stflag {
  int32_t w[20];
};

// ------------------------------------------------------------ used sequences
// seqinfi: w[0] number of used sequences, w[1] index of the current one
// (0: no working line). seqinfc: name[0] the current sequence, name[i] the
// sequence used at link -i of ACTS (i = 1..count).
inline constexpr int kMaxUsedSeq = 100;
inline constexpr int kSiCount = 0;  // word 1 number of used sequences
inline constexpr int kSiCur = 1;    // word 2 index of the current one (0 none)
struct Seqinfi {
  int32_t w[2];
};
inline constexpr int kScCur = 0;  // seqinfc name 0: the current sequence
struct Seqinfc {
  char name[kMaxUsedSeq + 1][16];
};

// ------------------------------------------------------------ errors
// erdata: the add switch of the error options (model/er.h).
struct Erdata {
  bool add;  // true: new errors are added to stored ones
};

// ------------------------------------------------------------ multipole
// MULTIPOLE attributes: 2 LRAD, 3-22 K0L, T0 ... K9L, T9, 23 APERTURE,
// 24 BV. Readers of multipole strengths stop at order kMultMaxOrder: values
// 23 and 24 are no strengths, and a relative field error of base order
// above 9 on a multipole has base strength 0. Absolute field errors of
// orders 10-20 come from the field-error bank, not from these values.
inline constexpr int kMultMaxOrder = 9;
// Value positions of K(n)L and T(n) of a multipole (n = 0..kMultMaxOrder).
inline constexpr int multkl(int n) { return 3 + 2 * n; }
inline constexpr int multtl(int n) { return 4 + 2 * n; }

// Value positions the element maps read; value 1 is TYPE and 2 L in every
// class. ORDER ELEMENT-CLASSES: the attribute order of dict's keywords.
inline constexpr int kAtL = 2;
// RBEND, SBEND, GBEND (GBEND's value 8 is K1S; it has no K2 and no K3).
inline constexpr int kBnAngle = 3, kBnK1 = 4, kBnE1 = 5, kBnE2 = 6, kBnTilt = 7;
inline constexpr int kBnK2 = 8, kBnK1s = 8, kBnH1 = 9, kBnH2 = 10, kBnHgap = 11;
inline constexpr int kBnFint = 12, kBnFintx = 13, kBnK3 = 14, kBnCsr = 15, kBnBv = 16;
// MATRIX: KICK (6 values), RM (6 x 6), TM (6 x 6 x 6), each first to last.
inline constexpr int kMxKick = 3, kMxKickEnd = 8, kMxRm = 9, kMxRmEnd = 44;
inline constexpr int kMxTm = 45, kMxTmEnd = 260;
// QUADRUPOLE, SEXTUPOLE, OCTUPOLE: the strength (K1, K2, K3), TILT, APERTURE.
inline constexpr int kPlK = 3, kPlTilt = 4, kPlAper = 5;
// HKICKER and VKICKER: KICK, BV; KICKER: HKICK, VKICK, BV.
inline constexpr int kKcKick = 3, kKcBv = 4;
inline constexpr int kKcHkick = 3, kKcVkick = 4, kKcBvBoth = 5;
// MULTIPOLE: LRAD in place of L, APERTURE, BV (its strengths: multkl,
// multtl).
inline constexpr int kMuLrad = 2, kMuAper = 23, kMuBv = 24;
// SOLENOID: KS, APERTURE. ELSEPARATOR: E, TILT. SROT and YROT: ANGLE.
inline constexpr int kSoKs = 3, kSoAper = 4, kSeE = 3, kSeTilt = 4, kRoAngle = 3;
// RFCAVITY: VOLT, LAG, FREQ, HARMON, BETRF, PG, SHUNT, TFILL, ELOSS,
// APERTURE, LFILE, TFILE.
inline constexpr int kRcVolt = 3, kRcLag = 4, kRcFreq = 5, kRcHarmon = 6, kRcBetrf = 7;
inline constexpr int kRcPg = 8, kRcShunt = 9, kRcTfill = 10, kRcEloss = 11, kRcAper = 14;
inline constexpr int kRcLfile = 17, kRcTfile = 18;
// ECOLLIMATOR and RCOLLIMATOR: XSIZE, YSIZE.
inline constexpr int kCoXsize = 3, kCoYsize = 4;
// BEAMBEAM: SIGX, SIGY, XMA, YMA, CHARGE; ANGLE to YOFFSET the others in
// order.
inline constexpr int kBbSigx = 3, kBbSigy = 4, kBbXma = 5, kBbYma = 6, kBbCharge = 7;
inline constexpr int kBbAngle = 8, kBbYoffset = 24;
// LUMP: ORDER, LINE.
inline constexpr int kLuOrder = 3, kLuLine = 4;
// LCAVITY: E0, DELTAE, LAG, FREQ, ELOSS, VOLTERR, LAGERR, APERTURE, NBIN,
// BINMAX, LFILE, TFILE.
inline constexpr int kLcE0 = 3, kLcDeltae = 4, kLcLag = 5, kLcFreq = 6, kLcEloss = 7;
inline constexpr int kLcVolterr = 8, kLcLagerr = 9, kLcAper = 10, kLcNbin = 11, kLcBinmax = 12;
inline constexpr int kLcLfile = 13, kLcTfile = 14;

extern Beaflt beaflt;
extern Beaaux beaaux;
extern Beaint beaint;
extern Bealog bealog;
extern Beanam beanam;
extern Stflag stflag;
extern Seqinfi seqinfi;
extern Seqinfc seqinfc;
extern Erdata erdata;

// The beam words of the current analysis as the element maps, the tracking
// kicks and the Lie maps read them (optics/tmelem.h, track/trint.h and
// lie/lmint.h take these names).
namespace beamw {
inline double deltap() { return beaaux.w[kBaDeltap]; }   // momentum deviation
inline double dtbyds() { return beaaux.w[kBaDpEta]; }    // path term of t: deltap eta / beta
inline double beta0() { return beaaux.w[kBaBeta]; }      // relativistic beta
inline double betas() { return beaaux.w[kBaBetaDp]; }    // beta at deltap
inline double gammas() { return beaaux.w[kBaGammaDp]; }  // gamma at deltap
inline double arad() { return beaaux.w[kBaArad]; }       // classical particle radius (m)
inline double sign() { return beaaux.w[kBaSign]; }       // sign factor
// Sign factor of element class code, of multipole order n.
inline double clsfac(int code) { return enelfac(beaaux, code); }
inline double ordfac(int n) { return enordfac(beaaux, n); }
}  // namespace beamw

// Link area "/ENLINK/" (6 reference links, counted from 0).
inline constexpr int kElBeam = 0;  // the BEAM bank
inline constexpr int kElBact = 1;  // BACT, the sequence beams
inline constexpr int kElTmp = 2;   // scratch bank
inline constexpr int kElActs = 3;  // ACTS, the used lines
inline constexpr int kElKey = 4;   // a keyword bank
inline constexpr int kElElem = 5;  // an element bank
extern LinkArea enlink;

// ------------------------------------------------------------ beam
// BEAM (process 13/1) on the current command bank. Errors (MASS, ENERGY,
// GAMMA inconsistent) set the statement's error flag and store nothing.
void enbeam();
// Store the records into BEAM and into the beam of their sequence
// (beanam.sequ). More than kMaxSeqBeams sequence beams is an error.
void enput();
// Load the current sequence's beam into BEAM and the records (defaults when
// no BEAM bank exists yet); set the element factors and stflag 10-19.
void enget();
// Index (1..count) of the sequence beam of name (16 characters); 0 if none.
int bsequ_number(const char* name);

// ------------------------------------------------------------ process 13
// Its process routine enmain is in the program's top (top/top.h).
// USE on the current command bank.
void enuse();
// Make the used sequence name (16 characters) the working line; tag names
// the caller in messages.
void get_active(const char* name, const char* tag);
// Index (1..count) of name among the used sequences; 0 if never used.
int sequ_number(const char* name);
// The range of RANG bank lrang as text (40 characters, blank-filled).
void enrang(int32_t lrang, char* text);

// ------------------------------------------------------------ selections
// Callback of ensrng: position, argument 1 (in/out), argument 2, error out.
using Ensfn = void (*)(int pos, int& a1, int a2, int& ierr);
// Call fn for every position of the range (RANG bank lrang, or 0 for the
// USE range) whose element derives from class cls (16 characters, blank:
// any) and whose name matches pattern (blank or ".*": any); done is set
// when fn was called. The position's bank is refer word 7 during the call.
void ensrng(int32_t lrang, const char* cls, std::string_view pattern, Ensfn fn, int& a1, int a2,
            bool& done);
// Callback: set selection bit a1 in the flag word of position pos.
void enflag(int pos, int& bit, int a2, int& ierr);
// Callback of SPLIT: a split point at pos; counter counts them.
void enspca(int pos, int& counter, int a2, int& ierr);
// SELECT, PRINT, the BETA0 and SIGMA0 points, SPLIT.
void endump();
void enprnt();
void ensbet();
void enssig();
void ensplt();
