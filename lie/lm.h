// Lie maps: the map algebra, orbit shift and Taylor maps, element, bend,
// tilt and misalignment maps, and the map of a line.
//
// A Lie map of order n (at most 6) is a 6x6 matrix R (column-major, R(i,j)
// at r[(j-1)*6 + i-1]) and a generator f of top(n) doubles (lie/pa.h):
// order 1 of f is a translation acting first (x -= f(px), px += f(x), ...),
// then z -> R z, then exp(:f3:), exp(:f4:), .. exp(:fn:); order 2 is zero.
// Maps are passed as (order, generator, matrix), inputs before results.
// Scratch comes from the work stack and is given back before return.
#pragma once

#include <cstdint>
#include <string_view>

// Lie-map bank LMAP of a LUMP element (link -(nattr+2)), doubles from data
// word 1; its data words are kLfHead + 2 * (coefficients held):
//   data word 1-72   73-
//             +------+--------------------+
//             |R (36)|f (Lie coefficients)|
//             +------+--------------------+
inline constexpr int kLfR = 1;      // data word 1: R by columns
inline constexpr int kLfF = 73;     // data word 73: the Lie coefficients f
inline constexpr int kLfHead = 72;  // data words before f

// ------------------------------------------------------------ map algebra
// The identity map of order n.
void lmone(int n, double* f, double* r);
// (f2, R2) = (f1, R1) on orders 1 to n.
void lmcopy(int n, const double* f1, const double* r1, double* f2, double* r2);
// h = exp(:order kf of f:) applied to the orders kg of g, orders 1 to n; h
// must be a vector of its own.
void lmexpo(const double* f, int kf, const double* g, int kg, double* h, int n);
// (F, M) = the map (f, R) followed by the translation of order 1 of g,
// with the translation first. F and M must not be inputs.
void lmg1mv(int n, const double* f, const double* r, const double* g, double* ff, double* m);
// (f3, R3) = map 1 followed by map 2 (the result may be an input).
void lmcat(int n, const double* f1, const double* r1, const double* f2, const double* r2,
           double* f3, double* r3);
// (f2, R2) = inverse of map 1 without its translation.
void lminv(int n, const double* f1, const double* r1, double* f2, double* r2);
// R2 = R1; order k of f2 = (order k of f1)(R1 z) for k = 3..n, orders 1, 2 zero.
void lmrevf(const double* f1, const double* r1, int n, double* f2, double* r2);
// (f3, R3) = map 1, then map 2, then the inverse of map 1.
void lmsand(int n, const double* f1, const double* r1, const double* f2, const double* r2,
            double* f3, double* r3);
// (f2, R2) = the reflected map of map 1.
void lmrefl(const double* f1, const double* r1, int n, double* f2, double* r2);
// R2 = R1; order k of f2 zero where mask[k-1], else order k of f1.
void lmmask(int n, const bool* mask, const double* f1, const double* r1, double* f2, double* r2);
// The map printed on the stream unit.
void lmprnt(int unit, int n, const double* f, const double* r);

// ------------------------------------------------------------ orbit shift, Taylor maps
// (F, M) = the map (f, R) about the entering orbit, without translation;
// orbit in: entering orbit, out: leaving orbit. Orders 3 and 4 only.
void lamove(int n, const double* f, const double* r, double* orbit, double* ff, double* m);
// h = g transformed by the map (f, R), orders 2 to n (n <= 4), order 1 zero.
void lafxfm(int n, const double* f, const double* r, const double* g, double* h);
// Taylor map t (lda x 6) of exp(:f3:) .. exp(:fn:) to order n - 1.
void labrks(int n, const double* f, double* t, int lda);
// zout = the Taylor map t of orders 1 to n - 1 at zin.
void latrns(int n, const double* t, int lda, const double* zin, double* zout);

