// Transfer-map records and map algebra of the linear optics.
//
// Maps are second order: z'(i) = EK(i) + sum_k R(i,k) z(k)
//                                 + sum_jk T(i,j,k) z(j) z(k)   (no factor 1/2).
// R(i,k) is word i + 6(k-1), T(i,j,k) word i + 6(j-1) + 36(k-1) (1-based);
// T is symmetric in j and k and every writer fills both halves.
//
// The records live for the whole run; they describe only the last
// computation: a routine that calls another optics routine must assume that
// optic0, optic1, maptrn and mapelm have all changed.
#pragma once

#include <cstdint>
#include <cstring>

// ------------------------------------------------------------ records
// Lattice functions and orbit, 36 doubles, word k is w[k-1]:
//
//   word 1    2    3   4    5    6   7 8  9 10 11 12
//        +----+----+---+----+----+---+-+--+-+--+--+--+
//        |BETX|ALFX|MUX|BETY|ALFY|MUY|X|PX|Y|PY|T |PT|
//        +----+----+---+----+----+---+-+--+-+--+--+--+
//   word 13 14  15 16  17   18      19 20   21   22 23   24
//        +--+---+--+---+----+-------+--+----+----+--+----+----+
//        |DX|DPX|DY|DPY|D(t)|D(pt)=1|WX|PHIX|DMUX|WY|PHIY|DMUY|
//        +--+---+--+---+----+-------+--+----+----+--+----+----+
//   word 25  26   27  28   29    30     31 32  33  34  35  36
//        +---+----+---+----+-----+------+--+---+---+---+---+------+
//        |DDX|DDPX|DDY|DDPY|DD(t)|DD(pt)|S |R11|R21|R12|R22|ENERGY|
//        +---+----+---+----+-----+------+--+---+---+---+---+------+
//
// Index names (w[kOw...]). ORDER TWISS-COLUMNS: the TWISS columns in twsv read these words.
inline constexpr int kOwBetx = 0;  // word 1: horizontal beta (m)
inline constexpr int kOwAlfx = 1;  // word 2: horizontal alpha
inline constexpr int kOwMux = 2;   // word 3: horizontal phase (2 pi units)
inline constexpr int kOwBety = 3;  // word 4: vertical beta (m)
inline constexpr int kOwAlfy = 4;  // word 5: vertical alpha
inline constexpr int kOwMuy = 5;   // word 6: vertical phase (2 pi units)
inline constexpr int kOwX = 6;     // word 7: orbit x (m)
inline constexpr int kOwPx = 7;    // word 8: orbit px
inline constexpr int kOwY = 8;     // word 9: orbit y (m)
inline constexpr int kOwPy = 9;    // word 10: orbit py
inline constexpr int kOwT = 10;    // word 11: orbit t (m)
inline constexpr int kOwPt = 11;   // word 12: orbit pt
inline constexpr int kOwDx = 12;   // word 13: dispersion x (m)
inline constexpr int kOwDpx = 13;  // word 14: dispersion px
inline constexpr int kOwDy = 14;   // word 15: dispersion y (m)
inline constexpr int kOwDpy = 15;  // word 16: dispersion py
inline constexpr int kOwDt = 16;   // word 17: dispersion of t (m)
inline constexpr int kOwDpt = 17;  // word 18: dispersion of pt, 1
inline constexpr int kOwWx =
    18;  // word 19: horizontal chromatic amplitude; also the count of words 1-18
