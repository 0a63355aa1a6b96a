// Internals shared by the tracking files: the momentum deviation of the
// last TRACK, two-line messages, element attribute access, the drift's
// terms, rays in register pairs and blocks, the term program of a
// second-order map and the radiation half-kick.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "store/mz.h"

// delta(p)/p of the last TRACK (0 before any); the dynamic-aperture
// commands track at it.
struct Trkdp {
  double dp;
};
extern Trkdp trkdp;
// Non-zero, and new for every turn, while trturn walks the range: within one
// turn no element value or field error changes (NOISE sets them between
// turns), so per-bank results may be reused until it changes.
extern uint32_t trepoch;

// Scale of a mode's normalised coordinates: the root of its emittance, 0
// for a mode without a positive one, so a bad beam makes no NaN start.
inline double trseps(double eps) { return eps > 0.0 ? std::sqrt(eps) : 0.0; }

// Two-line message: kind 0 error, 1 warning, 2 decoder warning.
void trmsg2(int kind, std::string_view rout, std::string_view a, std::string_view b);

namespace trel {

// The current element (refer word 8) and its values.
inline int32_t elem() { return refer[kRfElem]; }
inline int32_t isp(int32_t l) { return IQ(l + kCmSub); }
inline int32_t nattr(int32_t l) { return IQ(l + kCmNval); }
inline double value(int32_t l, int k) {
  return k <= nattr(l) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
}
inline bool logical(int32_t l, int k) { return k <= nattr(l) && IQ(l + kCmCell * k + kCmVal) != 0; }

// Field-error bank of the position (refer word 10) and its value of order n.
inline int32_t ferr() { return refer[kRfField]; }
inline double ferr_value(int32_t lf, int n, bool skew) {
  const int w = 4 * n + (skew ? 3 : 1);
  if (w + 1 > IQ(lf + kBkNd)) return 0.0;
  return QD(lf + w);
}

// The beam words (model/en.h).
using beamw::arad, beamw::beta0, beamw::betas, beamw::deltap, beamw::dtbyds, beamw::gammas,
    beamw::sign;

// Two doubles in one register (SSE2 in both executables): each lane's sum,
// product and quotient is the scalar one, bit for bit.
typedef double Pair __attribute__((vector_size(16)));
// Four in one register where the processor has AVX2 (trwide, asked once):
// only code compiled for AVX2 uses them, and never fused multiply-adds.
typedef double Quad __attribute__((vector_size(32)));
bool trwide();

// Coordinate k of rays 0..L-1 from a (rays of six doubles) as one vector
// (L its lanes), and back.
template <class V>
__attribute__((always_inline)) inline V trload(const double* a) {
  if constexpr (sizeof(V) == sizeof(Pair))
    return V{a[0], a[6]};
  else
    return V{a[0], a[6], a[12], a[18]};
}
template <class V>
__attribute__((always_inline)) inline void trstore(double* a, const V& v) {
  for (int k = 0; k < int(sizeof(V) / sizeof(double)); ++k) a[6 * k] = v[k];
}

// pz^2 of a ray: 1 + 2 pt/beta + pt^2 - px^2 - py^2 (beti = 1/beta); the
// ray has a defined drift only where it is positive. T is double, Pair or
// (within code for AVX2, where it is always inlined, so its vectors never
// cross a call) Quad.
template <class T>
__attribute__((always_inline)) inline T pz2(T px, T py, T pt, double beti) {
  return 1.0 + 2.0 * pt * beti + pt * pt - px * px - py * py;
}

// Path-length difference per metre of an exact drift, beti - (beti + pt)/pz,
// for pz = sqrt(r) (r from pz2). Written without that subtraction, which
// loses about seven digits for the small momenta of a beam:
// (beti (pz - 1) - pt)/pz with pz - 1 = (pz^2 - 1)/(pz + 1) and
// beti^2 - 1 = bgi2 = 1/(beta gamma)^2.
template <class T>
__attribute__((always_inline)) inline T drift_dt(T px, T py, T pt, double beti, double bgi2, T pz) {
  const T a = 2.0 * pt * beti + pt * pt - px * px - py * py;
  const T q = 1.0 + pz;
  return (2.0 * pt * bgi2 - pt * (a / q) + beti * (pt * pt - px * px - py * py)) / (q * pz);
}

// A ray that tracking cannot carry on: not within 1 m in x and y, a
// coordinate not finite, or no defined drift (1 + 2 pt/beta + pt^2 - px^2
// - py^2 not positive). NaN fails every test.
inline bool lost_ray(const double* z) {
  const double beti = 1.0 / betas();
  const double r = pz2(z[1], z[3], z[5], beti);
  return !(std::fabs(z[0]) <= 1.0 && std::fabs(z[2]) <= 1.0 && std::isfinite(z[1]) &&
           std::isfinite(z[3]) && std::isfinite(z[4]) && r > 0.0);
}

// Rays in blocks of one array per coordinate: kernel(z) gets double
// (&z)[6][B] (B in 2..32, lanes past the block's rays zero, so they stay
// finite) and changes each lane as the same code on one ray would;
// ttblocks copies the rays in and out around it. Loops over fixed B the
// compiler can run several lanes at a time, each lane's bits unchanged.
template <int B, class F>
void ttblock(double* rays, int nb, F& kernel) {
  alignas(32) double z[6][B];  // rows on vector boundaries
  for (int b = 0; b < nb; ++b) {
    const double* r = rays + 6 * b;
    z[0][b] = r[0], z[1][b] = r[1], z[2][b] = r[2], z[3][b] = r[3], z[4][b] = r[4];
    z[5][b] = r[5];
  }
  for (int b = nb; b < B; ++b)
    for (int k = 0; k < 6; ++k) z[k][b] = 0.0;
  kernel(z);
  for (int b = 0; b < nb; ++b) {
    double* r = rays + 6 * b;
    r[0] = z[0][b], r[1] = z[1][b], r[2] = z[2][b], r[3] = z[3][b], r[4] = z[4][b];
    r[5] = z[5][b];
  }
}

template <class F>
void ttblocks(double* rays, int count, F kernel) {
  constexpr int kMost = 32;
  int n = 0;
  for (; n + kMost <= count; n += kMost) ttblock<kMost>(rays + 6 * n, kMost, kernel);
  // The last few rays in the narrowest block that holds them.
  const int left = count - n;
  double* z = rays + 6 * n;
  if (left > 8)
    ttblock<kMost>(z, left, kernel);
  else if (left > 2)
    ttblock<8>(z, left, kernel);
  else if (left > 0)
    ttblock<2>(z, left, kernel);
}

// The lanes B of a block kernel's z (declared auto&).
template <class Z>
inline constexpr int kLanes = int(std::extent_v<std::remove_cvref_t<Z>, 1>);

// A second-order map as a program of its non-zero terms, summed in the
// order of the full sums: for each row i, for each column j with R(i,j) or
// some T(i,j,k) non-zero, S = R(i,j) + sum_k T(i,j,k) z_k, then
// z_i = E(i) + sum_j S z_j. Built once (ttprog), it can run over any number
// of rays (ttprun) with each ray's operations in that order. One stream of
// steps, walked by one pointer: per row a head (v = E(i), n = its columns),
// then per column a step (v = R(i,j), k = j, n = its T terms) followed by
// its terms (v = T(i,j,k), k).
struct TermStep {
  double v;
  int32_t k, n;
};
// The same program for one or two rays in one register pair: per row its
// column count (cols), per column the mask of its k and the offset of z_j
// (16 j) in col; val the values E, R and T in program order, each in both
// lanes, so that a term is one load, one product and one sum.
struct TermProgram {
  TermStep step[6 + 36 + 216];
  uint8_t cols[6];
  uint8_t col[2 * 36];
  Pair val[6 + 36 + 216];
};
void ttprog(const double* ek, const double* re, const double* te, TermProgram& pg);
void ttprun(const TermProgram& pg, double* rays, int count);

}  // namespace trel

