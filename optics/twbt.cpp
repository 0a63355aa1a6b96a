// Uncoupled lattice functions: the periodic dispersion (twdisp), the
// periodic solution of a one-turn map (twbtin), the propagation step through
// one map (twbttk) and the TWISS walk over the range (twbtgo).
//
// Reads maptrn (one-turn map) and mapelm (element map); writes optic0 (start
// values), optic1 (running values), synch (radiation integrals), the
// stability flags of status and beaaux words 4-10 and 14-20 (cos mu, sin mu,
// maxima, r.m.s. values). Phases are in radians here.
#include "optics/tw.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tmelem.h"
#include "platform/fio.h"
#include "store/kernel.h"

using namespace tmel;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Chromatic amplitudes below this leave the phase undefined (1e-8 in single precision).
constexpr double kWmin = 9.99999993922529e-9;

// optic words (0-based).
constexpr int kBetx = kOwBetx, kAlfx = kOwAlfx, kMux = kOwMux, kBety = kOwBety, kAlfy = kOwAlfy,
              kMuy = kOwMuy, kX = kOwX, kY = kOwY, kT = kOwT, kDx = kOwDx, kDy = kOwDy, kD5 = kOwDt,
              kD6 = kOwDpt, kWx = kOwWx, kPhix = kOwPhix, kDmux = kOwDmux, kWy = kOwWy,
              kDdx = kOwDdx, kDd5 = kOwDdt, kS = kOwS, kEnergy = kOwEnergy;

