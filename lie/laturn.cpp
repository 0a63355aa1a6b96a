// Closed orbit and one-turn Lie map: lmclor (Newton iteration on the matrix
// of the line's Lie map, with the sextupole continuation through tmcomm),
// laturn (the one-turn map, recorded in the LMAP chain at link -10 of the
// working line) and lmfixp (the map moved to its fixed point in pt).
//
// One-turn LMAP bank (integers, 2 top(n) + 87 data words): 1 deltap as a
// single-precision real, 2 the switch word of stflag words 11-20, 3-14 the
// closed orbit, 15-86 R, then f; its length tells its order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"

// Finds the orbit that closes over the working line and the Lie map about it, and keeps successful
// results for reuse. laturn first searches the line's chain for a matching map; on a miss it calls
// lmclor, whose Newton steps each take a fresh map from lalump, and books the result. The orbit
// travels in globals: coesti holds the starting guess, optic0 the entering orbit, optic1 the orbit
// at the line's end. lmfixp works apart from these, on an order-4 map handed to it.
bool lmsilent = false;

namespace {

// One-turn LMAP data words (see above).
constexpr int kDevWord = 1, kKeyWord = 2, kOrbitWord = 3, kRWord = 15, kFWord = 87;

// Packs ten flags into one integer, the first as the highest bit: with only w[10] and w[19] set
// the result is 512 + 1 = 513. laturn stores and compares this word, so the bit order must be the
// same for both.
int32_t switch_word() {
  int32_t w = 0;
  for (int k = 10; k < 20; ++k) w = 2 * w + (stflag.w[k] != 0 ? 1 : 0);
  return w;
}

void two_lines(const char* fmt1, double v1, const char* fmt2, double v2) {
  char lines[2][120];
  fio::swrite(std::span<char>(lines[0], 120), fmt1, {v1});
  fio::swrite(std::span<char>(lines[1], 120), fmt2, {v2});
  aainfo("LMCLOR", 2, lines[0], 120);
}

}  // namespace

bool larange(int32_t lseq) {
  int first = 0, last = 0, super = 1;
  bool symm = false;
  char lname[16], range[40];
  utbeam(lseq, first, last, symm, super, lname, range);
  rngint.w[kRiFirst] = first;
  rngint.w[kRiLast] = last;
  rngint.w[kRiSuper] = super;
  rnglog.w[kRlSymm] = symm;
  std::memcpy(rngchr.c, lname, 16);
  std::memcpy(rngchr.c + kRcRange, range, 40);
  return symm;
}

// The checks stop at the first failure. A line refused for SYMM has already had its range written
// to the globals by larange.
bool laopen(const char* rout, std::string_view cmd) {
  int ierr = 0;
  lnchck(rout, ierr);
  if (ierr) return false;
  if (!enready(rout)) return false;
  if (larange(refer[kRfLine])) {
    aafail(rout, "\"SYMM\" cannot be set for \"" + std::string(cmd) + "\" command.");
    return false;
  }
  return true;
}

// Adds at most one ns, so the result lies in [0, ns) only for w from -2 pi up to, but not
// including, 2 pi. Example: ns = 2 and w = -pi/2 give q = -0.5, returned as 1.5.
double latune(double ns, double w) {
  const double q = ns * w / 6.283185307179586;
  return q < 0.0 ? q + ns : q;
}

