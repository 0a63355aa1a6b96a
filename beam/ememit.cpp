// EMIT: ememdo (command), ememgo (eigenmodes of the one-turn map, their
// stability and tunes, the walk that finds the lattice-function maxima and
// accumulates the damped map) and emsumm (damping results, equilibrium
// emittances, the beam update and the "Summary." page).
//
// Writes status words 8-10 (stability of modes 1-3), beaaux words 2, 12, 21
// (tunes), and through emsumm the beam (enput).
#include "beam/em.h"

#include <cmath>
#include <cstring>

#include "beam/emwalk.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/ladeig.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

namespace {

// Finds the eigenmodes of a ring's one-turn map and, with radiation on, its damping and
// equilibrium emittances. ememdo checks the command and passes deltap to ememgo, which gets the
// closed orbit and the map and then walks the line, carrying orbit, eigenvectors and damped map
// together. emsumm combines that damped map with the sums emdamp left in emdata, so it must follow
// a completed walk. It updates the beam first and prints afterwards.
constexpr double kTwoPi = 6.283185307179586;

inline double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// beta and gamma of plane j (1 x, 2 y, 3 t) in mode k of eigenvectors e.
double betaof(const double* e, int j, int k) {
  // Row 2j-1 is the coordinate of plane j and columns 2k-1 and 2k belong to mode k, so values with
  // j different from k show coupling.
  return at(e, 2 * j - 1, 2 * k - 1) * at(e, 2 * j - 1, 2 * k - 1) +
         at(e, 2 * j - 1, 2 * k) * at(e, 2 * j - 1, 2 * k);
}
double gammaof(const double* e, int j, int k) {
  return at(e, 2 * j, 2 * k - 1) * at(e, 2 * j, 2 * k - 1) +
         at(e, 2 * j, 2 * k) * at(e, 2 * j, 2 * k);
}

// 3x3 (plane, mode) arrays by columns.
inline double& a3(double* a, int j, int k) { return a[(j - 1) + 3 * (k - 1)]; }
inline double a3(const double* a, int j, int k) { return a[(j - 1) + 3 * (k - 1)]; }

// Both arrays must already hold values; ememgo fills them at the start point.
void raise(const double* e, double* bmax, double* gmax) {
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 3; ++k) {
      a3(bmax, j, k) = std::max(a3(bmax, j, k), betaof(e, j, k));
      a3(gmax, j, k) = std::max(a3(gmax, j, k), gammaof(e, j, k));
    }
}

double tune(const double* re, const double* im, int i, int n, bool longitudinal) {
  // Phase advance of one superperiod times n. With n = 1 an angle of -pi/2 gives -0.25, which
  // becomes 0.75 for a transverse mode but 0.25 for the longitudinal one, where only the sign is
  // dropped.
  double q = n * std::atan2(im[i], re[i]) / kTwoPi;
  if (q < 0.0) q = longitudinal ? -q : q + n;
  return q;
}

// The walk of ememgo, kept where collections relocate it.
LinkArea emlink;

}  // namespace

void ememdo() {
  int ierr = 0;
  lnchck("EMIT", ierr);
  if (ierr) return;
  if (!enready("EMIT")) return;
  double deltap = 0.0;
  utgflt(refer[kRfCmd], 1, 1, &deltap);
  ememgo(deltap);
}

