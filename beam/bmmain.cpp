// The ring-parameter command BMPM: bmmain (driver), bmini1 (start-up),
// bmgcmd (attributes), bmini2 (element scan, RF cavities, interaction
// point), bmeget, bmgcav, bmusrg (element, cavity and selection services)
// and bmstor (the beam update).
//
// Banks of one command live in division 1 under the link area "/BMPMCM/"
// (BMPM with FLAG and CAVS below it, BMRS with the listing arrays) and are
// dropped, and the division wiped, when the command ends. The TWISS table
// is read through twlink link 4.
#include "beam/bm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "beam/bmrec.h"
#include "fit/co.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

using namespace bmr;

Bmpmrl bmpmrl;
Bmpmin bmpmin;
Bmpmlg bmpmlg;
Bmpmcv bmpmcv;
Bmpmel bmpmel;
Bmpmch bmpmch;
Bmerrc bmerrc;

namespace bmr {
LinkArea bmpmcm;
}

namespace {

constexpr const char* kLabels[80] = {"I1 = int[D/rho]",
                                     "I2 = int[1/rho**2]",
                                     "I3 = int[1/abs(rho)**3]",
                                     "I4 = int[(1/rho**2+2K)*D/rho]",
                                     "I5 = int[H/abs(rho)**3]",
                                     "I6X = int[K**2*betx]",
                                     "I6Y = int[K**2*bety]",
                                     "I7X = ???",
                                     "I7Y = ???",
                                     "I7XY = ???",
                                     "I8X = ???",
                                     "I8Y = ???",
                                     "I9X = ???",
                                     "I9Y = ???",
                                     "ZETMAX",
                                     "I8 = int[K**2*D**2]",
                                     "SJXD = dJx/ddelta",
                                     "SJYD = dJy/ddelta",
                                     "SJED = dJe/ddelta",
                                     "momentum compaction = I1 / circ",
                                     "dE/E = -SI4I2 / SJXD",
                                     "SI4I2 = I4 / I2",
                                     "one-turn time [sec]",
                                     "turn frequ. [Hz]",
                                     "JX",
                                     "JY",
                                     "JE",
                                     "beta_x at IP",
                                     "beta_y at IP",
                                     "D_x at IP",
                                     "D_y at IP",
                                     "cav. impedance",
                                     "higher-mode loss",
                                     "tau_z",
                                     "beam current",
                                     "RF voltage",
                                     "radiation loss per turn",
                                     "damping time tau_x",
                                     "damping time tau_y",
                                     "damping time tau_e",
                                     "sigma_e",
                                     "sig_x_0",
                                     "sig_y_0",
                                     "E_x_0",
                                     "E_x_c",
                                     "E_y_c",
                                     "sig_x_c",
                                     "sig_y_c",
                                     "sig_x_T",
                                     "sig_y_T",
                                     "sigma_bucket",
                                     "sigma_brems",
                                     "beam-gamma_0",
                                     "I_x [A]",
                                     "I_y [A]",
                                     "n_x",
                                     "n_y",
                                     "L_x",
                                     "L_y",
                                     "delta_q_x",
                                     "delta_q_y",
                                     "delta_q_c",
                                     "tau_brems",
                                     "beam_gamma",
                                     "higher_mode voltage loss",
                                     "phi_s",
                                     "sig_z",
                                     "nu_s",
                                     "f_s",
                                     "psi_rf",
                                     "beta_rf",
                                     "power",
                                     "delta_frequ.(DFRF) [MHz]",
                                     "B_rho [Tm]",
                                     "Touschek lifetime [sec]",
                                     "pol. time [sec]",
                                     "SQX",
                                     "SQY",
                                     "SBX",
                                     "SBY"};

constexpr const char* kArrays[16] = {"beta_x  ", "beta_y  ", "brad_x  ", "brad_y  ",
                                     "sig_x*  ", "sig_y*  ", "RHOB    ", "EC_synch",
                                     "PW_synch", "PHOTONS ", "BBARX   ", "BBARY   ",
                                     "PQX     ", "PQY     ", "PBX     ", "PBY     "};

// The values V(k) that bmzwrt lists (ORDER BMLIST).
constexpr int kListed[] = {1,  2,  3,  4,  5,  6,  7,  15, 16, 17, 20, 21, 23, 25,
                           26, 27, 28, 29, 30, 31, 36, 37, 38, 39, 40, 41, 42, 43,
                           44, 45, 46, 47, 48, 49, 50, 51, 54, 55, 56, 57, 58, 59,
                           62, 63, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

// The used line while walking, kept where collections relocate it.
LinkArea bmwalk;

std::string fmt1(const char* format, std::initializer_list<fio::Out> items) {
  char text[120];
  std::memset(text, ' ', sizeof text);
  fio::swrite(std::span<char>(text, 120), format, items);
  return std::string(aatrim(text, 120));
}

double attr(int32_t l, int j) {
  double v = 0.0;
  utgflt(l, j, j, &v);
  return v;
}

// Element index (1..count) of the element at position p or, at a sub-line
// begin or end, of the next element; 0 when there is none.
int element_at(int p) {
  for (int k = 1; k <= I(kINelem); ++k)
    if (pos_of(k) >= p) return k;
  return 0;
}

}  // namespace

bool bmusrg(int i, int i1, int i2, int32_t flag) {
  return (i1 <= i && i <= i2) || jbit(flag, kBitTwiss) != 0;
}

void bmini1() {
  bmerrc.w[kBeSync] = bmerrc.w[kBeVdat] = bmerrc.w[kBeCoup] = 0;
  for (int k = kICavData; k <= int(std::size(bmpmin.w)); ++k) I(k) = 0;
  std::memset(bmpmch.c, ' ', sizeof bmpmch.c);
  for (int k = 0; k < 80; ++k)
    std::memcpy(bmpmch.c + kChLabel + kChLabelLen * k, kLabels[k], std::strlen(kLabels[k]));
  R(kRRadius) = optic0.w[kOwS] / kTwoPi;
  for (int k = 1; k <= 6; ++k) CV(k) = 0.0;
  CV(kCvShunt) = 20.0;
  CV(kCvFill) = 25.0;
  int first = 0, last = 0, super = 0;
  bool symm = false;
  char name[16], range[40];
  utbeam(refer[kRfLine], first, last, symm, super, name, range);
  I(kIRngFirst) = first;
  I(kIRngLast) = last;
  L(kLSymm) = symm;
  I(kINsup) = symm ? 2 * super : super;
  mzbook(1, bmpmcm[0], bmpmcm.at(0), 1, "BMPM", 2, 2, std::max(last - first + 1, 1), 2, 0);
  mzbook(1, bmpmcm[1], bmpmcm.at(1), 1, "BMRS", 16, 16, 0, 2, 0);
  int32_t lf;
  mzbook(1, lf, bmpmcm[0], -1, "FLAG", 0, 0, 19, 2, 0);
}

void bmgcmd(int& ierr) {
  const int32_t lcmd = refer[kRfCmd];
  I(kINip) = I(kIIp) = 0;
  for (int k = 1; k <= 7; ++k) L(k) = false;
  ierr = 0;
  int32_t itype[64] = {0};
  utgtyp(lcmd, itype);
  if (itype[0]) utgint(lcmd, 1, 1, &I(kINip));
  // A negative count of interaction points would give negative lifetimes:
  // the default count is taken.
  if (I(kINip) < 0) {
    aawarn("BMGCMD", "Illegal user value NIP < 0 ignored.");
    I(kINip) = 0;
  }
  R(kRDytol) = 0.001;
  static constexpr int kWord[10] = {1, 5, 2, 4, 3, 6, 7, 8, 9, 10};  // attributes 2-11
  for (int a = 2; a <= 11; ++a)
    if (itype[a - 1]) R(kWord[a - 2]) = attr(lcmd, a);
  for (int a = 12; a <= 17; ++a)
    if (itype[a - 1]) {
      bool v = false;
      utglog(lcmd, a, a, &v);
      L(a == 17 ? 7 : a - 11) = v;
    }
  if (itype[17]) {
    int first = 0, last = 0, e = 0;
    utgrng(LQ(lcmd - 18), refer[kRfLine], first, last, e);
    I(kIIp) = e ? 0 : first;
    if (e) status.w[kStErr] = 0;  // reported; the IP falls back to #END
  }
  if (itype[18]) {
    int first = 0, last = 0, e = 0;
    utgrng(LQ(lcmd - 19), refer[kRfLine], first, last, e);
    if (e) {
      ierr = 1;
    } else {
      I(kIFirst) = first;
      I(kILast) = last;
    }
  } else {
    I(kIFirst) = 1;
    I(kILast) = 0;
  }
  struct Zero {
    int attr, word;
    const char* text;
  };
  auto reject = [&](int a, int w, const char* text) {
    if (itype[a - 1] && R(w) == 0.0) {
      aawarn("BMGCMD", text);
      itype[a - 1] = 0;
    }
  };
  reject(6, 3, "Illegal user value I4I2 = 0 ignored.");
  reject(7, 6, "Illegal user value EXDATA = 0 ignored.");
  reject(4, 2, "Illegal user value BUCKET = 0 ignored.");
  // The bucket is a half-height: a negative one has no logarithm.
  if (itype[3] && R(kRBucket) < 0.0) {
    aawarn("BMGCMD", "Illegal user value BUCKET < 0 ignored.");
    itype[3] = 0;
  }
  reject(3, 5, "Illegal user value TAUQ = 0 ignored.");
  R(kRTauqSec) = 60.0 * R(kRTauq);
  reject(2, 1, "Illegal user value DELQ = 0 ignored.");
  reject(8, 7, "Illegal user value FX = 0 ignored.");
  reject(9, 8, "Illegal user value FY = 0 ignored.");
  // No coupling leaves the beam without height at an IP without vertical
  // dispersion: infinite luminosities. The coupling is derived instead.
  reject(5, 4, "Illegal user value COUPLING = 0 ignored.");
  for (int i = 1; i <= 19; ++i) IQ(flagbank() + i) = itype[i - 1] > 0 ? 1 : itype[i - 1];
}

void bmeget(int k) {
  const int kk = std::min(std::max(k, 1), I(kINelem));
  const int p = pos_of(kk);
  int32_t flag = 0;
  char name[16];
  int occ = 0, enumb = 0;
  utelem(bmwalk[0], p, flag, name, occ, enumb);
  I(kIFlag) = flag;
  std::memcpy(bmpmch.c, name, 16);
  std::memset(bmpmch.c + kChKey, ' ', 16);
  const int32_t le = refer[kRfElem];
  if (le != 0 && LQ(le + kBkUp) != 0) {
    char kname[16];
    diname(kDirKey, IQ(LQ(le + kBkUp) + kKwDir), kname);
    std::memcpy(bmpmch.c + kChKey, kname, 16);
  }
  double v[9];
  bmgelm(le, v);
  EL(kElLength) = v[0];
  EL(kElAngle) = v[1];
  EL(kElK1) = -v[2];
  EL(kElK2) = -v[3];
  EL(kElE1) = v[5];
  EL(kElE2) = v[6];
  if (kk == 1) {
    for (int w : {kOwBetx, kOwAlfx, kOwMux, kOwBety, kOwAlfy, kOwMuy, kOwDx, kOwDpx, kOwDy, kOwDpy})
      optic1.w[w] = optic0.w[w];
  } else {
    twbtsv(3, pos_of(kk - 1));
    if (twlink[kTwRow] == 0 && status.w[kStErr] == 0) {
      char tname[16];
      tbgnam(twlink[kTwTable], tname);
      aafail("BMMAIN", "Table \"" + std::string(aatrim(tname, 16)) + "\" has no row for position " +
                           std::to_string(pos_of(kk - 1)) + ".");
    }
  }
}

void bmgcav(int j, double* cav) {
  const int p = IQ(cavs() + j);
  const int32_t lseq = bmwalk[0];
  const int32_t le = dibank(kDirBank, IQ(LQ(lseq - kSqDir) + p));
  refer[kRfElem] = le;
  cav[0] = attr(le, kRcVolt);
  cav[1] = attr(le, kRcLag);
  int32_t h = 0;
  utgint(le, kRcHarmon, kRcHarmon, &h);
  cav[2] = h * kClight * beaaux.w[kBaBeta] / (1e6 * optic0.w[kOwS]);
  cav[3] = attr(le, kAtL);
  cav[4] = attr(le, kRcBetrf);
  cav[5] = attr(le, kRcPg);
  cav[6] = attr(le, kRcShunt);
  cav[7] = attr(le, kRcTfill);
  if (!(cav[7] > 0.0)) cav[7] = 25.0;
  cav[8] = h;
}

namespace {

// Defaults of the attributes bmgcmd did not set, and the cleared values.
void set_defaults() {
  for (int k = 1; k <= 80; ++k) V(k) = 0.0;
  if (!given(3)) R(kRTauq) = 600.0;
  if (!given(2)) R(kRDelq) = 0.06;
  if (!given(8)) R(kRFx) = 1.0;
  if (!given(9)) R(kRFy) = 1.0;
  if (!given(10)) R(kRHml) = 0.0;
  R(kRTauqSec) = 60.0 * R(kRTauq);
  I(kICoupGiven) = given(5);
  I(kITauqGiven) = given(3);
  F(kVDqc) = given(2);
  V(kVDqc) = R(kRDelq);
}

// The elements of the range into BMPM and the cavities into CAVS; n (out)
// counts the selected elements. False (ierr 1, jerr the element) at a
// tilted gradient magnet.
bool scan_elements(int& n, int& ierr, int& jerr) {
  I(kINelem) = I(kIElFirst) = I(kIElLast) = 0;
  I(kINcav) = 0;
  n = 0;
  for (int p = I(kIRngFirst); p <= I(kIRngLast); ++p) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(bmwalk[0], p, flag, name, occ, enumb);
    const int32_t le = refer[kRfElem];
    if (jbyt(flag, kPosCodeBit, kPosCodeLen) != kPosElem || le == 0 || IQ(le + kCmProc) != 5)
      continue;
    const int i = ++I(kINelem);
    double v[9];
    bmgelm(le, v);
    if (v[2] != 0.0 && v[4] != 0.0) {
      ierr = 1;
      jerr = i;
      return false;
    }
    if (v[1] * v[2] != 0.0 && L(kLRad)) {
      aawarn("BMINI2", "Gradient magnet suppresses synchrotron radiation.");
      L(kLRad) = false;
    }
    IQ(bmpm() + i) = p;
    if (I(kIFirst) <= p && p <= I(kILast)) {
      if (I(kIElFirst) == 0) I(kIElFirst) = i;
      I(kIElLast) = i;
    }
    if (bmusrg(i, I(kIElFirst), I(kIElLast), flag)) ++n;
    if (cavs() == 0) {
      int32_t lc;
      mzbook(1, lc, bmpm(), -2, "CAVS", 0, 0, 50, 2, 0);
      I(kINcav) = 0;
    }
    if (IQ(refer[kRfElem] + kCmSub) == kEcRfcavity) {
      int32_t lc = cavs();
      if (I(kINcav) == IQ(lc + kBkNd)) {
        mzpush(0, lc, 0, 50, "I");
      }
      IQ(cavs() + ++I(kINcav)) = p;
    }
  }
  return true;
}

// The IP: the element at the first position of its range, its optics in
// optic1. False when the command stops (error flag, or ierr 2-4 with jerr
// the IP for vertical dispersion or a zero beta there).
bool find_ip(int& ierr, int& jerr) {
  int ip = I(kIIp) != 0 ? element_at(I(kIIp)) : 0;
  if (ip == 0) {
    aawarn("BMINI2",
           given(18) ? "Invalid IP element set to #END." : "Undefined IP element set to #END.");
    ip = I(kINelem);
  }
  I(kIIp) = ip;
  bmeget(ip);
  if (status.w[kStErr]) return false;
  if (optic1.w[kOwDy] > R(kRDytol)) {
    ierr = 2;
  } else if (optic1.w[kOwBetx] == 0.0) {
    ierr = 3;
  } else if (optic1.w[kOwBety] == 0.0) {
    ierr = 4;
  }
  if (ierr) {
    jerr = ip;
    return false;
  }
  return true;
}

// Warns of a closed orbit that does not start on the axis.
void warn_orbit() {
  if (std::fabs(optic0.w[kOwX]) + std::fabs(optic0.w[kOwY]) <= 1e-9) return;
  char text[60];
  std::memset(text, ' ', 60);
  const char* head = "non-zero orbit at start, x, y:";
  std::memcpy(text, head, std::strlen(head));
  fio::swrite(std::span<char>(text + 30, 28), "(2E14.6)", {optic0.w[kOwX], optic0.w[kOwY]});
  aawarn("BMINI2", std::string(aatrim(text, 60)));
}

// Sums of the cavities' voltage, length and power over all superperiods,
// the RF data of the last cavity with a length, and without impedance or
// length no power; then only the active cavities stay in CAVS.
void sum_cavities() {
  CV(kCvVolt) = CV(kCvLength) = CV(kCvPower) = 0.0;
  R(kRPower) = 0.0;
  if (I(kINcav) <= 0) return;
  double cav[9];
  for (int j = 1; j <= I(kINcav); ++j) {
    bmgcav(j, cav);
    if (cav[0] > 0.0) {
      CV(kCvVolt) += cav[0];
      CV(kCvLength) += cav[3];
      CV(kCvPower) += cav[5];
      if (cav[3] > 0.0) {
        CV(kCvLag) = kTwoPi * cav[1];
        CV(kCvCoup) = cav[4];
        CV(kCvShunt) = cav[6];
        CV(kCvFill) = cav[7];
        CV(kCvFreq) = cav[2];
        CV(kCvHarm) = cav[8];
      }
    }
  }
  CV(kCvVolt) *= I(kINsup);
  CV(kCvLength) *= I(kINsup);
  CV(kCvPower) *= I(kINsup);
  if (!(CV(kCvShunt) > 0.0) || !(CV(kCvLength) > 0.0)) {
    aawarn("BMINI2", "Cavity impedance or length not given --- POWER set to zero.");
    return;
  }
  R(kRPower) = CV(kCvPower);
  for (int k = kICavData; k <= kIKeepHarm; ++k) I(k) = 1;
  if (!(CV(kCvVolt) > 0.0)) return;
  int k = 0;
  for (int j = 1; j <= I(kINcav); ++j) {
    bmgcav(j, cav);
    if (cav[0] > 0.0 && cav[3] > 0.0 && cav[6] > 0.0) IQ(cavs() + ++k) = IQ(cavs() + j);
  }
  if (k > 0 && k < I(kINcav)) {
    char text[60];
    std::memset(text, ' ', 60);
    const char* t = "      inactive cavities supressed, leaving";
    std::memcpy(text, t, std::strlen(t));
    fio::swrite(std::span<char>(text, 4), "(I4)", {I(kINcav) - k});
    fio::swrite(std::span<char>(text + 43, 4), "(I4)", {k});
    aawarn("BMINI2", std::string(aatrim(text, 60)));
  }
  if (k > 0) I(kINcav) = k;
}

// Values per bunch and the RF values the cavities give, flagged as given.
void bunch_values() {
  const double nb = beaflt.w[kBfKbunch];
  V(kVCavImp) = CV(kCvLength) * CV(kCvShunt) * 1e6;
  V(kVHmLoss) = V(kVTrev) * 1e6 * R(kRHml) / nb;
  V(kVTauz) = V(kVTrev) * 1e6 / (nb * CV(kCvFill));
  if (L(kLHalfTauz) && !L(kLOneBeam)) V(kVTauz) *= 0.5;
  // No impedance data: a harmonic number that is a multiple of the bunches.
  if (I(kIKeepHarm) == 0) CV(kCvHarm) = nb * int(0.5 + V(kVTrev) * 1e6 * CV(kCvFreq) / nb);
  if (I(kINip) == 0) I(kINip) = int(2.0 * nb + 1e-6);
  if (beaflt.w[kBfCurrent] != 0.0) {
    F(kVCurrent) = 1;
    V(kVCurrent) = nb * beaflt.w[kBfCurrent];
  }
  if (CV(kCvVolt) != 0.0) {
    F(kVVolt) = 1;
    V(kVVolt) = 1e6 * CV(kCvVolt);
  }
  if (CV(kCvLag) != 0.0) {
    F(kVPsiRf) = 1;
    V(kVPsiRf) = CV(kCvLag);
  }
  if (CV(kCvCoup) != 0.0) {
    F(kVBetaRf) = 1;
    V(kVBetaRf) = CV(kCvCoup);
  }
  if (R(kRPower) > 0.0) {
    F(kVPowerW) = 1;
    V(kVPowerW) = 1e6 * R(kRPower);
  }
}

}  // namespace