// eflag is only ever raised here, so the caller must clear it first. deltap serves the printed
// heading alone; the starting orbit, pt included, comes from coesti.
void lmclor(int32_t lseq, double deltap, bool print, int n, int& eflag, double* f, double* r) {
  larange(lseq);
  const int echo = zunit.w[kZuEcho];
  tmcomm.sextscale = 1.0;
  // costep is the current increment of the sextupole scale and cogood the largest scale accepted
  // so far, with its orbit in guess.
  double costep = 1.0, cogood = 0.0;
  double guess[6];
  for (int i = 0; i < 6; ++i) optic0.w[kOwX + i] = guess[i] = coesti.orbit[i];
  auto give_up = [&]() {
    char lines[2][120];
    aafill(lines[0], 120, "Unable to find closed orbit for full sextupole settings.");
    fio::swrite(std::span<char>(lines[1], 120),
                "('The best orbit found had the sextupoles reduced to',2p,f7.2,' percent.')",
                {cogood});
    if (lmsilent)
      status.w[kStErr] = 1;
    else
      aafail("LMCLOR", 2, lines[0], 120);
    for (int i = 0; i < 6; ++i) optic0.w[kOwX + i] = guess[i];
    eflag = 1;
    tmcomm.sextscale = 1.0;
    if (optlog.w[kOptKeepGuess])
      for (int i = 0; i < 6; ++i) coesti.orbit[i] = optic0.w[kOwX + i];
  };
  for (;;) {
    if (print)
      fio::write(echo,
                 "(' '/' Searching for closed orbit for line: ',a,'   order =',i2,'.'/"
                 "t11,'Delta(p)/p =',f12.6/"
                 "' Iteration',5x,'x',11x,'px',10x,'y',11x,'py',10x,'t',11x,'pt',9x,'error')",
                 {std::string_view(rngchr.c, 16), n, deltap});
    bool converged = false;
    int itra = 0;
    for (itra = 1; itra <= 20; ++itra) {
      lalump(n, refer[kRfLine], f, r);
      const int m = m66sta(r) ? 4 : 6;
      double a[42];
      double err = 0.0;
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) a[j * m + i] = r[j * 6 + i] - (i == j ? 1.0 : 0.0);
      for (int i = 0; i < m; ++i) {
        const double b = optic1.w[kOwX + i] - optic0.w[kOwX + i];
        a[m * m + i] = b;
        if (!(std::fabs(b) <= err)) err = std::fabs(b);  // NaN stays
      }
      // A map that overflowed gives no Newton step: this attempt has failed.
      bool sound = std::isfinite(err);
      for (int i = 0; i < m * m; ++i) sound = sound && std::isfinite(a[i]);
      if (!sound) {
        for (int i = 0; i < 6; ++i) optic0.w[kOwX + i] = guess[i];
        break;
      }
      // Solves (R - I) d = end - start. The right-hand side sits in the column behind the matrix,
      // a[m * m] onward, and the solution replaces it; 42 doubles hold the largest case, 6 * 6 +
      // 6.
      int32_t rank = 0;
      solver(a, m, 1, rank);
      if (rank < m) {
        // A mode on an integer tune: no Newton step exists.
        if (!lmsilent) aafail("LMCLOR", "Singular closed-orbit equations (a tune on an integer).");
        give_up();
        return;
      }
      for (int i = 0; i < m; ++i) optic0.w[kOwX + i] -= a[m * m + i];
      // A step that overflowed is no orbit: back to the last good one, and
      // this attempt has failed.
      bool finite = std::isfinite(err);
      for (int i = 0; i < 6; ++i) finite = finite && std::isfinite(optic0.w[kOwX + i]);
      if (!finite) {
        for (int i = 0; i < 6; ++i) optic0.w[kOwX + i] = guess[i];
        break;
      }
      if (print) {
        double o[6];
        for (int i = 0; i < 6; ++i) o[i] = optic0.w[kOwX + i];
        fio::write(echo, "(' ',i9,6f12.6,1p,e16.6)", {itra, fio::arr(o, 6), err});
      }
      // err was measured before the step just applied, so on convergence the orbit has one further
      // correction, while f and r still belong to the orbit before it.
      if (err < 1e-6) {
        converged = true;
        break;
      }
    }
    if (!converged) {
      // Two halvings per failure: from full strength costep goes 1 to 0.25 and the retry runs at
      // 25 percent; failing again gives 6.25, then 1.5625 percent, and the next failure gives up.
      costep /= 2.0;
      if (costep <= 0.01) {
        give_up();
        return;
      }
      costep /= 2.0;
      tmcomm.sextscale = std::min(cogood + costep, 1.0);
      if (print) {
        char lines[2][120];
        fio::swrite(std::span<char>(lines[0], 120),
                    "('Closed orbit did not converge in ',i5,' iterations.')", {20});
        fio::swrite(std::span<char>(lines[1], 120),
                    "('Restarting with sextupoles reduced to',2p,f6.2,' percent.')",
                    {tmcomm.sextscale});
        aainfo("LMCLOR", 2, lines[0], 120);
      }
      continue;
    }
    if (tmcomm.sextscale >= 1.0) {
      tmcomm.sextscale = 1.0;
      if (optlog.w[kOptKeepGuess])
        for (int i = 0; i < 6; ++i) coesti.orbit[i] = optic0.w[kOwX + i];
      return;
    }
    if (costep <= 0.01) {
      give_up();
      return;
    }
    const double reached = tmcomm.sextscale;
    for (int i = 0; i < 6; ++i) guess[i] = optic0.w[kOwX + i];
    cogood = reached;
    // The increment adapts to the effort: doubled after one iteration, kept after two or three,
    // halved after more. From 25 percent with costep 0.25 and two iterations each time, the scale
    // goes 0.5, 0.75, 1.0.
    if (itra == 1)
      costep *= 2.0;
    else if (itra > 3)
      costep /= 2.0;
    tmcomm.sextscale = std::min(cogood + costep, 1.0);
    if (print)
      two_lines("('Succeeded to find closed orbit for sextupoles reduced to',2p,f6.2,' percent.')",
                reached, "('Continuing with sextupoles increased to',2p,f6.2,' percent.')",
                tmcomm.sextscale);
  }
}