inline double rr(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Periodic beta, alpha and the chromatic start values of one plane
// (p = 1 horizontal, 3 vertical) from the one-turn map; stable (out).
void periodic_plane(int p, bool fchrom, bool& stable) {
  const double* r = maptrn.rt;
  const double* rp = maptrn.rtp;
  const int q = p + 1;
  const int ob = p == 1 ? kBetx : kBety;
  const int ow = p == 1 ? kWx : kWy;
  const int ac = p == 1 ? kBaCosx : kBaCosy;  // beaaux cos mu
  double* o = optic0.w;
  o[ob] = o[ob + 1] = o[ob + 2] = 0.0;
  o[ow] = o[ow + 1] = o[ow + 2] = 0.0;
  const double cosmu = (rr(r, p, p) + rr(r, q, q)) / 2.0;
  beaaux.w[ac] = cosmu;
  stable = std::fabs(cosmu) < 1.0;
  if (!stable) return;
  const double d = rr(r, p, p) - rr(r, q, q);
  double sin2 = -d * d / 4.0 - rr(r, p, q) * rr(r, q, p);
  if (sin2 < 0.0) sin2 = 1.0e-8;
  const double sinmu = std::copysign(std::sqrt(sin2), rr(r, p, q));
  beaaux.w[ac + kBaSinx - kBaCosx] = sinmu;
  o[ob] = rr(r, p, q) / sinmu;
  o[ob + 1] = d / (2.0 * sinmu);
  if (!fchrom) return;
  const double bx = (rr(rp, p, p) + rr(rp, q, q)) * cosmu / (2.0 * sin2) +
                    rr(rp, p, q) / rr(r, p, q);
  const double ax = (rr(rp, p, p) - rr(rp, q, q)) / (2.0 * sinmu) -
                    rr(rp, p, q) * o[ob + 1] / rr(r, p, q);
  o[ow] = std::sqrt(ax * ax + bx * bx);
  if (o[ow] > kWmin) o[ow + 1] = std::atan2(ax, bx);
}

// Radiation terms of one end of the current element (half the body each
// end, and the bend's edge term for I4).
inline void radiation_terms(double edge) {
  const double el = synch.w[kSyLength], h = synch.w[kSyCurv];
  if (el == 0.0) return;
  const double* o = optic1.w;
  const double dx = o[kDx], dpx = o[kDx + 1], ax = o[kAlfx], bx = o[kBetx];
  const double hh = (1.0 + ax * ax) * dx * dx / bx + 2.0 * ax * dx * dpx + bx * dpx * dpx;
  const double h3 = std::fabs(h * h * h);
  synch.w[kSyI1] += dx * h * el / 2.0;
  synch.w[kSyI2] += h * h * el / 2.0;
  synch.w[kSyI3] += h3 * el / 2.0;
  synch.w[kSyI4] += dx * h * (h * h + 2.0 * synchb.k1) * el / 2.0 - dx * h * h * edge;
  synch.w[kSyI5] += h3 * hh * el / 2.0;
}

// Lattice functions of one plane through the map re scaled by f (and its
// momentum derivative rep, scaled alike, when fchrom); p = 1 or 3.
inline void step_plane(int p, bool fchrom, double f, const double* re, const double* rep) {
  const int q = p + 1;
  double* o = optic1.w;
  const int ob = p == 1 ? kBetx : kBety;
  const int ow = p == 1 ? kWx : kWy;
  const double b0 = o[ob], a0 = o[ob + 1];
  const double r11 = f * rr(re, p, p), r12 = f * rr(re, p, q), r21 = f * rr(re, q, p),
               r22 = f * rr(re, q, q);
  const double tb = r11 * b0 - a0 * r12;
  const double ta = r21 * b0 - a0 * r22;
  const double t2 = r12 * r12 + tb * tb;
  const double tg = r11 * a0 - r12 * (1.0 + a0 * a0) / b0;
  const double a1 = -(tb * ta + r22 * r12) / b0;
  const double b1 = t2 / b0;
  o[ob + 1] = a1;
  o[ob] = b1;
  o[ob + 2] += std::atan2(r12, tb);
  if (!fchrom) return;
  const double p11 = f * rr(rep, p, p), p12 = f * rr(rep, p, q), p21 = f * rr(rep, q, p),
               p22 = f * rr(rep, q, q);
  const double w0 = o[ow], phi0 = o[ow + 1];
  const double bx1 = w0 * std::cos(phi0), ax1 = w0 * std::sin(phi0);
  const double c2 = tb * tb - r12 * r12, s2 = 2.0 * tb * r12;
  const double bx2 = 2.0 * (p11 * tb - tg * p12) / b1 + (c2 * bx1 - s2 * ax1) / t2;
  const double ax2 = (c2 * ax1 + s2 * bx1) / t2 -
                     ((p11 * a1 + b1 * p21) * tb - tg * (p12 * a1 + b1 * p22) + r11 * p12 -
                      p11 * r12) /
                         b1;
  const double w1 = std::sqrt(ax2 * ax2 + bx2 * bx2);
  o[ow] = w1;
  if (w1 > 1.0e-8) {
    const double a = std::atan2(ax2, bx2);
    o[ow + 1] = a + kTwoPi * std::nearbyint((phi0 - a) / kTwoPi);
  }
  o[ow + 2] += (r11 * p12 - p11 * r12) / b1 + r12 * (r12 * ax1 - bx1 * tb) / t2;
}

// Effective R-matrix := re * reff; only the RMATRIX file reads it.
inline void accumulate(bool frtape, const double* re, double* reff) {
  if (frtape) m66mpy(re, reff, reff);
}

// True when the six values at x are finite.
inline bool finite6(const double* x) {
  const __m128d a = _mm_loadu_pd(x), b = _mm_loadu_pd(x + 2), c = _mm_loadu_pd(x + 4);
  const __m128d d = _mm_add_pd(_mm_add_pd(_mm_sub_pd(a, a), _mm_sub_pd(b, b)), _mm_sub_pd(c, c));
  return _mm_movemask_pd(_mm_cmpunord_pd(d, d)) == 0;
}

// twbttk through the map (re, te), z its zero pattern or null. The sums run
// in the plain order, rows i two per register; columns T(., j, k) that are
// zero are left out of the derivative while the dispersion is finite.
void twbttk_map(bool fchrom, const double* re, const double* te, const Tmzero* z) {
  double* o = optic1.w;
  const double edge1 = synchb.tan1, edge2 = synchb.tan2;
  radiation_terms(edge1);
  // Dispersion (and the second-order dispersion with its map derivative).
  double d[6], dd[6];
  std::memcpy(d, &o[kDx], sizeof d);
  alignas(16) double rep[36];
  if (fchrom) {
    std::memcpy(dd, &o[kDdx], sizeof dd);
    const bool known = z != nullptr && finite6(d);
    const __m128d two = _mm_set1_pd(2.0);
    // rep(i,k) = 2 sum over j of T(i,j,k) d(j).
    for (int k = 0; k < 6; ++k) {
      __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0;
      for (unsigned b = known ? z->tc[k] : 0x3fu; b != 0; b &= b - 1) {
        const int j = __builtin_ctz(b);
        const double* c = te + 6 * j + 36 * k;
        const __m128d f = _mm_set1_pd(d[j]);
        s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(c), f));
        s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(c + 2), f));
        s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(c + 4), f));
      }
      _mm_store_pd(rep + 6 * k, _mm_mul_pd(two, s0));
      _mm_store_pd(rep + 6 * k + 2, _mm_mul_pd(two, s1));
      _mm_store_pd(rep + 6 * k + 4, _mm_mul_pd(two, s2));
    }
    for (int i = 0; i < 6; i += 2) {
      __m128d sd = _mm_setzero_pd(), sdd = sd;
      for (int k = 0; k < 6; ++k) {
        const __m128d r = _mm_loadu_pd(re + i + 6 * k), dk = _mm_set1_pd(d[k]);
        sd = _mm_add_pd(sd, _mm_mul_pd(r, dk));
        const __m128d p = _mm_div_pd(_mm_mul_pd(_mm_load_pd(rep + i + 6 * k), dk), two);
        sdd = _mm_add_pd(sdd, _mm_add_pd(p, _mm_mul_pd(r, _mm_set1_pd(dd[k]))));
      }
      _mm_storeu_pd(&o[kDx + i], sd);
      _mm_storeu_pd(&o[kDdx + i], sdd);
    }
  } else {
    for (int i = 0; i < 6; i += 2) {
      __m128d sd = _mm_setzero_pd();
      for (int k = 0; k < 6; ++k)
        sd = _mm_add_pd(sd, _mm_mul_pd(_mm_loadu_pd(re + i + 6 * k), _mm_set1_pd(d[k])));
      _mm_storeu_pd(&o[kDx + i], sd);
    }
  }
  o[kD6] = 1.0;
  // Scale out the energy change of the map.
  const double detl = rr(re, 5, 5) * rr(re, 6, 6) - rr(re, 6, 5) * rr(re, 5, 6);
  const double f = 1.0 / std::sqrt(detl);
  if (status.w[kStStabX]) step_plane(1, fchrom, f, re, rep);
  if (status.w[kStStabY]) step_plane(3, fchrom, f, re, rep);
  radiation_terms(edge2);
}

