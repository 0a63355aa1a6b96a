// The used line read directly: positions, codes, occurrence numbers and
// element numbers of an expansion; selection bits of SELECT; the beam's
// derived quantities of enfix (revolution frequency, current, cavity
// frequencies and occurrence counts) on a line with an RF cavity, and the
// zero-length line that gives no infinite frequency.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/fl.h"
#include "io/tp.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

class Line : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    optlog.w[kOptWarn] = optlog.w[kOptInfo] = true;
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

struct Pos {
  std::string name;
  int code, occ, enumb;
};

std::vector<Pos> positions() {
  std::vector<Pos> out;
  int32_t ls = refer[kRfLine];
  for (int i = 1; i <= lnnpos(ls); ++i) {
    int32_t flag;
    char nm[16];
    int occ, en;
    utelem(refer[kRfLine], i, flag, nm, occ, en);
    out.push_back({std::string(aatrim(nm, 16)), poscode(flag), occ, en});
  }
  return out;
}

TEST_F(Line, ExpansionOrderCodesOccurrencesAndElementNumbers) {
  run("A: MARKER; B: MARKER; C: MARKER; E: MARKER; F: MARKER;\n"
      "D: LINE=(E,F);\n"
      "L: LINE=(A,2*(B,C),-D);\n"
      "USE, L;\nSTOP;\n");
  ASSERT_NE(refer[kRfLine], 0);
  const std::vector<Pos> want = {{"L", 2, 1, 0}, {"A", 1, 1, 1}, {"B", 1, 1, 2}, {"C", 1, 1, 3},
                                 {"B", 1, 2, 4}, {"C", 1, 2, 5}, {"D", 2, 1, 5}, {"F", 1, 1, 6},
                                 {"E", 1, 1, 7}, {"D", 3, 1, 7}, {"L", 3, 1, 7}};
  std::vector<Pos> got = positions();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << "position " << i + 1;
    EXPECT_EQ(got[i].code, want[i].code) << "position " << i + 1;
    EXPECT_EQ(got[i].occ, want[i].occ) << "position " << i + 1;
    EXPECT_EQ(got[i].enumb, want[i].enumb) << "position " << i + 1;
  }
}

TEST_F(Line, RepeatedSubLineAndDerivedClassOccurrences) {
  run("QF: QUADRUPOLE, L=1; QF1: QF, K1=0.2; M: MARKER;\n"
      "SUB: LINE=(M);\n"
      "L: LINE=(QF,QF1,QF,2*SUB);\n"
      "USE, L;\nSTOP;\n");
  std::vector<Pos> got = positions();
  // QF, QF1 (derived from QF), QF: occurrences 1, 1 and 3; each pass of SUB
  // has its own begin and end with the same number.
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[1].occ, 1);
  EXPECT_EQ(got[2].occ, 1);
  EXPECT_EQ(got[3].occ, 3);
  EXPECT_EQ(got[4].name, "SUB");
  EXPECT_EQ(got[4].occ, 1);
  EXPECT_EQ(got[6].occ, 1);
  EXPECT_EQ(got[7].occ, 2);
  EXPECT_EQ(got[9].occ, 2);
}

TEST_F(Line, SelectSetsAndClearsBits) {
  run("SF: QUADRUPOLE, L=1; SD: QUADRUPOLE, L=1; SM: MARKER;\n"
      "SL: LINE=(SF,SM,SD,SF);\n"
      "USE, SL;\n"
      "SELECT, FLAG=TRACK, CLASS=QUADRUPOLE;\n"
      "SELECT, FLAG=ERROR, PATTERN=\"SD\";\n"
      "PRINT, RANGE=#2/#3;\n"
      "STOP;\n");
  int32_t lflg = LQ(refer[kRfLine] - kSqFlg);
  auto bit = [&](int p, int b) { return (IQ(lflg + p) >> (b - 1)) & 1; };
  // Positions: 1 begin, 2 SF, 3 SM, 4 SD, 5 SF, 6 end.
  const int track[6] = {0, 1, 0, 1, 1, 0}, error[6] = {0, 0, 0, 1, 0, 0},
            twiss[6] = {0, 0, 1, 1, 0, 0};
  for (int p = 1; p <= 6; ++p) {
    EXPECT_EQ(bit(p, kBitTrack), track[p - 1]) << p;
    EXPECT_EQ(bit(p, kBitError), error[p - 1]) << p;
    EXPECT_EQ(bit(p, kBitTwiss), twiss[p - 1]) << p;
  }
  run("SELECT, FLAG=TRACK, CLEAR;\nSTOP;\n");
  lflg = LQ(refer[kRfLine] - kSqFlg);
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(bit(p, kBitTrack), 0);
}

