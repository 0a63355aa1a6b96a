// The beam: the BEAM command (enbeam), storing and loading the beam records
// (enput, enget) and the sequence-beam lookup (bsequ_number). Owns the
// beam records and the BEAM and SBEA banks (see model/en.h).
#include "model/en.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/constants.h"

Beaflt beaflt;
Beaaux beaaux;
Beaint beaint;
Bealog bealog;
Beanam beanam;
Stflag stflag;
Seqinfi seqinfi;
Seqinfc seqinfc;
Erdata erdata;
LinkArea enlink;

namespace {

constexpr int kBeamValues = 27;

// Particle table: name, rest energy in GeV, charge.
constexpr char kParticles[6][17] = {"ELECTRON        ", "PROTON          ", "POSITRON        ",
                                    "ANTIPROTON      ", "POSMUON         ", "NEGMUON         "};
constexpr double kPartMass[6] = {phys::kElectronMass, phys::kProtonMass, phys::kElectronMass,
                                 phys::kProtonMass,   phys::kMuonMass,   phys::kMuonMass};
constexpr double kPartCharge[6] = {-1, 1, 1, -1, 1, -1};

void reg() { lkreg(enlink, "/ENLINK/", 6); }

void redundant(const char* what) {
  char t[80];
  std::snprintf(t, sizeof t, "Redundant data on BEAM --- %s will be ignored.", what);
  aawarn("ENBEAM", t);
}

// The BEAM keyword bank (0 when the dictionary has none).
int32_t beamkey() {
  int n;
  int32_t l;
  difind(kDirKey, "BEAM", n, l);
  return l;
}

// Copy bank src into dst: the I/O word and links in front, then the data.
// Both were booked with the same counts. The structural links of a stored
// beam are 0 (every value is a plain constant); they stay as they are in
// dst, so no sub-bank can get two owners.
void copybeam(int32_t src, int32_t dst) {
  int nl = IQ(src + kBkNl), ns = IQ(src + kBkNs);
  for (int k = ns + 1; k <= nl + 1; ++k) LQ(dst - k) = LQ(src - k);
  int nd = IQ(src + kBkNd);
  std::memcpy(&IQ(dst + 1), &IQ(src + 1), 4 * size_t(nd));
  IQ(dst + kBkIdn) = IQ(src + kBkIdn);
}

void setfactors() {
  double s = beaaux.w[kBaSign];
  for (int c = 1; c <= 50; ++c) beaaux.w[kBaElFac + c - 1] = s;
  for (int n = 0; n <= 20; ++n) beaaux.w[kBaOrdFac + n] = s;
  if (s < 0) {
    // Only the strengths of quadrupoles, sextupoles and octupoles (and of
    // the multipole orders from 1 up) change sign with the beam's sign.
    double a = std::fabs(s);
    for (int c = 1; c <= 50; ++c)
      beaaux.w[kBaElFac + c - 1] = (c >= kEcQuadrupole && c <= kEcOctupole) ? -a : a;
    for (int n = 0; n <= 20; ++n) beaaux.w[kBaOrdFac + n] = n == 0 ? a : -a;
  }
}

// The PARTICLE and SEQUENCE names of BEAM bank l into beanam (a name not
// given stays).
void get_names(int32_t l) {
  char names[32];
  std::memcpy(names, beanam.part, 16);
  std::memcpy(names + 16, beanam.sequ, 16);
  utgnam(l, kBvPart, kBvSequ, names);
  std::memcpy(beanam.part, names, 16);
  std::memcpy(beanam.sequ, names + 16, 16);
}

}  // namespace

int bsequ_number(const char* name) {
  int found = 0;
  for (int i = 1; i <= beaint.w[kBiCount] && i <= kMaxSeqBeams; ++i)
    if (std::memcmp(beanam.seq[i - 1], name, 16) == 0) found = i;
  return found;
}