// Message lines 1-3 of the instability warning of twbtin.
void unstable_warning(int32_t lseq, bool stabx, bool staby) {
  int first, last, nsup;
  bool symm;
  char name[16], range[40];
  utbeam(lseq, first, last, symm, nsup, name, range);
  std::memset(message.l, ' ', sizeof message.l);
  std::span<char> buf(&message.l[0][0], 3 * 120);
  const std::string_view line = aatrim(name, 16);
  const std::string_view rtext(range, 40);
  if (!stabx && !staby) {
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'both planes are unstable for delta(p)/p = ',"
                "f12.6/'Twiss suppressed.')",
                {line, rtext, beaaux.w[kBaDeltap]}, 120);
  } else {
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'plane ',a1,' is unstable  for delta(p)/p =',"
                "f12.6/'Twiss suppressed.')",
                {line, rtext, std::string_view(stabx ? "Y" : "X"), beaaux.w[kBaDeltap]}, 120);
  }
  aawarn("TWBTIN", 3, &message.l[0][0], 120);
}

// The end of the record for the chromatic pass: valid only when every map
// of the walk came through the memo; the pass's walk would leave optic1,
// synch, synchb and the flags as this one did, except that it keeps the
// radiation length and edge tangents of a last element's map.
void keep_end(int64_t others, int last_code, const double* side) {
  twrec.valid = tmmemo_other() == others;
  std::memcpy(twrec.last, optic1.w, sizeof twrec.last);
  std::memcpy(twrec.synch, synch.w, sizeof twrec.synch);
  twrec.synchb[0] = synchb.k1;
  twrec.synchb[1] = synchb.tan1;
  twrec.synchb[2] = synchb.tan2;
  if (last_code == kPosElem) {
    twrec.synch[kSyLength] = side[0];
    twrec.synchb[1] = side[1];
    twrec.synchb[2] = side[2];
  }
  twrec.coupled = stflag.w[kSfCoupled];
  twrec.rfmet = stflag.w[kSfRfMet];
}

}  // namespace

void twdisp(const double* r, const double* b, double* d) {
  double a[20];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) a[k * 4 + i] = r[k * 6 + i] - (i == k ? 1.0 : 0.0);
  for (int i = 0; i < 4; ++i) a[16 + i] = -b[i];
  int32_t rank = 0;
  solver(a, 4, 1, rank);
  if (rank < 4) {
    aawarn("TWDISP", "Unable to compute dispersion --- dispersion set to zero.");
    d[0] = d[1] = d[2] = d[3] = 0.0;
    return;
  }
  for (int i = 0; i < 4; ++i) d[i] = a[16 + i];
}

