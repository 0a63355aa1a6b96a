// Line maps: the Lie map of a line to order 2 against the second-order
// TRANSPORT map of the same line (R and T from independently written
// element maps), the symplecticity of the concatenated matrix, and a
// LUMP's stored Lie map. Bends enter without edge angles: the TRANSPORT
// edge map's T(3,1,4) breaks symplecticity at second order, the Lie edge
// map does not (both agree in R with edges too).
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "tests/lie/lietest.h"

namespace {

class LmLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lietest::start(); }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

using lietest::ix;

TEST_F(LmLine, SecondOrderPartEqualsTheTransportMap) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\n"
      "QF: QUADRUPOLE, L=0.5, K1=1.2, TILT=0.1;\n"
      "QD: QUADRUPOLE, L=0.5, K1=-1.2;\n"
      "SF: SEXTUPOLE, L=0.2, K2=3;\n"
      "B1: SBEND, L=1.5, ANGLE=0.15, K1=0.05, HGAP=0.02, FINT=0.5;\n"
      "B2: SBEND, L=1.2, ANGLE=-0.1, K2=0.4;\n"
      "M1: MULTIPOLE, K1L=0.02, T1=0.2, K2L=0.3;\n"
      "D: DRIFT, L=1;\n"
      "CELL: LINE=(QF,D,B1,SF,D,QD,M1,B2,D);\n"
      "USE, CELL;\n"
      "TWISS;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  const int32_t lseq = refer[kRfLine];
  ASSERT_NE(lseq, 0);
  for (int i = kOwX; i < kOwDx; ++i) optic0.w[i] = 0.0;
  tmscnd(refer[kRfLine]);
  double rt[36], tt[216];
  for (int i = 0; i < 36; ++i) rt[i] = maptrn.rt[i];
  for (int i = 0; i < 216; ++i) tt[i] = maptrn.tt[i];
  const int top0 = wstack.top;
  lietest::Map m(3);
  lalump(3, refer[kRfLine], m.f.data(), m.r);
  EXPECT_EQ(wstack.top, top0);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(m.r[i], rt[i], 1e-12) << i;
  EXPECT_LT(lietest::symp_error(m.r), 1e-12);
  // z_i after the map to second order: (R z)_i + [f3, z_i](R z).
  for (int i = 1; i <= 6; ++i) {
    std::vector<double> zi(923, 0.0), g(923, 0.0), h(923, 0.0);
    zi[i - 1] = 1.0;
    pa6brk(m.f.data(), 3, zi.data(), 1, g.data());
    pa6xfm(g.data(), 2, m.r, h.data());
    for (int j = 1; j <= 6; ++j)
      for (int k = j; k <= 6; ++k) {
        int e[6] = {0, 0, 0, 0, 0, 0};
        e[j - 1] += 1;
        e[k - 1] += 1;
        const double want = (j == k ? 1.0 : 2.0) * tt[(i - 1) + 6 * (j - 1) + 36 * (k - 1)];
        EXPECT_NEAR(h[paxind(e, 6) - 1], want, 1e-11) << i << j << k;
      }
  }
}

TEST_F(LmLine, LumpStoresTheLieMapOfItsLine) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\n"
      "Q1: QUADRUPOLE, L=0.5, K1=0.7;\n"
      "S1: SEXTUPOLE, L=0.2, K2=5;\n"
      "DD: DRIFT, L=1.5;\n"
      "PART: LINE=(Q1,DD,S1,DD);\n"
      "LP: LUMP, LINE=PART, ORDER=9;\n"
      "USE, PART;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  const int32_t lump = zoqtest::bank("LP");
  ASSERT_NE(lump, 0);
  const int n = IQ(lump + kCmNval);
  EXPECT_DOUBLE_EQ(QD(lump + kCmCell * 2 + kCmVal), 3.7);
  const int32_t lm = LQ(lump - (n + 2));
  ASSERT_NE(lm, 0);
  EXPECT_EQ(IQ(lm + kBkNd), kLfHead + 2 * 923);
  for (int i = kOwX; i < kOwDx; ++i) optic0.w[i] = 0.0;
  lietest::Map m(6);
  lalump(6, refer[kRfLine], m.f.data(), m.r);
  for (int k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(QD(lm + kLfR + 2 * k), m.r[k]);
  for (int k = 0; k < 923; ++k) EXPECT_DOUBLE_EQ(QD(lm + kLfF + 2 * k), m.f[k]) << k;
  EXPECT_NE(m.f[ix(3, 0, 0, 0, 0, 0)], 0.0);
}

}  // namespace

