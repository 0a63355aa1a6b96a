// Matching start optics: mtpini (the start values of the sequence in hand
// and the targets of LINE constraints), the coupled periodic solution
// mtbtin and the propagation step mtbttk with the radiation integrals.
//
// Writes optic0, optic1, synch, the beam records (start energy) and the
// minima of CNST banks with a LINE; phases are in radians here.
#include "fit/mt.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "optics/tmelem.h"
#include "optics/tw.h"

// Indexed by sequence (0-based) and plane. Where a flag is set, mtpini multiplies the start value
// of attribute 19 or 22 by 2 pi; otherwise it takes the value as given.
extern bool mt_dmu_from_cmd[2][2];

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kInvTwoPi = 0.15915494309189535;

// Row i and column k count from 1 in a 6x6 matrix stored by columns, so rr(m, 1, 3) reads m[12].
inline double rr(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Map of line lseq about its closed orbit (orbit flag) or the ideal orbit;
// false when the closed-orbit search failed.
bool line_map(int32_t lseq) {
  if (mtcflg.w[kMfOrbit]) {
    bool eflag = false;
    tmclor(lseq, beaaux.w[kBaDeltap], false, eflag);
    if (eflag) {
      // The failure travels in the return value alone, so the error word does not stay set for the
      // caller.
      status.w[kStErr] = 0;
      return false;
    }
  } else {
    tmrefe(lseq);
    for (int k = kOwX; k < kOwDx; ++k) optic0.w[k] = 0.0;
  }
  return true;
}

// Periodic solution of the map in maptrn (of line lseq); false when unstable.
bool periodic(int32_t lseq) {
  if (mtcflg.w[kMfChrom]) {
    tmscnd(lseq);
    bool eflag = false;
    twbtin(lseq, true, eflag);
    return !eflag;
  }
  int iflag = 0;
  mtbtin(iflag);
  return iflag == 0;
}

// Radiation terms of one end of the current element from optic1.
inline void half_integrals(double edge) {
  const double el = synch.w[kSyLength], h = synch.w[kSyCurv];
  if (el == 0.0) return;
  const double* o = optic1.w;
  const double bx = o[kOwBetx], ax = o[kOwAlfx], dx = o[kOwDx], dpx = o[kOwDpx];
  // The dispersion invariant, with gamma written out as (1 + alpha^2) / beta; beta must not be
  // zero.
  const double hh = bx * dpx * dpx + 2.0 * ax * dx * dpx + (1.0 + ax * ax) * dx * dx / bx;
  const double h3 = std::fabs(h * h * h);
  synch.w[kSyI1] += dx * h * el / 2.0;
  synch.w[kSyI2] += h * h * el / 2.0;
  synch.w[kSyI3] += h3 * el / 2.0;
  // The edge term belongs to one end as a whole, so it carries no factor el / 2.
  synch.w[kSyI4] += dx * h * (h * h + 2.0 * synchb.k1) * el / 2.0 - dx * h * h * edge;
  synch.w[kSyI5] += h3 * hh * el / 2.0;
}

}  // namespace