void bmini2(int& ierr, int& jerr) {
  set_defaults();
  ierr = jerr = 0;
  int n = 0;
  if (!scan_elements(n, ierr, jerr)) return;
  if (!find_ip(ierr, jerr)) return;
  warn_orbit();
  const double beta = beaaux.w[kBaBeta];
  V(kVTrev) = optic0.w[kOwS] / (kClight * beta);
  V(kVFrev) = 1.0 / V(kVTrev);
  V(kVBetxIp) = optic1.w[kOwBetx];
  V(kVBetyIp) = optic1.w[kOwBety];
  V(kVDxIp) = optic1.w[kOwDx];
  V(kVDyIp) = optic1.w[kOwDy];
  sum_cavities();
  bunch_values();
  // The listing arrays of the selected elements.
  if (n > 0) {
    for (int a = 1; a <= 16; ++a) {
      int32_t la;
      mzbook(1, la, bmrs(), -a, std::string_view(kArrays[a - 1], 4), 0, 0, 2 * n, 4, 0);
    }
  }
  if (CV(kCvHarm) == 0.0) ierr = I(kINcav) > 0 ? 6 : 5;
}

void bmstor() {
  const double nb = beaflt.w[kBfKbunch];
  beaaux.w[kBaPdamp] = V(kVJx);
  beaaux.w[kBaPdamp + 1] = V(kVJy);
  beaaux.w[kBaPdamp + 2] = V(kVJe);
  beaflt.w[kBfCurrent] = std::min(V(kVIx), V(kVIy)) / nb;
  beaaux.w[kBaU0] = 0.001 * V(kVU0);
  beaflt.w[kBfNpart] = std::min(V(kVNx), V(kVNy)) / nb;
  beaaux.w[kBaSigx] = V(kVSigxc);
  beaaux.w[kBaSigy] = V(kVSigyc);
  beaflt.w[kBfSige] = V(kVSige);
  beaflt.w[kBfSigt] = V(kVSigz);
  beaflt.w[kBfEx] = V(kVExc);
  beaflt.w[kBfEy] = V(kVEyc);
  beaflt.w[kBfEt] = V(kVSigz) * V(kVSige);
  // A derived energy gives a consistent beam: momentum, gamma and beta as
  // BEAM derives them, and the normalised emittances with them.
  const double m = beaflt.w[kBfMass];
  if (I(kIBeamEn) == 0 && R(kREnergy) > m) {
    const double e = R(kREnergy);
    beaflt.w[kBfEnergy] = e;
    beaflt.w[kBfPc] = std::sqrt(e * e - m * m);
    beaflt.w[kBfGamma] = e / m;
    beaaux.w[kBaBeta] = beaflt.w[kBfPc] / e;
    beaaux.w[kBaGammaDp] = beaflt.w[kBfGamma];
    beaaux.w[kBaBetaDp] = beaaux.w[kBaBeta];
  }
  const double bg4 = 4.0 * beaaux.w[kBaBetaDp] * beaaux.w[kBaGammaDp];
  beaflt.w[kBfExn] = V(kVExc) * bg4;
  beaflt.w[kBfEyn] = V(kVEyc) * bg4;
  beaint.w[kBiLong] = 1;
  enput();
  aapdrp();
  if (I(kINcav) > 0 && F(kVVolt) == 0) {
    const double v = 1e-6 * V(kVVolt) / I(kINcav);
    for (int j = 1; j <= I(kINcav); ++j) {
      const int p = IQ(cavs() + j);
      const int32_t le = dibank(kDirBank, IQ(LQ(bmwalk[0] - kSqDir) + p));
      if (le == 0) continue;
      if (IQ(le + kBkNl) >= kRcVolt && LQ(le - kRcVolt) != 0) {
        char name[16];
        diname(kDirBank, IQ(LQ(bmwalk[0] - kSqDir) + p), name);
        aawarn("BMSTOR", "Voltage defined by expression is redefined in cavity \"" +
                             std::string(aatrim(name, 16)) + "\".");
      }
      utpflt(le, kRcVolt, kRcVolt, &v);
    }
  }
}

