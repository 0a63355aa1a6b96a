// Bending magnet maps: the entrance edge, the body (sector bend to second
// order, or the first-order body with a skew gradient) and the exit edge,
// rotated by the tilt, with radiation half-kicks at both ends.
#include "optics/tm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/di.h"
#include "optics/m66.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

constexpr double kSeries = double(0.01f);  // single-precision 0.01 of the series tests

// Radiation factor of a bend end with edge angle e at the current orbit.
double bend_rfac(const double* orbit, double tilt, double e, double h, double dh, double k1,
                 double k2, double ks, double el) {
  const double ct = std::cos(tilt), st = std::sin(tilt);
  const double xm = ct * orbit[0] + st * orbit[2];
  const double ym = ct * orbit[2] - st * orbit[0];
  const double hx = (xm * xm - ym * ym) * k2 / 2.0 + h + dh + k1 * (xm - h * ym * ym / 2.0) +
                    ym * ks;
  const double hy = ks * xm - ym * k1 - ym * k2 * xm;
  const double g3 = gammas() * gammas() * gammas();
  return (1.0 - std::tan(e) * xm) * (arad() * g3 * el / 3.0) * (hx * hx + hy * hy) * (1.0 + h * xm);
}

// Memo of bend maps (before tracking), keyed by every value the body,
// edge and tilt routines read, compared bit for bit: the map is a pure
// function of them, so a hit returns exactly what the computation would.
// Lines repeat a few dozen bends many times, and each walk of the
// closed-orbit search and of TWISS meets them again: a hashed table with
// a short probe keeps them all where a ring of eight would miss each one.
constexpr int kBendKey = 20;  // 19 values and a zero (keys compare in pairs)
struct BendKey {
  double v[kBendKey];
};
struct BendMap {
  BendKey key;
  double ek[6], re[36], te[216];
  bool used = false;
};
constexpr int kMemo = 64;  // a power of two
constexpr int kProbe = 4;
BendMap memo[kMemo];

// The slot holding key, or -1 with free (out) the slot to fill: the first
// free one probed, else the home slot.
int probe(const BendKey& key, int& free) {
  const int home = int(tmkeyhash(key.v, kBendKey) & (kMemo - 1));
  free = -1;
  for (int n = 0; n < kProbe; ++n) {
    const int k = (home + n) & (kMemo - 1);
    if (!memo[k].used) {
      if (free < 0) free = k;
    } else if (tmsamekey(memo[k].key.v, key.v, sizeof key.v)) {
      return k;
    }
  }
  if (free < 0) free = home;
  return -1;
}

bool recall(const BendKey& key, int& free, double* ek, double* re, double* te) {
  const int k = probe(key, free);
  if (k < 0) return false;
  const BendMap& m = memo[k];
  std::memcpy(ek, m.ek, sizeof m.ek);
  std::memcpy(re, m.re, sizeof m.re);
  std::memcpy(te, m.te, sizeof m.te);
  return true;
}

void remember(int slot, const BendKey& key, const double* ek, const double* re, const double* te) {
  BendMap& m = memo[slot];
  m.key = key;
  std::memcpy(m.ek, ek, sizeof m.ek);
  std::memcpy(m.re, re, sizeof m.re);
  std::memcpy(m.te, te, sizeof m.te);
  m.used = true;
}

}  // namespace

