// Line maps and the closed orbit on small lines read through the command
// loop, against products of closed-form element matrices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/su.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

void run(const std::string& text) { zoqtest::run(text, true); }

class Lines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::start_language(ZOQ_DICT); }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
  // Beam quantities of the maps, set after the commands (each reloads the beam).
  static void beam() {
    beaaux.w[kBaDeltap] = 0.0;
    beaaux.w[kBaGammaDp] = 1.0e4;
    beaaux.w[kBaBetaDp] = 1.0;
    beaaux.w[kBaBeta] = 1.0;
    beaflt.w[kBfGamma] = 1.0e4;
    for (int k = 0; k < 71; ++k) beaaux.w[kBaElFac + k] = 1.0;
    beaaux.w[kBaDpEta] = 0.0;
  }
  static void ramp_search(const char* k2, double x0, bool& eflag, std::string& t);
};

// 2x2 closed forms.
struct M2 {
  double a, b, c, d;
};
M2 mul(M2 x, M2 y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}
M2 quad(double k, double l) {
  const double q = std::sqrt(std::fabs(k));
  if (k > 0) return {std::cos(q * l), std::sin(q * l) / q, -q * std::sin(q * l), std::cos(q * l)};
  return {std::cosh(q * l), std::sinh(q * l) / q, q * std::sinh(q * l), std::cosh(q * l)};
}
M2 drift(double l) { return {1, l, 0, 1}; }

// The echo stream written into a file while the object lives.
class Echo {
 public:
  Echo() : file_("echo" + std::to_string(getpid()) + ".txt"), saved_(zunit.w[kZuEcho]) {
    fio::open(kUnit, file_, fio::Status::Replace);
    zunit.w[kZuEcho] = kUnit;
  }
  ~Echo() { text(); }
  // Closes the file and returns what was written.
  std::string text() {
    if (done_) return text_;
    done_ = true;
    fio::close(kUnit);
    zunit.w[kZuEcho] = saved_;
    std::ifstream in(file_);
    std::stringstream all;
    all << in.rdbuf();
    std::remove(file_.c_str());
    return text_ = all.str();
  }

 private:
  static constexpr int kUnit = 77;
  std::string file_, text_;
  int saved_;
  bool done_ = false;
};

using zoqtest::bank;

struct Map {
  double ek[6], re[36], te[216];
  bool fmap = false;
  double el = -1;
};

int chain_length(int32_t l) {
  int n = 0;
  for (; l; l = LQ(l)) ++n;
  return n;
}

