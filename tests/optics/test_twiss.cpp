// TWISS on small lines read through the command loop, against closed forms:
// thin-lens FODO, drifts from given values, the periodic solution of
// hand-made one-turn maps, the radiation integrals of a ring of bends, the
// table round trip, BETA0 saving and the dispatcher's bookkeeping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"
#include "top/top.h"

namespace {

constexpr double kPi = std::numbers::pi;

void run(const std::string& text) { zoqtest::run(text, true); }

double param(const char* name) {
  double v = 0.0;
  aagetp(name, v);
  return v;
}

using zoqtest::bank;

// Reads row pos of segment seg of the table name into optic1 through
// twbtsv; false when the table or the row is missing.
bool read_row(const char* name, int seg, int pos) {
  char key[16];
  aafill(key, 16, name);
  tbopen(key, 1, twlink[kTwTable]);
  if (twlink[kTwTable] == 0) return false;
  int32_t e = 0;
  tbseg(twlink[kTwTable], seg, e);
  twlink[kTwRow] = 0;
  twbtsv(3, pos);
  const bool ok = twlink[kTwRow] != 0;
  tbclos(twlink[kTwTable]);
  return ok;
}

class Twiss : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    zoqtest::start_tables_quiet(false);
    optlog.w[kOptWarn] = true;
    run("BEAM, PARTICLE=ELECTRON, ENERGY=5; STOP;");
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

// Thin FODO of 10 m and f = 5 m: mu = 60 degrees in both planes, beta
// max = L (1 + sin(mu/2))/sin mu, natural chromaticity -tan(mu/2)/pi.
TEST_F(Twiss, ThinFodoPeriodicSolutionTablesAndParameters) {
  run("QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2; D: DRIFT, L=5;"
      "CELL: LINE=(QF, D, QD, D); USE, CELL; TWISS, SAVE, TUNES; STOP;");
  ASSERT_EQ(status.w[kStErr], 0);
  const double mu = kPi / 3.0;
  const double bmax = 10.0 * (1.0 + std::sin(mu / 2)) / std::sin(mu);
  const double bmin = 10.0 * (1.0 - std::sin(mu / 2)) / std::sin(mu);
  EXPECT_NEAR(param("QX"), 1.0 / 6.0, 1e-12);
  EXPECT_NEAR(param("QY"), 1.0 / 6.0, 1e-12);
  // dQ/dpt = dQ/ddelta / beta; beta - 1 of a 5 GeV electron is 5e-9.
  EXPECT_NEAR(param("QX'"), -std::tan(mu / 2) / kPi, 1e-7);
  EXPECT_NEAR(param("QY'"), -std::tan(mu / 2) / kPi, 1e-7);
  EXPECT_NEAR(param("BETX"), bmax, 1e-10);
  EXPECT_NEAR(param("BETY"), bmin, 1e-10);
  EXPECT_NEAR(param("ALFX"), -std::sqrt(3.0), 1e-10);
  EXPECT_NEAR(optic0.w[kOwS], 10.0, 1e-12);
  EXPECT_DOUBLE_EQ(beaaux.w[kBaBetxMax], bmax);
  // Rows hold 32-bit floats; phases in units of 2 pi.
  struct Row {
    int pos;
    double s, betx, alfx, mux, bety;
  } rows[] = {{1, 0, bmax, -std::sqrt(3.0), 0, bmin},
              {2, 0, bmax, std::sqrt(3.0), 0, bmin},
              {3, 5, bmin, 1 / std::sqrt(3.0), 1.0 / 12, bmax},
              {6, 10, bmax, -std::sqrt(3.0), 1.0 / 6, bmin}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pos);
    ASSERT_TRUE(read_row("TWISS", 1, r.pos));
    EXPECT_NEAR(optic1.w[kOwS], r.s, 1e-5);
    EXPECT_NEAR(optic1.w[kOwBetx], r.betx, 1e-5);
    EXPECT_NEAR(optic1.w[kOwAlfx], r.alfx, 1e-6);
    EXPECT_NEAR(optic1.w[kOwMux], 2 * kPi * r.mux, 1e-6);
    EXPECT_NEAR(optic1.w[kOwBety], r.bety, 1e-5);
    EXPECT_EQ(optic1.w[kOwBetx], double(float(optic1.w[kOwBetx])));
  }
  char key[16];
  aafill(key, 16, "TUNES");
  int32_t lt = 0;
  tbopen(key, 1, lt);
  ASSERT_NE(lt, 0);
  EXPECT_EQ(IQ(lt + kTabNcol), 17);
  EXPECT_EQ(IQ(lt + kTabNrow), 1);
  tbclos(lt);
}