void tmbend(bool fsec, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te) {
  const int32_t l = elem();
  const int code = isp(l);
  el = value(l, kAtL);
  fmap = el != 0.0;
  double h = 0.0;
  if (!fmap) {
    std::memset(ek, 0, 6 * sizeof(double));
    m66one(re);
    if (fsec) std::memset(te, 0, 216 * sizeof(double));
    synch.w[kSyLength] = el;
    synch.w[kSyCurv] = 0.0;
    return;
  }
  const bool bv = logical_value(l, kBnBv);
  double angle = value(l, kBnAngle);
  double k1 = value(l, kBnK1);
  double e1 = value(l, kBnE1), e2 = value(l, kBnE2);
  const double tilt = value(l, kBnTilt);
  double k2 = code == kEcGbend ? 0.0 : value(l, kBnK2);
  double ks = code == kEcGbend ? value(l, kBnK1s) : 0.0;
  const double h1 = value(l, kBnH1), h2 = value(l, kBnH2), hgap = value(l, kBnHgap);
  const double fint = value(l, kBnFint), fintx = value(l, kBnFintx);
  if (bv) angle *= sign();
  if (code == kEcRbend) {
    const double an2 = angle / 2.0;
    if (an2 != 0.0 && optlog.w[kOptRbarc]) el = el * an2 / std::sin(an2);
    e1 += an2;
    e2 += an2;
  }
  h = angle / el;
  const double dp1 = 1.0 + deltap();
  double dh;
  if (refer[kRfField] == 0) {
    dh = -h * deltap() / dp1;
    k1 = k1 / dp1;
    k2 = tmcomm.sextscale * k2 / dp1;
    ks = tmcomm.sextscale * ks / dp1;
  } else {
    double e[6] = {0};
    const int32_t lf = refer[kRfField];
    const int nw = std::min<int>(IQ(lf + kBkNd), 12);
    for (int w = 0; w + 2 <= nw; w += 2) e[w / 2] = QD(lf + w + kEfNorm);
    if (bv) e[0] *= sign();
    dh = (e[0] / el - deltap() * h) / dp1;
    k1 = (e[2] / el + k1) / dp1;
    k2 = tmcomm.sextscale * (e[4] / el + k2) / dp1;
    ks = tmcomm.sextscale * (e[3] / el + ks) / dp1;
  }
  k1 *= ordfac(1);
  ks *= ordfac(1);
  k2 *= ordfac(2);
  const bool radiate = ftrk && stflag.w[kSfRadiate] != 0;
  if (radiate) halfkick(bend_rfac(orbit, tilt, e1, h, dh, k1, k2, ks, el), orbit);
  // Body, always to second order, then the entrance and exit edges and the
  // tilt: the same values give the same map, so a repeated bend takes it
  // from the memo.
  // The edges see the field as the particle of momentum 1 + delta does:
  // curvature h/(1 + delta), like the gradients. On momentum this is h.
  const double he = h / dp1;
  const BendKey key = {{double(code), el,      h,        dh,       k1,   k2,   ks,
                        e1,           e2,      h1,       h2,       hgap, fint, fintx,
                        tilt,         betas(), gammas(), dtbyds(), he,   0.0}};
  int slot;
  if (!recall(key, slot, ek, re, te)) {
    if (code == kEcGbend)
      tmgsec(true, el, h, dh, k1, ks, ek, re, te);
    else
      tmsect(true, el, h, dh, k1, k2, ek, re, te);
    double ef[6], rf[36], tf[216];
    double corr = fint * 2.0 * he * hgap;
    tmfrng(true, he, k1, e1, h1, 1.0, corr, ef, rf, tf);
    tmcat1(true, ek, re, te, ef, rf, tf, ek, re, te);
    corr = (fintx >= 0.0 ? fintx : fint) * 2.0 * he * hgap;
    tmfrng(true, he, k1, e2, h2, -1.0, corr, ef, rf, tf);
    tmcat1(true, ef, rf, tf, ek, re, te, ek, re, te);
    if (tilt != 0.0) tmtilt(true, tilt, ek, re, te);
    remember(slot, key, ek, re, te);
  }
  if (tilt != 0.0) stflag.w[kSfCoupled] = 1;
  if (ftrk) {
    tmtrak(ek, re, te, orbit, orbit);
    if (radiate) halfkick(bend_rfac(orbit, tilt, e2, h, dh, k1, k2, ks, el), orbit);
  }
  synch.w[kSyLength] = el;
  synch.w[kSyCurv] = h;
  // The fourth radiation integral's gradient and edge terms; sector bends
  // (keyword names beginning "SBEND") count no edge term.
  synchb.k1 = k1;
  char kname[16];
  diname(kDirKey, IQ(LQ(l + kBkUp) + 2), kname);
  if (std::memcmp(kname, "SBEND", 5) == 0) {
    synchb.tan1 = synchb.tan2 = 0.0;
  } else {
    const double half = code == kEcRbend ? 0.0 : angle / 2.0;  // RBEND edges hold it already
    synchb.tan1 = std::tan(e1 + half);
    synchb.tan2 = std::tan(e2 + half);
  }
}