TEST_F(Lines, ReferenceMapOfDriftsAndFodoClosedOrbit) {
  run("D1: DRIFT, L=1.5; D2: DRIFT, L=2.5; DL: LINE=(D1,D2,D1); USE, DL; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  tmrefe(refer[kRfLine]);
  EXPECT_DOUBLE_EQ(maptrn.rt[6], 5.5);   // R(1,2)
  EXPECT_DOUBLE_EQ(maptrn.rt[20], 5.5);  // R(3,4)
  EXPECT_DOUBLE_EQ(optic1.w[kOwS], 5.5);

  run("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
      "HK: HKICKER, KICK=1.0E-4; RING: LINE=(QF,D,QD,D,HK); USE, RING; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (double& w : coesti.orbit) w = 0.0;
  bool eflag = true;
  tmclor(refer[kRfLine], 0.0, false, eflag);
  ASSERT_FALSE(eflag);
  // z0 = M z0 + (0, theta): the kick is the last element of the ring.
  const M2 m = mul(drift(2), mul(quad(-0.5, 1), mul(drift(2), quad(0.5, 1))));
  const double det = (1 - m.a) * (1 - m.d) - m.b * m.c;
  const double x0 = (m.b * 1e-4) / det, px0 = ((1 - m.a) * 1e-4) / det;
  EXPECT_NEAR(optic0.w[kOwX], x0, 1e-12);
  EXPECT_NEAR(optic0.w[kOwPx], px0, 1e-12);
  EXPECT_NEAR(maptrn.rt[0], m.a, 1e-13);
  EXPECT_NEAR(maptrn.rt[6], m.b, 1e-13);
  EXPECT_NEAR(tmcomm.sextscale, 1.0, 0.0);
}

TEST_F(Lines, OverflowOfTheOrbit) {
  run("D9: DRIFT, L=1; DD: LINE=(D9,D9); USE, DD; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (int k = kOwX; k < kOwDx; ++k) optic0.w[k] = 0.0;
  optic0.w[kOwX] = 9.9;
  int32_t fail = -1;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 0);
  optic0.w[kOwX] = 10.0;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 1);
}

TEST_F(Lines, KickedRingOrbitAtTheKicker) {
  // Three FODO cells and one thin kick: x at the kicker is theta beta cot(pi Q)/2,
  // with beta and Q there from the closed-form one-turn matrix.
  run("QF: QUADRUPOLE, L=0.5, K1=0.8; QD: QUADRUPOLE, L=0.5, K1=-0.8; D: DRIFT, L=2.2;"
      "CELL: LINE=(QF,D,QD,D); HK: HKICKER, KICK=2.0E-4; VK: VKICKER, KICK=-1.0E-4;"
      "RING: LINE=(3*CELL,HK,VK); USE, RING; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (double& w : coesti.orbit) w = 0.0;
  const M2 cell = mul(drift(2.2), mul(quad(-0.8, 0.5), mul(drift(2.2), quad(0.8, 0.5))));
  const M2 turn = mul(cell, mul(cell, cell));
  const M2 vcell = mul(drift(2.2), mul(quad(0.8, 0.5), mul(drift(2.2), quad(-0.8, 0.5))));
  const M2 vturn = mul(vcell, mul(vcell, vcell));
  auto orbit = [](M2 m, double theta) {
    const double cmu = (m.a + m.d) / 2;
    double mu = std::acos(cmu);
    if (m.b < 0) mu = 2 * M_PI - mu;  // beta > 0
    const double beta = m.b / std::sin(mu);
    return theta * beta / std::tan(mu / 2) / 2;
  };
  bool eflag = true;
  tmclor(refer[kRfLine], 0.0, false, eflag);
  ASSERT_FALSE(eflag);
  EXPECT_NEAR(optic0.w[kOwX], orbit(turn, 2.0e-4), 1e-12);
  EXPECT_NEAR(optic0.w[kOwY], orbit(vturn, -1.0e-4), 1e-12);
}

TEST_F(Lines, ClosedOrbitListingAndSextupoleRamp) {
  run("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
      "HK: HKICKER, KICK=1.0E-4; RING: LINE=(QF,D,QD,D,HK); USE, RING; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (double& w : coesti.orbit) w = 0.0;
  optlog.w[kOptInfo] = true;
  bool eflag = true;
  {
    Echo echo;
    tmclor(refer[kRfLine], 0.0, true, eflag);
    const std::string t = echo.text();
    EXPECT_NE(
        t.find(
            "\n TMCLOR.  Searching for closed orbit, beam line: \"RING            \", range: #S/#E"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find("\n          Delta(p)/p =    0.000000, symmetry = F\n"), std::string::npos)
        << t;
    EXPECT_NE(
        t.find(
            "\n Iteration     x           px          y           py          t           deltap      error\n"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find("\n         0  0.000000E+00  0.000000E+00"), std::string::npos) << t;
    EXPECT_NE(t.find("\n         1  "), std::string::npos) << t;
  }
  ASSERT_FALSE(eflag);
  // A tolerance never met: attempts at 1, 1/4, 1/16, 1/64, then give up.
  coesti.tol = -1.0;
  const int fails = status.w[kStFail];
  {
    Echo echo;
    tmclor(refer[kRfLine], 0.0, true, eflag);
    const std::string t = echo.text();
    const char* want[] = {
        " TMCLOR.  Closed orbit did not converge in    50 iterations.\n"
        "          Restarting with sextupoles reduced to 25.00 percent.\n",
        "Restarting with sextupoles reduced to  6.25 percent.\n",
        "Restarting with sextupoles reduced to  1.56 percent.\n",
        " TMCLOR.  *** Error *** Unable to find closed orbit for full sextupole settings.\n"
        "          The best orbit found had the sextupoles reduced to   0.00 percent.\n"};
    for (const char* w : want) EXPECT_NE(t.find(w), std::string::npos) << w << "\n" << t;
  }
  coesti.tol = 1.0e-6;
  EXPECT_TRUE(eflag);
  EXPECT_EQ(status.w[kStFail], fails + 1);
  EXPECT_EQ(tmcomm.sextscale, 1.0);
  optlog.w[kOptInfo] = false;
}

TEST_F(Lines, OneTurnCacheKeys) {
  run("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
      "HK: HKICKER, KICK=1.0E-4; RING: LINE=(QF,D,QD,D,HK); USE, RING; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  for (double& w : coesti.orbit) w = 0.0;
  const int32_t line = refer[kRfLine];
  bool eflag = false;
  tmturn(line, 0.0, eflag);
  ASSERT_FALSE(eflag);
  EXPECT_EQ(chain_length(LQ(line - kSqTmap)), 1);
  const double x0 = optic0.w[kOwX];
  double r[36], t[216];
  std::memcpy(r, maptrn.rt, sizeof r);
  std::memcpy(t, maptrn.tt, sizeof t);
  EXPECT_NE(x0, 0.0);
  EXPECT_NE(t[0 + 6 * 1 + 36 * 5], 0.0);  // T(1,2,6) of the drifts
  // A hit: no search printed, optic1 untouched, the same orbit and map.
  optic0.w[kOwX] = 0.0;
  optic1.w[kOwS] = -7.0;
  std::memset(maptrn.rt, 0, sizeof maptrn.rt);
  {
    Echo echo;
    tmturn(refer[kRfLine], 0.0, eflag);
    EXPECT_EQ(echo.text(), "");
  }
  EXPECT_EQ(optic1.w[kOwS], -7.0);
  EXPECT_EQ(optic0.w[kOwX], x0);
  EXPECT_EQ(std::memcmp(r, maptrn.rt, sizeof r), 0);
  EXPECT_EQ(std::memcmp(t, maptrn.tt, sizeof t), 0);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 1);
  // Deviations equal in single precision share an entry; 1.1e-3 does not.
  tmturn(refer[kRfLine], 0.001, eflag);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 2);
  tmturn(refer[kRfLine], 0.0010000004, eflag);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 2);
  tmturn(refer[kRfLine], 0.0011, eflag);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 3);
  // Radiation switched on: a new key.
  const int32_t rad = stflag.w[kSfRadiate];
  stflag.w[kSfRadiate] = 1 - rad;
  tmturn(refer[kRfLine], 0.0, eflag);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 4);
  stflag.w[kSfRadiate] = rad;
  // The newest entry is first: deviation, then the key with word 11 as bit 9 - 1.
  const int32_t first = LQ(refer[kRfLine] - kSqTmap);
  EXPECT_EQ(float(Q(first + 1)), 0.0f);
  int32_t key = 0;
  for (int k = 0; k < 10; ++k) key = key * 2 + (k == 1 ? 1 - rad : stflag.w[10 + k] != 0);
  EXPECT_EQ(IQ(first + 2), key);
  // A failed search books nothing and reports the failure.
  coesti.orbit[0] = 20.0;
  tmturn(refer[kRfLine], 0.002, eflag);
  EXPECT_TRUE(eflag);
  EXPECT_EQ(chain_length(LQ(refer[kRfLine] - kSqTmap)), 4);
  coesti.orbit[0] = 0.0;
  status.w[kStErr] = 0;
  // A modified element of the range drops the chain before the next look.
  optlog.w[kOptDebug] = optlog.w[kOptInfo] = true;
  {
    Echo echo;
    status.w[kStStale] = 1;
    enfreq(0.0);
    EXPECT_NE(echo.text().find("Dropping TRANSPORT map for main beam line."), std::string::npos);
  }
  optlog.w[kOptDebug] = optlog.w[kOptInfo] = false;
  EXPECT_EQ(LQ(refer[kRfLine] - kSqTmap), 0);
}

// The one-turn maps are kept by deviation and map switches: a state that
// differs from the kept one in either gives what a fresh search gives
// (the chain dropped), whichever state came first.
TEST_F(Lines, OneTurnCacheKeyHoldsDeviationAndSwitches) {
  run("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
      "B: SBEND, L=2, ANGLE=0.05; RING: LINE=(QF,D,B,D,QD,D,B,D); USE, RING;"
      "SELECT, FLAG=ERROR, CLASS=QF; EALIGN, DX=1E-4; EFCOMP, DKL(1)=1E-3, DKS(1)=2E-3;"
      "STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  struct State {
    double deltap;
    int32_t align, field;
  };
  const struct {
    const char* name;
    State a, b;
  } cases[] = {
      {"deviation", {0.0, 1, 1}, {1e-3, 1, 1}},
      {"deviations 2e-6 apart", {1e-3, 1, 1}, {1.002e-3, 1, 1}},
      {"alignment errors", {0.0, 1, 1}, {0.0, 0, 1}},
      {"field errors", {0.0, 1, 1}, {0.0, 1, 0}},
  };
  using Bytes = std::vector<double>;
  auto turn = [](const State& s) {
    beam();
    beaaux.w[kBaDeltap] = s.deltap;
    stflag.w[kSfAlign] = s.align;
    stflag.w[kSfField] = s.field;
    for (double& w : coesti.orbit) w = 0.0;
    bool eflag = false;
    tmturn(refer[kRfLine], s.deltap, eflag);
    Bytes out(optic0.w + kOwX, optic0.w + kOwX + 6);
    out.insert(out.end(), maptrn.rt, maptrn.rt + 36);
    out.insert(out.end(), maptrn.tt, maptrn.tt + 216);
    out.push_back(eflag);
    return out;
  };
  auto drop = [] {
    if (LQ(refer[kRfLine] - kSqTmap) != 0) mzdrop(0, LQ(refer[kRfLine] - kSqTmap), "L");
  };
  auto same = [](const Bytes& x, const Bytes& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drop();
    const Bytes a = turn(c.a), b_after_a = turn(c.b);
    drop();
    const Bytes b = turn(c.b), a_after_b = turn(c.a);
    EXPECT_EQ(a.back(), 0.0);
    EXPECT_EQ(b.back(), 0.0);
    EXPECT_FALSE(same(a, b)) << "the states give one map";
    EXPECT_TRUE(same(a, a_after_b));
    EXPECT_TRUE(same(b, b_after_a));
  }
  drop();
  stflag.w[kSfAlign] = stflag.w[kSfField] = 0;
}

TEST_F(Lines, LumpMapsNestedStoredAndRecursive) {
  run("D1: DRIFT, L=1; QF: QUADRUPOLE, L=0.5, K1=0.3; IN: LINE=(D1,QF);"
      "LI: LUMP, LINE=IN; OUT: LINE=(LI,D1); LO: LUMP, LINE=OUT;"
      "SELF: LINE=(D1,LS); LS: LUMP, LINE=SELF; R: LINE=(LO,LS); USE, R; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  auto lmap = [](int32_t l) { return LQ(l - (IQ(l + kCmNval) + kElTmap)); };
  ASSERT_EQ(lmap(bank("LO")), 0);
  // The outer LUMP builds the inner one first; both keep their maps.
  refer[kRfElem] = bank("LO");
  Map m;
  double orbit[6] = {0};
  tmmap(true, false, orbit, m.fmap, m.el, m.ek, m.re, m.te);
  EXPECT_TRUE(m.fmap);
  EXPECT_DOUBLE_EQ(m.el, 2.5);
  EXPECT_NE(lmap(bank("LI")), 0);
  EXPECT_NE(lmap(bank("LO")), 0);
  EXPECT_DOUBLE_EQ(QD(bank("LI") + 17), 1.5);  // its length attribute
  const M2 x = mul(drift(1), mul(quad(0.3, 0.5), drift(1)));
  const M2 y = mul(drift(1), mul(quad(-0.3, 0.5), drift(1)));
  EXPECT_NEAR(m.re[0], x.a, 1e-14);
  EXPECT_NEAR(m.re[6], x.b, 1e-14);
  EXPECT_NEAR(m.re[1], x.c, 1e-14);
  EXPECT_NEAR(m.re[14], y.a, 1e-14);
  EXPECT_NEAR(m.re[20], y.b, 1e-14);
  for (double v : m.ek) EXPECT_EQ(v, 0.0);
  EXPECT_LT(m.te[0 + 6 * 1 + 36 * 5], 0.0);  // T(1,2,6) of the drifts
  EXPECT_EQ(LQ(2), 0);                       // the stack is empty again
  // The second call uses the stored map.
  QD(lmap(bank("LO")) + kLpRe) = 42.0;
  Map s;
  tmlump(true, false, orbit, s.fmap, s.el, s.ek, s.re, s.te);
  EXPECT_EQ(s.re[0], 42.0);
  // A LUMP containing itself: one error, the inner occurrence the identity.
  refer[kRfElem] = bank("LS");
  const int fails = status.w[kStFail];
  Map r;
  tmlump(true, false, orbit, r.fmap, r.el, r.ek, r.re, r.te);
  EXPECT_EQ(status.w[kStFail], fails + 1);
  EXPECT_DOUBLE_EQ(r.el, 1.0);
  EXPECT_DOUBLE_EQ(r.re[6], 1.0);
  EXPECT_EQ(LQ(2), 0);
  status.w[kStErr] = 0;
  // Geometry: the LUMP's length and straight displacement; a recursion warns.
  run("D2: DRIFT, L=1; DD: LINE=(D2,D2); L2: LUMP, LINE=DD; L3: LUMP, LINE=(L2,D2);"
      "SELG: LINE=(D2,LG); LG: LUMP, LINE=SELG; USE, R; STOP;");
  refer[kRfElem] = bank("L3");
  double el, arc, ve[3], we[9];
  suelem(el, arc, ve, we);
  EXPECT_DOUBLE_EQ(el, 3.0);
  EXPECT_DOUBLE_EQ(arc, 3.0);
  EXPECT_DOUBLE_EQ(ve[2], 3.0);
  EXPECT_DOUBLE_EQ(QD(bank("L2") + 17), 2.0);
  optlog.w[kOptWarn] = true;
  const int warns = status.w[kStWarn];
  refer[kRfElem] = bank("LG");
  suelem(el, arc, ve, we);
  EXPECT_EQ(status.w[kStWarn], warns + 1);
  EXPECT_DOUBLE_EQ(el, 1.0);
  EXPECT_EQ(LQ(2), 0);
}

// A correction table on line lseq with a corrector bank at each position
// whose element is a corrector.
void correction_table(int32_t lseq) {
  const int n = lnnpos(lseq);
  int32_t lt = 0;
  mzbook(2, lt, lseq, -kSqCotb, "COTB", n, n, 0, 2, 0);
  for (int i = 1; i <= n; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    const int32_t le = refer[kRfElem];
    if (le == 0 || IQ(le + kCmProc) != 5 || IQ(le + kCmSub) < kEcHkicker ||
        IQ(le + kCmSub) > kEcVkicker)
      continue;
    int32_t lc = 0;
    mzbook(2, lc, LQ(refer[kRfLine] - kSqCotb), -i, "DCOR", 0, 0, 18, 0, 0);
  }
}

TEST_F(Lines, ThreaderSteersWithUpstreamCorrectors) {
  run("D: DRIFT, L=3; QF: QUADRUPOLE, L=0.5, K1=0.2; QD: QUADRUPOLE, L=0.5, K1=-0.2;"
      "C1: HKICKER; C2: HKICKER; ERR: KICKER, HKICK=3.0E-3;"
      "T: LINE=(D,C1,D,QF,D,C2,D,QD,D,ERR,D,QF,D,D,QD,D);"
      "USE, T; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  beam();
  correction_table(refer[kRfLine]);
  stflag.w[kSfAlign] = stflag.w[kSfField] = 0;
  stflag.w[kSfCorr] = 1;  // corrector settings act
  for (int k = kOwX; k < kOwDx; ++k) optic0.w[k] = 0.0;
  thrcml.w[kThOn] = thrcml.w[kThAllowed] = true;
  thrcml.w[kThFile] = false;
  thrcmi.runs = 0;
  int32_t fail = -1;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 0);
  EXPECT_FALSE(thrcml.w[kThOn]);  // every walk ends with the threader off
  EXPECT_EQ(thrcmi.runs, 1);
  // The closing step leaves the line end on the start orbit.
  EXPECT_NEAR(optic1.w[kOwX], 0.0, 1e-12);
  EXPECT_NEAR(optic1.w[kOwPx], 0.0, 1e-12);
  // The kicks went into the corrector banks of the table.
  const int32_t lt = LQ(refer[kRfLine] - kSqCotb);
  double k1 = 0, k2 = 0;
  for (int i = 1; i <= lnnpos(refer[kRfLine]); ++i)
    if (LQ(lt - i) &&
        IQ(dibank(kDirBank, IQ(LQ(refer[kRfLine] - kSqDir) + i)) + kCmSub) == kEcHkicker)
      (k1 == 0 ? k1 : k2) = QD(LQ(lt - i) + 1);
  EXPECT_NE(k1, 0.0);
  EXPECT_NE(k2, 0.0);
  // Without the table: a counted warning per missing corrector bank.
  mzdrop(0, LQ(refer[kRfLine] - kSqCotb), ".");
  optlog.w[kOptWarn] = true;
  const int warns = status.w[kStWarn];
  thrcml.w[kThOn] = true;
  tmfrst(refer[kRfLine], fail);
  EXPECT_GT(status.w[kStWarn], warns);
  thrcml.w[kThAllowed] = false;
  stflag.w[kSfCorr] = 0;
}

TEST_F(Lines, ThreaderOnALineLongerThanItsOldStore) {
  run("DS: DRIFT, L=0.01; C: HKICKER; CV: VKICKER; CELL: LINE=(DS,C,DS,CV);"
      "LONG: LINE=(6000*CELL); USE, LONG; STOP;");
  ASSERT_NE(refer[kRfLine], 0);
  ASSERT_GT(lnnpos(refer[kRfLine]), 24000);
  beam();
  for (int k = kOwX; k < kOwDx; ++k) optic0.w[k] = 0.0;
  optic0.w[kOwPx] = 1e-7;  // a slope inside the tolerances all the way
  thrcml.w[kThOn] = true;
  thrcml.w[kThFile] = true;
  optlog.w[kOptInfo] = true;
  int32_t fail = -1;
  {
    Echo echo;
    tmfrst(refer[kRfLine], fail);
    EXPECT_NE(echo.text().find("Threader orbit written into threader.orbit"), std::string::npos);
  }
  optlog.w[kOptInfo] = false;
  thrcml.w[kThFile] = false;
  EXPECT_EQ(fail, 0);
  EXPECT_GE(thrcmr.poslen.size(), size_t(lnnpos(refer[kRfLine])));
  std::ifstream f("threader.orbit");
  std::string head;
  std::getline(f, head);
  std::string want = "# ipos";
  for (auto [col, t] : {std::pair{14, "s"},
                        {28, "x"},
                        {41, "p_x"},
                        {56, "y"},
                        {69, "p_y"},
                        {83, "-ct"},
                        {97, "d_p"}}) {
    want.resize(col - 1, ' ');
    want += t;
  }
  EXPECT_EQ(head, want);
  std::string row;
  std::getline(f, row);
  EXPECT_EQ(row.substr(0, 6), "     1");
  std::remove("threader.orbit");
}

// The closed-orbit search on a FODO ring with a sextupole of strength k2
// from a far start x0 [m], its listing (OPTION, INFO) in t.
void Lines::ramp_search(const char* k2, double x0, bool& eflag, std::string& t) {
  run(std::string("QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5; D: DRIFT, L=2;"
                  "SX: SEXTUPOLE, L=0.2, K2=") +
      k2 + ";HK: HKICKER, KICK=1.0E-4; RING: LINE=(QF,D,SX,QD,D,HK); USE, RING; STOP;");
  if (refer[kRfLine] == 0) return;
  beam();
  optlog.w[kOptInfo] = true;
  for (double& w : coesti.orbit) w = 0.0;
  coesti.orbit[0] = x0;
  {
    Echo echo;
    tmclor(refer[kRfLine], 0.0, true, eflag);
    t = echo.text();
  }
  optlog.w[kOptInfo] = false;
  coesti.orbit[0] = 0.0;
}

TEST_F(Lines, SextupoleRampDownAndUpAgain) {
  // A far start orbit through a strong sextupole overflows at full and half
  // strength; from a quarter the orbit is carried up to full strength.
  bool eflag = true;
  std::string t;
  ramp_search("50", 2.5, eflag, t);
  ASSERT_NE(refer[kRfLine], 0);
  EXPECT_FALSE(eflag);
  EXPECT_EQ(tmcomm.sextscale, 1.0);
  const char* want[] = {
      "\n An overflow occurred in iteration  1.\n",
      "\n TMCLOR.   An overflow occurred in iteration  1.\n"
      "          Restarting with sextupoles reduced to 50.00 percent.\n",
      "Restarting with sextupoles reduced to 25.00 percent.\n",
      "\n TMCLOR.  Succeeded to find closed orbit for sextupoles reduced to 25.00 percent.\n"
      "          Continuing with sextupoles increased to 37.50 percent.\n",
      "Continuing with sextupoles increased to100.00 percent.\n"};
  size_t at = 0;
  for (const char* w : want) {
    const size_t p = t.find(w, at);
    EXPECT_NE(p, std::string::npos) << w << "\n" << t;
    if (p != std::string::npos) at = p;
  }
  // The orbit found closes at full strength.
  int32_t fail = 0;
  tmfrst(refer[kRfLine], fail);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(optic1.w[kOwX + k], optic0.w[kOwX + k], 1e-9);
}

// The ramp back up adds its step to the last good scale, at most up to full
// strength: from 12.5 percent (K2 = 20, x = 3) the steps 6.25, 12.5, 25 and
// 50 percent would end at 106.25. Every scale the listing gives lies within
// 0..100 percent, the last is 100, and the orbit found closes at full
// strength.
TEST_F(Lines, SextupoleRampNeverPastFull) {
  bool eflag = true;
  std::string t;
  ramp_search("20", 3.0, eflag, t);
  ASSERT_NE(refer[kRfLine], 0);
  EXPECT_FALSE(eflag);
  EXPECT_EQ(tmcomm.sextscale, 1.0);
  std::vector<double> scales;
  for (size_t p = t.find(" percent."); p != std::string::npos; p = t.find(" percent.", p + 1))
    scales.push_back(std::stod(t.substr(p - 6, 6)));
  ASSERT_GE(scales.size(), 6u) << t;
  for (double v : scales) {
    EXPECT_GE(v, 0.0) << t;
    EXPECT_LE(v, 100.0) << t;
  }
  EXPECT_EQ(scales.back(), 100.0) << t;
  EXPECT_NE(t.find("Continuing with sextupoles increased to100.00 percent.\n"), std::string::npos)
      << t;
  int32_t fail = 0;
  tmfrst(refer[kRfLine], fail);
  EXPECT_EQ(fail, 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(optic1.w[kOwX + k], optic0.w[kOwX + k], 1e-9);
}

}  // namespace