inline constexpr int kOwPhix = 19;    // word 20: horizontal chromatic phase (2 pi units)
inline constexpr int kOwDmux = 20;    // word 21: horizontal phase derivative
inline constexpr int kOwWy = 21;      // word 22: vertical chromatic amplitude
inline constexpr int kOwPhiy = 22;    // word 23: vertical chromatic phase (2 pi units)
inline constexpr int kOwDmuy = 23;    // word 24: vertical phase derivative
inline constexpr int kOwDdx = 24;     // word 25: second-order dispersion x (m)
inline constexpr int kOwDdpx = 25;    // word 26: second-order dispersion px
inline constexpr int kOwDdy = 26;     // word 27: second-order dispersion y (m)
inline constexpr int kOwDdpy = 27;    // word 28: second-order dispersion py
inline constexpr int kOwDdt = 28;     // word 29: second-order dispersion of t (m)
inline constexpr int kOwDdpt = 29;    // word 30: second-order dispersion of pt
inline constexpr int kOwS = 30;       // word 31: arc length (m); also the count of words 1-30
inline constexpr int kOwR11 = 31;     // word 32: coupling matrix R11
inline constexpr int kOwR21 = 32;     // word 33: coupling matrix R21
inline constexpr int kOwR12 = 33;     // word 34: coupling matrix R12
inline constexpr int kOwR22 = 34;     // word 35: coupling matrix R22
inline constexpr int kOwEnergy = 35;  // word 36: reference energy (GeV)
inline constexpr int kOwWords = 36;   // words in the record
struct Optic {
  double w[kOwWords];
};
extern Optic optic0;  // values at the start of the range
extern Optic optic1;  // running values along the range

// Map of a line about its orbit: R, T and R' = dR/d(delta).
struct Maptrn {
  double rt[36];
  double tt[216];
  double rtp[36];
};
extern Maptrn maptrn;

// Map of one element or misalignment: kick EK, R, T.
struct Mapelm {
  double ek[6];
  double re[36];
  double te[216];
};
extern Mapelm mapelm;

// Radiation integrals I1..I5 (w[0..4]), element length for the integrals
// (w[5], m) and curvature (w[6], 1/m).
//   word 1  2  3  4  5  6      7
//        +--+--+--+--+--+------+---------+
//        |I1|I2|I3|I4|I5|length|curvature|
//        +--+--+--+--+--+------+---------+
inline constexpr int kSyI1 = 0;      // word 1: radiation integral I1 (m)
inline constexpr int kSyI2 = 1;      // word 2: radiation integral I2 (1/m)
inline constexpr int kSyI3 = 2;      // word 3: radiation integral I3 (1/m^2)
inline constexpr int kSyI4 = 3;      // word 4: radiation integral I4 (1/m)
inline constexpr int kSyI5 = 4;      // word 5: radiation integral I5 (1/m)
inline constexpr int kSyLength = 5;  // word 6: element length for the integrals (m)
inline constexpr int kSyCurv = 6;    // word 7: element curvature (1/m)
struct Synch {
  double w[7];
};
extern Synch synch;

// The current bend's share of the fourth radiation integral, set by the bend
// map beside synch words 6-7: k1 its scaled gradient (1/m^2); tan1, tan2 the
// tangents of its entrance and exit edge angles (theta/2 included) when it is
// not a sector bend, else 0. Walks clear tan1, tan2 before each position.
struct Synchb {
  double k1;
  double tan1;
  double tan2;
};
extern Synchb synchb;

// Sextupole scale factor, 1 outside the closed-orbit search.
struct Tmcomm {
  double sextscale = 1.0;
};
extern Tmcomm tmcomm;

// The closed-orbit guess coesti: io/fl.h (POOLDUMP keeps it).

// Transfer-map bank LMAP of a LUMP element (link -(nattr+1)), doubles from
// data word 1; a MAKELUMP map carries its geometry behind T (su.h):
//   data word 1-12   13-84  85-516  517-544
//             +------+------+-------+-------------------+
//             |EK (6)|R (36)|T (216)|geometry (MAKELUMP)|
//             +------+------+-------+-------------------+
inline constexpr int kLpEk = 1;       // data word 1: kick EK(1..6)
inline constexpr int kLpRe = 13;      // data word 13: R by columns
inline constexpr int kLpTe = 85;      // data word 85: T
inline constexpr int kLpWords = 516;  // data words of the map alone

