// Thick-element kicks of the TRANSPORT method: the bend (ttbend, on the
// bend's second-order map), quadrupole (ttquad), sextupole (ttsext),
// octupole (ttoct), solenoid (ttsol), separator (ttsep, on a map built in
// mapelm) and orbit corrector (ttcorr, which also writes codata words 1-2).
// Strengths are fixed once per call, then every ray is tracked in place;
// the radiating ones apply the radiation half-kick at entrance and exit.
// Bend term programs and quadrupole factors are kept across calls, keyed
// by every value they are made from (a hit is bit for bit a rebuild).
#include "track/tr.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "optics/codata.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "store/mz.h"
#include "track/trint.h"

using namespace trel;

namespace {

// Bend maps kept across turns and positions as term programs, keyed by
// every value tmbend reads for them (attributes, field errors, beam words,
// options), compared bit for bit. A hit is exactly what tmbend and ttprog
// would make again, with the words tmbend leaves behind; so anything that
// changes a map between turns or RUNs (NOISE, a cavity's energy change, a
// new USE or SET, field errors) makes a new key, never a stale map. mapelm
// is scratch every user fills before reading: a hit leaves it alone.
constexpr int kBendKey = 32;
struct BendKey {
  double v[kBendKey];
};
struct BendEntry {
  BendKey key;
  bool used;
  uint32_t stamp;  // counts the maps this slot has held
  double el, length, curv, k1, tan1, tan2;
  TermProgram pg;
};
constexpr int kBendSlots = 128;  // a power of two
constexpr int kBendProbe = 4;
BendEntry bends[kBendSlots];
// The slot each bank last found its map in, indexed by a hash of the bank
// address. Within one turn (trepoch) with the store unmoved, the same bank
// and field-error bank have the same attributes and errors, so only the
// beam words of the key are compared; otherwise the slot is still tried
// first with the full key.
struct BendHint {
  int32_t l, lf;
  uint32_t epoch, gen, stamp;
  int slot;  // -1 none
};
constexpr int kBendHints = 256;
BendHint bend_hints[kBendHints];
bool hints_ready = false;

// Key words 14-22: the beam words and options (word 23 is the keyword,
// which decides the edge terms).
inline void beam_words(double* v) {
  v[0] = beaaux.w[kBaSign];
  v[1] = optlog.w[kOptRbarc];
  v[2] = deltap();
  v[3] = tmcomm.sextscale;
  v[4] = enordfac(beaaux, 1);
  v[5] = enordfac(beaaux, 2);
  v[6] = betas();
  v[7] = gammas();
  v[8] = dtbyds();
}

void bend_key(int32_t l, int code, BendKey& key) {
  double* v = key.v;
  v[0] = code;
  for (int k = kAtL; k <= kBnFintx; ++k) v[k - 1] = value(l, k);
  v[13] = logical(l, kBnBv);
  beam_words(v + 14);
  v[23] = IQ(LQ(l + kBkUp) + 2);
  for (int k = 24; k < kBendKey; ++k) v[k] = 0.0;
  const int32_t lf = ferr();
  if (lf != 0) {
    const int nw = IQ(lf + kBkNd) < 12 ? IQ(lf + kBkNd) : 12;
    v[24] = 1.0 + nw;
    for (int w = 0; w + 2 <= nw; w += 2) v[25 + w / 2] = QD(lf + w + 1);
  }
}

// The bend's program: from the slots or made by tmbend (and then kept).
const TermProgram& bend_program(int32_t l, int code, double& el) {
  auto hit = [&](const BendEntry& b) -> const TermProgram& {
    el = b.el;
    synch.w[kSyLength] = b.length;
    synch.w[kSyCurv] = b.curv;
    synchb.k1 = b.k1;
    synchb.tan1 = b.tan1;
    synchb.tan2 = b.tan2;
    if (b.key.v[6] != 0.0) stflag.w[kSfCoupled] = 1;  // the tilt
    return b.pg;
  };
  if (!hints_ready) {
    for (BendHint& h : bend_hints) h.slot = -1;
    hints_ready = true;
  }
  const int32_t lf = ferr();
  BendHint& h = bend_hints[(uint32_t(l) * 0x9e3779b1u) >> 24];
  // Within the turn the bank, unmoved, has its keyword still.
  if (trepoch != 0 && h.epoch == trepoch && h.l == l && h.lf == lf && h.slot >= 0) {
    const BendEntry& b = bends[h.slot];
    double w[10];
    beam_words(w);
    w[9] = b.key.v[23];
    if (b.stamp == h.stamp && h.gen == mzmoves() && tmsamekey(w, b.key.v + 14, sizeof w))
      return hit(b);
  }
  const uint32_t gen = mzmoves();
  BendKey key;
  bend_key(l, code, key);
  auto note = [&](int slot) { h = BendHint{l, lf, trepoch, gen, bends[slot].stamp, slot}; };
  if (h.slot >= 0) {
    const BendEntry& b = bends[h.slot];
    if (b.used && tmsamekey(b.key.v, key.v, sizeof key.v)) {
      note(h.slot);
      return hit(b);
    }
  }
  // The attributes and field errors tell bends apart; the beam words
  // are the same for all of them.
  const int home = int((tmkeyhash(key.v, 14) ^ tmkeyhash(key.v + 24, 8)) & (kBendSlots - 1));
  int slot = -1;  // the first free slot probed
  for (int n = 0; n < kBendProbe; ++n) {
    BendEntry& b = bends[(home + n) & (kBendSlots - 1)];
    if (b.used && tmsamekey(b.key.v, key.v, sizeof key.v)) {
      note((home + n) & (kBendSlots - 1));
      return hit(b);
    }
    if (!b.used && slot < 0) slot = (home + n) & (kBendSlots - 1);
  }
  if (slot < 0) slot = home;  // all taken: the newest map replaces the first
  bool fmap = false;
  tmbend(true, false, &optic1.w[kOwX], fmap, el, mapelm.ek, mapelm.re, mapelm.te);
  BendEntry& b = bends[slot];
  ++b.stamp;
  note(slot);
  b.key = key;
  b.used = true;
  b.el = el;
  b.length = synch.w[kSyLength];
  b.curv = synch.w[kSyCurv];
  b.k1 = synchb.k1;
  b.tan1 = synchb.tan1;
  b.tan2 = synchb.tan2;
  ttprog(mapelm.ek, mapelm.re, mapelm.te, b.pg);
  return b.pg;
}

// The quadrupole's trigonometric factors, a pure function of strength and
// length, kept the same way (keys compared bit for bit).
struct QuadEntry {
  double sk1, el, cx, sx, cy, sy;
  bool used;
};
constexpr int kQuadSlots = 64;  // a power of two
QuadEntry quads[kQuadSlots];

void quad_factors(double sk1, double el, double& cx, double& sx, double& cy, double& sy) {
  const double key[2] = {sk1, el};
  const uint32_t h = tmkeyhash(key, 2);
  QuadEntry& q = quads[h & (kQuadSlots - 1)];
  if (!q.used || std::memcmp(&q.sk1, &sk1, sizeof sk1) != 0 ||
      std::memcmp(&q.el, &el, sizeof el) != 0) {
    q.sk1 = sk1;
    q.el = el;
    q.used = true;
    tmqtrg(sk1, el, q.cx, q.sx, q.cy, q.sy);
  }
  cx = q.cx;
  sx = q.sx;
  cy = q.cy;
  sy = q.sy;
}

// The quadrupole's map on rays: its factors and the beam quantities of
// this element.
struct QuadMap {
  double cx, sx, cy, sy, sk1, el, b, bi2gi2, pf, h2b, q4b;
};

// x, px, y, py, t (pt stays) of one ray (double) or of L rays (Pair,
// Quad), each lane's operations those of one ray.
template <class T>
__attribute__((always_inline)) inline void quad_body(T& x, T& px, T& y, T& py, T& t, const T& pt0,
                                                     const QuadMap& q) {
  const double cx = q.cx, sx = q.sx, cy = q.cy, sy = q.sy, sk1 = q.sk1, el = q.el, h2b = q.h2b;
  const T x0 = x, px0 = px, y0 = y, py0 = py, t0 = t;
  const T x1 = cx * x0 + sx * px0;
  const T px1 = cx * px0 - sk1 * sx * x0;
  const T y1 = cy * y0 + sy * py0;
  const T py1 = cy * py0 + sk1 * sy * y0;
  const T t1 = t0 + pt0 * el * q.bi2gi2 * (1.0 - 1.5 * pt0 / q.b) + q.pf * el * pt0;
  x = x1 - (el * px1 + sx * px0) * pt0 * h2b;
  y = y1 - (el * py1 + sy * py0) * pt0 * h2b;
  px = px1 + sk1 * (el * x1 - sx * x0) * pt0 * h2b;
  py = py1 - sk1 * (el * y1 - sy * y0) * pt0 * h2b;
  t = t1 + ((x0 * px0 - x1 * px1 + y0 * py0 - y1 * py1) -
            (sk1 * (x0 * x0 - y0 * y0) + px0 * px0 + py0 * py0) * el) *
               q.q4b;
}

// L rays from a, L the lanes of V.
template <class V>
__attribute__((always_inline)) inline void quad_lanes(double* a, const QuadMap& q) {
  V x = trload<V>(a), px = trload<V>(a + 1), y = trload<V>(a + 2), py = trload<V>(a + 3);
  V t = trload<V>(a + 4);
  quad_body(x, px, y, py, t, trload<V>(a + 5), q);
  trstore(a, x), trstore(a + 1, px), trstore(a + 2, y), trstore(a + 3, py), trstore(a + 4, t);
}

// Rays 0..4m-1 of count four at a time where the processor has AVX2.
__attribute__((target("avx2"))) void quad_quads(double* rays, int count, const QuadMap& q) {
  for (int i = 0; i + 4 <= count; i += 4) quad_lanes<Quad>(rays + 6 * i, q);
}

}  // namespace