void enput() {
  reg();
  int32_t lkey = beamkey();
  if (lkey == 0) return;
  enlink[kElKey] = lkey;
  if (LQ(lkey - kKwProto) == 0) {
    // The bank is defined under the name BEAM: a full directory refuses
    // the command before it is booked.
    if (!diroom(kDirBank, "BEAM")) {
      enlink[kElKey] = 0;
      return;
    }
    int iln, ipr, isp, m;
    kwget(lkey, iln, ipr, isp, m);
    aabook(enlink[kElBeam], "BEAM", ipr, isp, enlink[kElKey], 1);
    lkey = enlink[kElKey];
    LQ(lkey - kKwProto) = enlink[kElBeam];
    didefi(kDirBank, "BEAM            ", enlink[kElBeam]);
    IQ(enlink[kElBeam]) |= 1 << 3;
    IQ(enlink[kElBeam] + kCmLine) = 0;
  }
  enlink[kElBeam] = LQ(enlink[kElKey] - kKwProto);
  int32_t lb = enlink[kElBeam];
  if (IQ(lb + kCmNval) < kBeamValues) {
    aafail("ENPUT", "BEAM keyword has fewer than 27 values.");
    enlink[kElKey] = 0;
    return;
  }
  char names[32];
  std::memcpy(names, beanam.part, 16);
  std::memcpy(names + 16, beanam.sequ, 16);
  utpnam(lb, kBvPart, kBvSequ, names);
  utpflt(enlink[kElBeam], kBvFlt, kBvFltEnd, beaflt.w);
  utplog(enlink[kElBeam], kBvLog, kBvLogEnd, bealog.w);
  utpflt(enlink[kElBeam], kBvAux, kBvAuxEnd, &beaaux.w[kBaFreq0]);
  lb = enlink[kElBeam];
  IQ(lb + kBkIdn) = 16 * beaint.w[kBiInten] + beaint.w[kBiLong];

  int i = bsequ_number(beanam.sequ);
  if (i == 0) {
    if (beaint.w[kBiCount] >= kMaxSeqBeams) {
      aafail("ENPUT", "Too many sequence beams (at most 100).");
      enlink[kElBeam] = enlink[kElKey] = 0;
      return;
    }
    enlink[kElBact] = LQ(lroot() - kRootBact);
    if (enlink[kElBact] == 0) {
      enlink[kElBeam] = enlink[kElKey] = 0;
      return;
    }
    if (IQ(enlink[kElBact] + kBkNl) == beaint.w[kBiCount])
      mzpush(0, enlink[kElBact], IQ(enlink[kElBact] + kBkNl), 0, "I");
    i = ++beaint.w[kBiCount];
    beaint.w[kBiLast] = i;
    lb = enlink[kElBeam];
    mzbook(2, enlink[kElTmp], enlink[kElBact], -i, "SBEA", IQ(lb + kBkNl), IQ(lb + kBkNs),
           IQ(lb + kBkNd), 0, 0);
    std::memcpy(beanam.seq[i - 1], beanam.sequ, 16);
  }
  int32_t ls = LQ(LQ(lroot() - kRootBact) - i);
  copybeam(enlink[kElBeam], ls);
  enlink[kElBeam] = enlink[kElBact] = enlink[kElTmp] = enlink[kElKey] = 0;
}

void enget() {
  reg();
  int32_t lkey = beamkey();
  int32_t lb = lkey ? LQ(lkey - kKwProto) : 0;
  if (lb == 0) {
    aafill(beanam.part, 16, "");
    aafill(beanam.sequ, 16, "NO_SEQU");
    std::memset(beaflt.w, 0, sizeof beaflt.w);
    beaflt.w[kBfEx] = beaflt.w[kBfEy] = beaflt.w[kBfEt] = 1;
    beaflt.w[kBfKbunch] = 1;
    beaaux.w[kBaSigx] = beaaux.w[kBaSigy] = 0;
    for (int k = kBaFreq0; k <= kBaPdamp + 2; ++k) beaaux.w[k] = 0;
    beaaux.w[kBaSign] = 1;
    bealog.w[kBlBunched] = true;
    bealog.w[kBlRadiate] = false;
    beaint.w[kBiLong] = beaint.w[kBiInten] = 1;
  } else if (seqinfi.w[kSiCur] != 0 && beaint.w[kBiCount] > 0) {
    int i = bsequ_number(seqinfc.name[kScCur]);
    if (i == 0) i = 1;
    int32_t ls = LQ(LQ(lroot() - kRootBact) - i);
    if (ls) copybeam(ls, lb);
    get_names(lb);
    utgflt(lb, kBvFlt, kBvFltEnd, beaflt.w);
    lb = LQ(lkey - kKwProto);
    utglog(lb, kBvLog, kBvLogEnd, bealog.w);
    utgflt(lb, kBvAux, kBvAuxEnd, &beaaux.w[kBaFreq0]);
    lb = LQ(beamkey() - kKwProto);
    int id = IQ(lb + kBkIdn);
    beaint.w[kBiLong] = id % 16;
    beaint.w[kBiInten] = (id / 16) % 16;
  }
  setfactors();
  for (int k = 10; k < 20; ++k) stflag.w[k] = 1;
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate] ? 1 : 0;
}