void mtpini(int& iflag) {
  if (!mtcflg.w[kMfOrbit])
    for (int k = 10; k < 20; ++k) stflag.w[k] = 0;
  // Failure is assumed from the start, so each early return below reports it without setting the
  // flag again.
  iflag = 1;
  const bool chrom = mtcflg.w[kMfChrom];
  for (int32_t lc = mtlink[kMlCons]; lc != 0; lc = LQ(lc)) {
    if (IQ(lc + kBkNl) < 1 || LQ(lc - kCsLine) == 0 || IQ(lc + kCsCtl1) != 578) continue;
    mtlink[kMlCurCons] = lc;
    mtlink[kMlCline] = LQ(lc - kCsLine);
    if (!line_map(mtlink[kMlCline])) return;
    if (!periodic(mtlink[kMlCline])) return;
    // The bank address was parked in mtlink before the map calls and is read back here, so a bank
    // moved meanwhile does not leave lc stale.
    lc = mtlink[kMlCurCons];
    const double* o = optic0.w;
    // Field f counts from 1 and each value takes two words of the bank. Fields 3 and 6, the
    // phases, are not written for a LINE.
    auto put = [&](int f, double v) { qdput(lc + kCsMinF + 2 * f, v); };
    put(1, o[kOwBetx]);
    put(2, o[kOwAlfx]);
    put(4, o[kOwBety]);
    put(5, o[kOwAlfy]);
    for (int f = 7; f <= 16; ++f) put(f, o[f - 1]);
    if (chrom) {
      put(17, o[kOwWx]);
      put(18, o[kOwPhix]);
      // Phase derivatives are in radians in optic0 but go into the bank divided by 2 pi.
      put(19, o[kOwDmux] * kInvTwoPi);
      put(20, o[kOwWy]);
      put(21, o[kOwPhiy]);
      put(22, o[kOwDmuy] * kInvTwoPi);
      for (int f = 23; f <= 26; ++f) put(f, o[f + 1]);
    }
    put(27, o[kOwEnergy]);
    put(28, o[kOwS]);
    for (int f = 29; f <= 36; ++f) put(f, 0.0);
  }
  mtlink[kMlCurCons] = mtlink[kMlCline] = 0;
  // Coupling terms solved for the last LINE must not leak into the start of the sequence in hand.
  for (int k = kOwR11; k < kOwEnergy; ++k) optic0.w[k] = 0.0;
  // Mode 2 starts from the periodic solution of a line or from plain defaults, and then lets given
  // attributes override single words. Other modes use the periodic solution of the current line.
  if (minint.w[kMiMode] == 2) {
    if (mtlink[kMlLine] != 0) {
      if (!line_map(mtlink[kMlLine])) return;
      if (!periodic(mtlink[kMlLine])) return;
    } else {
      std::memset(optic0.w, 0, sizeof optic0.w);
      optic0.w[kOwBetx] = optic0.w[kOwBety] = 1.0;
      // The sixth dispersion component is the derivative of the energy error by itself, hence 1.
      // mtbttk needs it to generate dispersion from the sixth matrix column.
      optic0.w[kOwDpt] = 1.0;
    }
    const int32_t lw = mtlink[kMlStart];
    const int s = dmatchi.w[kDmSeq] - 1;
    // Attribute k into optic0 word w, numbered from 1 as in the ruler of optics/tm.h.
    auto read = [&](int k, int w, double scale) {
      // An attribute that was not given leaves the line's solution or the default in place.
      if (!cmgiven(lw, k)) return;
      double v = 0.0;
      utgflt(lw, k, k, &v);
      optic0.w[w - 1] = v * scale;
    };
    // Phases are given in turns: 0.25 for attribute 3 is stored as 1.5708.
    for (int k = 1; k <= 16; ++k) read(k, k, k == 3 || k == 6 ? kTwoPi : 1.0);
    if (chrom) {
      for (int k = 17; k <= 22; ++k) {
        const bool dmu = k == 19 || k == 22;
        // s is -1 when no sequence is selected, so it is tested before it indexes the flags.
        const bool cmd = dmu && s >= 0 && mt_dmu_from_cmd[s][k == 19 ? 0 : 1];
        read(k, k + 2, cmd ? kTwoPi : 1.0);
      }
      for (int k = 23; k <= 26; ++k) read(k, k + 2, 1.0);
    }
    read(27, kOwEnergy + 1, 1.0);
    read(28, kOwS + 1, 1.0);
    // An Infinity (a parameter read from a table file) would make every
    // residual NaN and let the minimisers wander.
    bool finite = true;
    for (int k = 0; k < kOwWords; ++k) finite = finite && std::isfinite(optic0.w[k]);
    if (!finite) {
      aafail("MTPINI", "Start values must be finite numbers --- start refused.");
      status.w[kStErr] = 0;
      iflag = 1;
      return;
    }
    // mtbttk divides by both betas, so a zero start value is reported as a failure.
    iflag = optic0.w[kOwBetx] == 0.0 || optic0.w[kOwBety] == 0.0 ? 1 : 0;
    beaaux.w[kBaDeltap] = 0.0;
    beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
    beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];
  } else {
    if (!line_map(refer[kRfLine])) return;
    if (IQ(refer[kRfLine] + kSqSymm)) tmmksm(false);
    if (!periodic(refer[kRfLine])) return;
    iflag = 0;
  }
  const double e = optic0.w[kOwEnergy];
  // A nonzero start energy redefines the beam: energy 5 with mass 3 gives pc 4, gamma 1.667 and
  // beta 0.8. Zero means that the beam's own energy is used.
  if (e != 0.0) {
    const double mass = beaflt.w[kBfMass];
    if (e <= mass) {
      aafail("MTPINI", "Start ENERGY does not exceed the particle mass --- start refused.");
      status.w[kStErr] = 0;
      iflag = 1;
      return;
    }
    beaflt.w[kBfEnergy] = e;
    beaflt.w[kBfPc] = std::sqrt(e * e - mass * mass);
    beaflt.w[kBfGamma] = e / mass;
    beaaux.w[kBaBeta] = beaflt.w[kBfPc] / e;
  } else {
    enget();
    if (!mtcflg.w[kMfOrbit])
      for (int k = 10; k < 20; ++k) stflag.w[k] = 0;
    optic0.w[kOwEnergy] = beaflt.w[kBfEnergy];
  }
  double* o1 = optic1.w;
  std::memcpy(o1, optic0.w, kOwWx * sizeof(double));
  if (chrom) std::memcpy(o1 + kOwWx, optic0.w + kOwWx, 12 * sizeof(double));
  o1[kOwS] = optic0.w[kOwS];
  o1[kOwEnergy] = optic0.w[kOwEnergy] == 0.0 || !optlog.w[kOptCavEnergy] ? beaflt.w[kBfEnergy]
                                                                         : optic0.w[kOwEnergy];
  // mtbttk only adds to these sums, so they must be cleared before each propagation.
  for (int k = 0; k < 5; ++k) synch.w[k] = 0.0;
  for (int k = kOwR11; k < kOwEnergy; ++k) o1[k] = optic0.w[k];
  status.w[kStErr] = 0;
}