namespace {

// Second-order coefficients T(i, j, k) of the map (R, f3) (symmetric in j, k).
void lie_t(const lietest::Map& m, double* t) {
  for (int i = 1; i <= 6; ++i) {
    std::vector<double> zi(923, 0.0), g(923, 0.0), h(923, 0.0);
    zi[i - 1] = 1.0;
    pa6brk(m.f.data(), 3, zi.data(), 1, g.data());
    pa6xfm(g.data(), 2, m.r, h.data());
    for (int j = 1; j <= 6; ++j)
      for (int k = 1; k <= 6; ++k) {
        int e[6] = {0, 0, 0, 0, 0, 0};
        e[j - 1] += 1;
        e[k - 1] += 1;
        t[(i - 1) + 6 * (j - 1) + 36 * (k - 1)] = h[paxind(e, 6) - 1] / (j == k ? 1.0 : 2.0);
      }
  }
}

TEST_F(LmLine, BendWithEdgesIsSymplecticAndCached) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\n"
      "BR: RBEND, L=1.2, ANGLE=-0.1, K2=0.4, E1=0.02, HGAP=0.03, FINT=0.4;\n"
      "C: LINE=(BR);\n"
      "USE, C;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  for (int i = kOwX; i < kOwDx; ++i) optic0.w[i] = 0.0;
  tmscnd(refer[kRfLine]);
  lietest::Map m(3);
  lalump(3, refer[kRfLine], m.f.data(), m.r);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(m.r[i], maptrn.rt[i], 1e-14) << i;
  // The Jacobian R + 2 T dz stays symplectic to first order in dz.
  double t[216];
  lie_t(m, t);
  for (int d = 0; d < 6; ++d) {
    const double eps = 1e-7;
    double jac[36];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        jac[j * 6 + i] = m.r[j * 6 + i] + 2.0 * eps * t[i + 6 * j + 36 * d];
    EXPECT_LT(lietest::symp_error(jac) / eps, 1e-6) << d;
  }
  // The bend's map is cached on the element and rebuilt when the momentum
  // changes.
  const int32_t lb = zoqtest::bank("BR");
  const int n = IQ(lb + kCmNval);
  const int32_t lt = LQ(lb - (n + 2));
  ASSERT_NE(lt, 0);
  EXPECT_EQ(IQ(lt + kBkNd), 544);
  refer[kRfElem] = lb;
  refer[kRfField] = 0;
  lietest::Map a(4), b(4);
  double el = 0.0;
  lmbend(4, el, a.f.data(), a.r);
  EXPECT_DOUBLE_EQ(el, 1.2);
  beaaux.w[kBaDeltap] = 1e-3;
  lmbend(4, el, b.f.data(), b.r);
  beaaux.w[kBaDeltap] = 0.0;
  EXPECT_NE(a.f[0], b.f[0]);
  lmbend(4, el, b.f.data(), b.r);
  for (int i = 0; i < patop(4); ++i) EXPECT_EQ(a.f[i], b.f[i]) << i;
}

