// Linac cavity map: the accelerating cavity's transfer map, which also sets
// the beam's reference energy to the exit energy for the maps after it.
#include "optics/tm.h"

#include <cmath>
#include <cstring>
#include <span>

#include "lang/aa.h"
#include "model/constants.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
#include "platform/fio.h"

using namespace tmel;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvSqrt8 = 0.3535533905932738;  // 1/(2 sqrt 2)
constexpr double kSqrt8 = 2.8284270763397217;     // sqrt 8 in single precision
// |cos psi| below this counts as zero: the focusing is taken in its limit.
constexpr double kCosZero = 1.0e-9;

// Beam records for the energy e (GeV) and the current deviation.
void set_energy(double e) {
  const double m = beaflt.w[kBfMass];
  beaflt.w[kBfEnergy] = e;
  beaflt.w[kBfPc] = std::sqrt(std::fabs(e * e - m * m));
  beaflt.w[kBfGamma] = e / m;
  beaaux.w[kBaBeta] = beaflt.w[kBfPc] / e;
  const double eta = (1.0 + deltap()) * beta0() * beaflt.w[kBfGamma];
  beaaux.w[kBaGammaDp] = std::sqrt(eta * eta + 1.0);
  beaaux.w[kBaBetaDp] = eta / beaaux.w[kBaGammaDp];
}

// Entry energy as the cavity takes it: the beam's, or with the cavity
// energy switch the running energy (the momentum, then 1, when 0; from_pc
// tells the user is to be told).
double entry_energy(bool& from_pc) {
  from_pc = false;
  if (!optlog.w[kOptCavEnergy]) return beaflt.w[kBfEnergy];
  double e = optic1.w[kOwEnergy];
  if (e == 0.0) {
    e = beaflt.w[kBfPc];
    from_pc = true;
  }
  if (e == 0.0) e = 1.0;
  return e;
}

// The current cavity's voltages (GeV) over frac and its phase at the
// orbit's t: the energy gain de = vrf cos psi - eloss.
struct Gain {
  double vrf, verr, eloss, omega, psi, cpsi, de;
};

Gain cavity_gain(double frac, const double* orbit) {
  const int32_t l = elem();
  Gain g;
  g.vrf = value(l, kLcDeltae) * frac * 0.001;
  g.verr = value(l, kLcVolterr) * frac * 0.001;
  g.eloss = beaflt.w[kBfNpart] * phys::kEcharge * value(l, kLcEloss) * frac * 1.0e-6 * 0.001;
  g.omega = value(l, kLcFreq) * 1.0e6 * kTwoPi / phys::kClight;
  g.psi = kTwoPi * value(l, kLcLag) - g.omega * orbit[4];
  g.cpsi = std::cos(g.psi);
  g.de = g.vrf * g.cpsi - g.eloss;
  return g;
}

// A gain that takes the energy e down to the rest energy or below.
bool stops(double e, double de) { return de < 0.0 && e + de <= beaflt.w[kBfMass]; }

}  // namespace

bool tmlstop(double frac, const double* orbit) {
  if (frac * value(elem(), kAtL) == 0.0) return false;
  bool from_pc;
  return stops(entry_energy(from_pc), cavity_gain(frac, orbit).de);
}