// ------------------------------------------------------------ element maps
// Map of the current element (refer) with the position's field errors and
// corrector setting; nord the caller's order (LUMP elements only). f must
// hold 923 coefficients; el out the element length. orbit: the orbit on
// which the particle arrives (an RF cavity is linearised about its t), or
// none for t = 0.
void lmmap(int nord, double& el, double* f, double* r, const double* orbit = nullptr);
void lmdrf(int nord, double el, double* f, double* r);
void lmquad(int nord, double el, double k1, double tilt, double* f, double* r);
void lmsext(int nord, double el, double k2, double tilt, double* f, double* r);
void lmoct(int nord, double el, double k3, double tilt, double* f, double* r);
void lmsol(int nord, double el, double ks, double* f, double* r);
// RF cavity, linear in t about the arrival time t0, written about t = 0.
void lmrf(int nord, double el, double volt, double lag, double freq, double* f, double* r,
          double t0 = 0.0);
void lmsep(int nord, double el, double field, double tilt, double* f, double* r);
void lmcorr(int nord, double el, double xkick, double ykick, double* f, double* r);
void lmsrot(int nord, double psi, double* f, double* r);
void lmyrot(int nord, double phi, double* f, double* r);
void lmarb(int nord, double* f, double* r);
void lmuser(int nord, int isub, double el, double* f, double* r);
// Thin multipole of the current element (orders 0 to 3).
void lmmult(int n, double* f, double* r);
// LCAVITY: no Lie map; the error once per command, then the identity.
void lmlcav(int nord, double el, double volt, double lag, double freq, double* f, double* r);

// ------------------------------------------------------------ bends
// Map of the current bend (subtypes 2, 3, 26), assembled at order 4 and
// cached on the element; orders above 4 of f cleared up to top(nord).
void lmbend(int nord, double& el, double* f, double* r);
// True when the current bend's map is kept on it for its present key (the
// 27 doubles into key): lmbend then only reads it back.
bool lmbend_kept(double* key);
inline constexpr int kLmBendKey = 27;
void lmsect(int nord, double el, double h, double dh, double sk1, double sk2, double sk3, double* f,
            double* r);
void lmfrg1(int nord, double h, double e1x, double e1y, double sk1, double h1, double* f,
            double* r);
void lmfrg2(int nord, double h, double e2x, double e2y, double sk1, double h2, double* f,
            double* r);

// ------------------------------------------------------------ tilt, misalignment
// Turn (f, R) in place by the tilt angle about the beam axis (orders 1, 3, 4).
void lmtilt(int nord, double tilt, double* f, double* r);
// Entrance and exit maps of the alignment errors align (DX, DY, DS, DPHI,
// DTHETA, DPSI) of position ipos.
void lmdsp1(int ipos, int nord, const double* align, double* f, double* r);
void lmdsp2(int ipos, int nord, const double* align, double* f, double* r);

// ------------------------------------------------------------ LIE3, LIE4 tracking
// Element routine of the LIE3 and LIE4 methods (the turn loop's contract).
void lmelem(int turn, int order, int super, int pos, double& s, double* rays, int32_t* numbers,
            int& count);
// All rays through the Lie map (n, f, R).
void lmtrak(int n, const double* f, const double* r, double* rays, int count);
// dF: the six first derivatives (ndim doubles each) of the generating
// function of the nonlinear part of f.
void lmcanx(int n, const double* f, double* df, int ndim);
// The ray after the nonlinear part, z the ray after translation and R.
void lmnewt(int n, const double* df, int ndim, const double* z, double* ray);

// ------------------------------------------------------------ line maps
// (f, R) = Lie map of order n of the range of the expanded line lseq about
// the orbit starting in optic0; optic1's orbit = the orbit at the end.
void lalump(int n, int32_t lseq, double* f, double* r);
// A LUMP's Lie-map bank (link -(nattr+2)) from its line; false when the
// line cannot be expanded (then nothing is booked).
bool lmlump(int32_t lelem);
// The maps of the LUMP being defined (refer word 4): its length always,
// with a beam of non-zero energy also its TRANSPORT and Lie maps (else they
// are built on first use). Maps of an earlier definition are dropped.
void lmdefl();