// The periodic solution of the same cell through LINE gives a transfer-line
// run over the used line with the same values; DOUBLE keeps them exact.
TEST_F(Twiss, LineOptionAndDoubleTableColumns) {
  run("QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2; D: DRIFT, L=5;"
      "CELL: LINE=(QF, D, QD, D); LONG: LINE=(3*CELL); USE, LONG;"
      "OPTION, DOUBLE; TWISS, LINE=CELL, SAVE=T2; OPTION, -DOUBLE; STOP;");
  ASSERT_EQ(status.w[kStErr], 0);
  EXPECT_NEAR(param("QX"), 0.5, 1e-12);  // three cells' phase advance
  ASSERT_TRUE(read_row("T2", 1, 5));
  EXPECT_NEAR(optic1.w[kOwBetx], 10.0 * (1.0 - 0.5) / std::sin(kPi / 3), 1e-13);
}

// From given values on drifts of several lengths: beta = b0 + s^2/b0 with
// ALFX = 0, and the phase advance atan(s/b0).
TEST_F(Twiss, DriftsFromGivenValues) {
  run("D1: DRIFT, L=1; D4: DRIFT, L=4; D15: DRIFT, L=15; DL: LINE=(D1, D4, D15); USE, DL;"
      "OPTION, DOUBLE; TWISS, BETX=10, ALFX=0, BETY=2, ALFY=0, MUY=0.5, SAVE; OPTION, -DOUBLE;"
      "STOP;");
  ASSERT_EQ(status.w[kStErr], 0);
  for (double s : {1.0, 5.0, 20.0}) {
    const int pos = s == 1.0 ? 2 : s == 5.0 ? 3 : 4;
    SCOPED_TRACE(s);
    ASSERT_TRUE(read_row("TWISS", 1, pos));
    EXPECT_NEAR(optic1.w[kOwBetx], 10.0 + s * s / 10.0, 1e-12);
    EXPECT_NEAR(optic1.w[kOwAlfx], -s / 10.0, 1e-13);
    EXPECT_NEAR(optic1.w[kOwMux], std::atan(s / 10.0), 1e-13);
    EXPECT_NEAR(optic1.w[kOwBety], 2.0 + s * s / 2.0, 1e-12);
    EXPECT_NEAR(optic1.w[kOwMuy], kPi + std::atan(s / 2.0), 1e-13);
  }
  EXPECT_NEAR(param("QY"), 0.5 + std::atan(10.0) / (2 * kPi), 1e-13);
  EXPECT_NEAR(optic0.w[kOwS], 20.0, 1e-13);  // length of the range, not periodic
}

// The map of a run from given values is differentiated along the given
// dispersion: a thin sextupole K2L = 0.4 seen with DX = 1 is a lens of
// strength 0.4 delta before a 5 m drift; from beta0 = 10, alpha0 = 0,
// mu = atan(L/(beta0 (1 + delta) (1 -+ 0.4 delta L))) gives
// dmu/ddelta = (L/beta0)(+-0.4 L - 1)/(1 + (L/beta0)^2): 0.4 and -1.2.
TEST_F(Twiss, GivenDispersionEntersThePhaseDerivative) {
  run("SX6: MULTIPOLE, K2L=0.4; DS5: DRIFT, L=5; SXL: LINE=(SX6, DS5); USE, SXL;"
      "TWISS, BETX=10, BETY=10, DX=1; STOP;");
  ASSERT_EQ(status.w[kStErr], 0);
  EXPECT_NEAR(param("QX'"), 0.4 / (2 * kPi), 1e-7);
  EXPECT_NEAR(param("QY'"), -1.2 / (2 * kPi), 1e-7);
}

