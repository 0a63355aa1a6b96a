// Initial values of a command or BETA0 bank into optic0 (twfill) and the
// summary of a finished walk (twsumm): tunes, chromaticities, momentum
// compaction, transition gamma and the machine length, into beaaux words
// 2-3, 12-13, 22-23 and optic0 word 31.
#include "optics/tw.h"

#include <cmath>
#include <numbers>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double rr(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }
inline double tt(int i, int j, int k) { return maptrn.tt[(i - 1) + 6 * (j - 1) + 36 * (k - 1)]; }

// Phase-advance derivative of one plane (p = 1 or 3) of a run from given
// initial values, from the range map in maptrn (units of 2 pi).
double chroma_initial(int p) {
  const double* r = maptrn.rt;
  const double detl = rr(r, 5, 5) * rr(r, 6, 6) - rr(r, 6, 5) * rr(r, 5, 6);
  const double f = 1.0 / std::sqrt(detl);
  const int q = p + 1;
  const int ob = p == 1 ? kOwBetx : kOwBety, ow = p == 1 ? kOwWx : kOwWy;
  const double frt11 = f * rr(r, p, p), frt12 = f * rr(r, p, q);
  const double frtp11 = f * rr(maptrn.rtp, p, p), frtp12 = f * rr(maptrn.rtp, p, q);
  const double b0 = optic0.w[ob], a0 = optic0.w[ob + 1];
  const double tb = frt11 * b0 - a0 * frt12;
  const double t2 = frt12 * frt12 + tb * tb;
  const double bx0 = optic0.w[ow] * std::cos(optic0.w[ow + 1]);
  const double ax0 = optic0.w[ow] * std::sin(optic0.w[ow + 1]);
  return ((frt11 * frtp12 - frtp11 * frt12) / optic1.w[ob] + frt12 * (frt12 * ax0 - bx0 * tb) / t2 +
          optic0.w[ow + 2]) /
         kTwoPi;
}

}  // namespace

void twfill(int32_t lbank) {
  double* o = optic0.w;
  o[kOwMux] /= kTwoPi;
  o[kOwMuy] /= kTwoPi;
  utgflt(lbank, 1, 6, &o[kOwBetx]);
  o[kOwMux] *= kTwoPi;
  o[kOwMuy] *= kTwoPi;
  utgflt(lbank, 7, 12, &o[kOwX]);
  utgflt(lbank, 13, 16, &o[kOwDx]);
  utgflt(lbank, 17, 22, &o[kOwWx]);
  utgflt(lbank, 23, 26, &o[kOwDdx]);
  utgflt(lbank, 27, 27, &o[kOwEnergy]);
  // A given zero beta switches its plane off.
  const int32_t lcmd = refer[kRfCmd];
  if (cmgiven(lcmd, 1) && o[kOwBetx] == 0.0) {
    o[kOwBetx] = o[kOwAlfx] = 0.0;
    status.w[kStStabX] = 0;
  }
  if (cmgiven(lcmd, 4) && o[kOwBety] == 0.0) {
    o[kOwBety] = o[kOwAlfy] = 0.0;
    status.w[kStStabY] = 0;
  }
}

void twsumm(bool symm, int nsup) {
  double* ba = beaaux.w;
  double* o1 = optic1.w;
  const bool couple = twdata.w[kTdCouple] != 0;
  if (status.w[kStInitial]) {
    ba[1] = o1[kOwMux] / kTwoPi;
    ba[11] = o1[kOwMuy] / kTwoPi;
    if (!couple) {
      ba[2] = chroma_initial(1);
      ba[12] = chroma_initial(3);
    }
    optic0.w[kOwS] = o1[kOwS];
    ba[21] = ba[22] = ba[3] = ba[13] = 0.0;
    return;
  }
  if (symm) {
    o1[kOwMux] *= 2.0;
    o1[kOwMuy] *= 2.0;
    o1[kOwS] *= 2.0;
  }
  ba[1] = nsup * o1[kOwMux] / kTwoPi;
  ba[11] = nsup * o1[kOwMuy] / kTwoPi;
  const double* r = maptrn.rt;
  const double* d = &optic0.w[kOwDx];
  double sd = rr(r, 5, 6), sx = tt(1, 1, 6) + tt(2, 2, 6), sy = tt(3, 3, 6) + tt(4, 4, 6);
  for (int i = 1; i <= 4; ++i) {
    sd += rr(r, 5, i) * d[i - 1];
    sx += (tt(1, 1, i) + tt(2, 2, i)) * d[i - 1];
    sy += (tt(3, 3, i) + tt(4, 4, i)) * d[i - 1];
  }
  if (!couple) {
    ba[2] = status.w[kStStabX] ? -nsup * sx / (kTwoPi * ba[4]) : 0.0;
    ba[12] = status.w[kStStabY] ? -nsup * sy / (kTwoPi * ba[14]) : 0.0;
  }
  optic0.w[kOwS] = nsup * o1[kOwS];
  const double beta = ba[kBaBetaDp], gamma = ba[kBaGammaDp];
  const double alfa = -beta * beta * sd / o1[kOwS] + 1.0 / (gamma * gamma);
  ba[kBaAlfa] = alfa;
  ba[kBaGamtr] = alfa > 0.0 ? std::sqrt(1.0 / alfa) : alfa == 0.0 ? 0.0 : -std::sqrt(-1.0 / alfa);
}