void ttbend(double& el, double* rays, int count) {
  const int32_t l = elem();
  const int code = isp(l);
  el = value(l, kAtL);
  if (el == 0.0) return;
  // Without radiation the map is all: its program sets el as tmbend does.
  if (stflag.w[kSfRadiate] == 0) {
    ttprun(bend_program(l, code, el), rays, count);
    return;
  }
  double an = value(l, kBnAngle);
  double sk1 = value(l, kBnK1);
  double e1 = value(l, kBnE1), e2 = value(l, kBnE2);
  const double tilt = value(l, kBnTilt);
  double sk2 = code == kEcGbend ? 0.0 : value(l, kBnK2);
  double sks = code == kEcGbend ? value(l, kBnK1s) : 0.0;
  if (logical(l, kBnBv)) an *= sign();
  if (code == kEcRbend) {
    const double an2 = an / 2.0;
    if (an2 != 0.0 && optlog.w[kOptRbarc]) el = el * an2 / std::sin(an2);
    e1 += an2;
    e2 += an2;
  }
  double h = an / el;
  const double dp1 = 1.0 + deltap();
  const int32_t lf = ferr();
  if (lf != 0) {
    double f[6] = {0};
    const int nw = IQ(lf + kBkNd) < 12 ? IQ(lf + kBkNd) : 12;
    for (int w = 0; w + 2 <= nw; w += 2) f[w / 2] = QD(lf + w + 1);
    h = h + f[0] / el / dp1;
    sk1 = (f[2] / el + sk1) / dp1;
    sk2 = (f[4] / el + sk2) / dp1;
    sks = (f[3] / el + sks) / dp1;
  } else {
    sk1 /= dp1;
    sk2 /= dp1;
    sks /= dp1;
  }
  sk1 *= enordfac(beaaux, 1);
  sks *= enordfac(beaaux, 1);
  sk2 *= enordfac(beaaux, 2);
  const double co = std::cos(tilt), si = std::sin(tilt);
  auto radiation = [&](double edge) {
    const double te = std::tan(edge);
    trrad(rays, count, [&](int i, double& lr, double& k2) {
      const double* z = rays + 6 * i;
      const double xr = co * z[0] + si * z[2], yr = co * z[2] - si * z[0];
      const double hx = h + sk1 * (xr - h * yr * yr / 2.0) + sk2 * (xr * xr - yr * yr) / 2.0 +
                        sks * yr;
      const double hy = sks * xr - sk1 * yr - sk2 * xr * yr;
      k2 = hx * hx + hy * hy;
      lr = el * (1.0 + h * xr) * (1.0 - te * xr);
    });
  };
  radiation(e1);
  ttprun(bend_program(l, code, el), rays, count);
  radiation(e2);
}