void mtbtin(int& iflag) {
  const double* r = maptrn.rt;
  double* o = optic0.w;
  twdisp(r, &maptrn.rt[30], &o[kOwDx]);
  o[kOwDt] = 0.0;
  o[kOwDpt] = 1.0;
  // C = N + Mbar joins the two off-diagonal blocks, with Mbar = [[m22, -m12], [-m21, m11]]. It
  // vanishes for an uncoupled map.
  const double c11 = rr(r, 3, 1) + rr(r, 2, 4), c12 = rr(r, 3, 2) - rr(r, 1, 4);
  const double c21 = rr(r, 4, 1) - rr(r, 2, 3), c22 = rr(r, 4, 2) + rr(r, 1, 3);
  const double dtr = (rr(r, 1, 1) + rr(r, 2, 2) - rr(r, 3, 3) - rr(r, 4, 4)) / 2.0;
  const double arg = c11 * c22 - c12 * c21 + dtr * dtr;
  bool stabx = false, staby = false;
  // A negative arg has no real decoupling; both planes then count as unstable and the beta and
  // alpha words are left as they were.
  if (arg >= 0.0) {
    // Giving the root the sign of dtr makes the two terms add rather than cancel. For dtr 0.3 and
    // det C 0.16, arg is 0.25 and den is -0.8, so c11 = 0.4 gives R11 = -0.5.
    const double den = -(dtr + std::copysign(std::sqrt(arg), dtr));
    double rc[4] = {0.0, 0.0, 0.0, 0.0};  // R11 R21 R12 R22
    if (std::fabs(den) >= 1.0e-10) {
      rc[0] = c11 / den;
      rc[1] = c21 / den;
      rc[2] = c12 / den;
      rc[3] = c22 / den;
    }
    for (int k = 0; k < 4; ++k) o[31 + k] = rc[k];
    // m = R(1:2, 3:4), n = R(3:4, 1:2); A = M - m Rc, D = N + Rc m.
    const double m11 = rr(r, 1, 3), m12 = rr(r, 1, 4), m21 = rr(r, 2, 3), m22 = rr(r, 2, 4);
    const double a11 = rr(r, 1, 1) - (m11 * rc[0] + m12 * rc[1]);
    const double a12 = rr(r, 1, 2) - (m11 * rc[2] + m12 * rc[3]);
    const double a21 = rr(r, 2, 1) - (m21 * rc[0] + m22 * rc[1]);
    const double a22 = rr(r, 2, 2) - (m21 * rc[2] + m22 * rc[3]);
    const double d11 = rr(r, 3, 3) + (rc[0] * m11 + rc[2] * m21);
    const double d12 = rr(r, 3, 4) + (rc[0] * m12 + rc[2] * m22);
    const double d21 = rr(r, 4, 3) + (rc[1] * m11 + rc[3] * m21);
    const double d22 = rr(r, 4, 4) + (rc[1] * m12 + rc[3] * m22);
    // Solves one decoupled 2x2 block; ac is the word for its cosine and ob the word for its beta,
    // with alpha next. For b11 = b22 = 0.6, b12 = 1.6 and b21 = -0.4, sin2 is 0.64 and beta is 1.6
    // / 0.8 = 2.
    auto plane = [&](double b11, double b12, double b21, double b22, int ac, int ob) {
      const double cosmu = (b11 + b22) / 2.0;
      beaaux.w[ac] = cosmu;
      const bool stable = std::fabs(cosmu) < 1.0;
      double sin2 = -(b11 - b22) * (b11 - b22) / 4.0 - b12 * b21;
      if (sin2 < 0.0) sin2 = 0.0;
      if (stable && sin2 > 0.0) {
        // The sine takes the sign of b12, which keeps beta positive.
        const double sinmu = std::copysign(std::sqrt(sin2), b12);
        // The distance from cosine to sine word is taken from x and used for y too, so both pairs
        // must be laid out alike.
        beaaux.w[ac + kBaSinx - kBaCosx] = sinmu;
        o[ob] = b12 / sinmu;
        o[ob + 1] = (b11 - b22) / (2.0 * sinmu);
        return true;
      }
      o[ob] = o[ob + 1] = 0.0;
      return false;
    };
    stabx = plane(a11, a12, a21, a22, kBaCosx, 0);
    staby = plane(d11, d12, d21, d22, kBaCosy, 3);
  }
  status.w[kStStabX] = stabx;
  status.w[kStStabY] = staby;
  iflag = stabx && staby ? 0 : 1;
  o[kOwMux] = o[kOwMuy] = 0.0;
}

