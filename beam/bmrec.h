// Design-numbered access to the ring-parameter records (internal to the
// ring-parameter files): R(k) bmpmrl word k, V(k) value k, I(k) bmpmin
// word k, F(k) value flag k, L(k) bmpmlg word k, CV(k) bmpmcv word k.
#pragma once

#include "beam/bm.h"
#include "lang/lk.h"
#include "model/constants.h"
#include "model/en.h"
#include "optics/tm.h"
#include "store/mz.h"

namespace bmr {

inline double& R(int k) { return bmpmrl.w[k - 1]; }
inline double& V(int k) { return bmpmrl.w[17 + k]; }
inline int32_t& I(int k) { return bmpmin.w[k - 1]; }
inline int32_t& F(int k) { return bmpmin.w[23 + k]; }
inline bool& L(int k) { return bmpmlg.w[k - 1]; }
inline double& CV(int k) { return bmpmcv.w[k - 1]; }
inline double& EL(int k) { return bmpmel.w[k - 1]; }

// Banks of one command (link area "/BMPMCM/": 0 BMPM, 1 BMRS structural).
extern LinkArea bmpmcm;
inline int32_t bmpm() { return bmpmcm[0]; }
inline int32_t bmrs() { return bmpmcm[1]; }
inline int32_t flagbank() { return bmpm() ? LQ(bmpm() - 1) : 0; }
inline int32_t cavs() { return bmpm() ? LQ(bmpm() - 2) : 0; }
// Given flag of command attribute i (FLAG word i).
inline int32_t given(int i) { return flagbank() ? IQ(flagbank() + i) : 0; }
// Element position of element k (BMPM word k).
inline int32_t pos_of(int k) { return IQ(bmpm() + k); }
// BMRS array a (1..16), slot n (1-based).
inline double arrget(int a, int n) { return QD(LQ(bmrs() - a) + 2 * n - 1); }
inline void arrset(int a, int n, double v) { QD(LQ(bmrs() - a) + 2 * n - 1) = v; }
inline bool has_arrays() { return bmrs() != 0 && LQ(bmrs() - 1) != 0; }

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
using phys::kClight;
using phys::kEcharge;

// BMRS array numbers.
enum {
  kBetaX = 1,
  kBetaY,
  kBradX,
  kBradY,
  kSigX,
  kSigY,
  kRhob,
  kEc,
  kPw,
  kPhot,
  kBbarX,
  kBbarY,
  kPqx,
  kPqy,
  kPbx,
  kPby
};

// The element count of the range (bmpmin 10) and the sector-bend test by
// the keyword name in bmpmch 17-32.
inline bool sector() {
  return bmpmch.c[kChKey] == 'S' && bmpmch.c[kChKey + 1] == 'B' && bmpmch.c[kChKey + 2] == 'E' &&
         bmpmch.c[kChKey + 3] == 'N' && bmpmch.c[kChKey + 4] == 'D';
}

}  // namespace bmr
