// OPTICS through the command loop: rows of the "optics" file against
// closed-form drift and quadrupole optics, against the TWISS table at the
// same positions, split points and sub-line rows, a table beyond its first
// 500 rows, linac-cavity columns, and a failed start that leaves an older
// file alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using Row = std::map<std::string, std::string>;

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Rows of a TFS file by column name (quotes of strings removed).
std::vector<Row> rows_of(const std::string& file) {
  std::istringstream in(slurp(file));
  std::vector<std::string> names;
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '@' || line[0] == '$') continue;
    std::istringstream w(line);
    std::vector<std::string> tok;
    for (std::string t; w >> t;) tok.push_back(t);
    if (line[0] == '*') {
      names.assign(tok.begin() + 1, tok.end());
      continue;
    }
    Row r;
    for (size_t k = 0; k < tok.size() && k < names.size(); ++k) {
      std::string t = tok[k];
      if (t.size() >= 2 && t.front() == '"') t = t.substr(1, t.size() - 2);
      r[names[k]] = t;
    }
    rows.push_back(r);
  }
  return rows;
}

double num(const Row& r, const std::string& c) {
  auto it = r.find(c);
  return it == r.end() ? NAN : std::strtod(it->second.c_str(), nullptr);
}

// The value of descriptor name in a TFS file; NAN when absent.
double descriptor(const std::string& file, const std::string& name) {
  std::istringstream in(slurp(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string at, n, fmt, v;
    if (w >> at >> n >> fmt >> v && at == "@" && n == name) return std::strtod(v.c_str(), nullptr);
  }
  return NAN;
}

std::string file_name(const char* stem) { return stem + std::to_string(getpid()) + ".tfs"; }

bool table_exists(const char* name) {
  char want[16];
  aafill(want, 16, name);
  for (int32_t l = tbcomm[kTbTabs]; l != 0; l = LQ(l))
    if (std::memcmp(textp(l, kTabName), want, 16) == 0) return true;
  return false;
}

class Optics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    tbinit(72);
    optlog.w[kOptWarn] = true;
    zoqtest::run("BEAM, PARTICLE=PROTON, ENERGY=10; STOP;", true);
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

// Single-precision table values printed with 6 significant digits: half a
// unit of the last digit is at most 5e-6 of the value.
void near_rel(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 6e-6 * std::max(1.0, std::fabs(want))) << what;
}

