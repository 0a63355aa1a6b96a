// Derived quantities of the beam on the working line: enfix (RF slope,
// circumference, momentum compaction, revolution frequency, intensity,
// synchrotron tune, bunch length and spread) and enfreq (off-momentum
// quantities and cavity frequencies).
//
// The circumference and the momentum compaction come from the first-order
// map of the ideal range (tmrefe; tmmksm for a symmetric line) along its
// periodic dispersion; the cavities' slope then gives the synchrotron tune.
// enfix overwrites maptrn and optic1: callers compute their own maps after.
#include "optics/enfix.h"

#include <cmath>
#include <numbers>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/solver.h"
#include "optics/tm.h"

namespace {

using phys::kClight;
using phys::kEcharge;
constexpr double kTwoPi = 2 * std::numbers::pi;

int32_t rfkey() {
  int n;
  int32_t l;
  difind(kDirKey, "RFCAVITY", n, l);
  return l;
}

// Cavity frequency (value 5) := harmonic number x f0 for every RF cavity.
void setfreq(double f0) {
  int32_t lkey = rfkey();
  if (lkey == 0) return;
  enlink[kElKey] = lkey;
  for (enlink[kElElem] = LQ(enlink[kElKey] - kKwChain); enlink[kElElem] != 0;
       enlink[kElElem] = LQ(enlink[kElElem])) {
    if (IQ(enlink[kElElem] + kCmNval) < kRcHarmon) continue;
    int32_t h = 0;
    utgint(enlink[kElElem], kRcHarmon, kRcHarmon, &h);
    double f = h * f0;
    utpflt(enlink[kElElem], kRcFreq, kRcFreq, &f);
  }
  enlink[kElKey] = enlink[kElElem] = 0;
}

// cos(2 pi lag), exactly 0 at the quarter lags (a cavity on the crest of
// its wave gives no slope, hence no synchrotron motion).
double cos2pi(double lag) {
  double r = std::fabs(lag - std::round(lag));
  return r == 0.25 ? 0.0 : std::cos(kTwoPi * lag);
}

// Periodic dispersion d (out, 4) of the one-turn matrix r: (R4 - I) d =
// -R(1..4, 6). False (d = 0) when the system is singular.
bool ring_dispersion(const double* r, double* d) {
  double a[20];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) a[k * 4 + i] = r[k * 6 + i] - (i == k ? 1.0 : 0.0);
  for (int i = 0; i < 4; ++i) a[16 + i] = -r[30 + i];
  int32_t rank = 0;
  solver(a, 4, 1, rank);
  bool ok = rank == 4;
  for (int i = 0; i < 4; ++i) ok = ok && std::isfinite(a[16 + i]);
  for (int i = 0; i < 4; ++i) d[i] = ok ? a[16 + i] : 0.0;
  return ok;
}

}  // namespace

bool enready(std::string_view rout) {
  if (beaflt.w[kBfEnergy] > 0.0) return true;
  aafail(rout, "No beam energy given --- command refused.");
  return false;
}