void ttquad(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  if (el == 0.0) return;
  double sk1 = value(l, kPlK);
  const int32_t lf = ferr();
  if (lf != 0)
    sk1 = (ferr_value(lf, 1, false) / el + sk1) / (1.0 + deltap());
  else
    sk1 = sk1 / (1.0 + deltap());
  sk1 *= enelfac(beaaux, kEcQuadrupole);
  const double tilt = value(l, kPlTilt);
  if (tilt != 0.0) tttilt(tilt, rays, count);
  const bool radiate = stflag.w[kSfRadiate] != 0;
  auto kappa2 = [&](int i, double& lr, double& k2) {
    const double* z = rays + 6 * i;
    const double k = sk1 * std::sqrt(z[0] * z[0] + z[2] * z[2]);
    lr = el;
    k2 = k * k;
  };
  if (radiate) trrad(rays, count, kappa2);
  QuadMap q;
  quad_factors(sk1, el, q.cx, q.sx, q.cy, q.sy);
  q.sk1 = sk1;
  q.el = el;
  q.b = betas();
  const double g = gammas();
  q.bi2gi2 = 1.0 / ((g * q.b) * (g * q.b));
  q.pf = dtbyds();
  q.h2b = 1.0 / (2.0 * q.b);
  q.q4b = 1.0 / (4.0 * q.b);
  // Four rays at a time in wide registers, then two in register pairs,
  // then one.
  int i = 0;
  if (count >= 4 && trwide()) {
    quad_quads(rays, count, q);
    i = count & ~3;
  }
  for (; i + 2 <= count; i += 2) quad_lanes<Pair>(rays + 6 * i, q);
  if (i < count) {
    double* z = rays + 6 * i;
    quad_body(z[0], z[1], z[2], z[3], z[4], z[5], q);
  }
  if (radiate) trrad(rays, count, kappa2);
  if (tilt != 0.0) tttilt(-tilt, rays, count);
}