// Relative energy loss of one half-kick by photon emission (trphot).
void trphot(double elrad, double curv, double& rfac);

// The radiation half-kick on rays 1..count; field(i, lr, k2) gives the
// radiation length and the squared local curvature at ray i (0-based). Without DAMP the
// loss of ray 1 (the closed-orbit ray) is applied to every ray; with DAMP
// each ray loses its own, drawn by photons with QUANTUM. loss (in/out)
// carries the losses of ray 1 when `reuse` is set (the later blocks of the
// thin multipole).
struct TrLoss {
  double px, py, pt;
};
template <class K>
inline void trrad(double* rays, int count, K field, TrLoss* loss = nullptr, bool reuse = false) {
  if (count <= 0) return;
  const double g = trel::gammas();
  const double crad = g * g * g * trel::arad() / 3.0;
  if (stflag.w[kSfDamp] == 0) {
    TrLoss l;
    if (reuse && loss) {
      l = *loss;
    } else {
      double lr, k2;
      field(0, lr, k2);
      const double rfac = crad * lr * k2;
      const double p1 = 1.0 + rays[5];
      l.px = rays[1] * p1 * rfac;
      l.py = rays[3] * p1 * rfac;
      l.pt = rfac * p1 * p1;
      if (loss) *loss = l;
    }
    for (int i = 0; i < count; ++i) {
      double* z = rays + 6 * i;
      z[1] -= l.px;
      z[3] -= l.py;
      z[5] -= l.pt;
    }
    return;
  }
  const bool quantum = stflag.w[kSfQuantum] != 0;
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    double rfac, lr, k2;
    field(i, lr, k2);
    if (quantum)
      trphot(lr, std::sqrt(k2), rfac);
    else
      rfac = crad * lr * k2;
    const double p1 = 1.0 + z[5];
    z[1] -= z[1] * p1 * rfac;
    z[3] -= z[3] * p1 * rfac;
    z[5] -= rfac * p1 * p1;
  }
}