// The bend's Lie map kept on the element: a state that differs from the
// kept one in one value the map reads (an attribute, a beam word, an
// option) gives what a rebuild gives (the kept map dropped), whichever
// state came first.
TEST_F(LmLine, BendCacheKeyHoldsEveryValueTheMapReads) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\n"
      "BK: SBEND, L=1.2, ANGLE=0.1, K1=0.02, E1=0.02, E2=0.03, TILT=0.01, &\n"
      "K2=0.4, H1=0.2, H2=0.1, HGAP=0.03, FINT=0.4, FINTX=0.3, K3=0.5;\n"
      "STOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  const int32_t lb = zoqtest::bank("BK");
  ASSERT_NE(lb, 0);
  const int n = IQ(lb + kCmNval);
  static LinkArea errors;
  lkreg(errors, "/LMKEYS/", 1);
  int32_t lf = 0;
  mzbook(2, lf, errors.at(0), 1, "FERR", 0, 0, 16, 4, 0);
  QD(lf + 5) = 1e-3;  // a gradient error
  auto get = [lb](int k) { return double(QD(lb + kCmCell * k + kCmVal)); };
  auto set = [lb](int k, double v) { QD(lb + kCmCell * k + kCmVal) = v; };
  struct Case {
    std::string name;
    std::function<void()> change;  // state b
    int code = kEcSbend;           // the bend's class in both states
    std::function<void()> base;    // both states, when given
  };
  std::vector<Case> cases;
  // (K3 and CSR are not read at this order; a bank keeps its class.)
  const char* attrs[] = {"L",  "ANGLE", "K1", "E1",   "E2",   "TILT",
                         "K2", "H1",    "H2", "HGAP", "FINT", "FINTX"};
  for (int k = 2; k <= 13; ++k)
    cases.push_back({attrs[k - 2], [get, set, k] { set(k, get(k) * 1.1 + 1e-3); }});
  auto word = [](double& w, double v) { return [&w, v] { w = v; }; };
  const Case more[] = {
      {"RBARC of a rectangular bend", [] { optlog.w[kOptRbarc] = !optlog.w[kOptRbarc]; }, kEcRbend},
      // The angle follows the beam's sign when BV asks it to.
      {"the beam's sign", [] { beaaux.w[kBaSign] = -1.0; }, kEcSbend,
       [lb] { IQ(lb + kCmCell * 16 + kCmVal) = 1; }},
      {"BV", [lb] { IQ(lb + kCmCell * 16 + kCmVal) = 1; }, kEcSbend,
       [] { beaaux.w[kBaSign] = -1.0; }},
      // Maps with field errors are not kept: neither served nor serving.
      {"a field error", [] { refer[kRfField] = errors[0]; }},
      {"momentum deviation", word(beaaux.w[kBaDeltap], 1e-3)},
      {"beta", word(beaaux.w[kBaBetaDp], 0.99)},
      {"gamma", word(beaaux.w[kBaGammaDp], 2.0e4)},
      {"sextupole scale", word(tmcomm.sextscale, 0.5)},
      {"order factor 1", word(beaaux.w[kBaOrdFac + 1], 0.9)},
      {"order factor 2", word(beaaux.w[kBaOrdFac + 2], 0.9)},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  std::vector<double> saved;
  for (int k = 2; k <= 14; ++k) saved.push_back(get(k));
  const bool rbarc = optlog.w[kOptRbarc];
  // The bend's map in state s (1: with the change), its cached map dropped
  // first when fresh.
  auto map = [&](const Case& c, int s, bool fresh) {
    lietest::beam(0.9999, 1.0e4);
    for (int k = 0; k <= 20; ++k) beaaux.w[kBaOrdFac + k] = 1.0;
    tmcomm.sextscale = 1.0;
    optlog.w[kOptRbarc] = rbarc;
    for (int k = 2; k <= 14; ++k) set(k, saved[k - 2]);
    IQ(lb + kCmSub) = c.code;
    IQ(lb + kCmCell * 16 + kCmVal) = 0;
    if (c.base) c.base();
    refer[kRfElem] = lb;
    refer[kRfField] = 0;
    if (s == 1) c.change();
    if (fresh && LQ(lb - (n + 2)) != 0) mzdrop(0, LQ(lb - (n + 2)), ".");
    lietest::Map m(4);
    double el = 0.0;
    lmbend(4, el, m.f.data(), m.r);
    std::vector<double> out(m.r, m.r + 36);
    out.insert(out.end(), m.f.begin(), m.f.begin() + patop(4));
    out.push_back(el);
    return out;
  };
  auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
    return std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = map(c, 0, true), b_after_a = map(c, 1, false);
    const auto b = map(c, 1, true), a_after_b = map(c, 0, false);
    EXPECT_FALSE(same(a, b)) << "the states give one map";
    EXPECT_TRUE(same(a, a_after_b));
    EXPECT_TRUE(same(b, b_after_a));
  }
  map(cases[0], 0, true);
}

// Off momentum the edges of a bend kick with the curvature h/(1 + delta)
// of the particle, in the Lie map as in the second-order map. A short bend
// (h = 0.1, L = 1 mm) is nearly its two edges: R(2,1) = h (tan E1 +
// tan E2)/(1 + delta) and R(4,3) = -h (tan psi1 + tan psi2)/(1 + delta),
// psi = E - (1 + sin^2 E) 2 FINT HGAP h/(1 + delta) / cos E, to the body's
// h^2 L = 1e-5 (at h the edge terms would be 5e-5 larger).
TEST_F(LmLine, BendEdgesOffMomentumFollowTheParticleCurvature) {
  zoqtest::run(
      "BEAM, PARTICLE=ELECTRON, ENERGY=3;\n"
      "B: SBEND, L=0.001, ANGLE=0.0001, E1=0.3, E2=0.2, HGAP=0.05, FINT=0.5;\n"
      "C: LINE=(B);\n"
      "USE, C;\nSTOP;\n");
  ASSERT_EQ(status.w[kStErr], 0);
  const int32_t lb = zoqtest::bank("B");
  refer[kRfElem] = lb;
  refer[kRfField] = 0;
  const double delta = 1e-3, he = 0.1 / (1.0 + delta);
  auto psi = [&](double e) {
    return e - (1.0 + std::sin(e) * std::sin(e)) * 2.0 * 0.5 * 0.05 * he / std::cos(e);
  };
  const double r21 = he * (std::tan(0.3) + std::tan(0.2));
  const double r43 = -he * (std::tan(psi(0.3)) + std::tan(psi(0.2)));
  beaaux.w[kBaDeltap] = delta;
  lietest::Map a(4);
  double el = 0.0;
  lmbend(4, el, a.f.data(), a.r);
  double orbit[6] = {0}, ek[6], re[36], te[216];
  bool fmap = false;
  tmbend(true, false, orbit, fmap, el, ek, re, te);
  beaaux.w[kBaDeltap] = 0.0;
  EXPECT_NEAR(a.r[1], r21, 2e-5);
  EXPECT_NEAR(re[1], r21, 2e-5);
  EXPECT_NEAR(a.r[3 + 6 * 2], r43, 2e-6);
  EXPECT_NEAR(re[3 + 6 * 2], r43, 2e-6);
}
}  // namespace