// LUMP walk stack LSTK: one bank for each LUMP whose member line is being
// walked (for its map or its geometry), chained from permanent link 2, the
// innermost first; the LUMP carries status bit kLumpBuilding meanwhile.
//   links  -1           -2      -3, -4 (map walk only)
//         +------------+-------+-----------------------------------+
//         |member line |LUMP   |alignment, field-error bank of pos.|
//         +------------+-------+-----------------------------------+
//   data   1      2     3         4
//         +------+-----+---------+---------------------------+
//         |first |last |position |work-stack base of the level|
//         +------+-----+---------+---------------------------+
inline constexpr int kLsLine = 1;        // link -1: expanded member line
inline constexpr int kLsLump = 2;        // link -2: the LUMP element bank
inline constexpr int kLsAli = 3;         // link -3: alignment-error bank where it was met
inline constexpr int kLsField = 4;       // link -4: field-error bank where it was met
inline constexpr int kLsFirst = 1;       // data word 1: first position of the member line
inline constexpr int kLsLast = 2;        // data word 2: last position
inline constexpr int kLsPos = 3;         // data word 3: current position
inline constexpr int kLsBase = 4;        // data word 4: work-stack base of this level's sums
inline constexpr int kLumpBuilding = 6;  // status bit of a LUMP whose line is being walked

// ------------------------------------------------------------ map algebra
// Outputs may be the same arrays as inputs, except for tmderi.
// (RD, TD) = map B after map A (no kicks); TD only when fsec.
void tmcat(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
           double* rd, double* td);
// (ED, RD, TD) = map B after map A with kicks; TD only when fsec.
void tmcat1(bool fsec, const double* eb, const double* rb, const double* tb, const double* ea,
            const double* ra, const double* ta, double* ed, double* rd, double* td);
// (RI, TI) = inverse of a symplectic map A (no kick).
void tminv(const double* ra, const double* ta, double* ri, double* ti);
// (RR, TR) = map A traversed backwards.
void tmrefl(const double* ra, const double* ta, double* rr, double* tr);
// Completes the map of a symmetric line in maptrn from its first half and
// doubles optic1 word 31.
void tmmksm(bool fsec);
// DR(i,k) = 2 sum_j T(i,j,k) D(j); DR distinct from T and D.
void tmderi(const double* t, const double* d, double* dr);

// ------------------------------------------------------------ line maps row by row
// Zero pattern of a map (0-based): bit k of r[i] when R(i,k) != 0; bit n of
// tn[i][m] when T(i,m,n) != 0 and bit m of tm[i] when tn[i][m] != 0; bit j
// of tc[k] when a T(i,j,k) != 0. The T masks are zero without fsec;
// finite: every value of R (and of T with fsec) is finite; plane: the map
// couples neither plane to the other (x, px, t, pt against y, py); ptfree:
// pt depends on pt alone, to first order only.
struct Tmzero {
  uint8_t r[6];
  uint8_t tm[6];
  uint8_t tn[6][6];
  uint8_t tc[6];
  bool finite;
  bool plane;
  bool ptfree;
};
void tmzero(bool fsec, const double* re, const double* te, Tmzero& z);
// A line map while a walk builds it, held row by row for the products with
// element maps: R(i,k) (0-based) at r[cur][6i + k], the T(i,j,k) with
// j <= k in t[cur] (tmrows.cpp draws the layout); finite false while a value
// is not finite (the products then take every term).
// plane, ptfree: as in Tmzero, known from the maps held so far.
struct Tmrows {
  alignas(16) double r[2][36];
  alignas(16) double t[2][144];
  int cur;
  bool fsec;
  bool finite;
  bool plane;
  bool ptfree;
};
// a = the identity, to second order when fsec.
void tmrone(bool fsec, Tmrows& a);
// a = map B (rb, tb; tb read only with a.fsec) after a, z the pattern of B:
// the bits of tmcat (a.fsec) or m66mpy.
void tmrcat(const double* rb, const double* tb, const Tmzero& z, Tmrows& a);
// The held map in the usual layout: R into rt, T (both halves) into tt when a.fsec.
void tmrout(const Tmrows& a, double* rt, double* tt);