void ttsext(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  // A sextupole of length 0 leaves the rays unchanged, field error or not.
  if (el == 0.0) return;
  double sk2 = value(l, kPlK);
  const double tilt = value(l, kPlTilt);
  const int32_t lf = ferr();
  if (lf != 0)
    sk2 = (ferr_value(lf, 2, false) / el + sk2) / (1.0 + deltap());
  else
    sk2 = sk2 / (1.0 + deltap());
  sk2 *= enelfac(beaaux, kEcSextupole);
  if (tilt != 0.0) tttilt(tilt, rays, count);
  const bool radiate = stflag.w[kSfRadiate] != 0;
  auto kappa2 = [&](int i, double& lr, double& k2) {
    const double* z = rays + 6 * i;
    const double k = (sk2 / 2.0) * (z[0] * z[0] + z[2] * z[2]);
    lr = el;
    k2 = k * k;
  };
  if (radiate) trrad(rays, count, kappa2);
  const double el1 = sk2 * el;
  const double el2 = el * el1 / 2.0;
  const double el3 = el * el2 / 3.0;
  const double el4 = el * el3 / 4.0;
  const double b = betas(), g = gammas();
  const double bi2gi2 = 1.0 / ((g * b) * (g * b));
  const double pf = dtbyds();
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double x = z[0], px = z[1], y = z[2], py = z[3], pt = z[5];
    const double d = el * (1.0 - pt / b);
    const double a = x * x - y * y, c = x * px - y * py, e = px * px - py * py;
    const double f = x * y, k = x * py + px * y, m = px * py;
    z[0] = x + d * px - el2 * a / 2.0 - el3 * c - el4 * e;
    z[1] = px - el1 * a / 2.0 - el2 * c - el3 * e;
    z[2] = y + d * py + el2 * f + el3 * k + 2.0 * el4 * m;
    z[3] = py + el1 * f + el2 * k + 2.0 * el3 * m;
    z[4] = z[4] + pf * el * pt + bi2gi2 * pt * d -
           (el / b) * (bi2gi2 * pt * pt + px * px + py * py) / 2.0;
  }
  if (radiate) trrad(rays, count, kappa2);
  if (tilt != 0.0) tttilt(-tilt, rays, count);
}