// While set (matching's silent STATIC) a failed closed-orbit search only
// sets the statement's error flag.
extern bool lmsilent;
// The used range of line lseq into rngint, rnglog and rngchr; true when
// SYMM is set.
bool larange(int32_t lseq);
// Start of STATIC and DYNAMIC: a checked used line, the beam and its range,
// which may not be SYMM (routine rout fails for command cmd). False: stop.
bool laopen(const char* rout, std::string_view cmd);
// Tune of phase advance w (radians a period) over ns periods, in [0, ns).
double latune(double ns, double w);
// Closed orbit of the working line into optic0 and its Lie map (f, R) of
// order n about it; eflag := 1 on failure (always reported).
void lmclor(int32_t lseq, double deltap, bool print, int n, int& eflag, double* f, double* r);
// One-turn Lie map of order n about the closed orbit (orbit in optic0),
// recorded in the working line's LMAP chain; eflag := 1 when no closed
// orbit was found (nothing recorded).
void laturn(int32_t lseq, double deltap, bool print, int n, double* f, double* r, int& eflag);
// The order-4 one-turn map moved to its fixed point in pt, and the
// transformation to it; false (error "LMFIXP") when the system is singular.
bool lmfixp(const double* f, const double* r, double* fn, double* rn, double* ft, double* rt);

// ------------------------------------------------------------ static normal forms
// Cartesian generator <-> static resonance coefficients, orders 1..min(n, 4).
void lasc2r(int n, const double* f, double* c);
void lasr2c(int n, const double* c, double* f);
// Linear normalisation with laseig: (fN, RN) = A, M, inverse of A; A = (fA, RA).
void laspu2(int n, const double* f, const double* r, double* fn, double* rn, double* fa,
            double* ra);
// Purification over static indices kfirst..klast; T = (fT, RT).
void laspur(int n, const double* f, const double* r, double* fn, double* rn, double* ft, double* rt,
            int kfirst, int klast);
void laspuc(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt);
void laspug(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt);
void laspu4(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt);
// The same in the dynamic basis (three modes, ladeig).
void ladc2r(int n, const double* f, double* c);
void ladr2c(int n, const double* c, double* f);
void ladpu2(int n, const double* f, const double* r, double* fn, double* rn, double* fa,
            double* ra);
void ladpur(int n, const double* f, const double* r, double* fn, double* rn, double* ft, double* rt,
            int kfirst, int klast);
void ladpu3(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt);
void ladpu4(int n, const double* f, const double* r, double* fn, double* rn, double* ft,
            double* rt);
// The dynamic-basis coefficients c of orders 1..n with their labels.
void lmdprt(int unit, int n, const double* c);
// DYNAMIC: the analysis with the three modes (switches 10 logicals).
void ladyna(double deltap, const bool* sw);
// The static-basis coefficients c of orders 1..n with their labels.
void lmsprt(int unit, int n, const double* c);
// Betatron factor (fB, RB) of the map (f, R).
void labeta(int n, const double* f, const double* r, double* fb, double* rb);
// First and second derivatives of R with respect to pt from the map's
// chromatic terms.
void lachrm(int n, const double* f, const double* r, double* d1, double* d2);
// STATIC: the analysis of the one-turn map (switches 15 logicals).
void lastat(double deltap, const bool* sw);

// MAKELUMP: the command in refer word 4 on the working line.
void enlump();

// ------------------------------------------------------------ helpers
// Scratch of n doubles on the work stack; the guard restores the top.
double* lmscratch(int n);
struct LmStack {
  int32_t top;
  LmStack();
  ~LmStack();
};
// M = exp(K) R with K the matrix of z -> [f2, z]; M = R (warned once per
// command) when the exponential fails.
void lmexpm(const double* f, const double* r, double* m);
// Reset the once-per-command warnings (called by the process dispatchers).
void lmreset();
void lmreset_elements();
// A LUMP's order: its attribute 3 (4 when unset) limited to 2..6.
int lmlump_order(int32_t lelem);