void twbtin(int32_t lseq, bool fchrom, bool& eflag) {
  double* o = optic0.w;
  twdisp(maptrn.rt, &maptrn.rt[30], &o[kDx]);
  o[kD5] = 0.0;
  o[kD6] = 1.0;
  if (fchrom) {
    double aux[6] = {0};
    const double* dv = &o[kDx];
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < 6; ++i) {
        double temp = 0.0;
        for (int j = 0; j < 6; ++j) temp += maptrn.tt[i + 6 * j + 36 * k] * dv[j];
        maptrn.rtp[i + 6 * k] = 2.0 * temp;
        aux[i] += temp * dv[k];
      }
    }
    twdisp(maptrn.rt, aux, &o[kDdx]);
    o[kDd5] = o[kDd5 + 1] = 0.0;
  }
  bool stabx, staby;
  periodic_plane(1, fchrom, stabx);
  periodic_plane(3, fchrom, staby);
  status.w[kStStabX] = stabx;
  status.w[kStStabY] = staby;
  eflag = false;
  if (stabx && staby) return;
  unstable_warning(lseq, stabx, staby);
  eflag = true;
}

void twbttk(bool fchrom, bool) { twbttk_map(fchrom, mapelm.re, mapelm.te, nullptr); }

void twbtgo(bool fprint, bool ftape, bool frtape, const int32_t* streams) {
  twstrt(ftape, frtape);
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast], nsup = rngint.w[kRiSuper];
  const bool symm = rnglog.w[kRlSymm];
  double* o = optic1.w;
  for (int k = 0; k < 5; ++k) synch.w[k] = 0.0;
  double reff[36];
  m66one(reff);
  double* ba = beaaux.w;
  ba[5] = o[kBetx];
  ba[15] = o[kBety];
  ba[6] = std::fabs(o[kDx]);
  ba[16] = std::fabs(o[kDy]);
  ba[7] = ba[17] = 0.0;
  double sx = 0.0, sy = 0.0, sdx = 0.0, sdy = 0.0;
  const char blank[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (fprint) twbtpr(1, blank, 0, 0, 0);
  twtpbg(ftape, frtape, streams, twbttp, reff);
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  int count = 0;
  const bool table = twlink[kTwTable] != 0;
  const int64_t others = tmmemo_other();
  twrec.valid = twdata.w[kTdChrom] != 0 && !ftape && !frtape && others >= 0;
  twrec.n = 0;
  // The last position's code and its element's radiation length and edge
  // tangents as the map left them (the chromatic pass keeps them).
  int last_code = 0;
  double side[3] = {0.0, 0.0, 0.0};
  // The last map the memo served, not yet copied into mapelm: copied
  // before anything else is written there, and at the end.
  Tmview kept = {nullptr, nullptr, nullptr};
  const auto settle = [&kept] {
    if (kept.re == nullptr) return;
    std::memcpy(mapelm.re, kept.re, sizeof mapelm.re);
    std::memcpy(mapelm.te, kept.te, sizeof mapelm.te);
    kept.re = nullptr;
  };
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    const bool prt = fprint && (i == first || i == last || (flag & posbit(kBitTwiss)));
    const int code = poscode(flag);
    last_code = code;
    if (refer[kRfAli] != 0 || elem() == 0) twrec.valid = false;
    synch.w[kSyLength] = 0.0;
    synchb.tan1 = synchb.tan2 = 0.0;
    double* orbit = &o[kX];
    if (code == kPosElem) {
      if (refer[kRfAli] != 0) {
        settle();
        tmali1(i, true, orbit, orbit, mapelm.re, mapelm.te);
        std::memset(mapelm.te, 0, sizeof mapelm.te);
        accumulate(frtape, mapelm.re, reff);
        twbttk(true);
      }
      bool fmap = false;
      double el = 0.0;
      Tmview v;
      tmmapv(true, true, orbit, fmap, el, mapelm.ek, mapelm.re, mapelm.te, v,
             kept.re ? &kept : nullptr);
      kept = v.re != mapelm.re ? v : Tmview{nullptr, nullptr, nullptr};
      if (fmap) {
        accumulate(frtape, v.re, reff);
        twbttk_map(true, v.re, v.te, v.z);
      }
      side[0] = synch.w[kSyLength];
      side[1] = synchb.tan1;
      side[2] = synchb.tan2;
      // The exit misalignment adds no radiation terms of the element again.
      synch.w[kSyLength] = 0.0;
      synchb.tan1 = synchb.tan2 = 0.0;
      if (refer[kRfAli] != 0) {
        settle();
        tmali2(i, true, orbit, orbit, mapelm.re, mapelm.te);
        std::memset(mapelm.te, 0, sizeof mapelm.te);
        accumulate(frtape, mapelm.re, reff);
        twbttk(true);
      }
      o[kS] += el;
      ba[5] = std::max(ba[5], o[kBetx]);
      ba[15] = std::max(ba[15], o[kBety]);
      ba[6] = std::max(ba[6], std::fabs(o[kDx]));
      ba[16] = std::max(ba[16], std::fabs(o[kDy]));
      ba[7] = std::max(ba[7], std::fabs(o[kX]));
      ba[17] = std::max(ba[17], std::fabs(o[kY]));
      sx += o[kX] * o[kX];
      sy += o[kY] * o[kY];
      sdx += o[kDx] * o[kDx];
      sdy += o[kDy] * o[kDy];
      ++count;
      if (prt) twbtpr(4, name, i, enumb, occ);
      if (ftape) twbttp(2, name, streams[0]);
      if (frtape) twrmtp(2, name, reff, streams[1]);
    } else if (code == kPosBegin) {
      if (prt) twbtpr(5, name, i, enumb, occ);
      if (refer[kRfAli] != 0) {
        settle();
        tmali1(i, true, orbit, orbit, mapelm.re, mapelm.te);
        std::memset(mapelm.te, 0, sizeof mapelm.te);
        accumulate(frtape, mapelm.re, reff);
        twbttk(true);
      }
    } else if (code == kPosEnd) {
      if (refer[kRfAli] != 0) {
        settle();
        tmali2(i, true, orbit, orbit, mapelm.re, mapelm.te);
        std::memset(mapelm.te, 0, sizeof mapelm.te);
        accumulate(frtape, mapelm.re, reff);
        twbttk(true);
      }
      if (prt) twbtpr(6, name, i, enumb, occ);
    }
    if (table) twbtsv(2, i);
    if (flag & posbit(kBitBeta0)) twsbet(i, false);
    if (twrec.valid &&
        (i == first || i == last || (flag & (posbit(kBitTwiss) | posbit(kBitBeta0))))) {
      if (twrec.n == kTrMax) {
        twrec.valid = false;
      } else {
        twrec.pos[twrec.n] = i;
        twrec.code[twrec.n] = code;
        std::memcpy(twrec.optic[twrec.n], o, sizeof twrec.optic[0]);
        twrec.n += 1;
      }
    }
  }
  settle();
  if (twrec.valid) keep_end(others, last_code, side);
  twsumm(symm, nsup);
  const double n = std::max(count, 1);
  ba[8] = std::sqrt(sx / n);
  ba[18] = std::sqrt(sy / n);
  ba[9] = std::sqrt(sdx / n);
  ba[19] = std::sqrt(sdy / n);
  ba[3] = (maptrn.rt[0] + maptrn.rt[7]) / 2.0;
  ba[13] = (maptrn.rt[14] + maptrn.rt[21]) / 2.0;
  if (fprint) twbtpr(7, blank, 0, 0, 0);
  if (ftape) twbttp(3, blank, streams[0]);
  if (frtape) twrmtp(3, blank, reff, streams[1]);
  if (stflag.w[kSfCoupled]) {
    std::memset(message.l, ' ', sizeof message.l);
    fio::swrite(std::span<char>(&message.l[0][0], 2 * 120),
                "('TWISS found transverse coupling for delta(p)/p =',f12.6/"
                "'Please use the COUPLE option.')",
                {beaaux.w[kBaDeltap]}, 120);
    aawarn("TWBTGO", 2, &message.l[0][0], 120);
  }
  if (stflag.w[kSfRfMet] || stflag.w[kSfRadiate]) {
    std::memset(message.l, ' ', sizeof message.l);
    fio::swrite(std::span<char>(&message.l[0][0], 2 * 120),
                "('TWISS uses the RF system and synchrotron radiation ',"
                "'only to find the closed orbit.'/"
                "'for optical calculations it ignores both.')",
                {}, 120);
    aawarn("TWBTGO", 2, &message.l[0][0], 120);
  }
}