void enbeam() {
  int32_t lc = refer[kRfCmd];
  int32_t typ[kMaxAttr] = {};
  utgtyp(lc, typ);
  auto given = [&](int j) { return j <= IQ(lc + kCmNval) && typ[j - 1] != 0; };
  get_names(lc);
  utgflt(lc, kBvFlt, kBvFltEnd, beaflt.w);
  lc = refer[kRfCmd];
  utglog(lc, kBvLog, kBvLogEnd, bealog.w);
  if (given(kBvSign)) utgflt(lc, kBvSign, kBvSign, &beaaux.w[kBaSign]);
  lc = refer[kRfCmd];

  if (given(kBvPart)) {
    int k;
    // utlook takes a packed table of 16-character names.
    char table[6 * 16];
    for (int p = 0; p < 6; ++p) std::memcpy(table + 16 * p, kParticles[p], 16);
    utlook(std::string_view(beanam.part, 16), table, 6, k);
    if (k > 0) {
      std::memcpy(beanam.part, kParticles[k - 1], 16);
      if (given(3)) redundant("MASS");
      if (given(4)) redundant("CHARGE");
      beaflt.w[kBfMass] = kPartMass[k - 1];
      beaflt.w[kBfCharge] = kPartCharge[k - 1];
    } else {
      char t[64];
      std::snprintf(t, sizeof t, "Unknown particle %.16s ignored", beanam.part);
      aawarn("ENBEAM", t);
    }
  }
  // Every particle without a table mass needs a positive MASS.
  if (beaflt.w[kBfMass] <= 0) aafail("ENBEAM", "Inconsistent data on BEAM --- expect MASS > 0.");
  if (!given(kBvSequ)) aafill(beanam.sequ, 16, "NO_SEQU");

  double m = beaflt.w[kBfMass];
  double& e = beaflt.w[kBfEnergy];
  double& pc = beaflt.w[kBfPc];
  double& g = beaflt.w[kBfGamma];
  bool energy_path = true;
  if (given(5)) {
    if (given(6)) redundant("PC");
    if (given(7)) redundant("GAMMA");
  } else if (given(6)) {
    if (given(7)) redundant("GAMMA");
    energy_path = false;
    e = std::sqrt(pc * pc + m * m);
    if (m > 0) {
      g = e / m;
      beaaux.w[kBaBeta] = pc / e;
    }
  } else if (given(7)) {
    energy_path = false;
    if (g <= 1) {
      aafail("ENBEAM", "Inconsistent data on BEAM --- expect GAMMA > 1.");
    } else {
      e = m * g;
      pc = std::sqrt(e * e - m * m);
      beaaux.w[kBaBeta] = pc / e;
    }
  }
  if (energy_path) {
    if (e <= m) {
      aafail("ENBEAM", "Inconsistent data on BEAM --- expect ENERGY > MASS.");
    } else if (m > 0) {
      pc = std::sqrt(e * e - m * m);
      g = e / m;
      beaaux.w[kBaBeta] = pc / e;
    }
  }
  double beta = beaaux.w[kBaBeta];
  beaaux.w[kBaBetaDp] = beta;
  beaaux.w[kBaGammaDp] = g;

  double f = 4 * beta * g;
  if (given(8)) {
    if (given(9)) redundant("EXN");
    beaflt.w[kBfExn] = f * beaflt.w[kBfEx];
  } else if (given(9)) {
    beaflt.w[kBfEx] = f != 0 ? beaflt.w[kBfExn] / f : 0;
  }
  if (given(10)) {
    if (given(11)) redundant("EYN");
    beaflt.w[kBfEyn] = f * beaflt.w[kBfEy];
  } else if (given(11)) {
    beaflt.w[kBfEy] = f != 0 ? beaflt.w[kBfEyn] / f : 0;
  }
  // A negative emittance is kept (ENVELOPE takes sizes from its magnitude),
  // but the tracking gives its mode no normalised coordinates: say so.
  const bool egiven[3] = {given(8) || given(9), given(10) || given(11), given(12)};
  const double evalue[3] = {beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt]};
  for (int m = 0; m < 3; ++m)
    if (egiven[m] && evalue[m] < 0)
      aawarn("ENBEAM", std::string("Emittance E") + "XYT"[m] +
                           " < 0 on BEAM --- no normalised coordinates for its mode.");

  if (given(12)) {
    beaint.w[kBiLong] = 1;
    if (given(13)) redundant("SIGT");
    if (given(14)) redundant("SIGE");
  } else if (given(13)) {
    beaint.w[kBiLong] = 2;
    if (given(14)) redundant("SIGE");
  } else if (given(14)) {
    beaint.w[kBiLong] = 3;
  }
  if (given(17)) {
    beaint.w[kBiInten] = 1;
    if (given(16)) redundant("NPART");
  } else if (given(16)) {
    beaint.w[kBiInten] = 2;
  }
  // A negative intensity is kept as well: the ring parameters and the
  // intra-beam scattering refuse it, and the kicks that scale with the
  // particle count (beam-beam, wakes, beam loading) change sign.
  if (given(15) && beaflt.w[kBfKbunch] < 0)
    aawarn("ENBEAM", "Bunch count KBUNCH < 0 on BEAM --- BMPM refuses it.");
  if (given(17) ? beaflt.w[kBfCurrent] < 0 : given(16) && beaflt.w[kBfNpart] < 0)
    aawarn("ENBEAM", std::string("Intensity ") + (given(17) ? "BCURRENT" : "NPART") +
                         " < 0 on BEAM --- BMPM and IBS refuse it, intensity effects change sign.");

  if (status.w[kStErr]) return;
  double q = beaflt.w[kBfCharge];
  beaaux.w[kBaArad] = phys::kRadConst * q * q / beaflt.w[kBfMass];
  enput();
  if (status.w[kStErr]) return;
  aapdrp();
}