void bmmain() {
  int ierr = 0;
  lnchck("BMMAIN", ierr);
  if (ierr) return;
  if (!enready("BMMAIN")) return;
  // The bunch count divides the currents, luminosities and tune shifts and
  // sets the default harmonic number and number of interaction points; a
  // negative intensity (the one given last, or the current read below)
  // gives negative luminosities and lifetimes.
  const bool npart_last = beaint.w[kBiInten] == 2;
  if (!(beaflt.w[kBfKbunch] > 0.0) || beaflt.w[kBfCurrent] < 0.0 ||
      (npart_last && beaflt.w[kBfNpart] < 0.0)) {
    aafail("BMMAIN", "BMPM needs KBUNCH > 0 and NPART, BCURRENT >= 0 --- command refused.");
    return;
  }
  if (bmpmcm.base == 0) bmpmcm = mzlink(0, "/BMPMCM/", 2, 4);
  lkreg(bmwalk, "/BMWALK/", 1);
  twlkin();
  char tname[16];
  aafill(tname, 16, "TWISS");
  tbopen(tname, 1, twlink[kTwTable]);
  if (twlink[kTwTable] == 0) return;
  // The table must belong to the used line: its range head is the line's.
  const int32_t lbr = LQ(twlink[kTwTable] - kTabRange);
  bool same = lbr != 0 && refer[kRfLine] != 0;
  for (int k = 1; same && k <= 21; ++k) same = IQ(lbr + k) == IQ(refer[kRfLine] + k);
  if (!same) {
    aafail("BMMAIN", "Table \"TWISS\" does not belong to the used line.");
    tbclos(twlink[kTwTable]);
    return;
  }
  twdata.w[kTdCouple] = 0;
  bmwalk[0] = refer[kRfLine];
  R(kREnergy) = beaflt.w[kBfEnergy];
  I(kIBeamEn) = 1;
  R(kREnergyEv) = 1e9 * R(kREnergy);
  R(kRCompton) = phys::kHbarCRing / beaflt.w[kBfMass];
  R(kRMassEv) = 1e9 * beaflt.w[kBfMass];
  bmini1();
  bmgcmd(ierr);
  auto finish = [&]() {
    if (twlink[kTwTable] != 0) tbclos(twlink[kTwTable]);
    twlink[kTwTable] = 0;
    bmwalk[0] = 0;
    if (bmpmcm[0]) mzdrop(0, bmpmcm[0], ".");
    if (bmpmcm[1]) mzdrop(0, bmpmcm[1], ".");
    bmpmcm[0] = bmpmcm[1] = 0;
    mzwipe(1);
  };
  if (ierr) {
    aafail("BMMAIN", "Invalid range in command.");
    return finish();
  }
  int code = 0, jerr = 0;
  bmini2(code, jerr);
  if (status.w[kStErr]) return finish();
  if (code >= 1 && code <= 4) {
    std::string text;
    if (code == 1) text = fmt1("('Non-zero tilt, element no. ',i8)", {jerr});
    if (code == 2)
      text = fmt1("('D_y > DYTOL = ',g12.4,' at IP, element no. ',i8)", {R(kRDytol), jerr});
    if (code == 3) text = fmt1("('BETX = zero at IP, element no. ',i8)", {jerr});
    if (code == 4) text = fmt1("('BETY = zero at IP, element no. ',i8)", {jerr});
    aawarn("BMMAIN", text);
    return finish();
  }
  bminti();
  if (status.w[kStErr]) return finish();
  // Without bending there is no radiation and no equilibrium: every
  // derived figure would divide by I2.
  if (!(V(kVI2) > 0.0)) {
    aawarn("BMMAIN", "Synchrotron integral I2 = 0 (no bending), no ring parameters.");
    return finish();
  }
  bmipar();
  if (code == 5) aawarn("BMMAIN", "No active cavities, incomplete output.");
  if (code == 6) aawarn("BMMAIN", "Harmonic number = 0, incomplete output.");
  if (code == 0) {
    if (given(7)) {
      const double m = R(kRMassEv), kappa = R(kRCoup), lc = R(kRCompton);
      const double e2 = m * m * (32.0 * 1e-6 * R(kRExdata) * std::sqrt(3.0)) * (V(kVI2) - V(kVI4)) *
                        (1.0 + kappa * kappa) / (55.0 * lc * V(kVI5));
      R(kREnergyEv) = std::sqrt(std::fabs(e2));
      R(kREnergy) = 1e-9 * R(kREnergyEv);
      I(kIBeamEn) = 0;
    } else if (L(kLPower)) {
      int e = 0;
      bmenpw(e);
      I(kIBeamEn) = 0;
      if (e == 1) aawarn("BMMAIN", "POWER too low for energy increase.");
      if (e == 2) aawarn("BMMAIN", "energy fit to POWER incomplete.");
    }
    bmbcon(R(kREnergyEv));
    bmcurr(R(kREnergyEv), R(kRPower) > 0.0, F(kVCurrent) > 0);
    bmtall();
  }
  if (status.w[kStErr]) return finish();
  // Input values far out of range (a coupling or a particle count of
  // 1e300) or a beam without height overflow results. A listed result that
  // is not a number stops the command before the listing; an infinite one
  // is named and listed, and the beam is not updated from the results
  // (bmstor reads listed values only).
  bool finite = true;
  for (int k : kListed)
    if (std::isnan(V(k))) {
      aafail("BMMAIN",
             "Result \"" + std::string(kLabels[k - 1]) + "\" is not a number --- no output.");
      return finish();
    }
  for (int k : kListed)
    if (finite && !std::isfinite(V(k))) {
      aawarn("BMMAIN", "Result \"" + std::string(kLabels[k - 1]) +
                           "\" is not a finite number --- BEAM not updated.");
      finite = false;
    }
  bmzwrt();
  // After an incomplete run the energy-dependent values were never formed:
  // the beam is left as it was.
  if (code == 0 && finite) bmstor();
  finish();
}