void laturn(int32_t lseq, double deltap, bool print, int n, double* f, double* r, int& eflag) {
  const int32_t sw = switch_word();
  const int nt = patop(n);
  const int nd = 2 * nt + kFWord;
  // The bank length stands for the order, since nd depends on n alone. A hit skips lmclor, so
  // nothing is printed and the range globals are not refreshed.
  for (int32_t b = LQ(refer[kRfLine] - kSqLmap); b != 0; b = LQ(b)) {
    if (IQ(b + kBkNd) != nd || IQ(b + kKeyWord) != sw) continue;
    const float stored = Q(b + kDevWord);
    // Compared in single precision because the bank holds a float; deviations closer than 1e-6
    // share one map.
    if (std::fabs(float(stored - float(deltap))) >= 1e-6f) continue;
    for (int i = 0; i < 6; ++i) optic0.w[kOwX + i] = QD(b + kOrbitWord + 2 * i);
    if (optlog.w[kOptKeepGuess])
      for (int i = 0; i < 6; ++i) coesti.orbit[i] = optic0.w[kOwX + i];
    for (int i = 0; i < 36; ++i) r[i] = QD(b + kRWord + 2 * i);
    for (int i = 0; i < nt; ++i) f[i] = QD(b + kFWord + 2 * i);
    return;
  }
  int ef = 0;
  lmclor(lseq, deltap, print, n, ef, f, r);
  if (ef) {
    // The map about a wrong orbit is no result: the failure goes to the caller.
    eflag = 1;
    return;
  }
  int32_t lb = 0;
  // Booked only after lmclor succeeded, so a failed search leaves no bank for a later call to pick
  // up.
  mzbook(2, lb, refer[kRfLine], -kSqLmap, "LMAP", 0, 0, nd, 2, -1);
  Q(lb + kDevWord) = float(deltap);
  IQ(lb + kKeyWord) = sw;
  for (int i = 0; i < 6; ++i) QD(lb + kOrbitWord + 2 * i) = optic0.w[kOwX + i];
  if (optlog.w[kOptKeepGuess])
    for (int i = 0; i < 6; ++i) coesti.orbit[i] = optic0.w[kOwX + i];
  for (int i = 0; i < 36; ++i) QD(lb + kRWord + 2 * i) = r[i];
  for (int i = 0; i < nt; ++i) QD(lb + kFWord + 2 * i) = f[i];
}

// On false the results must not be used: a failure in the later steps leaves fn and rn partly
// transformed and ft and rt unset.
bool lmfixp(const double* f, const double* r, double* fn, double* rn, double* ft, double* rt) {
  LmStack keep;
  // 209 is the number of monomials of degree 1 to 4 in six variables: 6 + 21 + 56 + 126.
  double* tf = lmscratch(209);
  double tr[36];
  double a[20];
  int32_t rank = 0;
  auto fail = [&]() {
    aafail("LMFIXP", "Singular fixed-point equations (a tune on an integer).");
    return false;
  };
  // First order in pt.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) a[j * 4 + i] = r[j * 6 + i] - (i == j ? 1.0 : 0.0);
  for (int i = 0; i < 4; ++i) a[16 + i] = r[5 * 6 + i];
  solver(a, 4, 1, rank);
  if (rank < 4) return fail();
  double t1f[209], t1r[36];
  lmone(4, t1f, t1r);
  const double* d = a + 16;
  // The fixed point of x = R x + R6 pt, with R6 the sixth column, is x = -d pt, so -d becomes the
  // pt column of the transformation.
  for (int i = 0; i < 4; ++i) t1r[5 * 6 + i] = -d[i];
  // These terms in the t row keep the matrix symplectic once the pt column is filled.
  t1r[0 * 6 + 4] = d[1];
  t1r[1 * 6 + 4] = -d[0];
  t1r[2 * 6 + 4] = d[3];
  t1r[3 * 6 + 4] = -d[2];
  lmcopy(4, t1f, t1r, tf, tr);
  lmsand(4, t1f, t1r, f, r, fn, rn);
  // Second and third order in pt.
  static constexpr int kIdx[2][4] = {{48, 63, 73, 79}, {139, 174, 194, 204}};
  // Removes the terms x, px, y, py times pt^2, then those times pt^3. kIdx counts from 1: order 3
  // starts at 28 and 21 of its monomials contain x, the last being x pt^2 at 27 + 21 = 48. The
  // order matters, because the first pass also changes the order-4 coefficients that the second
  // reads.
  for (int step = 0; step < 2; ++step) {
    double s[36];
    m66inv(rn, s);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) a[j * 4 + i] = s[i * 6 + j] - (i == j ? 1.0 : 0.0);
    // Coefficients linear in the four coordinates transform with the transposed inverse of R,
    // hence s[i * 6 + j] above. The solution t makes f + (transposed inverse) t - t vanish.
    for (int i = 0; i < 4; ++i) a[16 + i] = -fn[kIdx[step][i] - 1];
    solver(a, 4, 1, rank);
    if (rank < 4) return fail();
    double tkf[209], tkr[36];
    lmone(4, tkf, tkr);
    for (int i = 0; i < 4; ++i) tkf[kIdx[step][i] - 1] = a[16 + i];
    // The new step goes in front of the accumulated transformation, matching lmsand, which wraps
    // it around the already transformed map.
    lmcat(4, tkf, tkr, tf, tr, tf, tr);
    lmsand(4, tkf, tkr, fn, rn, fn, rn);
  }
  lmcopy(4, tf, tr, ft, rt);
  return true;
}