TEST_F(Line, EnfixFrequencyCurrentAndCavities) {
  run("RF: RFCAVITY, L=1, VOLT=1, LAG=0.25, HARMON=400;\n"
      "D: DRIFT, L=99;\n"
      "R: LINE=(D,RF,D,RF);\n"
      "USE, R, SUPER=2;\n"
      "BEAM, PARTICLE=PROTON, ENERGY=10, BCURRENT=0.5;\n"
      "STOP;\n");
  enget();
  enfix();
  // C = 2 x (99 + 1 + 99 + 1) = 400 m; f0 = beta c / C.
  double e = 10, m = 0.938271998;
  double beta = std::sqrt(e * e - m * m) / e;
  double f0 = beta * 299792458.0 / 400.0 / 1e6;
  EXPECT_NEAR(optic0.w[kOwS], 400.0, 1e-12);
  EXPECT_NEAR(beaaux.w[kBaFreq0], f0, 1e-12 * f0);
  EXPECT_NEAR(beaflt.w[kBfNpart], std::round(0.5 / (f0 * 1e6 * 1.602176462e-19)), 0.5);
  int n;
  int32_t lrf;
  difind(kDirBank, "RF", n, lrf);
  ASSERT_NE(lrf, 0);
  double frf = 0;
  utgflt(lrf, 5, 5, &frf);
  EXPECT_NEAR(frf, 400 * f0, 1e-9);
  EXPECT_EQ(IQ(lrf + kBkIdn), 2);  // two occurrences in the range
  // Zero SIGT and SIGE are replaced by 1 and 1/1000.
  EXPECT_EQ(beaflt.w[kBfSigt], 1.0);
  EXPECT_EQ(beaflt.w[kBfSige], 0.001);

  // The RF table and the global block on a file of their own.
  std::string file = "print" + std::to_string(getpid()) + ".txt";
  ASSERT_EQ(fio::open(41, file, fio::Status::Unknown), 0);
  int keep = zunit.w[kZuPrint];
  zunit.w[kZuPrint] = 41;
  enprrf();
  enprgl();
  zunit.w[kZuPrint] = keep;
  fio::close(41);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(file.c_str());
  char want[200];
  std::snprintf(want, sizeof want, " %-16s   %20.6f%20.6f%20.6f%20.6f%14d%10d", "RF", 1.0, 1.0,
                0.25, 400 * f0, 400, 2);
  bool found = false;
  for (const auto& l : lines) found = found || l == want;
  EXPECT_TRUE(found) << want;
  std::snprintf(want, sizeof want, "     C%*s%14.6f m", 9, "", 400.0);
  found = false;
  for (const auto& l : lines) found = found || l.rfind(want, 0) == 0;
  EXPECT_TRUE(found) << want;
}

// The 40-cell FODO ring with one cavity (3 GeV electrons). Expected values
// from tests/model/oracle_ring.py: thick 3x3 matrices, the periodic
// dispersion and I1 integrated in closed form inside the bends; alfa = I1/C,
// eta = alfa - 1/gamma^2, QS = sqrt(|eta h V/(2 pi beta)|), f = h beta c/C.
// The bends' focusing terms take the elements' short-magnet series (the
// script does so too; the exact trigonometric form moves alfa by 1e-10).
// Tolerance 1e-11 relative: rounding in a product of 320 matrices.
const char* const kFodoRing =
    "FQF: QUADRUPOLE, L=0.5, K1=0.8;\n"
    "FQD: QUADRUPOLE, L=0.5, K1=-0.8;\n"
    "FB: SBEND, L=1, ANGLE=0.07853981633974483;\n"
    "FD: DRIFT, L=0.5;\n"
    "FCAV: RFCAVITY, L=0.5, VOLT=2, HARMON=334, LAG=0.5;\n"
    "FCELL: LINE=(FQF, FD, FB, FD, FQD, FD, FB, FD);\n"
    "FCELLRF: LINE=(FQF, FD, FB, FD, FQD, FD, FB, FCAV);\n"
    "FRING: LINE=(39*FCELL, FCELLRF);\n";