// twbtin on hand-made uncoupled one-turn maps: stability is |cos mu| < 1
// strictly; sin mu takes the sign of R12 and beta stays positive.
TEST_F(Twiss, PeriodicSolutionOfGivenMaps) {
  struct Case {
    double c, s, beta;  // R = [[c, beta s], [-s/beta, c]] in both planes
    bool stable;
  } cases[] = {{0.5, std::sqrt(0.75), 4.0, true},
               {0.5, -std::sqrt(0.75), 4.0, true},
               {1.0, 0.0, 4.0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.s);
    m66one(maptrn.rt);
    std::memset(maptrn.tt, 0, sizeof maptrn.tt);
    for (int p : {0, 2}) {
      maptrn.rt[p + 6 * p] = k.c;
      maptrn.rt[p + 6 * (p + 1)] = k.beta * k.s;
      maptrn.rt[p + 1 + 6 * p] = k.s == 0 ? 0.0 : -k.s / k.beta;
      maptrn.rt[p + 1 + 6 * (p + 1)] = k.c;
    }
    const int warnings = status.w[kStWarn];
    bool eflag = false;
    twbtin(refer[kRfLine], true, eflag);
    EXPECT_EQ(eflag, !k.stable);
    EXPECT_EQ(status.w[kStStabX] != 0, k.stable);
    // The identity planes also leave the dispersion equations singular.
    EXPECT_EQ(status.w[kStWarn], warnings + (k.stable ? 0 : 3));
    EXPECT_DOUBLE_EQ(beaaux.w[kBaCosx], k.c);
    if (k.stable) {
      EXPECT_DOUBLE_EQ(beaaux.w[kBaSinx], k.s);
      EXPECT_NEAR(optic0.w[kOwBetx], k.beta, 1e-14);
      EXPECT_NEAR(optic0.w[kOwAlfx], 0.0, 1e-14);
    } else {
      EXPECT_EQ(optic0.w[kOwBetx], 0.0);
    }
  }
}

// twdisp: the periodic dispersion solves (R4 - I) d = -b; the identity
// map has none, which warns and gives zero.
TEST_F(Twiss, PeriodicDispersion) {
  double r[36];
  m66one(r);
  r[0] = 0.5;
  r[6] = 2.0;
  r[1] = -0.375;
  r[7] = 0.5;
  r[14] = r[21] = -1.0;
  const double b[6] = {0.3, 0.1, 0.2, 0.0, 0, 0};
  double d[4];
  twdisp(r, b, d);
  for (int i = 0; i < 4; ++i) {
    double lhs = -d[i];
    for (int k = 0; k < 4; ++k) lhs += r[i + 6 * k] * d[k];
    EXPECT_NEAR(lhs, -b[i], 1e-14);
  }
  const int warnings = status.w[kStWarn];
  m66one(r);
  twdisp(r, b, d);
  EXPECT_EQ(status.w[kStWarn], warnings + 1);
  for (double v : d) EXPECT_EQ(v, 0.0);
}