void tmfrng(bool fsec, double h, double sk1, double edge, double hpf, double sig, double corr,
            double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  const double t = std::tan(edge), sec = 1.0 / std::cos(edge), sn = std::sin(edge);
  const double psi = edge - (1.0 + sn * sn) * corr * sec;
  re[r2(2, 1)] = t * h;
  re[r2(4, 3)] = -h * std::tan(psi);
  if (!fsec) return;
  std::memset(te, 0, 216 * sizeof(double));
  const double hh = sig * h / 2.0;
  const double t111 = -t * t * hh, t133 = hh * sec * sec;
  const double t211 = t * sk1 + (h / 2.0) * hpf * sec * sec * sec;
  te[t3(1, 1, 1)] = t111;
  te[t3(1, 3, 3)] = t133;
  te[t3(2, 1, 1)] = t211;
  te[t3(2, 1, 2)] = -t111;
  te[t3(2, 3, 3)] = h * hh * t * t * t - t211;
  te[t3(3, 1, 3)] = -t111;
  te[t3(4, 1, 3)] = -t211;
  te[t3(2, 3, 4)] = t111;
  te[t3(3, 1, 4)] = t111;
  te[t3(4, 2, 3)] = -t133;
  if (sig > 0.0) {
    te[t3(2, 3, 3)] += (sec * h) * (sec * h) * t / 2.0;
  } else {
    te[t3(2, 1, 1)] -= (t * h) * (t * h) * t / 2.0;
    te[t3(4, 1, 3)] += (sec * h) * (sec * h) * t / 2.0;
  }
  tmsymm(te);
}