TEST_F(Line, EnfixRingQuantitiesFromTheMap) {
  run(std::string(kFodoRing) + "USE, FRING;\nBEAM, PARTICLE=ELECTRON, ENERGY=3, ET=1e-6;\nSTOP;\n");
  enget();
  enfix();
  const double alfa = 2.576142356832e-02, eta = 2.576139455500e-02;
  EXPECT_NEAR(optic0.w[kOwS], 200.0, 1e-12);
  EXPECT_NEAR(beaaux.w[kBaAlfa], alfa, 1e-11 * alfa);
  EXPECT_NEAR(beaaux.w[kBaQs], 3.021498344321e-02, 1e-11 * 3.02e-2);
  EXPECT_NEAR(beaaux.w[kBaFreq0], 1.498962268255, 1e-11);
  EXPECT_EQ(status.w[kStStabL], 1);  // longitudinal stability
  // Bunch length and spread from the emittance.
  EXPECT_NEAR(beaflt.w[kBfSigt], 5.209530295346e-03, 1e-11 * 5.2e-3);
  EXPECT_NEAR(beaflt.w[kBfSige], 1.919558853307e-04, 1e-11 * 1.9e-4);
  int n;
  int32_t lrf;
  difind(kDirBank, "FCAV", n, lrf);
  ASSERT_NE(lrf, 0);
  double frf = 0;
  utgflt(lrf, 5, 5, &frf);
  EXPECT_NEAR(frf, 5.006533975972e+02, 1e-9);
  // Off momentum: h beta c / (C (1 + eta deltap)).
  enfreq(0.001);
  utgflt(lrf, 5, 5, &frf);
  EXPECT_NEAR(frf, 5.006405003997e+02, 1e-9);
  EXPECT_NEAR(beaaux.w[kBaDpEta], 0.001 * eta / beaaux.w[kBaBeta], 1e-11 * 2.6e-5);
  enfreq(0.0);

  // The global block prints them with the transition gamma 1/sqrt(alfa).
  std::string file = "ring" + std::to_string(getpid()) + ".txt";
  ASSERT_EQ(fio::open(41, file, fio::Status::Unknown), 0);
  int keep = zunit.w[kZuPrint];
  zunit.w[kZuPrint] = 41;
  enprgl();
  zunit.w[kZuPrint] = keep;
  fio::close(41);
  std::ifstream in(file);
  std::string got;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("     alfa", 0) == 0) got = l;
  std::remove(file.c_str());
  EXPECT_EQ(got,
            "     alfa            0.257614E-01            eta             0.257614E-01"
            "            gamma(tr)       6.230388");

  // Crest lag (cos 2 pi lag = 0): no slope, no synchrotron motion; SIGT
  // and SIGE stay as the emittance left them.
  run("FCAV, LAG=0.25;\nSTOP;\n");
  enget();
  enfix();
  EXPECT_EQ(status.w[kStStabL], 0);
  EXPECT_EQ(beaaux.w[kBaQs], 0.0);
  EXPECT_NEAR(beaaux.w[kBaAlfa], alfa, 1e-11 * alfa);
  run("FCAV, LAG=0.5;\nSTOP;\n");
}