void ttoct(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  if (el == 0.0) return;
  const double sk3 = value(l, kPlK), tilt = value(l, kPlTilt);
  const int32_t lf = ferr();
  double sk3l = lf != 0 ? (el * sk3 + ferr_value(lf, 3, false)) / (1.0 + deltap())
                        : el * sk3 / (1.0 + deltap());
  sk3l *= enelfac(beaaux, kEcOctupole);
  const double octr = sk3l * std::cos(4.0 * tilt), octi = sk3l * std::sin(4.0 * tilt);
  const bool radiate = stflag.w[kSfRadiate] != 0;
  auto kappa2 = [&](int i, double& lr, double& k2) {
    const double* z = rays + 6 * i;
    const double r2 = z[0] * z[0] + z[2] * z[2];
    const double k = (sk3 / 6.0) * std::pow(r2, 1.5);
    lr = el;
    k2 = k * k;
  };
  auto half = [&]() {
    for (int i = 0; i < count; ++i) {
      double* z = rays + 6 * i;
      const double x = z[0], y = z[2];
      const double posr = x * (x * x - 3.0 * y * y) / 6.0;
      const double posi = y * (3.0 * x * x - y * y) / 6.0;
      const double cr = octr * posr - octi * posi;
      const double ci = octr * posi + octi * posr;
      z[1] -= cr / 2.0;
      z[3] += ci / 2.0;
    }
  };
  if (radiate) trrad(rays, count, kappa2);
  half();
  double eld = 0.0;
  ttdrf(eld, rays, count);
  half();
  if (radiate) trrad(rays, count, kappa2);
}

void ttsol(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  const double ks = value(l, kSoKs) * enelfac(beaaux, kEcSolenoid);
  const double ss = ks / (2.0 * (1.0 + deltap()));
  const double b = betas(), g = gammas();
  const double bi2gi2 = 1.0 / ((g * b) * (g * b));
  const double pf = dtbyds();
  const double small = double(1.0e-5f);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double x = z[0], px = z[1], y = z[2], py = z[3], pt = z[5];
    // A ray without momentum (pt = -1) has no rotation angle: it stays,
    // and the drift after it loses it (no drift either).
    if (1.0 + pt == 0.0) continue;
    const double ek = ss / (1.0 + pt);
    const double ekl = ek * el;
    const double co = std::cos(ekl), si = std::sin(ekl);
    const double simk = ek * si;
    const double sidk = std::fabs(ekl) < small ? el * (1.0 - ekl * ekl / 6.0) : si / ek;
    const double x1 = co * x + sidk * px, px1 = co * px - simk * x;
    const double y1 = co * y + sidk * py, py1 = co * py - simk * y;
    z[0] = co * x1 + si * y1;
    z[1] = co * px1 + si * py1;
    z[2] = co * y1 - si * x1;
    z[3] = co * py1 - si * px1;
    const double d = el * (1.0 - pt / b);
    z[4] += pf * el * pt + bi2gi2 * pt * d -
            (el / b) * (bi2gi2 * pt * pt + px1 * px1 + py1 * py1) / 2.0;
  }
}

void ttsep(double& el, double* rays, int count) {
  double* ek6 = mapelm.ek;
  double* re = mapelm.re;
  double* te = mapelm.te;
  std::memset(ek6, 0, 6 * sizeof(double));
  m66one(re);
  std::memset(te, 0, 216 * sizeof(double));
  const int32_t l = elem();
  el = value(l, kAtL);
  if (el == 0.0) return;
  const double e = value(l, kSeE), tilt = value(l, kSeTilt);
  const double ek = e * 0.001 * beaflt.w[kBfCharge] / (beaflt.w[kBfPc] * (1.0 + deltap()));
  const double ekl = ek * el;
  double ch, sh, sy, dy;
  if (std::fabs(ekl) > 1.0e-4) {
    ch = std::cosh(ekl);
    sh = std::sinh(ekl);
    sy = sh / ek;
    dy = (ch - 1.0) / (ek * ek);
  } else {
    ch = 1.0 + 0.5 * ekl * ekl;
    sy = el * (1.0 + ekl * ekl / 6.0);
    sh = ek * sy;
    dy = (0.5 + ekl * ekl / 24.0) * el * el;
  }
  const double b = betas(), g = gammas();
  auto R = [re](int i, int j) -> double& { return re[(i - 1) + 6 * (j - 1)]; };
  auto T = [te](int i, int j, int k) -> double& {
    return te[(i - 1) + 6 * (j - 1) + 36 * (k - 1)];
  };
  ek6[2] = dy * ek / b;
  ek6[3] = sy * ek / b;
  ek6[4] = dtbyds() * el;
  R(1, 2) = el;
  R(3, 3) = ch - sh * ekl / (b * b);
  R(3, 4) = sy;
  R(3, 6) = ek * (dy - sy * el / (b * b));
  R(4, 3) = ek * (sh - ch * ekl / (b * b));
  R(4, 4) = ch;
  R(4, 6) = sh - ch * ekl / (b * b);
  R(5, 3) = -(sh - ch * ekl / (b * b));
  R(5, 4) = -dy * ek;
  R(5, 6) = -(sy - ch * el / (b * b));
  const double b3 = b * b * b, g2 = g * g;
  const double f1 = el / (2.0 * b);
  const double f2 = el * (ch * ekl + 3.0 * sh / g2) / (2.0 * b3);
  const double f3 = el * (sh * ekl + 3.0 * ch / g2) / (2.0 * b3);
  const double f4 = el * sh / (2.0 * b);
  const double f5 = el * ch / (2.0 * b);
  T(1, 2, 3) = -f1 * ek;
  T(1, 2, 6) = -f1;
  T(3, 3, 3) = f2 * ek * ek;
  T(3, 3, 6) = f2 * ek;
  T(3, 6, 6) = f2;
  T(3, 2, 2) = f4;
  T(3, 4, 4) = f4;
  T(3, 3, 4) = -f5 * ek;
  T(3, 4, 6) = -f5;
  T(4, 3, 3) = f3 * ek * ek * ek;
  T(4, 3, 6) = f3 * ek * ek;
  T(4, 6, 6) = f3 * ek;
  T(4, 3, 4) = -f4 * ek * ek;
  T(4, 4, 6) = -f4 * ek;
  T(4, 2, 2) = f5 * ek;
  T(4, 4, 4) = f5 * ek;
  T(5, 3, 3) = -f3 * ek * ek;
  T(5, 3, 6) = -f3 * ek;
  T(5, 6, 6) = -f3;
  T(5, 3, 4) = f4 * ek;
  T(5, 4, 6) = f4;
  T(5, 2, 2) = -f5;
  T(5, 4, 4) = -f5;
  tmsymm(te);
  if (tilt != 0.0) tmtilt(true, tilt, ek6, re, te);
  tttrak(ek6, re, te, rays, count);
}