TEST_F(Optics, DriftLineRowsSplitPointAndNames) {
  const std::string f = file_name("drift");
  zoqtest::run(
      "OD1: DRIFT, L=1; OD2: DRIFT, TYPE=SPECIAL, L=2; OD3: OD1, L=3; "
      "OLINE: LINE=(OD1,OD2,OD3); USE, OLINE; SELECT, FLAG=OPTICS, FULL; "
      "SPLIT, NAME=OSP, FRACTION=0.25, RANGE=OD2; "
      "OPTICS, BETX=10, BETY=5, ALFY=1, DX=1, DPX=0.1, &\n FILENAME=\"" +
          f +
          "\", &\n COLUMN=NAME, KEYWORD, CLASS, TYPE, S, BETX, ALFX, MUX, BETY, ALFY, "
          " &\n DX, DPX, L; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> rows = rows_of(f);
  // Given initial values: no momentum compaction, QX from the end phase.
  EXPECT_TRUE(std::isnan(descriptor(f, "ALFA")));
  near_rel(descriptor(f, "QX"), std::atan(0.6) / kTwoPi, "QX");
  near_rel(descriptor(f, "CIRCUM"), 6.0, "CIRCUM");
  std::remove(f.c_str());
  ASSERT_EQ(rows.size(), 6u);
  struct Want {
    const char *name, *keyword, *cls, *type;
    double s, l;
  };
  const Want want[] = {{"OLINE", "LINE", "LINE", "~", 0, 0},
                       {"OD1", "DRIFT", "OD1", "~", 1, 1},  // OD1 is itself a class
                       {"OSP", "SPLIT", "OD2", "~", 1.5, 2},
                       {"OD2", "DRIFT", "DRIFT", "SPECIAL", 3, 2},
                       {"OD3", "DRIFT", "OD1", "~", 6, 3},
                       {"OLINE", "LINE", "LINE", "~", 6, 0}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    const Want& w = want[i];
    EXPECT_EQ(r.at("NAME"), w.name);
    EXPECT_EQ(r.at("KEYWORD"), w.keyword);
    EXPECT_EQ(r.at("CLASS"), w.cls);
    EXPECT_EQ(r.at("TYPE"), w.type);
    const double s = w.s;
    near_rel(num(r, "S"), s, "S");
    // Drift from beta0 with alpha0: beta = beta0 - 2 alpha0 s + gamma0 s^2.
    near_rel(num(r, "BETX"), 10 + s * s / 10, "BETX");
    near_rel(num(r, "ALFX"), -s / 10, "ALFX");
    near_rel(num(r, "MUX"), std::atan(s / 10) / kTwoPi, "MUX");
    near_rel(num(r, "BETY"), 5 - 2 * s + 2 * s * s / 5, "BETY");
    near_rel(num(r, "ALFY"), 1 - 2 * s / 5, "ALFY");
    near_rel(num(r, "DX"), 1 + 0.1 * s, "DX");
    near_rel(num(r, "DPX"), 0.1, "DPX");
    near_rel(num(r, "L"), w.l, "L");
  }
  EXPECT_FALSE(table_exists("OPTICS"));
}

TEST_F(Optics, PeriodicCellAgreesWithTwissAtEveryPosition) {
  const std::string f = file_name("cell"), t = file_name("twiss");
  zoqtest::run(
      "CQF: QUADRUPOLE, L=1, K1=0.3; CQD: QUADRUPOLE, L=1, K1=-0.3; "
      "CB: SBEND, L=2, ANGLE=0.1; CD: DRIFT, L=1; "
      "CCELL: LINE=(CQF,CD,CB,CD,CQD,CD,CB,CD); USE, CCELL; "
      "SELECT, FLAG=OPTICS, FULL; OPTICS, FILENAME=\"" +
          f +
          "\", &\n COLUMN=NAME, S, BETX, ALFX, MUX, BETY, ALFY, MUY, DX, DPX, X, PX, "
          " &\n WX, PHIX, DMUX, WY, DDX; "
          "TWISS, SAVE, CHROM; WRITETABLE, TABLE=TWISS, FILENAME=\"" +
          t + "\"; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> op = rows_of(f), tw = rows_of(t);
  const double qx_file = descriptor(f, "QX"), alfa = descriptor(f, "ALFA");
  std::remove(f.c_str());
  std::remove(t.c_str());
  // The TWISS table has a row at every position, as OPTICS with FULL.
  ASSERT_EQ(op.size(), 10u);
  ASSERT_EQ(tw.size(), op.size());
  const char* same[] = {"S",  "BETX", "ALFX", "MUX",  "BETY", "ALFY", "MUY",
                        "DX", "DPX",  "WX",   "PHIX", "DMUX", "WY",   "DDX"};
  for (size_t i = 0; i < op.size(); ++i) {
    SCOPED_TRACE(i);
    for (const char* c : same) near_rel(num(op[i], c), num(tw[i], c), c);
    // OPTICS gives the orbit in mm and mrad.
    near_rel(num(op[i], "X"), 1000 * num(tw[i], "X"), "X");
  }
  EXPECT_GT(num(op[0], "BETX"), 1.0);
  double qx = 0;
  aagetp("QX", qx);
  near_rel(num(op.back(), "MUX"), qx, "QX");
  near_rel(qx_file, qx, "QX descriptor");
  EXPECT_GT(alfa, 0.0);
}

TEST_F(Optics, CentreOfAQuadrupoleFromItsFirstHalf) {
  const std::string f = file_name("centre");
  zoqtest::run(
      "HQ: QUADRUPOLE, L=2, K1=0.25; HLINE: LINE=(HQ); USE, HLINE; "
      "SELECT, FLAG=OPTICS, CLEAR; SELECT, FLAG=OPTICS, RANGE=HQ; "
      "SPLIT, NAME=SA, FRACTION=0.75, RANGE=HQ; SPLIT, NAME=SB, FRACTION=0.25, RANGE=HQ; "
      "OPTICS, BETX=10, ALFX=1, BETY=4, ALFY=-0.5, CENTRE, &\n FILENAME=\"" +
          f + "\", &\n COLUMN=NAME, S, BETX, ALFX, MUX, BETY, ALFY, MUY; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> rows = rows_of(f);
  std::remove(f.c_str());
  // Split rows below the centre come before it, the others after it.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("NAME"), "SB");
  EXPECT_EQ(rows[2].at("NAME"), "SA");
  near_rel(num(rows[0], "S"), 0.5, "S");
  near_rel(num(rows[2], "S"), 1.5, "S");
  const Row& r = rows[1];
  EXPECT_EQ(r.at("NAME"), "HQ");
  near_rel(num(r, "S"), 1.0, "S");
  // First half, l = 1, k = 0.25: cos/sin in x, cosh/sinh in y.
  const double q = 0.5, l = 1.0;
  struct Plane {
    double m11, m12, m21, m22, beta, alfa;
    const char *b, *a, *m;
  };
  const Plane planes[] = {{std::cos(q * l), std::sin(q * l) / q, -q * std::sin(q * l),
                           std::cos(q * l), 10, 1, "BETX", "ALFX", "MUX"},
                          {std::cosh(q * l), std::sinh(q * l) / q, q * std::sinh(q * l),
                           std::cosh(q * l), 4, -0.5, "BETY", "ALFY", "MUY"}};
  for (const Plane& p : planes) {
    const double g = (1 + p.alfa * p.alfa) / p.beta;
    const double b1 = p.m11 * p.m11 * p.beta - 2 * p.m11 * p.m12 * p.alfa + p.m12 * p.m12 * g;
    const double a1 = -p.m11 * p.m21 * p.beta + (p.m11 * p.m22 + p.m12 * p.m21) * p.alfa -
                      p.m12 * p.m22 * g;
    const double mu = std::atan2(p.m12, p.m11 * p.beta - p.m12 * p.alfa) / kTwoPi;
    near_rel(num(r, p.b), b1, p.b);
    near_rel(num(r, p.a), a1, p.a);
    near_rel(num(r, p.m), mu, p.m);
  }
}

// The start row from the three sources of initial values: the command,
// a BETA0 bank (overridden by the command's own values), and the periodic
// solution of another line (that of TWISS on that line).
TEST_F(Optics, StartValuesFromCommandBeta0BankAndLine) {
  zoqtest::run(
      "SQF: QUADRUPOLE, L=1, K1=0.3; SQD: QUADRUPOLE, L=1, K1=-0.3; SD: DRIFT, L=2; "
      "SCELL: LINE=(SQF,SD,SQD,SD); SLINE: LINE=(SD,SQF); SB0: BETA0, BETX=11, BETY=6; "
      "USE, SCELL; "
      "TWISS; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  double betx = 0, bety = 0;
  aagetp("BETX", betx);
  aagetp("BETY", bety);
  ASSERT_GT(betx, 0.0);
  struct Case {
    const char* options;
    double betx, bety;
  };
  const Case cases[] = {{"BETX=7, BETY=3", 7, 3},
                        {"BETA0=SB0", 11, 6},
                        {"BETA0=SB0, BETY=2", 11, 2},
                        {"LINE=SCELL", betx, bety}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string f = file_name("start");
    zoqtest::run(
        "USE, SLINE; SELECT, FLAG=OPTICS, FULL; "
        "OPTICS, " +
            std::string(c.options) + ", FILENAME=\"" + f + "\", &\n COLUMN=NAME, BETX, BETY; STOP;",
        true);
    ASSERT_EQ(status.w[kStErr], 0);
    const std::vector<Row> rows = rows_of(f);
    std::remove(f.c_str());
    ASSERT_EQ(rows.size(), 4u);
    near_rel(num(rows[0], "BETX"), c.betx, "BETX");
    near_rel(num(rows[0], "BETY"), c.bety, "BETY");
  }
}

// The centre of a rectangular bend: its arc length, the entrance edge of
// its sector body (E1 + angle/2) and the first half of the body after it.
TEST_F(Optics, CentreOfARectangularBend) {
  const std::string f = file_name("rbend");
  zoqtest::run(
      "OPTION, RBARC; RB: RBEND, L=2, ANGLE=0.2; RBLINE: LINE=(RB); USE, RBLINE; "
      "SELECT, FLAG=OPTICS, FULL; "
      "OPTICS, BETX=10, BETY=4, CENTRE, FILENAME=\"" +
          f + "\", &\n COLUMN=NAME, S, L, E1, K0L, BETX, ALFX, BETY, ALFY; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> rows = rows_of(f);
  std::remove(f.c_str());
  ASSERT_EQ(rows.size(), 3u);
  const Row& r = rows[1];
  const double a = 0.2, chord = 2.0;
  const double arc = chord * (a / 2) / std::sin(a / 2), h = a / arc, e = a / 2;
  near_rel(num(r, "S"), arc / 2, "S");
  near_rel(num(r, "L"), arc, "L");
  near_rel(num(r, "E1"), e, "E1");
  near_rel(num(r, "K0L"), a, "K0L");
  // x: edge kick tan(e) h, then a sector body of arc/2 (focusing h^2);
  // y: edge kick -tan(e) h, then a drift.
  const double l = arc / 2, c = std::cos(h * l), sn = std::sin(h * l);
  struct Plane {
    double m11, m12, m21, m22, beta;
    const char *b, *al;
  };
  const double kx = std::tan(e) * h, ky = -std::tan(e) * h;
  const Plane planes[] = {{c + sn / h * kx, sn / h, -h * sn + c * kx, c, 10, "BETX", "ALFX"},
                          {1 + l * ky, l, ky, 1, 4, "BETY", "ALFY"}};
  for (const Plane& p : planes) {
    const double g = 1 / p.beta;
    near_rel(num(r, p.b), p.m11 * p.m11 * p.beta + p.m12 * p.m12 * g, p.b);
    near_rel(num(r, p.al), -p.m11 * p.m21 * p.beta - p.m12 * p.m22 * g, p.al);
  }
}

TEST_F(Optics, TableGrowsBeyondItsFirstRows) {
  const std::string f = file_name("long");
  zoqtest::run(
      "GD: DRIFT, L=0.01; GLINE: LINE=(1234*GD); USE, GLINE; "
      "SELECT, FLAG=OPTICS, FULL; OPTICS, BETX=10, BETY=10, FILENAME=\"" +
          f + "\", &\n COLUMN=S, BETX; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> rows = rows_of(f);
  std::remove(f.c_str());
  ASSERT_EQ(rows.size(), 1236u);
  near_rel(num(rows[1000], "S"), 10.0, "S");
  near_rel(num(rows[1235], "BETX"), 10 + 12.34 * 12.34 / 10, "BETX");
}

TEST_F(Optics, LinacCavityShowsItsOwnAttributes) {
  const std::string f = file_name("lcav");
  zoqtest::run(
      "LC: LCAVITY, L=1, DELTAE=7, LAG=0.125, FREQ=1300; RF: RFCAVITY, L=1, "
      "VOLT=3, LAG=0.25, FREQ=200, HARMON=4; LCLINE: LINE=(LC,RF); USE, LCLINE; "
      "SELECT, FLAG=OPTICS, FULL; OPTICS, BETX=10, BETY=10, FILENAME=\"" +
          f + "\", &\n COLUMN=NAME, VOLT, LAG, FREQ, HARMON; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<Row> rows = rows_of(f);
  std::remove(f.c_str());
  ASSERT_EQ(rows.size(), 4u);
  struct Want {
    const char* name;
    double volt, lag, freq, harmon;
  };
  // The RF cavity's frequency follows its harmonic number (not checked).
  const Want want[] = {{"LC", 7, 0.125, 1300, 0}, {"RF", 3, 0.25, -1, 4}};
  for (int k = 0; k < 2; ++k) {
    const Row& r = rows[1 + k];
    EXPECT_EQ(r.at("NAME"), want[k].name);
    near_rel(num(r, "VOLT"), want[k].volt, "VOLT");
    near_rel(num(r, "LAG"), want[k].lag, "LAG");
    if (want[k].freq > 0) {
      EXPECT_NEAR(num(r, "FREQ"), want[k].freq, 1e-3);
    }
    near_rel(num(r, "HARMON"), want[k].harmon, "HARMON");
  }
}

TEST_F(Optics, FailedStartKeepsAnOlderFileAndDropsTheTable) {
  const std::string f = file_name("kept");
  {
    std::ofstream old(f);
    old << "older contents\n";
  }
  // K1 far too strong for a stable cell.
  zoqtest::run(
      "UQF: QUADRUPOLE, L=1, K1=9; UQD: QUADRUPOLE, L=1, K1=-9; UD: DRIFT, L=3; "
      "UCELL: LINE=(UQF,UD,UQD,UD); USE, UCELL; SELECT, FLAG=OPTICS, FULL; "
      "OPTICS, FILENAME=\"" +
          f + "\", COLUMN=NAME, BETX; STOP;",
      true);
  EXPECT_EQ(slurp(f), "older contents\n");
  std::remove(f.c_str());
  EXPECT_FALSE(table_exists("OPTICS"));
}

}  // namespace