// Radiation integrals of rings of identical bends, each half of a bend
// counted at its ends like I1: a sector bend gives I4 = (h^2 + 2 K1) I1
// and no edge term; a rectangular bend adds -h^2 D tan(theta/2) at each
// edge, the combined-function gradient its 2 K1. I2 = sum h^2 L,
// I3 = sum |h|^3 L, also when the bends are misaligned (the exit
// misalignment adds no second share of the bend).
TEST_F(Twiss, FourthRadiationIntegral) {
  const double angle = 2 * kPi / 16, len = 2.0, h = angle / len;
  struct Case {
    const char* bend;
    double k1;
    bool rect, misaligned;
  } cases[] = {{"SBEND", 0.0, false, false},
               {"SBEND", 0.01, false, false},
               {"RBEND", 0.0, true, false},
               {"SBEND", 0.0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bend) + " " + std::to_string(c.k1));
    char bend[80];
    std::snprintf(bend, sizeof bend, "B: %s, L=2, ANGLE=%.17g, K1=%g;", c.bend, angle, c.k1);
    run(std::string(bend) +
        " QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2; D: DRIFT, L=1.5;"
        "CELL: LINE=(QF, D, B, D, QD, D, B, D); RING: LINE=(8*CELL); USE, RING;" +
        (c.misaligned ? "SELECT, FLAG=ERROR, CLASS=B; EALIGN, DX=0.001, DPSI=0.001;" : "") +
        "OPTION, DOUBLE; TWISS, SAVE; OPTION, -DOUBLE; STOP;");
    ASSERT_EQ(status.w[kStErr], 0);
    const double i1 = synch.w[kSyI1], i4 = synch.w[kSyI4];
    EXPECT_NEAR(synch.w[kSyI2], 16 * h * h * len, 1e-12);
    EXPECT_NEAR(synch.w[kSyI3], 16 * h * h * h * len, 1e-12);
    double edges = 0.0;
    if (c.rect) {
      // Dispersion at the entrance and exit of every bend: a cell holds its
      // begin, 8 elements and its end, the bends 3 and 7 after its begin.
      for (int cell = 0; cell < 8; ++cell)
        for (int b : {3, 7}) {
          const int pos = 2 + 10 * cell + b;
          ASSERT_TRUE(read_row("TWISS", 1, pos - 1));
          edges += optic1.w[kOwDx];
          ASSERT_TRUE(read_row("TWISS", 1, pos));
          edges += optic1.w[kOwDx];
        }
      edges *= h * h * std::tan(angle / 2);
    }
    EXPECT_GT(i1, 0.0);
    EXPECT_NEAR(i4, (h * h + 2 * c.k1) * i1 - edges, 1e-12);
  }
}

// A symmetric half cell with superperiods gives the tunes, chromaticities,
// momentum compaction and machine length of the full line built from both
// halves.
TEST_F(Twiss, SymmetricHalfEqualsTheFullLine) {
  run("QFH: QUADRUPOLE, L=0.5, K1=0.2; QDH: QUADRUPOLE, L=0.5, K1=-0.2; D: DRIFT, L=4;"
      "B: SBEND, L=2, ANGLE=0.1; HALF: LINE=(QFH, D, B, QDH);"
      "FULL: LINE=(QFH, D, B, QDH, QDH, B, D, QFH); STOP;");
  double values[2][6];
  const char* uses[2] = {"USE, HALF, SYMM, SUPER=4; TWISS; STOP;",
                         "USE, FULL, SUPER=4; TWISS; STOP;"};
  for (int k = 0; k < 2; ++k) {
    run(uses[k]);
    ASSERT_EQ(status.w[kStErr], 0);
    const double v[6] = {param("QX"),  param("QY"),       param("QX'"),
                         param("QY'"), beaaux.w[kBaAlfa], optic0.w[kOwS]};
    std::memcpy(values[k], v, sizeof v);
  }
  EXPECT_NEAR(values[1][5], 56.0, 1e-12);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(values[0][i], values[1][i], 1e-10) << i;
}

// BETA0 saving: a BETA0 point receives the values at its position (phases
// in units of 2 pi) with the warning that the chromatic values are zero.
TEST_F(Twiss, Beta0PointTakesTheValues) {
  run("QF: MULTIPOLE, K1L=0.2; QD: MULTIPOLE, K1L=-0.2; D: DRIFT, L=5;"
      "CELL: LINE=(QF, D, QD, D); USE, CELL; P3: BETA0POINT, NAME=BMID, PLACE=#3;"
      "STOP;");
  const int warnings = status.w[kStWarn];
  run("TWISS; STOP;");
  EXPECT_EQ(status.w[kStWarn], warnings + 1);
  const int32_t lb = bank("BMID");
  ASSERT_NE(lb, 0);
  double v[6] = {0};
  utgflt(lb, 1, 6, v);
  const double mu = kPi / 3.0;
  EXPECT_NEAR(v[0], 10.0 * (1.0 - std::sin(mu / 2)) / std::sin(mu), 1e-10);
  EXPECT_NEAR(v[2], 1.0 / 12.0, 1e-12);
  EXPECT_NEAR(v[5], 1.0 / 12.0, 1e-12);
}