void ememgo(double deltap) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  if (rnglog.w[kRlSymm]) {
    aafail("EMEMIT", "\"SYMM\" cannot be set for \"EMIT\" command.");
    return;
  }
  enfix();
  if (status.w[kStErr]) return;
  enfreq(deltap);
  bool eflag = false;
  tmturn(refer[kRfLine], beaaux.w[kBaDeltap], eflag);
  if (eflag || status.w[kStErr]) return;
  // The walk advances this copy in optic1, starting from the closed orbit held in optic0.
  double* orbit = &optic1.w[kOwX];
  std::memcpy(orbit, &optic0.w[kOwX], 6 * sizeof(double));

  double reval[6], aival[6], em[36], em0[36];
  if (!emeign(maptrn.rt, reval, aival, em) || !emstab(refer[kRfLine], "EMEMIT", "EMIT")) return;
  // The walk overwrites em, while emsumm needs the vectors at the start point for beta* and the
  // beam matrix.
  std::memcpy(em0, em, sizeof em);
  double bmax[9], gmax[9];
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 3; ++k) {
      a3(bmax, j, k) = betaof(em, j, k);
      a3(gmax, j, k) = gammaof(em, j, k);
    }
  // Read only after the stability check above. emsumm repeats this test on the same flags, and the
  // two must agree, or it would analyse a map that was never accumulated.
  const bool damp = bealog.w[kBlRadiate] && status.w[kStStabL];
  double rd[36];
  if (damp) {
    eminit();
    m66one(rd);
  }

  lkreg(emlink, "/EMLINK/", 1);
  optic1.w[kOwS] = 0.0;
  // A misalignment map applied to the eigenvectors and the damped map; an
  // element map with its damping, then the lattice-function maxima.
  auto apply = [&](const double* re) {
    // Multiplies in place, which relies on m66mpy accepting its second operand as the result.
    m66mpy(re, em, em);
    if (damp) m66mpy(re, rd, rd);
  };
  auto element = [&](double* re, const double* orbit1) {
    double em2[36];
    // Exit vectors come from the undamped map, so this must precede emdamp, which rewrites re.
    // Only rd takes in the damped map.
    m66mpy(re, em, em2);
    if (damp) {
      emdamp(em, em2, orbit1, orbit, re);
      m66mpy(re, rd, rd);
    }
    std::memcpy(em, em2, sizeof em);
    raise(em, bmax, gmax);
  };
  emwalk(
      emlink, orbit, apply, element, [](const EmStep&) {}, [](int) {});

  const int n = rngint.w[kRiSuper];
  // Eigenvalues come in pairs, so entries 0, 2 and 4 stand for modes 1, 2 and 3.
  beaaux.w[kBaQx] = tune(reval, aival, 0, n, false);
  beaaux.w[kBaQy] = tune(reval, aival, 2, n, false);
  beaaux.w[kBaQs] = tune(reval, aival, 4, n, true);
  // Gives emsumm a defined matrix, although it does not read rd in this case.
  if (!damp) m66one(rd);
  emsumm("EMIT", rd, em0, bmax, gmax);
}