TEST_F(Line, EnfixSymmetricLineDoublesTheMap) {
  // Half a cell with SYMM: the completed map is the whole cell's, so the
  // circumference and alfa are those of the 40 full cells.
  run(std::string(kFodoRing) +
      "FHQF: QUADRUPOLE, L=0.25, K1=0.8;\n"
      "FHQD: QUADRUPOLE, L=0.25, K1=-0.8;\n"
      "FHALF: LINE=(FHQF, FD, FB, FD, FHQD);\n"
      "USE, FHALF, SYMM, SUPER=40;\n"
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\nSTOP;\n");
  ASSERT_NE(IQ(refer[kRfLine] + kSqSymm), 0);
  ASSERT_EQ(IQ(refer[kRfLine] + kSqSuper), 40);
  enget();
  enfix();
  // QF/2 D B D QD/2 mirrored is QF/2 D B D QD D B D QF/2: the same ring
  // started in QF, and alfa = I1/C does not depend on the start.
  EXPECT_NEAR(optic0.w[kOwS], 200.0, 1e-12);
  EXPECT_NEAR(beaaux.w[kBaAlfa], 2.576142356832e-02, 1e-11 * 2.58e-2);
  EXPECT_EQ(beaaux.w[kBaQs], 0.0);  // no cavity
}

TEST_F(Line, EnfixInfiniteMapLeavesNoNan) {
  // A gradient whose map overflows: one warning, alfa and QS 0, and every
  // beam word finite.
  run("NQ: QUADRUPOLE, L=1, K1=-1E300;\nNCAV: RFCAVITY, L=0.5, VOLT=2, HARMON=334, LAG=0.5;\n"
      "NR: LINE=(NQ, NCAV);\nUSE, NR;\nBEAM, PARTICLE=ELECTRON, ENERGY=3;\nSTOP;\n");
  int warn = status.w[kStWarn];
  enget();
  enfix();
  EXPECT_GT(status.w[kStWarn], warn);  // the map warning
  EXPECT_EQ(beaaux.w[kBaQs], 0.0);
  for (double v : beaaux.w) EXPECT_TRUE(std::isfinite(v));
  for (double v : beaflt.w) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Line, ZeroLengthLineGivesNoInfiniteFrequency) {
  run("M: MARKER;\nZ: LINE=(M);\nUSE, Z;\nSTOP;\n");
  int warn = status.w[kStWarn];
  enget();
  enfix();
  EXPECT_EQ(beaaux.w[kBaFreq0], 0.0);
  EXPECT_TRUE(std::isfinite(beaflt.w[kBfNpart]));
  EXPECT_TRUE(std::isfinite(beaflt.w[kBfCurrent]));
  EXPECT_GT(status.w[kStWarn], warn);
  enfreq(0.001);
  EXPECT_EQ(beaaux.w[kBaFreq0], 0.0);
  EXPECT_TRUE(std::isfinite(beaaux.w[kBaGammaDp]));
}

TEST_F(Line, ElementRecordsOfTheStructureFile) {
  run("TQ: QUADRUPOLE, L=2, K1=0.5, TILT=0.1, APERTURE=0.03;\n"
      "TL: LINE=(TQ);\nUSE, TL;\n"
      "BEAM, PARTICLE=PROTON, ENERGY=7;\nSTOP;\n");
  enget();
  std::string file = "tape" + std::to_string(getpid()) + ".txt";
  ASSERT_EQ(fio::open(42, file, fio::Status::Unknown), 0);
  refer[kRfElem] = 0;
  tpelem("INITIAL         ", 42);
  int n;
  int32_t lq;
  difind(kDirBank, "TQ", n, lq);
  refer[kRfElem] = lq;
  refer[kRfCorr] = refer[kRfField] = 0;
  tpelem("TQ              ", 42);
  tpstrc("TQ              ", 42, 0);
  fio::close(42);
  std::ifstream in(file);
  std::vector<std::string> l;
  for (std::string s; std::getline(in, s);) l.push_back(s);
  std::remove(file.c_str());
  ASSERT_EQ(l.size(), 6u);
  // Blank keyword, "INITIAL", zeros, blank type and the beam energy.
  EXPECT_EQ(l[0],
            "    INITIAL             0.000000 0.000000000E+00 0.000000000E+00 "
            "0.000000000E+00 0.000000000E+00                   7.000000000E+00");
  // Quadrupole: L, K1 in field 3 (times the factor of code 5), aperture,
  // tilt first on the second line.
  EXPECT_EQ(l[2],
            "QUADTQ                  2.000000 0.000000000E+00 5.000000000E-01 "
            "0.000000000E+00 3.000000000E-02                   7.000000000E+00");
  EXPECT_EQ(l[3].substr(0, 16), " 1.000000000E-01");
  EXPECT_EQ(l[4],
            "QUADTQ                  2.000000 0.000000000E+00 5.000000000E-01 "
            "0.000000000E+00");
}

TEST_F(Line, ModifiedMarkPropagatesUpToTheLine) {
  run("PA: QUADRUPOLE, L=1; PB: QUADRUPOLE, L=1;\n"
      "PLA: LINE=(PA);\nPLB: LINE=(PLA,PB);\nSTOP;\n");
  int n;
  int32_t la, lb, lqa, lqb;
  difind(kDirBank, "PLA", n, la);
  difind(kDirBank, "PLB", n, lb);
  difind(kDirBank, "PA", n, lqa);
  difind(kDirBank, "PB", n, lqb);
  for (int32_t l : {la, lb, lqa, lqb}) IQ(l) &= ~(3 << 6);  // bits 7, 8
  IQ(lqb) |= 1 << 6;
  lnpmod(lb);
  EXPECT_TRUE((IQ(lb) >> 6) & 1);   // above the modified PB
  EXPECT_FALSE((IQ(la) >> 6) & 1);  // PLA holds only PA
  EXPECT_TRUE((IQ(la) >> 7) & 1);   // but was visited
}

}  // namespace