// The dispatcher: subprocess 50 reaches the user hook, an unused code does
// nothing, both empty the work stack.
// The element maps met again within a pass come from a memo: a ring that
// repeats its elements gives, digit for digit, what the same ring gives
// with a bank of its own at every position (which the memo never serves
// twice), with a gradient error on one occurrence of a repeated
// quadrupole, with and without a closed-orbit bump, at two deviations.
TEST_F(Twiss, RepeatedElementsFromTheMemoEqualOnesOfTheirOwn) {
  const char* cell[] = {"QF", "D", "B", "D", "SF", "QD", "D", "B", "D", "SD"};
  const char* defs[] = {"QUADRUPOLE, L=0.5, K1=0.3",
                        "DRIFT, L=1",
                        "SBEND, L=2, ANGLE=0.1, E1=0.02, E2=0.03, HGAP=0.02, FINT=0.5",
                        "SEXTUPOLE, L=0.2, K2=1.5",
                        "QUADRUPOLE, L=0.5, K1=-0.3",
                        "SEXTUPOLE, L=0.2, K2=-2"};
  const char* names[] = {"QF", "D", "B", "SF", "QD", "SD"};
  auto def = [&](const std::string& name) {
    for (int k = 0; k < 6; ++k)
      if (name.rfind(names[k], 0) == 0) return name + ": " + defs[k] + ";";
    return std::string();
  };
  // The cells of the repeated ring (R1 to R4) and those of the ring of
  // copies (C1 to C4): position by position the same values.
  std::string text = "HK: HKICKER, KICK=2E-4;";
  for (const char* n : names) text += def(n);
  for (int c = 1; c <= 4; ++c) {
    std::string ring = "R" + std::to_string(c) + ": LINE=(";
    std::string copies = "C" + std::to_string(c) + ": LINE=(";
    for (int k = 0; k < 10; ++k) {
      const std::string own = std::string(cell[k]) + std::to_string(c) + "X" + std::to_string(k);
      text += def(own);
      ring += std::string(k > 0 ? "," : "") + cell[k];
      copies += std::string(k > 0 ? "," : "") + own;
    }
    text += ring + ");" + copies + ");";
  }
  // The second QF of R is the first position of C's second cell.
  const char* error[2] = {"QF[2]", "QF2X0"};
  for (bool bump : {false, true}) {
    SCOPED_TRACE(bump ? "with a bump" : "without");
    std::vector<double> got[2];
    for (int k = 0; k < 2; ++k) {
      // The bump: a kicker after each cell.
      std::string line = "RING: LINE=(";
      for (int c = 1; c <= 4; ++c)
        line += std::string(c > 1 ? "," : "") + "RC"[k] + std::to_string(c) + (bump ? ",HK" : "");
      line += "); USE, RING; SELECT, FLAG=ERROR, CLEAR; SELECT, FLAG=ERROR, RANGE=";
      line += error[k];
      run(text + line +
          "; EFCOMP, DKL(1)=0.003;"
          "OPTION, DOUBLE; TWISS, SAVE, CHROM, DELTAP=0, 0.001; OPTION, -DOUBLE; STOP;");
      ASSERT_EQ(status.w[kStErr], 0);
      for (const char* p : {"QX", "QY", "QX'", "QY'"}) got[k].push_back(param(p));
      got[k].insert(got[k].end(), synch.w, synch.w + 5);
      // Every position: the ring's ends, each cell's ends and elements, the kickers.
      const int positions = 2 + 4 * 12 + (bump ? 4 : 0);
      for (int seg = 1; seg <= 2; ++seg)
        for (int pos = 1; pos <= positions; ++pos) {
          ASSERT_TRUE(read_row("TWISS", seg, pos)) << seg << " " << pos;
          got[k].insert(got[k].end(), optic1.w, optic1.w + sizeof optic1.w / sizeof(double));
        }
    }
    ASSERT_EQ(got[0].size(), got[1].size());
    for (size_t i = 0; i < got[0].size(); ++i)
      if (std::memcmp(&got[0][i], &got[1][i], sizeof(double)) != 0) {
        ADD_FAILURE() << "first difference at word " << i << ": " << got[0][i] << " " << got[1][i];
        break;
      }
  }
}

