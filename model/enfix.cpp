// Derived quantities of the beam on the working line: enfix (RF slope,
// circumference, momentum compaction, revolution frequency, intensity,
// synchrotron tune, bunch length and spread) and enfreq (off-momentum
// quantities and cavity frequencies).
//
// Until the linear optics provides the first-order map of the range
// (tmrefe), the circumference is the summed element length of the range and
// the map terms (path-length derivative, hence eta, momentum compaction and
// synchrotron tune) stay 0.
#include "model/en.h"

#include <cmath>
#include <numbers>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "optics/tm.h"

namespace {

constexpr double kClight = 299792458.0;    // m/s
constexpr double kEcharge = 1.602176462e-19;  // C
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
  enlink[4] = lkey;
  for (enlink[5] = LQ(enlink[4] - 1); enlink[5] != 0; enlink[5] = LQ(enlink[5])) {
    if (IQ(enlink[5] + 6) < 6) continue;
    int32_t h = 0;
    utgint(enlink[5], 6, 6, &h);
    double f = h * f0;
    utpflt(enlink[5], 5, 5, &f);
  }
  enlink[4] = enlink[5] = 0;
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
    for (int32_t l = LQ(lkey - 1); l != 0; l = LQ(l)) IQ(l + kBkIdn) = 0;
  double slope = 0, length = 0;
  int first = IQ(lseq + 2), last = IQ(lseq + 3);
  for (int i = first; i <= last; ++i) {
    int32_t ls = refer[kRfLine];
    int32_t lflg = LQ(ls - 2), ldir = LQ(ls - 1);
    if ((IQ(lflg + i) & 7) != 1) continue;
    int32_t le = dibank(kDirBank, IQ(ldir + i));
    if (le == 0 || IQ(le + 4) != 5) continue;
    double len = 0;
    utgflt(le, 2, 2, &len);
    le = dibank(kDirBank, IQ(LQ(refer[kRfLine] - 1) + i));
    length += len;
    if (IQ(le + 5) != 10) continue;
    IQ(le + kBkIdn) += 1;
    double a[3] = {0, 0, 0};
    int32_t h = 0;
    utgflt(le, 3, 4, a);
    utgint(le, 6, 6, &h);
    double pc = beaflt.w[kBfPc];
    double v = pc != 0 ? beaflt.w[kBfCharge] * a[0] * 0.001 / pc : 0;
    slope += h * v * std::cos(kTwoPi * a[1]);
  }
  lseq = refer[kRfLine];
  beaaux.w[kBaDeltap] = beaaux.w[kBaDpEta] = beaaux.w[kBaDpEtaC] = 0;
  beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
  beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];
  // Stand-in for the range's map: its length only.
  bool symm = IQ(lseq + 4) != 0;
  double el = symm ? 2 * length : length;
  int super = IQ(lseq + 5);
  double c = el * super;
  optic0.w[30] = c;
  double beta = beaaux.w[kBaBetaDp];
  double eta = 0;
  beaaux.w[kBaAlfa] = 0;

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
  status.w[10] = slope != 0;
  double qs = beta > 0 ? std::sqrt(std::fabs(eta * slope / (kTwoPi * beta))) : 0;
  beaaux.w[kBaQs] = qs;
  if (slope != 0 && qs > 0) {
    double f = eta * c / (kTwoPi * qs);
    double& et = beaflt.w[kBfEt];
    double& st = beaflt.w[kBfSigt];
    double& se = beaflt.w[kBfSige];
    switch (beaint.w[kBiLong]) {
      case 1: st = std::sqrt(std::fabs(et * f)); se = std::sqrt(std::fabs(et / f)); break;
      case 2: se = st / f; et = st * se; break;
      case 3: st = f * se; et = st * se; break;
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
  double c = optic0.w[30];
  beaaux.w[kBaDeltap] = deltap;
  beaaux.w[kBaDpEta] = beta != 0 ? deltap * eta / beta : 0;
  beaaux.w[kBaDpEtaC] = beaaux.w[kBaDpEta] * c;
  double den = c * (1 + eta * deltap);
  // A line of zero length has no revolution frequency.
  beaaux.w[kBaFreq0] = den != 0 ? beta * 299.792458 / den : 0;
  double p = (1 + deltap) * beta * g;
  beaaux.w[kBaGammaDp] = std::sqrt(1 + p * p);
  beaaux.w[kBaBetaDp] = p / beaaux.w[kBaGammaDp];
  setfreq(beaaux.w[kBaFreq0]);
  aapmod();
}