void tmlcav(bool fsec, bool ftrk, double frac, double* orbit, bool& fmap, double& el, double* ek,
            double* re, double* te) {
  const int32_t l = elem();
  el = value(l, kAtL);
  const double dlf = frac * el;
  fmap = dlf != 0.0;
  if (!fmap) return;
  const Gain gain = cavity_gain(frac, orbit);
  const double vrf = gain.vrf, verr = gain.verr, eloss = gain.eloss, omega = gain.omega;
  const double psi = gain.psi, cpsi = gain.cpsi, de = gain.de;
  if (vrf == 0.0 && verr == 0.0 && eloss == 0.0) {
    tmdrf(fsec, ftrk, frac, orbit, fmap, el, ek, re, te);
    return;
  }
  const double phie = kTwoPi * value(l, kLcLagerr);

  bool from_pc = false;
  const double e = entry_energy(from_pc);
  optic1.w[kOwEnergy] = e;
  set_energy(e);
  const double dp1 = 1.0 + deltap();
  const double spsi = std::sin(psi);
  const double e1 = e + de;
  if (stops(e, de)) {
    // The beam stops in the cavity and has no map beyond it: the energy
    // stays as it entered (nothing later sees a stopped beam's energy),
    // the cavity counts as a drift and the command fails; the error is
    // given once per command.
    if (!status.w[kStErr])
      aafail("tmlcav", fio::sformat("('Energy after cavity ',1p,e12.5,' GeV is not above the "
                                    "rest energy: beam stopped.')",
                                    {e1}));
    status.w[kStErr] = 1;
    tmdrf(fsec, ftrk, frac, orbit, fmap, el, ek, re, te);
    return;
  }
  stflag.w[kSfRfMet] = 1;

  std::memset(ek, 0, 6 * sizeof(double));
  ek[5] = ((vrf + verr) * std::cos(psi + phie) - eloss - de) / e1 / dp1;
  m66one(re);
  re[r2(6, 5)] = omega * vrf * spsi / e1 / dp1;
  re[r2(6, 6)] = e / e1;

  // Transverse focusing with adiabatic damping. At cos psi = 0 the formulas
  // divide by zero: their limit takes the RF amplitude vrf in place of
  // dE/cos psi, which keeps the map finite.
  const bool limit = std::fabs(cpsi) < kCosZero;
  double alfa, r12, r21;
  if (!limit) {
    alfa = std::log(1.0 + de / e) * kInvSqrt8 / cpsi;
    r12 = dlf * (e * kSqrt8 / de) * cpsi * std::sin(alfa);
    r21 = -(de * kInvSqrt8) * std::sin(alfa) / (cpsi * e1) / dlf;
  } else {
    // ln(1 + dE/E)/dE, tending to 1/E for a vanishing gain.
    const double x = de / e;
    const double lnrate = x == 0.0 ? 1.0 / e : std::log1p(x) / de;
    alfa = lnrate * vrf * kInvSqrt8;
    const double sinc = alfa == 0.0 ? 1.0 : std::sin(alfa) / alfa;
    r12 = dlf * e * lnrate * sinc;
    r21 = -(vrf * kInvSqrt8) * std::sin(alfa) / e1 / dlf;
    aawarn("tmlcav", "Cavity phase with cos(psi) = 0: transverse focusing taken in its limit.");
  }
  const double ca = std::cos(alfa);
  re[r2(1, 1)] = re[r2(3, 3)] = ca;
  re[r2(2, 2)] = re[r2(4, 4)] = ca * e / e1;
  if (std::fabs(de / e) < 1.0e-6) {
    re[r2(1, 2)] = re[r2(3, 4)] = dlf;
    re[r2(2, 1)] = re[r2(4, 3)] = 0.0;
  } else {
    re[r2(1, 2)] = re[r2(3, 4)] = r12;
    re[r2(2, 1)] = re[r2(4, 3)] = r21;
  }
  const double bg = betas() * gammas();
  re[r2(5, 6)] = dlf / (bg * bg);

  // Edge focusing: R := Fout R Fin.
  const double g = de / dlf / 2.0;
  for (int i = 1; i <= 6; ++i) {
    re[r2(i, 1)] += re[r2(i, 2)] * (-g / e);
    re[r2(i, 3)] += re[r2(i, 4)] * (-g / e);
  }
  for (int k = 1; k <= 6; ++k) {
    re[r2(2, k)] += (g / e1) * re[r2(1, k)];
    re[r2(4, k)] += (g / e1) * re[r2(3, k)];
  }

  if (fsec) {
    std::memset(te, 0, 216 * sizeof(double));
    te[t3(6, 5, 5)] = -(omega * omega * vrf * cpsi / 2.0) / e1 / dp1;
    const double d = -dlf / (2.0 * beta0());
    te[t3(1, 2, 6)] = te[t3(1, 6, 2)] = d;
    te[t3(3, 4, 6)] = te[t3(3, 6, 4)] = d;
    te[t3(5, 2, 2)] = te[t3(5, 4, 4)] = d;
    te[t3(5, 6, 6)] = 3.0 * d / (bg * bg);
  }

  set_energy(e1);
  optic1.w[kOwEnergy] = e1;

  if (ftrk) {
    const bool symp = optlog.w[kOptSymplec];
    optlog.w[kOptSymplec] = false;
    tmtrak(ek, re, te, orbit, orbit);
    optlog.w[kOptSymplec] = symp;
  }
  if (from_pc) {
    std::memset(message.l[0], ' ', 120);
    fio::swrite(std::span<char>(message.l[0], 120), "('Set the initial energy value to: ',1pg12.5)",
                {e});
    aawarn("tmlcav", 1, message.l[0], 120);
  }
  fmap = true;
}