// The chromatic pass replays the beta walk's record when every map of that
// walk came from the memo; writing a file turns the record off, so a run
// with a file walks the chromatic pass itself and must print the same
// listing and leave the same table, digit for digit: on a plain ring, and
// where the record must not be used (a misaligned element, a map the memo
// does not serve).
TEST_F(Twiss, ChromaticReplayEqualsTheWalk) {
  const struct {
    const char* name;
    const char* extra;  // statements after USE
    const char* elem;   // the element after the first bend
  } cases[] = {{"plain", "", "D"},
               {"misaligned", "SELECT, FLAG=ERROR, CLASS=QF; EALIGN, DX=2E-4, DPSI=1E-3;", "D"},
               {"a solenoid", "", "SO"},
               {"a rotation", "", "RO"}};
  constexpr int kUnit = 79;
  const std::string listing = "chrom" + std::to_string(getpid()) + ".txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> got[2];
    std::vector<std::string> printed[2];
    for (int k = 0; k < 2; ++k) {
      fio::open(kUnit, listing, fio::Status::Replace);
      const int saved = zunit.w[kZuPrint];
      zunit.w[kZuPrint] = kUnit;
      run(std::string("QF: QUADRUPOLE, L=0.5, K1=0.3; QD: QUADRUPOLE, L=0.5, K1=-0.3;"
                      "B: SBEND, L=2, ANGLE=0.1; D: DRIFT, L=1; SO: SOLENOID, L=1, KS=0.05;"
                      "RO: SROT, ANGLE=0.01; SF: SEXTUPOLE, L=0.2, K2=1.5;"
                      "CELL: LINE=(QF, D, B, ") +
          c.elem + ", SF, QD, D, B, D); RING: LINE=(4*CELL); USE, RING;" + c.extra +
          "SELECT, FLAG=TWISS, FULL; OPTION, DOUBLE;"
          "TWISS, SAVE, CHROM, DELTAP=0, 0.001" +
          (k == 1 ? ", TAPE=\"chrom.tape\"" : "") + "; OPTION, -DOUBLE; STOP;");
      zunit.w[kZuPrint] = saved;
      fio::close(kUnit);
      for (const std::string& line : zoqtest::take_lines(listing))
        if (line.find("chrom.tape") == std::string::npos) printed[k].push_back(line);
      ASSERT_EQ(status.w[kStErr], 0);
      for (const char* p : {"QX", "QY", "QX'", "QY'"}) got[k].push_back(param(p));
      got[k].insert(got[k].end(), synch.w, synch.w + 5);
      const int positions = 2 + 4 * 11;
      for (int seg = 1; seg <= 2; ++seg)
        for (int pos = 1; pos <= positions; ++pos) {
          ASSERT_TRUE(read_row("TWISS", seg, pos)) << seg << " " << pos;
          got[k].insert(got[k].end(), optic1.w, optic1.w + sizeof optic1.w / sizeof(double));
        }
    }
    std::remove("chrom.tape");
    EXPECT_GT(printed[0].size(), 4u * 4 * 11);
    EXPECT_EQ(printed[0], printed[1]);
    ASSERT_EQ(got[0].size(), got[1].size());
    for (size_t i = 0; i < got[0].size(); ++i)
      if (std::memcmp(&got[0][i], &got[1][i], sizeof(double)) != 0) {
        ADD_FAILURE() << "first difference at word " << i << ": " << got[0][i] << " " << got[1][i];
        break;
      }
  }
}

TEST_F(Twiss, DispatcherBookkeeping) {
  for (int isp : {15, 50}) {
    SCOPED_TRACE(isp);
    wstack.top = 7;
    const int warnings = status.w[kStWarn];
    twmain(16, isp);
    EXPECT_EQ(wstack.top, 0);
    EXPECT_EQ(status.w[kStWarn], warnings + (isp == 50 ? 1 : 0));
  }
}

}  // namespace