void mtbttk(bool) {
  const double* re = mapelm.re;
  double* o = optic1.w;
  half_integrals(synchb.tan1);
  double d[6];
  // The loop overwrites the dispersion words it reads, so it works from a copy.
  std::memcpy(d, &o[kOwDx], sizeof d);
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s += re[i + 6 * k] * d[k];
    o[12 + i] = s;
  }
  const double e11 = rr(re, 1, 1), e12 = rr(re, 1, 2), e21 = rr(re, 2, 1), e22 = rr(re, 2, 2);
  const double f11 = rr(re, 1, 3), f12 = rr(re, 1, 4), f21 = rr(re, 2, 3), f22 = rr(re, 2, 4);
  const double g11 = rr(re, 3, 1), g12 = rr(re, 3, 2), g21 = rr(re, 4, 1), g22 = rr(re, 4, 2);
  const double h11 = rr(re, 3, 3), h12 = rr(re, 3, 4), h21 = rr(re, 4, 3), h22 = rr(re, 4, 4);
  // The entrance coupling is held in locals because A, B and C need it and the words are replaced
  // below.
  const double r11 = o[kOwR11], r21 = o[kOwR21], r12 = o[kOwR12], r22 = o[kOwR22];
  // A = E - F Rc, B = G - H Rc, C = H + G Rbar with Rbar = [[R22, -R12], [-R21, R11]].
  const double a11 = e11 - (f11 * r11 + f12 * r21), a12 = e12 - (f11 * r12 + f12 * r22);
  const double a21 = e21 - (f21 * r11 + f22 * r21), a22 = e22 - (f21 * r12 + f22 * r22);
  const double b11 = g11 - (h11 * r11 + h12 * r21), b12 = g12 - (h11 * r12 + h12 * r22);
  const double b21 = g21 - (h21 * r11 + h22 * r21), b22 = g22 - (h21 * r12 + h22 * r22);
  const double c11 = h11 + (g11 * r22 - g12 * r21), c12 = h12 + (-g11 * r12 + g12 * r11);
  const double c21 = h21 + (g21 * r22 - g22 * r21), c22 = h22 + (-g21 * r12 + g22 * r11);
  // Both planes and the new coupling are divided by this determinant, so it must not be zero.
  const double det = a11 * a22 - a21 * a12;
  // Rc := -(B Abar)/det, Abar = [[A22, -A12], [-A21, A11]].
  o[kOwR11] = -(b11 * a22 - b12 * a21) / det;
  o[kOwR21] = -(b21 * a22 - b22 * a21) / det;
  o[kOwR12] = -(-b11 * a12 + b12 * a11) / det;
  o[kOwR22] = -(-b21 * a12 + b22 * a11) / det;
  {
    const double bx = o[kOwBetx], ax = o[kOwAlfx];
    // For a drift of length 2 with beta 1 and alpha 0, tb is 1 and ta is 0, giving alpha -2, beta
    // 5 and a phase advance of atan2(2, 1) = 1.107.
    const double tb = a11 * bx - ax * a12, ta = a21 * bx - ax * a22;
    o[kOwAlfx] = -(ta * tb + a22 * a12) / (bx * det);
    o[kOwBetx] = (tb * tb + a12 * a12) / (bx * det);
    o[kOwMux] += std::atan2(a12, tb);
  }
  {
    const double by = o[kOwBety], ay = o[kOwAlfy];
    const double tb = c11 * by - ay * c12, ta = c21 * by - ay * c22;
    o[kOwAlfy] = -(ta * tb + c22 * c12) / (by * det);
    o[kOwBety] = (tb * tb + c12 * c12) / (by * det);
    o[kOwMuy] += std::atan2(c12, tb);
  }
  // This must follow the updates above, since it reads the exit values of beta, alpha and
  // dispersion from optic1.
  half_integrals(synchb.tan2);
}