namespace {

// Focusing functions of a sector body of length L: horizontal (xk2 =
// k1 + h^2) c, s, d, f, g, h and vertical (yk2 = -k1) c, s, with the beam
// factors the map terms use.
struct Sector {
  double L, h, k1, k2;
  double bi, bi2, bi2gi2;
  double xk2, xk, xkl2, cx, sx, dx, fx, gx, hx;
  double yk2, yk, cy, sy;
};

// The second-order coefficients that the gradient-error terms reuse.
struct SectorTerms {
  double t116, t126, t166, t216, t226, t266, t516, t526, t566, t1, t2, t5;
  double t336, t346, t436, t446;
};

// Horizontal focusing functions, by series where the phase is small.
void horizontal_functions(Sector& s) {
  const double L = s.L, xk2 = s.xk2, xk = s.xk, xkl = xk * L, xkl2 = s.xkl2;
  if (std::fabs(xkl2) < kSeries) {
    s.cx = 1.0 - xkl2 * (1.0 / 2.0 - xkl2 / 24.0);
    s.sx = L * (1.0 - xkl2 * (1.0 / 6.0 - xkl2 / 120.0));
    s.dx = L * L * (1.0 / 2.0 - xkl2 * (1.0 / 24.0 - xkl2 / 720.0));
    s.fx = L * L * L * (1.0 / 6.0 - xkl2 * (1.0 / 120.0 - xkl2 / 5040.0));
    s.gx = std::pow(L, 5) * (1.0 / 20.0 - xkl2 * (1.0 / 168.0 - xkl2 / 2880.0));
    s.hx = std::pow(L, 7) * (1.0 / 56.0 - xkl2 * (1.0 / 288.0 - xkl2 * 7.0 / 21120.0));
    return;
  }
  if (xkl2 > 0.0) {
    s.cx = std::cos(xkl);
    s.sx = std::sin(xkl) / xk;
  } else {
    s.cx = std::cosh(xkl);
    s.sx = std::sinh(xkl) / xk;
  }
  const double cx = s.cx, sx = s.sx;
  s.dx = (1.0 - cx) / xk2;
  s.fx = (L - sx) / xk2;
  s.gx = (3.0 * L - sx * (4.0 - cx)) / (2.0 * xk2 * xk2);
  s.hx = (15.0 * L - sx * (22.0 - 9.0 * cx + 2.0 * cx * cx)) / (6.0 * xk2 * xk2 * xk2);
}

// Vertical focusing functions, by series where the phase is small.
void vertical_functions(Sector& s) {
  const double L = s.L, yk2 = s.yk2, yk = s.yk;
  const double ykl = yk * L, ykl2 = yk2 * L * L;
  if (std::fabs(ykl2) < kSeries) {
    s.cy = 1.0 - ykl2 * (1.0 / 2.0 - ykl2 / 24.0);
    s.sy = L * (1.0 - ykl2 * (1.0 / 6.0 - ykl2 / 120.0));
  } else if (ykl2 > 0.0) {
    s.cy = std::cos(ykl);
    s.sy = std::sin(ykl) / yk;
  } else {
    s.cy = std::cosh(ykl);
    s.sy = std::sinh(ykl) / yk;
  }
}

// The body's constants and focusing functions.
Sector sector_functions(double el, double h, double sk1, double sk2) {
  Sector s;
  s.L = el;
  s.h = h;
  s.k1 = sk1;
  s.k2 = sk2;
  s.bi = 1.0 / betas();
  s.bi2 = s.bi * s.bi;
  s.bi2gi2 = 1.0 / ((betas() * gammas()) * (betas() * gammas()));
  s.xk2 = sk1 + h * h;
  s.xk = std::sqrt(std::fabs(s.xk2));
  s.xkl2 = s.xk2 * el * el;
  horizontal_functions(s);
  s.yk2 = -sk1;
  s.yk = std::sqrt(std::fabs(s.yk2));
  vertical_functions(s);
  return s;
}

// First-order matrix and orbit of the body; ek and re start as zero and
// the identity.
void sector_first_order(const Sector& s, double dh, double* ek, double* re) {
  const double L = s.L, h = s.h, bi = s.bi;
  re[r2(1, 1)] = re[r2(2, 2)] = s.cx;
  re[r2(1, 2)] = s.sx;
  re[r2(2, 1)] = -s.xk2 * s.sx;
  re[r2(1, 6)] = bi * h * s.dx;
  re[r2(2, 6)] = bi * h * s.sx;
  re[r2(5, 2)] = -re[r2(1, 6)];
  re[r2(5, 1)] = -re[r2(2, 6)];
  re[r2(5, 6)] = L * s.bi2gi2 - s.bi2 * h * h * s.fx;
  ek[0] = -dh * s.dx;
  ek[1] = -dh * s.sx;
  ek[4] = dtbyds() * L + h * dh * s.fx * bi;
  re[r2(3, 3)] = re[r2(4, 4)] = s.cy;
  re[r2(3, 4)] = s.sy;
  re[r2(4, 3)] = -s.yk2 * s.sy;
}

// Second-order terms of the horizontal and longitudinal rows.
void sector_horizontal_terms(const Sector& s, SectorTerms& t, double* te) {
  const double L = s.L, h = s.h, k1 = s.k1, k2 = s.k2;
  const double bi = s.bi, bi2 = s.bi2, bi2gi2 = s.bi2gi2, xk2 = s.xk2;
  const double cx = s.cx, sx = s.sx, dx = s.dx, fx = s.fx, gx = s.gx, hx = s.hx;
  const double xs6 = (k2 + 2.0 * h * k1) / 6.0, h2 = h / 2.0;
  t.t116 = (3.0 * fx * sx - dx * dx) * xs6 - h * sx * sx;
  t.t126 = (sx * dx * dx - 2.0 * gx * cx) * xs6 - h * dx * sx;
  t.t166 = (dx * dx * dx - 2.0 * gx * sx) * xs6 - h2 * dx * dx;
  t.t216 = xs6 * (3.0 * cx * fx + dx * sx);
  t.t226 = xs6 * (3.0 * fx * sx + dx * dx);
  t.t266 = xs6 * (sx * dx * dx - 2.0 * gx * cx);
  t.t516 = (k1 / 2.0) * (fx + sx * dx) + h * xs6 * (3.0 * dx * fx - 4.0 * gx);
  t.t526 = (k1 / 2.0) * dx * dx + h * xs6 * (dx * dx * dx - 2.0 * gx * sx);
  t.t566 = h * xs6 * (3.0 * hx - 2.0 * gx * dx) + (k1 / 2.0) * gx - fx;
  t.t1 = (k1 / 2.0) * (dx * dx - fx * sx) - dx;
  t.t2 = (k1 / 2.0) * (L * dx - fx);
  t.t5 = fx - k1 * (gx - fx * dx / 2.0);

  te[t3(1, 1, 1)] = -xs6 * (sx * sx + dx) - xk2 * h2 * sx * sx;
  te[t3(1, 1, 2)] = sx * (h2 * cx - xs6 * dx);
  te[t3(1, 2, 2)] = dx * (h2 * cx - xs6 * dx);
  te[t3(1, 1, 6)] = bi * ((k1 / 4.0) * L * sx - h2 * t.t116);
  te[t3(1, 2, 6)] = bi * ((k1 / 4.0) * (L * dx - fx) - h2 * t.t126 - sx / 2.0);
  te[t3(1, 6, 6)] = bi2 * (h * t.t1 - h * h * t.t166) - bi2gi2 * h2 * dx;
  te[t3(2, 1, 1)] = -(2.0 * cx + 1.0) * xs6 * sx;
  te[t3(2, 1, 2)] = -(2.0 * cx + 1.0) * xs6 * dx;
  te[t3(2, 2, 2)] = -(2.0 * xs6 * dx + h2) * sx;
  te[t3(2, 1, 6)] = bi * (-(k1 / 4.0) * (sx - cx * L) - h2 * t.t216);
  te[t3(2, 2, 6)] = bi * ((k1 / 4.0) * L * sx - h2 * t.t226);
  te[t3(2, 6, 6)] = bi2 * (h * t.t2 - h * h * t.t266) - bi2gi2 * h2 * sx;
  te[t3(5, 1, 1)] = bi * (h2 * xs6 * (3.0 * fx + sx * dx) - (k1 / 4.0) * (L - sx * cx));
  te[t3(5, 1, 2)] = bi * (h2 * xs6 * dx * dx + (k1 / 4.0) * sx * sx);
  te[t3(5, 2, 2)] = bi * (h * xs6 * gx - (k1 / 4.0) * (fx - dx * sx) - sx / 2.0);
  te[t3(5, 1, 6)] = h2 * (bi2 * (t.t516 - (k1 / 2.0) * (L * dx - fx)) + bi2gi2 * sx);
  te[t3(5, 2, 6)] = h2 * (bi2 * (t.t526 - (k1 / 2.0) * (dx * dx - fx * sx)) + bi2gi2 * dx);
  te[t3(5, 6, 6)] = bi * (bi2 * h * h * (t.t5 + t.t566) + 1.5 * bi2gi2 * (h * h * fx - L));
}

// The auxiliary integrals zc, zs, zd, zf of the vertical-horizontal
// coupling terms (focusing functions of 4 yk2 against those of xk2).
void coupled_auxiliaries(const Sector& s, double& zc, double& zs, double& zd, double& zf) {
  const double L = s.L, xk2 = s.xk2, xk = s.xk, xkl2 = s.xkl2, yk2 = s.yk2, yk = s.yk;
  double cyy, syy, dyy, fyy;
  tmfoc(L, 4.0 * yk2, cyy, syy, dyy, fyy);
  const double kyy2 = 4.0 * yk2 * L * L;
  if (std::max(std::fabs(xkl2), std::fabs(kyy2)) <= kSeries) {
    const double y1 = kyy2 + xkl2, y2 = kyy2 * xkl2 + xkl2 * xkl2 + kyy2 * kyy2;
    zc = L * L / 2.0 * (1.0 - (y1 - y2 / 30.0) / 12.0);
    zs = L * L * L / 6.0 * (1.0 - (y1 - y2 / 42.0) / 20.0);
    zd = std::pow(L, 4) / 24.0 * (1.0 - (y1 - y2 / 56.0) / 30.0);
    zf = std::pow(L, 5) / 120.0 * (1.0 - (y1 - y2 / 72.0) / 42.0);
  } else if (xk2 <= 0.0 || yk2 <= 0.0) {
    const double dd = xk2 - 4.0 * yk2;
    zc = (cyy - s.cx) / dd;
    zs = (syy - s.sx) / dd;
    zd = (dyy - s.dx) / dd;
    zf = (fyy - s.fx) / dd;
  } else {
    double cp, sp, dp, fp, cm, sm, dm, fm;
    tmfoc(L, (yk + xk / 2.0) * (yk + xk / 2.0), cp, sp, dp, fp);
    tmfoc(L, (xk / 2.0 - yk) * (xk / 2.0 - yk), cm, sm, dm, fm);
    zc = sp * sm / 2.0;
    zs = (sp * cm - sm * cp) / (4.0 * xk * yk);
    if (xk2 > 4.0 * yk2) {
      zd = (dyy - zc) / xk2;
      zf = (fyy - zs) / xk2;
    } else {
      zd = (s.dx - zc) / (4.0 * yk2);
      zf = (s.fx - zs) / (4.0 * yk2);
    }
  }
}

// Second-order terms that couple the vertical plane into every row.
void sector_vertical_terms(const Sector& s, SectorTerms& t, double* te) {
  const double L = s.L, h = s.h, k1 = s.k1, k2 = s.k2, bi = s.bi;
  const double sx = s.sx, dx = s.dx, fx = s.fx, cy = s.cy, sy = s.sy;
  const double ys2 = (k2 + h * k1) / 2.0, h2 = h / 2.0;
  double zc, zs, zd, zf;
  coupled_auxiliaries(s, zc, zs, zd, zf);
  t.t336 = sy * h * k1 * fx + k2 * (cy * zd - 2.0 * k1 * sy * zf);
  t.t346 = cy * h * fx + k2 * (sy * zd - 2.0 * cy * zf);
  t.t436 = 2.0 * ys2 * fx * cy - k2 * k1 * (sy * zd - 2.0 * cy * zf);
  t.t446 = 2.0 * ys2 * fx * sy - k2 * (cy * zd - 2.0 * k1 * sy * zf);

  te[t3(1, 3, 3)] = dx * ys2 + k2 * k1 * zd;
  te[t3(1, 3, 4)] = k2 * zs / 2.0;
  te[t3(1, 4, 4)] = k2 * zd - h2 * dx;
  te[t3(2, 3, 3)] = sx * ys2 + k2 * k1 * zs;
  te[t3(2, 3, 4)] = k2 * zc / 2.0;
  te[t3(2, 4, 4)] = k2 * zs - h2 * sx;
  te[t3(3, 1, 3)] = k1 * h2 * sy * sx + k2 * (cy * zc / 2.0 - k1 * sy * zs);
  te[t3(3, 1, 4)] = h2 * cy * sx + k2 * (sy * zc / 2.0 - cy * zs);
  te[t3(3, 2, 3)] = k1 * h2 * sy * dx + k2 * (cy * zs / 2.0 - k1 * sy * zd);
  te[t3(3, 2, 4)] = h2 * cy * dx + k2 * (sy * zs / 2.0 - cy * zd);
  te[t3(3, 3, 6)] = bi * (h2 * t.t336 - k1 * L * sy / 4.0);
  te[t3(3, 4, 6)] = bi * (h2 * t.t346 - (L * cy + sy) / 4.0);
  te[t3(4, 1, 3)] = ys2 * cy * sx + k2 * k1 * (cy * zs - sy * zc / 2.0);
  te[t3(4, 1, 4)] = ys2 * sy * sx + k2 * (k1 * sy * zs - cy * zc / 2.0);
  te[t3(4, 2, 3)] = ys2 * cy * dx + k2 * k1 * (cy * zd - sy * zs / 2.0);
  te[t3(4, 2, 4)] = ys2 * sy * dx + k2 * (k1 * sy * zd - cy * zs / 2.0);
  te[t3(4, 3, 6)] = bi * (h2 * t.t436 + k1 * (sy - cy * L) / 4.0);
  te[t3(4, 4, 6)] = bi * (h2 * t.t446 - k1 * L * sy / 4.0);
  te[t3(5, 3, 3)] = bi * (-h * k2 * k1 * zf - h * fx * ys2 + k1 * (L - sy * cy) / 4.0);
  te[t3(5, 3, 4)] = bi * (-k1 * sy * sy / 4.0 - h * k2 * zd / 2.0);
  te[t3(5, 4, 4)] = bi * (h * h2 * fx - h * k2 * zf - (L + cy * sy) / 4.0);
}

// First- and zeroth-order corrections for a field error dh on the
// curvature, from the second-order terms.
void sector_field_error(const Sector& s, const SectorTerms& t, double dh, double* ek, double* re) {
  const double h = s.h, bi = s.bi, bi2 = s.bi2, bi2gi2 = s.bi2gi2;
  re[r2(1, 1)] += t.t116 * dh;
  re[r2(1, 2)] += t.t126 * dh;
  re[r2(1, 6)] += bi * dh * (2.0 * h * t.t166 - t.t1);
  re[r2(2, 1)] += (t.t216 - h * s.sx) * dh;
  re[r2(2, 2)] += t.t226 * dh;
  re[r2(2, 6)] += bi * dh * (2.0 * h * t.t266 - t.t2);
  re[r2(5, 1)] -= bi * dh * t.t516;
  re[r2(5, 2)] -= bi * dh * (t.t526 - s.dx);
  re[r2(5, 6)] -= h * dh * (bi2gi2 * s.fx + bi2 * (2.0 * t.t566 + t.t5));
  re[r2(3, 3)] -= t.t336 * dh;
  re[r2(3, 4)] -= t.t346 * dh;
  re[r2(4, 3)] -= t.t436 * dh;
  re[r2(4, 4)] -= t.t446 * dh;
  ek[0] -= t.t166 * dh * dh;
  ek[1] -= t.t266 * dh * dh;
  ek[4] += bi * t.t566 * dh * dh;
}

}  // namespace