void emsumm(std::string_view name, const double* rd, const double* em, const double* bmax,
            const double* gmax) {
  const int n = rngint.w[kRiSuper];
  const bool stab3 = status.w[kStStabL] != 0;
  const bool radiate = bealog.w[kBlRadiate];
  const bool damp = stab3 && radiate;
  double tunes[3] = {0, 0, 0}, alj[3] = {0, 0, 0}, tau[3] = {0, 0, 0};
  bool equilibrium[3] = {true, true, true};
  const double energy = beaflt.w[kBfEnergy];
  if (damp) {
    // emdata covers one superperiod, so the ring's energy change is n times its sum.
    const double u0 = emdata.w[kEdU] * n;
    beaaux.w[kBaU0] = u0;
    double reval[6], aival[6], ed[36];
    ladeig(rd, reval, aival, ed);
    // Leaves before enput and the page, so neither beam bank nor listing is produced.
    if (status.w[kStErr]) return;
    for (int k = 0; k < 3; ++k) {
      tunes[k] = tune(reval, aival, 2 * k, n, k == 2);
      // This is -n ln|lambda|, the amplitude damping per turn: |lambda| = 0.999 with n = 1 gives
      // about 0.0010005. A growing mode gives a negative value.
      alj[k] = -std::log(reval[2 * k] * reval[2 * k] + aival[2 * k] * aival[2 * k]) * (n / 2.0);
      // With energy 45, u0 = 0.09 and alj = 0.001 this is 1000 * 0.001 = 1. A zero u0 yields 0
      // instead of a division by zero.
      beaaux.w[kBaPdamp + k] = u0 != 0.0 ? (2.0 * energy / u0) * alj[k] : 0.0;
    }
    const double g = beaaux.w[kBaGammaDp];
    const double clg = n * beaaux.w[kBaArad] * std::pow(g, 5) / beaflt.w[kBfMass] *
                       phys::kQuantumExc;
    // A mode without positive damping has no equilibrium: its emittance
    // stays as it was.
    static constexpr int kWord[3] = {kBfEx, kBfEy, kBfEt};
    for (int k = 0; k < 3; ++k) {
      // A NaN fails the first test. An eigenvalue of zero makes alj infinite and fails the second;
      // it would otherwise set the emittance to 0.
      equilibrium[k] = alj[k] > 0.0 && std::isfinite(alj[k]);
      if (equilibrium[k]) beaflt.w[kWord[k]] = emdata.w[kEdI + k] * clg / alj[k];
    }
    const double f0 = 1e6 * beaaux.w[kBaFreq0];
    for (int k = 0; k < 3; ++k) {
      // From here alj is per second and without sign, so the emittances and the equilibrium test,
      // which need the signed value per turn, must come earlier.
      alj[k] = std::fabs(alj[k] * f0);
      // A time of 0 stands for no damping at all.
      tau[k] = alj[k] != 0.0 ? 1.0 / alj[k] : 0.0;
    }
    for (int k = 0; k < 3; ++k)
      if (!equilibrium[k]) {
        char text[120];
        std::memset(text, ' ', sizeof text);
        fio::swrite(std::span<char>(text, 120),
                    "('Mode ',i1,' is not damped --- its emittance is left unchanged.')", {k + 1});
        aawarn("EMSUMM", 1, text, 120);
      }
  }

  double sigma[36];
  // Must follow the damping block, so that sigma is built from the new emittances where a mode has
  // an equilibrium.
  emce2i(em, beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt], sigma);
  double bstar[9], gstar[9];
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 3; ++k) {
      a3(bstar, j, k) = betaof(em, j, k);
      a3(gstar, j, k) = gammaof(em, j, k);
    }
  const double bg4 = 4.0 * beaaux.w[kBaBeta] * beaflt.w[kBfGamma];
  beaflt.w[kBfExn] = bg4 * beaflt.w[kBfEx];
  beaflt.w[kBfEyn] = bg4 * beaflt.w[kBfEy];
  beaint.w[kBiLong] = 1;
  // Indices 0, 14, 28 and 35 are the diagonal elements 1, 3, 5 and 6 of the 6x6 matrix, for
  // example 14 = 2 + 6 * 2.
  beaaux.w[kBaSigx] = std::sqrt(std::fabs(sigma[0]));
  beaaux.w[kBaSigy] = std::sqrt(std::fabs(sigma[14]));
  // With neither longitudinal element positive, the beam keeps its previous bunch length and
  // energy spread.
  if (sigma[28] > 0.0 || sigma[35] > 0.0) {
    beaflt.w[kBfSigt] = std::sqrt(std::fabs(sigma[28]));
    beaflt.w[kBfSige] = std::sqrt(std::fabs(sigma[35]));
  }
  // Comes after all the assignments to the beam words above, so that it sees the finished set.
  enput();

  const int u = zunit.w[kZuPrint];
  int nline = 0;
  prhead(name, "Summary.", beaaux.w[kBaDeltap], 0, nline, 1);
  enprgl();
  // Rows of a 3x3 array: line j holds array(j, 1..m).
  auto rows = [](const double* a, int m, double* out) {
    int p = 0;
    // The arrays are stored by columns but printed one plane per line: a(1,2) sits at index 3 and
    // goes to out[1]. With m = 2 only the x and y planes and modes 1 and 2 are copied.
    for (int j = 1; j <= m; ++j)
      for (int k = 1; k <= m; ++k) out[p++] = a3(a, j, k);
  };
  double vb[9], vg[9], vbm[9], vgm[9];
  if (stab3) {
    if (radiate) fio::write(u, "(t6,'U0',t16,f14.6,' [MeV/turn]')", {1000.0 * beaaux.w[kBaU0]});
    fio::write(u, "(' '/' ',t42,3(9x,'M o d e',3x,i1:))", {1, 2, 3});
    fio::write(u, "(' Fractional tunes',t30,'undamped',t42,3f20.8)",
               {beaaux.w[kBaQx], beaaux.w[kBaQy], beaaux.w[kBaQs]});
    // tunes was filled under the same two conditions, so zeros from its initial value are not
    // printed here.
    if (radiate) fio::write(u, "(' ',t30,'damped',t42,3f20.8)", {fio::arr(tunes, 3)});
    rows(bstar, 3, vb);
    rows(gstar, 3, vg);
    rows(bmax, 3, vbm);
    rows(gmax, 3, vgm);
    fio::write(u,
               "(' '/' beta* [m]',t30,'x',t42,3e20.8/t30,'y',t42,3e20.8/      "
               "t30,'t',t42,3e20.8/                                               "
               "' '/' gamma* [1/m]',t30,'px',t42,3e20.8/t30,'py',t42,3e20.8/      "
               "t30,'pt',t42,3e20.8/                                              "
               "' '/' beta(max) [m]',t30,'x',t42,3e20.8/t30,'y',t42,3e20.8/       "
               "t30,'t',t42,3e20.8/                                               "
               "' '/' gamma(max) [1/m]',t30,'px',t42,3e20.8/t30,'py',t42,3e20.8/  "
               "t30,'pt',t42,3e20.8)",
               {fio::arr(static_cast<const double*>(vb), 9),
                fio::arr(static_cast<const double*>(vg), 9),
                fio::arr(static_cast<const double*>(vbm), 9),
                fio::arr(static_cast<const double*>(vgm), 9)});
    if (radiate) {
      const double emit[3] = {1e6 * beaflt.w[kBfEx], 1e6 * beaflt.w[kBfEy], 1e6 * beaflt.w[kBfEt]};
      fio::write(u,
                 "(' '/' Damping partition numbers',t42,3f20.8/                 "
                 "' Damping constants [1/s]',t46,3e20.8/                            "
                 "' Damping times [s]',t46,3e20.8/                                  "
                 "' Emittances [pi micro m]',t42,3e20.8)",
                 {fio::arr(&beaaux.w[kBaPdamp], 3), fio::arr(static_cast<const double*>(alj), 3),
                  fio::arr(static_cast<const double*>(tau), 3), fio::arr(emit, 3)});
    }
  } else {
    // The colon in the format ends output when the list runs out, so two values give two headings
    // despite the repeat count of 3.
    fio::write(u, "(' '/' ',t42,3(9x,'M o d e',3x,i1:))", {1, 2});
    fio::write(u, "(' Fractional tunes',t30,'undamped',t42,3f20.8)",
               {beaaux.w[kBaQx], beaaux.w[kBaQy]});
    // Each array now yields 4 values, matching the two lines of two numbers in the format below.
    rows(bstar, 2, vb);
    rows(gstar, 2, vg);
    rows(bmax, 2, vbm);
    rows(gmax, 2, vgm);
    fio::write(u,
               "(' '/' beta* [m]',t30,'x',t42,2e20.8/t30,'y',t42,2e20.8/      "
               "' '/' gamma* [1/m]',t30,'px',t42,2e20.8/t30,'py',t42,2e20.8/      "
               "' '/' beta(max) [m]',t30,'x',t42,2e20.8/t30,'y',t42,2e20.8/       "
               "' '/' gamma(max) [1/m]',t30,'px',t42,2e20.8/t30,'py',t42,2e20.8)",
               {fio::arr(static_cast<const double*>(vb), 4),
                fio::arr(static_cast<const double*>(vg), 4),
                fio::arr(static_cast<const double*>(vbm), 4),
                fio::arr(static_cast<const double*>(vgm), 4)});
  }
  enprrf();
}
