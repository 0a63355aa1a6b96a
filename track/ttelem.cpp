// The TRANSPORT element routine ttelem (dispatch by subtype) and the small
// tracking primitives shared with the losses and the Lie-map method: the
// exact drift ttdrf, the second-order map tttrak (a term program, ttprog,
// run over blocks of rays, ttprun), the rotation tttilt and the rotation
// elements ttsrot and ttyrot. Rays change in place; nothing here removes
// rays except through trkill.
#include "track/tr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lang/aa.h"
#include "optics/tm.h"
#include "track/trint.h"

using namespace trel;

// ORDER ELEMENT-CLASSES: kElClassInfo's kick column (lang/aa.h) names the
// routines of this dispatch.
void ttelem(int turn, int order, int super, int pos, double& s, double* rays, int32_t* numbers,
            int& count) {
  const bool fsec = true;
  const bool ftrk = stflag.w[kSfRadiate] != 0 && stflag.w[kSfDamp] == 0;
  const int32_t l = elem();
  const int code = isp(l);
  double el = 0.0;
  bool fmap = false;
  double* orbit = &optic1.w[kOwX];
  switch (code) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend: {
      el = value(l, kAtL);
      const double angle = value(l, kBnAngle), fcsr = value(l, kBnCsr);
      if (code == kEcRbend && angle / 2.0 != 0.0 && optlog.w[kOptRbarc])
        el = el * (angle / 2.0) / std::sin(angle / 2.0);
      if (fcsr != 0.0) ttcsr(fcsr / 2.0, el, angle, rays, count);
      ttbend(el, rays, count);
      if (fcsr != 0.0) ttcsr(fcsr / 2.0, el, angle, rays, count);
      break;
    }
    case kEcMatrix:
      tmarb(fsec, ftrk, orbit, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      tttrak(mapelm.ek, mapelm.re, mapelm.te, rays, count);
      break;
    case kEcQuadrupole: ttquad(el, rays, count); break;
    case kEcSextupole: ttsext(el, rays, count); break;
    case kEcOctupole: ttoct(el, rays, count); break;
    case kEcSolenoid: ttsol(el, rays, count); break;
    case kEcElseparator: ttsep(el, rays, count); break;
    case kEcSrot: ttsrot(rays, count); break;
    case kEcYrot: ttyrot(rays, count); break;
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker: ttcorr(el, rays, count); break;
    case kEcEcollimator: trkill(1, turn, super, pos, s, el, rays, numbers, count); break;
    case kEcRcollimator: trkill(2, turn, super, pos, s, el, rays, numbers, count); break;
    case kEcBeambeam: {
      const double sx = value(l, kBbSigx), sy = value(l, kBbSigy);
      parvec.w[kPvSigx] = sx != 0.0 ? sx : 1.0;
      parvec.w[kPvSigy] = sy != 0.0 ? sy : 1.0;
      parvec.w[kPvX0] = value(l, kBbXma);
      parvec.w[kPvY0] = value(l, kBbYma);
      parvec.w[kPvArad] = arad();
      parvec.w[kPvStrength] = value(l, kBbCharge) * beaflt.w[kBfCharge] * beaflt.w[kBfNpart];
      parvec.w[kPvGamma] = gammas();
      parvec.w[kPvEx] = beaflt.w[kBfEx];
      parvec.w[kPvEy] = beaflt.w[kBfEy];
      for (int k = kBbAngle; k <= kBbYoffset; ++k) parvec.w[kPvAttr + k - kBbAngle] = value(l, k);
      if (parvec.w[kPvSlices] == 0.0)
        ttbb(parvec.w, rays, count);
      else
        beamint(parvec.w, rays, count);
      break;
    }
    case kEcLump:
      tmlump(fsec, false, orbit, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      tttrak(mapelm.ek, mapelm.re, mapelm.te, rays, count);
      break;
    case kEcIdent1:
    case kEcIdent2:
    case kEcIdent3: break;
    case kEcRfcavity: ttrf(el, rays, count); break;
    case kEcLcavity:
      if (!ttlcav(el, rays, count)) trstop(turn, super, pos, s, rays, numbers, count);
      break;
    default:
      if (elclass_user(code)) {
        tmuser(fsec, ftrk, 1.0, orbit, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
        tttrak(mapelm.ek, mapelm.re, mapelm.te, rays, count);
      } else {
        ttdrf(el, rays, count);
      }
      break;
  }
  s += el;
}

void ttdrf(double& el, double* rays, int count) {
  el = value(elem(), kAtL);
  if (el == 0.0) return;
  const double beti = 1.0 / betas();
  const double bgi2 = 1.0 / ((betas() * gammas()) * (betas() * gammas()));
  const double pf = dtbyds();
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double px = z[1], py = z[3], pt = z[5];
    // A ray without a defined drift stays as it is (no NaN for the other
    // rays' wakes and bunch statistics); the overflow test removes it.
    const double r = pz2(px, py, pt, beti);
    if (!(r > 0.0)) continue;
    const double pz = std::sqrt(r);
    const double ttt = 1.0 / pz;
    z[0] += el * ttt * px;
    z[2] += el * ttt * py;
    z[4] += el * drift_dt(px, py, pt, beti, bgi2, pz) + pf * el * pt;
  }
}

void trel::ttprog(const double* ek, const double* re, const double* te, TermProgram& pg) {
  TermStep* p = pg.step;
  uint8_t* c = pg.col;
  Pair* v = pg.val;
  for (int i = 0; i < 6; ++i) {
    TermStep* head = p++;
    head->v = ek[i];
    head->k = 0;
    head->n = 0;
    *v++ = Pair{ek[i], ek[i]};
    for (int j = 0; j < 6; ++j) {
      int nt = 0, mask = 0;
      for (int k = 0; k < 6; ++k)
        if (te[i + 6 * j + 36 * k] != 0.0) ++nt, mask |= 1 << k;
      if (re[i + 6 * j] == 0.0 && nt == 0) continue;
      ++head->n;
      *p++ = TermStep{re[i + 6 * j], j, nt};
      *c++ = uint8_t(mask);
      *c++ = uint8_t(sizeof(Pair) * j);
      *v++ = Pair{re[i + 6 * j], re[i + 6 * j]};
      for (int k = 0; k < 6; ++k) {
        const double t = te[i + 6 * j + 36 * k];
        if (t != 0.0) *p++ = TermStep{t, k, 0}, *v++ = Pair{t, t};
      }
    }
    pg.cols[i] = uint8_t(head->n);
  }
}

namespace {

// The program on NV vectors V (Pair or Quad) of lanes from lane c of a
// block, their partial sums held in registers through the whole program;
// o the block's results.
template <class V, int NV, int B>
__attribute__((always_inline)) inline void run_lanes(const TermProgram& pg, const double (&z)[6][B],
                                                     double (&o)[6][B], int c) {
  constexpr int L = int(sizeof(V) / sizeof(double));
  // Every lane r; the L doubles from a.
  auto splat = [](V& x, double r) {
    double a[L];
    for (int k = 0; k < L; ++k) a[k] = r;
    std::memcpy(&x, a, sizeof x);
  };
  auto load = [](V& x, const double* a) { std::memcpy(&x, a, sizeof x); };
  const TermStep* p = pg.step;
  for (int i = 0; i < 6; ++i) {
    V sum[NV];
    const TermStep& head = *p++;
#pragma GCC unroll 4
    for (int w = 0; w < NV; ++w) splat(sum[w], head.v);
    for (int nj = head.n; nj > 0; --nj) {
      const TermStep& col = *p++;
      const double* zj = z[col.k] + c;
      V sij[NV];
#pragma GCC unroll 4
      for (int w = 0; w < NV; ++w) splat(sij[w], col.v);
      auto term = [&](const TermStep& s) {
        V t, zv;
        splat(t, s.v);
        const double* zk = z[s.k] + c;
#pragma GCC unroll 4
        for (int w = 0; w < NV; ++w) {
          load(zv, zk + L * w);
          sij[w] += t * zv;
        }
      };
      // The column's 0..6 terms in their order. Pairs enter a fall-through
      // at the count (one jump in place of a loop test per term); the wide
      // registers keep the loop, which runs faster there.
      if constexpr (L == 2) {
        p += col.n;
        switch (col.n) {
          case 6: term(p[-6]); [[fallthrough]];
          case 5: term(p[-5]); [[fallthrough]];
          case 4: term(p[-4]); [[fallthrough]];
          case 3: term(p[-3]); [[fallthrough]];
          case 2: term(p[-2]); [[fallthrough]];
          case 1: term(p[-1]); [[fallthrough]];
          default: break;
        }
      } else {
        for (const TermStep* end = p + col.n; p != end; ++p) term(*p);
      }
#pragma GCC unroll 4
      for (int w = 0; w < NV; ++w) {
        V zv;
        load(zv, zj + L * w);
        sum[w] += sij[w] * zv;
      }
    }
#pragma GCC unroll 4
    for (int w = 0; w < NV; ++w) std::memcpy(&o[i][c + L * w], &sum[w], sizeof sum[w]);
  }
}

// One column of a row for the mask M of its k: S = R(i,j) + T(i,j,k) z_k
// in rising k, then sum += S z_j; v walks the values, c the column codes.
template <int M>
__attribute__((always_inline)) inline void pair_column(Pair& sum, const Pair*& v, const uint8_t*& c,
                                                       const Pair (&z)[6]) {
  const Pair* t = v;
  Pair s = *t++;
  if constexpr ((M & 1) != 0) s += *t++ * z[0];
  if constexpr ((M & 2) != 0) s += *t++ * z[1];
  if constexpr ((M & 4) != 0) s += *t++ * z[2];
  if constexpr ((M & 8) != 0) s += *t++ * z[3];
  if constexpr ((M & 16) != 0) s += *t++ * z[4];
  if constexpr ((M & 32) != 0) s += *t++ * z[5];
  v = t;
  Pair zj;
  std::memcpy(&zj, reinterpret_cast<const char*>(z) + c[1], sizeof zj);
  sum += s * zj;
  c += 2;
}

// The program on rays a and b (b may be a itself: one ray in both lanes)
// from its pair form: one jump per column, to code for its mask, in place
// of a step per term.
void run_pair(const TermProgram& pg, double* a, double* b) {
  Pair z[6];
  for (int k = 0; k < 6; ++k) z[k] = Pair{a[k], b[k]};
  const Pair* v = pg.val;
  const uint8_t* c = pg.col;
  Pair o[6];
  for (int i = 0; i < 6; ++i) {
    Pair sum = *v++;
    for (int n = pg.cols[i]; n > 0; --n) {
      // clang-format off
      switch (c[0]) {
#define ZQ_COLUMN(m) case m: pair_column<m>(sum, v, c, z); break;
#define ZQ_COLUMN4(m) ZQ_COLUMN(m) ZQ_COLUMN(m + 1) ZQ_COLUMN(m + 2) ZQ_COLUMN(m + 3)
#define ZQ_COLUMN16(m) ZQ_COLUMN4(m) ZQ_COLUMN4(m + 4) ZQ_COLUMN4(m + 8) ZQ_COLUMN4(m + 12)
        ZQ_COLUMN16(0) ZQ_COLUMN16(16) ZQ_COLUMN16(32) ZQ_COLUMN16(48)
#undef ZQ_COLUMN16
#undef ZQ_COLUMN4
#undef ZQ_COLUMN
        default: __builtin_unreachable();
      }
      // clang-format on
    }
    o[i] = sum;
  }
  for (int k = 0; k < 6; ++k) a[k] = o[k][0], b[k] = o[k][1];
}

// A block of 32 rays in AVX2 registers, 16 lanes at a time.
__attribute__((target("avx2"))) void run_wide(const TermProgram& pg, const double (&z)[6][32],
                                              double (&o)[6][32]) {
  // Two calls at fixed lanes, not a loop: the i386 build then needs no
  // register for the lane offset in the term loop.
  run_lanes<Quad, 4>(pg, z, o, 0);
  run_lanes<Quad, 4>(pg, z, o, 16);
}

}  // namespace

// ZOQ_NO_AVX2 set and not empty (the tests' switch, to run both paths on
// one machine) keeps an AVX2 processor on the two-lane path; it can only
// narrow the choice, never select code the processor lacks.
bool trel::trwide() {
  static const bool has = [] {
    const char* off = std::getenv("ZOQ_NO_AVX2");
    if (off && *off) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

void trel::ttprun(const TermProgram& pg, double* rays, int count) {
  // One or two rays (a dynamic-aperture particle and its twin) straight
  // from their arrays.
  if (count <= 2) {
    if (count > 0) run_pair(pg, rays, rays + 6 * (count - 1));
    return;
  }
  ttblocks(rays, count, [&pg](auto& z) {
    constexpr int B = kLanes<decltype(z)>;
    constexpr int NP = B < 8 ? B / 2 : 4;
    alignas(32) double o[6][B];
    if constexpr (B == 32) {
      if (trwide()) {
        run_wide(pg, z, o);
        std::memcpy(z, o, sizeof o);
        return;
      }
    }
    for (int c = 0; c < B; c += 2 * NP) run_lanes<Pair, NP>(pg, z, o, c);
    std::memcpy(z, o, sizeof o);
  });
}

void tttrak(const double* ek, const double* re, const double* te, double* rays, int count) {
  TermProgram pg;
  ttprog(ek, re, te, pg);
  ttprun(pg, rays, count);
}

void tttilt(double angle, double* rays, int count) {
  const double co = std::cos(angle), si = std::sin(angle);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double x = z[0], px = z[1], y = z[2], py = z[3];
    z[0] = co * x + si * y;
    z[2] = co * y - si * x;
    z[1] = co * px + si * py;
    z[3] = co * py - si * px;
  }
}

void ttsrot(double* rays, int count) { tttilt(value(elem(), kRoAngle), rays, count); }

void ttyrot(double* rays, int count) {
  const double phi = value(elem(), kRoAngle);
  const double co = std::cos(phi), si = std::sin(phi);
  const double b = betas();
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double x = z[0];
    z[0] = x / co;
    z[1] = co * z[1] - si - (si / b) * z[5];
    z[4] = z[4] + (si / (co * b)) * x;
  }
}