void tmsect(bool fsec, double el, double h, double dh, double sk1, double sk2, double* ek,
            double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  const Sector s = sector_functions(el, h, sk1, sk2);
  sector_first_order(s, dh, ek, re);
  if (!fsec) return;
  std::memset(te, 0, 216 * sizeof(double));
  SectorTerms t;
  sector_horizontal_terms(s, t, te);
  sector_vertical_terms(s, t, te);
  tmsymm(te);
  if (dh != 0.0) sector_field_error(s, t, dh, ek, re);
}

void tmgsec(bool fsec, double el, double h, double /*dh*/, double sk1, double sks, double* ek,
            double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  const double L = el;
  const double bi2gi2 = 1.0 / ((betas() * gammas()) * (betas() * gammas()));
  const double sum = h * h / 2.0;
  const double dif = sum + sk1;
  const double root = std::sqrt(sks * sks + dif * dif);
  // An all-zero focusing matrix has no preferred axes: treat it as uncoupled.
  const double cphi = root != 0.0 ? dif / root : 1.0, sphi = root != 0.0 ? sks / root : 0.0;
  // Eigenvalues of the focusing matrix [[h^2 + k1, ks], [ks, -k1]].
  const double lam1 = sum + root, lam2 = sum - root;
  double c1, s1, d1, f1, c2, s2, d2, f2;
  tmfoc(L, lam1, c1, s1, d1, f1);
  tmfoc(L, lam2, c2, s2, d2, f2);
  const double w1 = -lam1 * s1, w2 = -lam2 * s2;
  re[r2(1, 1)] = re[r2(2, 2)] = (c1 + c2 + cphi * (c1 - c2)) / 2.0;
  re[r2(1, 2)] = (s1 + s2 + cphi * (s1 - s2)) / 2.0;
  re[r2(2, 1)] = (w1 + w2 + cphi * (w1 - w2)) / 2.0;
  re[r2(3, 3)] = re[r2(4, 4)] = (c1 + c2 - cphi * (c1 - c2)) / 2.0;
  re[r2(3, 4)] = (s1 + s2 - cphi * (s1 - s2)) / 2.0;
  re[r2(4, 3)] = (w1 + w2 - cphi * (w1 - w2)) / 2.0;
  re[r2(1, 3)] = re[r2(2, 4)] = re[r2(3, 1)] = re[r2(4, 2)] = (c2 - c1) * sphi / 2.0;
  re[r2(1, 4)] = re[r2(3, 2)] = (s2 - s1) * sphi / 2.0;
  re[r2(2, 3)] = re[r2(4, 1)] = (w2 - w1) * sphi / 2.0;
  re[r2(1, 6)] = h * (d1 + d2 + cphi * (d1 - d2)) / 2.0;
  re[r2(2, 6)] = h * (s1 + s2 + cphi * (s1 - s2)) / 2.0;
  re[r2(3, 6)] = h * sphi * (d2 - d1) / 2.0;
  re[r2(4, 6)] = h * sphi * (s2 - s1) / 2.0;
  re[r2(5, 1)] = -re[r2(2, 6)];
  re[r2(5, 2)] = -re[r2(1, 6)];
  re[r2(5, 3)] = -re[r2(4, 6)];
  re[r2(5, 4)] = -re[r2(3, 6)];
  re[r2(5, 6)] = L * bi2gi2 - h * h * (f1 + f2 + cphi * (f1 - f2)) / 2.0;
  ek[4] = dtbyds() * L;
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
}