void ttcorr(double& el, double* rays, int count) {
  const int32_t l = elem();
  const int code = isp(l);
  el = value(l, kAtL);
  double xk = 0.0, yk = 0.0;
  bool bv;
  if (code == kEcHkicker) {
    xk = value(l, kKcKick);
    bv = logical(l, kKcBv);
  } else if (code == kEcKicker) {
    xk = value(l, kKcHkick);
    yk = value(l, kKcVkick);
    bv = logical(l, kKcBvBoth);
  } else {
    yk = value(l, kKcKick);
    bv = logical(l, kKcBv);
  }
  const int32_t lc = refer[kRfCorr];
  if (stflag.w[kSfCorr] == 1 && lc != 0) {
    codata.w[kCdX] = QD(lc + kCbX);
    codata.w[kCdY] = QD(lc + kCbY);
  } else {
    codata.w[kCdX] = codata.w[kCdY] = 0.0;
  }
  const int32_t lf = ferr();
  const double ex = lf != 0 ? ferr_value(lf, 0, false) : 0.0;
  const double ey = lf != 0 ? ferr_value(lf, 0, true) : 0.0;
  double dpx = (codata.w[kCdX] + xk + ex) / (1.0 + deltap());
  double dpy = (codata.w[kCdY] + yk + ey) / (1.0 + deltap());
  if (bv) {
    dpx *= beaaux.w[kBaSign];
    dpy *= beaaux.w[kBaSign];
  }
  const double b = betas(), g = gammas();
  const double bi2gi2 = 1.0 / ((g * b) * (g * b));
  const double bil2 = el / (2.0 * b);
  const double pf = dtbyds();
  const bool radiate = stflag.w[kSfRadiate] != 0 && el != 0.0;
  const double kap = std::sqrt(dpx * dpx + dpy * dpy) / el;
  auto kappa2 = [&](int, double& lr, double& k2) {
    lr = el;
    k2 = kap * kap;
  };
  if (radiate) trrad(rays, count, kappa2);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    z[1] += dpx / 2.0;
    z[3] += dpy / 2.0;
    const double pt = z[5];
    const double d = el * (1.0 - pt / b);
    z[0] += d * z[1];
    z[2] += d * z[3];
    z[4] += pf * el * pt + pt * d * bi2gi2 - bil2 * (z[1] * z[1] + z[3] * z[3] + bi2gi2 * pt * pt);
    z[1] += dpx / 2.0;
    z[3] += dpy / 2.0;
  }
  if (radiate) trrad(rays, count, kappa2);
}