// ------------------------------------------------------------ shared element-map helpers
// Focusing functions of gradient sk over length el: cosine- and sine-like
// solutions c, s of x'' = -sk x and their first and second integrals d, f.
void tmfoc(double el, double sk, double& c, double& s, double& d, double& f);
// orb2 = ek + R orb1 + T orb1 orb1 (orb2 may be orb1); R becomes the Jacobian
// at orb1. With the SYMPLEC option R is then symplectified.
void tmtrak(const double* ek, double* re, const double* te, const double* orb1, double* orb2);
// Replaces r by a nearby symplectic matrix (Cayley transform); r is left
// unchanged when a division meets a singular matrix.
void tmsymp(double* r);
// T(i,k,j) = T(i,j,k) for j < k.
void tmsymm(double* t);
// Rotates the map by tilt about the s axis: M -> Rot(tilt) M Rot(-tilt).
void tmtilt(bool fsec, double tilt, double* ek, double* re, double* te);

// ------------------------------------------------------------ line maps
// Orbit from optic0 tracked over the range of line bank lseq with the
// first-order map about it in maptrn; eflag (out) 1 when a coordinate
// reached 10 in absolute value (the walk stops there).
void tmfrst(int32_t lseq, int32_t& eflag);
// Second-order map (R, T) about the orbit starting in optic0.
void tmscnd(int32_t lseq);
// First-order map of the ideal line (no deltap, RF, radiation, errors).
void tmrefe(int32_t lseq);

// Closed orbit of line bank lseq: optic0 orbit (in: ignored, the guess of
// coesti is used; out: the closed orbit, or the best guess on failure) and
// the first-order map about it in maptrn. deltap is only printed; fprint
// prints the iterations and the ramp messages. eflag (out) true on failure.
void tmclor(int32_t lseq, double deltap, bool fprint, bool& eflag);
// One-turn map of line bank lseq for the deviation deltap (already in the
// beam record; here the cache key): closed orbit into optic0, R and T into
// maptrn, from the line's TMAP chain or computed and stored there. eflag
// (out on a miss only) true when the closed-orbit search failed.
void tmturn(int32_t lseq, double deltap, bool& eflag);

// ------------------------------------------------------------ misalignments
// Entrance and exit maps of the current position's alignment errors (bank
// in refer word 1): re (out) the first-order map, te zero when fsec, orbout
// the orbit in the new frame (may be orbin). ipos: the position, used by the
// exit map of a sub-line.
void tmali1(int ipos, bool fsec, const double* orbin, double* orbout, double* re, double* te);
void tmali2(int ipos, bool fsec, const double* orbin, double* orbout, double* re, double* te);

// ------------------------------------------------------------ element maps
// Common arguments: fsec second order wanted; ftrk carry the orbit (6, in
// and out) and return the map about it; frac the fraction of the length;
// fmap (out) the map differs from the identity; el (out) the length;
// ek, re, te (out) the map, written only when fmap is true (an identity map
// may leave them as they were). The current element is the bank in refer
// word 7.
void tmmap(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
           double* te);