void enfix() {
  int32_t lseq = refer[kRfLine];
  if (lseq == 0) return;
  beaaux.w[kBaDeltap] = beaaux.w[kBaDpEta] = beaaux.w[kBaDpEtaC] = 0;
  beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
  beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];
  if (anylcav()) return;

  // RF sum over the range; occurrence counts in the cavities' numeric IDs.
  int32_t lkey = rfkey();
  if (lkey)
    for (int32_t l = LQ(lkey - kKwChain); l != 0; l = LQ(l)) IQ(l + kBkIdn) = 0;
  double slope = 0;
  if (lkey) {
    int first = IQ(lseq + kSqFirst), last = IQ(lseq + kSqLast);
    for (int i = first; i <= last; ++i) {
      int32_t ls = refer[kRfLine];
      int32_t lflg = LQ(ls - kSqFlg), ldir = LQ(ls - kSqDir);
      if ((IQ(lflg + i) & kPosCode) != kPosElem) continue;
      int32_t le = dibank(kDirBank, IQ(ldir + i));
      if (le == 0 || IQ(le + kCmProc) != 5 || IQ(le + kCmSub) != kEcRfcavity) continue;
      IQ(le + kBkIdn) += 1;
      double a[3] = {0, 0, 0};
      int32_t h = 0;
      utgflt(le, kRcVolt, kRcLag, a);
      utgint(le, kRcHarmon, kRcHarmon, &h);
      double pc = beaflt.w[kBfPc];
      double v = pc != 0 ? beaflt.w[kBfCharge] * a[0] * 0.001 / pc : 0;
      slope += h * v * cos2pi(a[1]);
    }
  }
  beaaux.w[kBaDeltap] = beaaux.w[kBaDpEta] = beaaux.w[kBaDpEtaC] = 0;
  beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
  beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];

  // First-order map of the ideal range, completed for a symmetric line.
  tmrefe(refer[kRfLine]);
  lseq = refer[kRfLine];
  if (IQ(lseq + kSqSymm) != 0) tmmksm(false);
  const double el = optic1.w[kOwS];
  const int super = IQ(lseq + kSqSuper);
  const double c = el * super;
  optic0.w[kOwS] = c;

  // Path-length change per unit momentum deviation along the dispersion
  // orbit. The dispersion is the periodic one of this map (what optic0
  // holds here belongs to whatever command ran before); a map without one
  // (a line of drifts, an integer tune) takes that of optic0.
  const double* r = maptrn.rt;
  bool finite = true;
  for (int k = 0; k < 36; ++k) finite = finite && std::isfinite(r[k]);
  double d[4] = {0, 0, 0, 0};
  if (finite && !ring_dispersion(r, d))
    for (int i = 0; i < 4; ++i)
      d[i] = std::isfinite(optic0.w[kOwDx + i]) ? optic0.w[kOwDx + i] : 0.0;
  double eta = 0;
  const double beta = beaaux.w[kBaBetaDp];
  if (!finite) {
    aawarn("ENFIX",
           "Transfer map of the working line is not finite --- alfa, eta and QS set to 0.");
  } else {
    double ds = r[5 * 6 + 4];
    for (int i = 0; i < 4; ++i) ds += r[i * 6 + 4] * d[i];
    if (el != 0) eta = -beta * beta * ds / el;
    if (!std::isfinite(eta)) eta = 0;
  }
  const double g = beaaux.w[kBaGammaDp];
  beaaux.w[kBaAlfa] = g != 0 ? eta + 1 / (g * g) : eta;

  // A line of zero length has no revolution frequency: warn and keep 0.
  double f0 = 0;
  if (c > 0) {
    f0 = beta * kClight / (1e6 * c);
  } else {
    aawarn("ENFIX", "Working line has zero length --- frequency, current and tune set to 0.");
  }
  beaaux.w[kBaFreq0] = f0;
  if (beaint.w[kBiInten] == 1) {
    beaflt.w[kBfNpart] = f0 > 0 ? std::round(beaflt.w[kBfCurrent] / (f0 * 1e6 * kEcharge)) : 0;
  } else {
    beaflt.w[kBfCurrent] = beaflt.w[kBfNpart] * f0 * 1e6 * kEcharge;
  }
  setfreq(f0);

  slope = -super * slope;
  status.w[kStStabL] = slope != 0;
  double qs = beta > 0 && c > 0 ? std::sqrt(std::fabs(eta * slope / (kTwoPi * beta))) : 0;
  if (!std::isfinite(qs)) qs = 0;
  beaaux.w[kBaQs] = qs;
  if (slope != 0 && qs > 0) {
    double f = eta * c / (kTwoPi * qs);
    double& et = beaflt.w[kBfEt];
    double& st = beaflt.w[kBfSigt];
    double& se = beaflt.w[kBfSige];
    switch (beaint.w[kBiLong]) {
      case 1:
        st = std::sqrt(std::fabs(et * f));
        se = std::sqrt(std::fabs(et / f));
        break;
      case 2:
        se = st / f;
        et = st * se;
        break;
      case 3:
        st = f * se;
        et = st * se;
        break;
    }
  }
  if (beaflt.w[kBfSigt] <= 1e-15) {
    beaflt.w[kBfSigt] = 1;
    aawarn("ENFIX", "Zero value of SIGT replaced by 1.");
  }
  if (beaflt.w[kBfSige] <= 1e-15) {
    beaflt.w[kBfSige] = 0.001;
    aawarn("ENFIX", "Zero value of SIGE replaced by 1/1000.");
  }
  enput();
}

void enfreq(double deltap) {
  double g = beaflt.w[kBfGamma];
  double eta = g != 0 ? beaaux.w[kBaAlfa] - 1 / (g * g) : 0;
  double beta = beaaux.w[kBaBeta];
  double c = optic0.w[kOwS];
  beaaux.w[kBaDeltap] = deltap;
  beaaux.w[kBaDpEta] = beta != 0 ? deltap * eta / beta : 0;
  beaaux.w[kBaDpEtaC] = beaaux.w[kBaDpEta] * c;
  double den = c * (1 + eta * deltap);
  // A line of zero length has no revolution frequency.
  beaaux.w[kBaFreq0] = den != 0 ? beta * phys::kClightMperUs / den : 0;
  double p = (1 + deltap) * beta * g;
  beaaux.w[kBaGammaDp] = std::sqrt(1 + p * p);
  beaaux.w[kBaBetaDp] = p / beaaux.w[kBaGammaDp];
  setfreq(beaaux.w[kBaFreq0]);
  aapmod();
}