// Turns on (or off) the memo of tmmap's (and tmmapv's) maps, emptied
// either way. Only while nothing that a map reads can change other than
// its key (one pass of TWISS over a line without linac cavities, one walk
// of tmrefe): element values, beam factors and field errors must stay as
// they are.
void tmmemo(bool on);
// Calls of tmmap since the memo was turned on that it does not serve (maps
// of other classes); -1 while it is off.
int64_t tmmemo_other();
// True while the memo is on.
bool tmmemo_active();
// A map as tmmapv served it: R, T and their zero pattern (null when not known).
struct Tmview {
  const double* re;
  const double* te;
  const Tmzero* z;
};
// tmmap, but a map from the memo is not copied into re and te: v points at
// the memo's copy (valid until the next call of either) or at re and te.
// keep (when not null): the view of the caller's previous call, copied into
// re and te before a map is computed there, so that they then hold what
// tmmap calls would have left in them.
void tmmapv(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te, Tmview& v, const Tmview* keep = nullptr);
// Memo keys: a 32-bit hash of n doubles' bits that picks the first slot
// probed (weak but cheap in both builds: no 64-bit products), and whether
// two keys of `bytes` bytes (a multiple of 16) hold the same bits, 16
// bytes at a time (a memcmp call costs as much as the rest of a hit).
inline uint32_t tmkeyhash(const double* v, int n) {
  uint32_t g = 0x811c9dc5u, h = 0x9e3779b9u;
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    uint32_t w[2];
    std::memcpy(w, v + k, sizeof w);
    g = ((g << 5) | (g >> 27)) ^ w[0];
    h = ((h << 7) | (h >> 25)) ^ w[1];
  }
  h ^= g * 0x85ebca77u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  return h ^ (h >> 16);
}
inline bool tmsamekey(const void* a, const void* b, size_t bytes) {
  typedef uint32_t Word __attribute__((vector_size(16)));
  Word acc = {0, 0, 0, 0};
  const char* pa = static_cast<const char*>(a);
  const char* pb = static_cast<const char*>(b);
#pragma GCC unroll 16
  for (size_t o = 0; o < bytes; o += sizeof(Word)) {
    Word x, y;
    std::memcpy(&x, pa + o, sizeof x);
    std::memcpy(&y, pb + o, sizeof y);
    acc |= x ^ y;
  }
  uint32_t r[4];
  std::memcpy(r, &acc, sizeof r);
  return (r[0] | r[1] | r[2] | r[3]) == 0;
}
void tmdrf(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te);
// Quadrupole of strength sk1 over length l: cosine- and sine-like terms of
// the focusing plane x (cx, sx) and of y (cy, sy), series near zero.
void tmqtrg(double sk1, double l, double& cx, double& sx, double& cy, double& sy);
void tmquad(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te);
void tmsext(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te);
void tmoct(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te);
void tmmult(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te);
void tmsol(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te);
void tmsep(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
           double* re, double* te);
void tmrf(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
          double* te);
void tmsrot(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te);
void tmyrot(bool fsec, bool ftrk, double* orbit, bool& fmap, double* ek, double* re, double* te);
void tmcorr(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te);
void tmbend(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te);
// Sector body of length el, curvature h, curvature error dh, gradients.
void tmsect(bool fsec, double el, double h, double dh, double sk1, double sk2, double* ek,
            double* re, double* te);
// First-order body with normal and skew gradient (dh unused; te only zeroed).
void tmgsec(bool fsec, double el, double h, double dh, double sk1, double sks, double* ek,
            double* re, double* te);
// One bend edge: sig +1 at the entrance, -1 at the exit; corr the fringe
// correction; ek is zero.
void tmfrng(bool fsec, double h, double sk1, double edge, double hpf, double sig, double corr,
            double* ek, double* re, double* te);
// Linac cavity: also sets the beam records and optic1 word 36 to the exit
// energy.
void tmlcav(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te);
// True when the current linac cavity over frac, at the orbit's phase, would
// take the energy down to the rest energy or below (the beam stops in it);
// changes nothing. tmlcav then fails and acts as a drift.
bool tmlstop(double frac, const double* orbit);
// Beam-beam parameter vector: the first 9 words for the map, all 26 for the
// tracking kicks (Parvec in track/tr.h); words 10-26 are element attributes 8-24.
//   word 1    2    3  4  5    6        7     8  9
//        +----+----+--+--+----+--------+-----+--+--+
//        |sigx|sigy|x0|y0|arad|strength|gamma|ex|ey|
//        +----+----+--+--+----+--------+-----+--+--+
//   word 10  11  12  13-14      15 16 17  18
//        +---+---+---+----------+--+--+---+---+
//        |phi|px0|py0|attr 11-12|dx|dy|dpx|dpy|
//        +---+---+---+----------+--+--+---+---+
//   word 19   20   21 22  23     24   25 26
//        +----+----+--+---+------+----+--+--+
//        |sigz|sige|t0|pt0|slices|form|x1|y1|
//        +----+----+--+---+------+----+--+--+
inline constexpr int kPvSigx = 0;  // word 1: r.m.s. width of the opposing bunch (m), 0 read as 1
inline constexpr int kPvSigy = 1;  // word 2: r.m.s. height (m), 0 read as 1
inline constexpr int kPvX0 = 2;    // word 3: horizontal offset of the opposing bunch (m)
inline constexpr int kPvY0 = 3;    // word 4: vertical offset (m)
inline constexpr int kPvArad = 4;  // word 5: classical particle radius (m)
inline constexpr int kPvStrength = 5;  // word 6: attribute 7 x CHARGE x NPART
inline constexpr int kPvGamma = 6;     // word 7: relativistic gamma of the reference
inline constexpr int kPvEx = 7;        // word 8: horizontal emittance EX (m)
inline constexpr int kPvEy = 8;        // word 9: vertical emittance EY (m)
inline constexpr int kPvAttr = 9;      // word 10: attribute 8, the first of attributes 8-24
inline constexpr int kPvPhi = 9;       // word 10: crossing angle (rad)
inline constexpr int kPvPx0 = 10;      // word 11: px offset
inline constexpr int kPvPy0 = 11;      // word 12: py offset
inline constexpr int kPvDx = 14;       // word 15: horizontal dispersion of the strong bunch (m)
inline constexpr int kPvDy = 15;       // word 16: vertical dispersion (m)
inline constexpr int kPvDpx = 16;      // word 17: horizontal dispersion slope
inline constexpr int kPvDpy = 17;      // word 18: vertical dispersion slope
inline constexpr int kPvSigz = 18;     // word 19: bunch length (m)
inline constexpr int kPvSige = 19;     // word 20: relative energy spread
inline constexpr int kPvT0 = 20;       // word 21: t offset (m)
inline constexpr int kPvPt0 = 21;      // word 22: pt offset
inline constexpr int kPvSlices = 22;   // word 23: slice count (0: thin kick)
inline constexpr int kPvForm = 23;     // word 24: field form (0, 1; 10, 11 vertical crossing)
inline constexpr int kPvX1 = 24;       // word 25: further x offset, added to word 3 (m)
inline constexpr int kPvY1 = 25;       // word 26: further y offset, added to word 4 (m)
// Beam-beam positions whose closed-orbit kick is recorded (tmbb records,
// tracking reads): w[0] the number
// recorded (at most 200), w[1] the current position, w[2] the store-mode
// flag, w[3..202] the recorded positions.
//   word 1     2       3     4-203
//        +-----+-------+-----+------------------+
//        |count|current|store|recorded positions|
//        +-----+-------+-----+------------------+
inline constexpr int kBbCount = 0;    // word 1: positions recorded (at most 200)
inline constexpr int kBbCurrent = 1;  // word 2: the current position
inline constexpr int kBbStore = 2;    // word 3: store mode (1 record kicks)
inline constexpr int kBbPos = 3;      // words 4-203: the recorded positions
struct Bbcommi {
  int32_t w[203];
};
extern Bbcommi bbcommi;
// The recorded kicks: pair k (0-based) is (x, y) of recorded position k.
struct Bbcommr {
  double w[200][2];
};
extern Bbcommr bbcommr;

// Beam-beam kick of an opposing Gaussian bunch; parvec (9): sigma x, sigma y,
// offsets x, y, radiation constant, strength, gamma, emittances.
void tmbb(bool fsec, bool ftrk, const double* parvec, double* orbit, bool& fmap, double* ek,
          double* re, double* te);
// LUMP: its stored map, or the map of its line built once and stored (fsec
// not used: T is always built).
void tmlump(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te);
void tmuser(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te);
void tmarb(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
           double* te);
