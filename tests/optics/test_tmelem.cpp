// Element maps against closed forms and against each other (thick tends to
// thin, the momentum derivative of R against the chromatic T terms).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/su.h"
#include "optics/tm.h"
#include "store/mz.h"
#include "tests/support/elembank.h"
#include "track/tr.h"

namespace {

int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
int t3(int i, int j, int k) { return (i - 1) + 6 * (j - 1) + 36 * (k - 1); }

struct Map {
  double ek[6], re[36], te[216];
  bool fmap = false;
  double el = -1;
};

class Elements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::element_store(); }
  void SetUp() override {
    zoqtest::clear_beam();
    beaaux.w[kBaBetaDp] = 1.0;
    beaaux.w[kBaGammaDp] = 1.0e4;
    tmcomm.sextscale = 1.0;
    refer[kRfField] = 0;
  }
  // An element bank of class isp with real values (position, value).
  void element(int isp, std::initializer_list<std::pair<int, double>> vals, int n = 24) {
    zoqtest::element_bank(isp, vals, n, n, n);
  }
  Map map(bool fsec = true, bool ftrk = false, double* orbit = nullptr) {
    Map m;
    double z[6] = {0};
    tmmap(fsec, ftrk, orbit ? orbit : z, m.fmap, m.el, m.ek, m.re, m.te);
    return m;
  }
};

TEST_F(Elements, QuadrupoleClosedFormAndChromaticTerms) {
  const double k1 = 0.5, l = 1.2;
  element(kEcQuadrupole, {{2, l}, {3, k1}});
  Map m = map();
  EXPECT_TRUE(m.fmap);
  EXPECT_EQ(m.el, l);
  const double q = std::sqrt(k1);
  EXPECT_NEAR(m.re[r2(1, 1)], std::cos(q * l), 1e-15);
  EXPECT_NEAR(m.re[r2(1, 2)], std::sin(q * l) / q, 1e-15);
  EXPECT_NEAR(m.re[r2(2, 1)], -q * std::sin(q * l), 1e-15);
  EXPECT_NEAR(m.re[r2(3, 3)], std::cosh(q * l), 1e-15);
  EXPECT_NEAR(m.re[r2(4, 3)], q * std::sinh(q * l), 1e-15);
  // With beta = 1, pt = delta: 2 T(i,j,6) = dM(i,j)/d(delta), M(delta) the
  // closed-form off-momentum map in (x, px): u = (x, px/(1+delta)) turns by
  // the rotation of gradient k1/(1+delta).
  auto offmom = [&](double dp, double* mm) {
    const double kk = k1 / (1 + dp), qq = std::sqrt(kk);
    const double c = std::cos(qq * l), sn = std::sin(qq * l) / qq;
    const double ch = std::cosh(qq * l), sh = std::sinh(qq * l) / qq;
    mm[r2(1, 1)] = c;
    mm[r2(1, 2)] = sn / (1 + dp);
    mm[r2(2, 1)] = -kk * sn * (1 + dp);
    mm[r2(2, 2)] = c;
    mm[r2(3, 3)] = ch;
    mm[r2(3, 4)] = sh / (1 + dp);
    mm[r2(4, 3)] = kk * sh * (1 + dp);
    mm[r2(4, 4)] = ch;
  };
  const double eps = 1e-6;
  double mp[36] = {0}, mm[36] = {0};
  offmom(eps, mp);
  offmom(-eps, mm);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      if ((i - 1) / 2 != (j - 1) / 2) continue;
      const double d = (mp[r2(i, j)] - mm[r2(i, j)]) / (2 * eps);
      EXPECT_NEAR(2 * m.te[t3(i, j, 6)], d, 1e-8) << i << j;
    }
  EXPECT_EQ(m.te[t3(1, 6, 2)], m.te[t3(1, 2, 6)]);
}

TEST_F(Elements, QuadrupoleSeriesEdgeAndZeroStrength) {
  // sqrt(k1)*L just below and above 0.001: the two forms agree closely.
  const double l = 1.0;
  element(kEcQuadrupole, {{2, l}, {3, 0.999e-6}});
  Map a = map();
  element(kEcQuadrupole, {{2, l}, {3, 1.001e-6}});
  Map b = map();
  EXPECT_NEAR(a.re[r2(2, 1)], b.re[r2(2, 1)], 1e-8);
  EXPECT_NEAR(a.re[r2(1, 1)], b.re[r2(1, 1)], 1e-9);
  element(kEcQuadrupole, {{2, 2.0}});
  Map d = map();
  EXPECT_EQ(d.re[r2(1, 2)], 2.0);
  EXPECT_EQ(d.re[r2(2, 1)], 0.0);
  EXPECT_DOUBLE_EQ(d.te[t3(1, 2, 6)], -2.0 / 2.0);  // -dl/(2 beta) in the drift form
  element(kEcQuadrupole, {{2, 0.0}, {3, 1.0}});
  Map z = map();
  EXPECT_FALSE(z.fmap);
}

// Below sqrt|K1| L = 0.001 the map takes the series 1 -+ a/2, L (1 -+ a/6),
// a = K1 L^2: it must stay within its own truncation (a^2/24, L a^2/120)
// of cos, sin/k, cosh, sinh/k in both planes, for either sign of K1.
TEST_F(Elements, WeakQuadrupoleSeriesAtFullPrecision) {
  const struct {
    double k1, l;
  } cases[] = {{0.9e-6, 1.0}, {-0.9e-6, 1.0}, {4.0e-7, 1.5}, {-4.0e-7, 1.5}, {2.5e-9, 10.0}};
  for (const auto& c : cases) {
    element(kEcQuadrupole, {{2, c.l}, {3, c.k1}});
    Map m = map();
    const double q = std::sqrt(std::fabs(c.k1)), ql = q * c.l, a = std::fabs(c.k1) * c.l * c.l;
    ASSERT_LT(ql, 0.001);
    const double tc = 1.1 * a * a / 24 + 4e-16, ts = c.l * (1.1 * a * a / 120 + 4e-16);
    // Focusing plane (x for K1 > 0) and defocusing plane.
    const double cf = std::cos(ql), sf = std::sin(ql) / q;
    const double cd = std::cosh(ql), sd = std::sinh(ql) / q;
    const bool fx = c.k1 > 0;
    const double cx = fx ? cf : cd, sx = fx ? sf : sd, cy = fx ? cd : cf, sy = fx ? sd : sf;
    SCOPED_TRACE(::testing::Message() << "K1 " << c.k1 << " L " << c.l);
    EXPECT_NEAR(m.re[r2(1, 1)], cx, tc);
    EXPECT_NEAR(m.re[r2(2, 2)], cx, tc);
    EXPECT_NEAR(m.re[r2(1, 2)], sx, ts);
    EXPECT_NEAR(m.re[r2(2, 1)], -c.k1 * sx, std::fabs(c.k1) * ts);
    EXPECT_NEAR(m.re[r2(3, 3)], cy, tc);
    EXPECT_NEAR(m.re[r2(4, 4)], cy, tc);
    EXPECT_NEAR(m.re[r2(3, 4)], sy, ts);
    EXPECT_NEAR(m.re[r2(4, 3)], c.k1 * sy, std::fabs(c.k1) * ts);
  }
}

// The exit edge takes FINTX where it is 0 or more, FINT where it is negative
// (its default, -1): with K1 = 0 the vertical map of a sector bend is
// exit kick, drift L, entrance kick, each kick -h tan(psi), psi = E -
// (1 + sin^2 E) corr / cos E, corr = 2 h HGAP times the edge's integral.
TEST_F(Elements, ExitFringeIntegralAndItsDefault) {
  const double l = 1.5, ang = 0.12, h = ang / l, e1 = 0.05, e2 = 0.08, hgap = 0.04, fint = 0.6;
  auto kick = [&](double e, double integral) {
    const double corr = integral * 2 * h * hgap;
    const double sn = std::sin(e);
    return -h * std::tan(e - (1 + sn * sn) * corr / std::cos(e));
  };
  for (double fintx : {-1.0, 0.0, 0.3}) {
    element(kEcSbend, {{2, l}, {3, ang}, {5, e1}, {6, e2}, {11, hgap}, {12, fint}, {13, fintx}});
    Map m = map();
    const double k1 = kick(e1, fint), k2 = kick(e2, fintx >= 0 ? fintx : fint);
    SCOPED_TRACE(::testing::Message() << "FINTX " << fintx);
    EXPECT_NEAR(m.re[r2(3, 3)], 1 + l * k1, 1e-15);
    EXPECT_NEAR(m.re[r2(3, 4)], l, 1e-15);
    EXPECT_NEAR(m.re[r2(4, 3)], k1 + k2 + k2 * l * k1, 1e-15);
    EXPECT_NEAR(m.re[r2(4, 4)], 1 + k2 * l, 1e-15);
  }
}

TEST_F(Elements, TiltedQuadrupoleIsSkewAndSetsCoupling) {
  element(kEcQuadrupole, {{2, 1.0}, {3, 0.3}, {4, M_PI / 4}});
  Map m = map();
  EXPECT_EQ(stflag.w[0 /* coupling met */], 1);
  EXPECT_NEAR(m.re[r2(2, 3)], m.re[r2(4, 1)], 1e-15);
  EXPECT_GT(std::fabs(m.re[r2(2, 3)]), 0.1);
  double ri[36], p[36];
  m66inv(m.re, ri);
  m66mpy(ri, m.re, p);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(p[r2(i, k)], i == k ? 1.0 : 0.0, 1e-14);
}

TEST_F(Elements, ThickSextupoleTendsToThinMultipole) {
  const double k2l = 0.6, l = 1e-4;
  element(kEcSextupole, {{2, l}, {3, k2l / l}});
  Map s = map();
  element(kEcMultipole, {{7, k2l}});
  Map t = map();
  EXPECT_NEAR(2 * s.te[t3(2, 1, 1)], 2 * t.te[t3(2, 1, 1)], 1e-4);
  EXPECT_DOUBLE_EQ(t.te[t3(2, 1, 1)], -k2l / 2);
  EXPECT_DOUBLE_EQ(t.te[t3(4, 1, 3)], k2l / 2);
  // Sextupole with frac 0 but a length: fmap true, unit R.
  element(kEcSextupole, {{2, 1.0}, {3, 2.0}});
  Map f;
  double orb[6] = {0};
  tmsext(true, false, 0.0, orb, f.fmap, f.el, f.ek, f.re, f.te);
  EXPECT_TRUE(f.fmap);
  EXPECT_EQ(f.re[r2(1, 2)], 0.0);
}

TEST_F(Elements, MultipoleLinearTermsAndDipoleKick) {
  beaaux.w[kBaDeltap] = 0.01;
  element(kEcMultipole, {{5, 0.2}});  // K1L
  Map m = map();
  EXPECT_DOUBLE_EQ(m.re[r2(2, 1)], -0.2 / 1.01);
  EXPECT_DOUBLE_EQ(m.re[r2(4, 3)], 0.2 / 1.01);
  for (double v : m.te) EXPECT_EQ(v, 0.0);
  beaaux.w[kBaDeltap] = 0.0;
  element(kEcMultipole, {{3, 1e-3}});  // K0L, tracked
  double orb[6] = {0, 0, 0, 0, 0, 0.02};
  Map k = map(true, true, orb);
  EXPECT_DOUBLE_EQ(orb[1], 1e-3 * 0.02);  // dipr (pt/beta + delta)
  EXPECT_NE(k.re[r2(2, 6)], 0.0);
  EXPECT_EQ(k.re[r2(5, 1)], -k.re[r2(2, 6)]);
  double o0[6] = {0};
  map(true, true, o0);
  EXPECT_EQ(o0[1], 0.0);
  // Tilt pi/(2(n+1)) makes order 1 a pure skew quadrupole.
  element(kEcMultipole, {{5, 0.2}, {6, M_PI / 4}});
  Map sk = map();
  EXPECT_NEAR(sk.re[r2(2, 1)], 0.0, 1e-16);
  EXPECT_NEAR(sk.re[r2(2, 3)], -0.2, 1e-15);
  EXPECT_EQ(stflag.w[0 /* coupling met */], 1);
}

TEST_F(Elements, SolenoidFullTurnAndOctupoleWithoutTracking) {
  const double l = 2.0, ks = 2 * M_PI;  // ks*l/2 = 2 pi: co^2 = 1, si = 0
  element(kEcSolenoid, {{2, l}, {3, ks}});
  Map m = map();
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(m.re[r2(i, i)], 1.0, 1e-14);
  EXPECT_NEAR(m.re[r2(1, 3)], 0.0, 1e-14);
  EXPECT_EQ(stflag.w[0 /* coupling met */], 1);
  element(kEcOctupole, {{2, 1.5}, {3, 40.0}});
  Map o = map(true, false);
  element(kEcDrift, {{2, 1.5}});
  Map d = map(true, false);
  EXPECT_EQ(std::memcmp(o.re, d.re, sizeof o.re), 0);
  EXPECT_EQ(std::memcmp(o.te, d.te, sizeof o.te), 0);
}

// With the orbit tracked: half kick, drift, half kick, each kick
// dpx = -K3L/12 (x^3 - 3 x y^2), dpy = -K3L/12 (y^3 - 3 x^2 y).
TEST_F(Elements, OctupoleTracksTheOrbitThroughTwoHalfKicks) {
  const double l = 0.5, k3 = 800.0, k3l = k3 * l;
  element(kEcOctupole, {{2, l}, {3, k3}});
  double orbit[6] = {0.01, 0.0, 0.02, 0.0, 0.0, 0.0};
  map(true, true, orbit);
  double x = 0.01, px = 0.0, y = 0.02, py = 0.0;
  auto kick = [&] {
    px -= k3l / 12 * (x * x * x - 3 * x * y * y);
    py -= k3l / 12 * (y * y * y - 3 * x * x * y);
  };
  kick();
  x += l * px;
  y += l * py;
  kick();
  EXPECT_NEAR(orbit[0], x, 1e-17);
  EXPECT_NEAR(orbit[1], px, 1e-17);
  EXPECT_NEAR(orbit[2], y, 1e-17);
  EXPECT_NEAR(orbit[3], py, 1e-17);
}

TEST_F(Elements, MarkersKeepFmapAndDriftOfZeroLength) {
  element(kEcMarker, {});
  Map m;
  m.fmap = true;
  double z[6] = {0};
  tmmap(true, false, z, m.fmap, m.el, m.ek, m.re, m.te);
  EXPECT_TRUE(m.fmap);
  EXPECT_EQ(m.re[r2(1, 2)], 0.0);
  element(kEcDrift, {{2, 0.0}});
  Map d = map();
  EXPECT_FALSE(d.fmap);
  for (double v : d.te) EXPECT_EQ(v, 0.0);
}

TEST_F(Elements, SeparatorCavityRotationsCorrectors) {
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfPc] = 10.0;
  beaaux.w[kBaGammaDp] = 2.0;  // a consistent beta and gamma for the path-length terms
  beaaux.w[kBaBetaDp] = std::sqrt(0.75);
  element(kEcElseparator, {{2, 1.0}, {3, 5.0}});
  Map s = map(true, false);
  element(kEcDrift, {{2, 1.0}});
  Map d = map(true, false);
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(s.re[i], d.re[i], 1e-15) << i;  // not tracked: a drift
  beaaux.w[kBaGammaDp] = 1.0e4;
  beaaux.w[kBaBetaDp] = 1.0;
  // RF off or zero voltage: a drift, no RF flag.
  element(kEcRfcavity, {{2, 2.0}, {3, 1.0}, {4, 0.25}, {5, 200.0}});
  Map rf = map(true, false);
  EXPECT_EQ(stflag.w[kSfRfMet], 0);
  EXPECT_EQ(rf.re[r2(1, 2)], 2.0);
  // RF on, zero length: the thin kick alone, about t = 0 from the orbit.
  stflag.w[kSfRfOn] = 1;
  element(kEcRfcavity, {{3, 10.0}, {4, 0.25}, {5, 200.0}});
  double orb[6] = {0};
  Map k = map(true, true, orb);
  const double vrf = 10.0 * 0.001 / 10.0;
  EXPECT_EQ(stflag.w[kSfRfMet], 1);
  EXPECT_DOUBLE_EQ(orb[5], vrf);  // sin(2 pi 0.25) = 1
  EXPECT_DOUBLE_EQ(k.ek[5], vrf);
  EXPECT_NEAR(k.re[r2(6, 5)], 0.0, 1e-18);
  // Rotations.
  element(kEcSrot, {{3, 0.3}});
  Map r = map();
  EXPECT_DOUBLE_EQ(r.re[r2(1, 3)], std::sin(0.3));
  EXPECT_DOUBLE_EQ(r.re[r2(3, 1)], -std::sin(0.3));
  element(kEcYrot, {{3, 0.0}});
  Map y;
  y.fmap = true;
  double z[6] = {0};
  tmmap(true, false, z, y.fmap, y.el, y.ek, y.re, y.te);
  EXPECT_FALSE(y.fmap);
  // Correctors: not tracked, a drift; tracked with zero length, the full kick.
  element(kEcHkicker, {{2, 0.0}, {3, 2e-4}});
  Map c0 = map(true, false);
  EXPECT_FALSE(c0.fmap);
  double o[6] = {0};
  Map c1 = map(true, true, o);
  EXPECT_TRUE(c1.fmap);
  EXPECT_DOUBLE_EQ(o[1], 2e-4);
  EXPECT_EQ(o[3], 0.0);
  // A horizontal corrector with a vertical setting in its corrector bank.
  int32_t lc = 0;
  mzbook(2, lc, refer.at(5), 1, "DCOR", 0, 0, 18, 0, 0);
  QD(lc + 3) = 1e-4;
  stflag.w[kSfCorr] = 1;
  double o2[6] = {0};
  map(true, true, o2);
  EXPECT_DOUBLE_EQ(o2[3], 1e-4);
  EXPECT_DOUBLE_EQ(o2[1], 2e-4);
  refer[kRfCorr] = 0;
}

TEST_F(Elements, SectorBendClosedForm) {
  beaaux.w[kBaGammaDp] = 3.0;
  beaaux.w[kBaBetaDp] = std::sqrt(1.0 - 1.0 / 9.0);
  const double bs = beaaux.w[kBaBetaDp], gs = 3.0;
  const double l = 2.0, ang = 0.3, h = ang / l;
  element(kEcSbend, {{2, l}, {3, ang}});
  Map m = map();
  EXPECT_TRUE(m.fmap);
  EXPECT_NEAR(m.re[r2(1, 1)], std::cos(h * l), 1e-15);
  EXPECT_NEAR(m.re[r2(1, 2)], std::sin(h * l) / h, 1e-15);
  EXPECT_NEAR(m.re[r2(1, 6)], (1 - std::cos(h * l)) / (h * bs), 1e-15);
  EXPECT_NEAR(m.re[r2(5, 6)], l / (bs * gs * bs * gs) - (h * l - std::sin(h * l)) / (h * bs * bs),
              1e-15);
  EXPECT_DOUBLE_EQ(synch.w[kSyLength], l);
  EXPECT_DOUBLE_EQ(synch.w[kSyCurv], h);
  double ri[36], p[36];
  m66inv(m.re, ri);
  m66mpy(ri, m.re, p);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(p[r2(i, k)], i == k ? 1.0 : 0.0, 1e-14);
}

TEST_F(Elements, RectangularBendIsSectorWithHalfAngleEdges) {
  const double l = 1.5, ang = 0.2;
  element(kEcRbend, {{2, l}, {3, ang}, {4, 0.05}, {11, 0.03}, {12, 0.5}, {13, -1.0}});
  Map r = map();
  element(
      3,
      {{2, l}, {3, ang}, {4, 0.05}, {5, ang / 2}, {6, ang / 2}, {11, 0.03}, {12, 0.5}, {13, -1.0}});
  Map s = map();
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(r.re[i], s.re[i], 1e-15) << i;
  for (int i = 0; i < 216; ++i) EXPECT_NEAR(r.te[i], s.te[i], 1e-14) << i;
  // With the arc option the length grows by an2/sin(an2).
  optlog.w[kOptRbarc] = true;
  element(kEcRbend, {{2, l}, {3, ang}});
  Map a = map();
  optlog.w[kOptRbarc] = false;
  EXPECT_DOUBLE_EQ(a.el, l * (ang / 2) / std::sin(ang / 2));
  // The edges focus vertically: a fringe integral changes R(4,3) only.
  element(kEcSbend, {{2, l}, {3, ang}, {5, 0.1}, {6, 0.1}});
  Map e0 = map();
  element(kEcSbend, {{2, l}, {3, ang}, {5, 0.1}, {6, 0.1}, {11, 0.05}, {12, 0.5}, {13, 0.0}});
  Map e1 = map();
  EXPECT_EQ(e0.re[r2(1, 1)], e1.re[r2(1, 1)]);
  EXPECT_NE(e0.re[r2(4, 3)], e1.re[r2(4, 3)]);
}

// A bend met again takes its map from a memo: the same values give the same
// bits as computing it afresh, and a change of the beam, the momentum, the
// sextupole scale or the element itself is never answered from it.
TEST_F(Elements, RepeatedBendMapsEqualFreshOnes) {
  auto bend = [this](double k2) {
    element(kEcSbend, {{2, 1.7},
                       {3, 0.21},
                       {4, 0.03},
                       {5, 0.04},
                       {6, -0.02},
                       {7, 0.01},
                       {8, k2},
                       {9, 0.3},
                       {11, 0.02},
                       {12, 0.5}});
  };
  auto bits_equal = [](const Map& a, const Map& b) {
    return std::memcmp(a.ek, b.ek, sizeof a.ek) == 0 && std::memcmp(a.re, b.re, sizeof a.re) == 0 &&
           std::memcmp(a.te, b.te, sizeof a.te) == 0;
  };
  for (int n = 0; n <= 20; ++n) beaaux.w[kBaOrdFac + n] = 1.0;
  bend(0.4);
  const Map first = map();
  EXPECT_TRUE(bits_equal(map(), first));
  // Each change gives another map; going back gives the first bits again.
  struct Change {
    double* word;
    double value;
  } changes[] = {{&beaaux.w[kBaGammaDp], 2.0e4}, {&beaaux.w[kBaBetaDp], 0.999},
                 {&beaaux.w[kBaDeltap], 1e-3},   {&beaaux.w[kBaDpEta], 1e-4},
                 {&tmcomm.sextscale, 0.5},       {&beaaux.w[kBaOrdFac + 1], 0.9}};
  for (const Change& c : changes) {
    const double saved = *c.word;
    *c.word = c.value;
    EXPECT_FALSE(bits_equal(map(), first)) << c.value;
    *c.word = saved;
    EXPECT_TRUE(bits_equal(map(), first)) << c.value;
  }
  bend(0.5);
  EXPECT_FALSE(bits_equal(map(), first));
  // Enough other bends to push the first one out: computed afresh, same bits.
  for (int n = 1; n <= 12; ++n) {
    element(kEcSbend, {{2, 1.0 + n}, {3, 0.1}});
    map();
  }
  bend(0.4);
  EXPECT_TRUE(bits_equal(map(), first));
  // The coupling flag of a tilted bend is raised on every call.
  stflag.w[kSfCoupled] = 0;
  map();
  EXPECT_EQ(stflag.w[kSfCoupled], 1);
}

TEST_F(Elements, TiltedBendBendsVertically) {
  element(kEcSbend, {{2, 1.0}, {3, 0.1}, {7, M_PI / 2}});
  Map m = map();
  EXPECT_EQ(stflag.w[0 /* coupling met */], 1);
  EXPECT_NEAR(m.re[r2(1, 6)], 0.0, 1e-16);
  EXPECT_GT(std::fabs(m.re[r2(3, 6)]), 1e-3);
}

TEST_F(Elements, SkewGradientBendWithoutSkewIsTheSectorBend) {
  const double l = 1.2, ang = 0.25, k1 = 0.4;
  element(kEcGbend, {{2, l}, {3, ang}, {4, k1}});
  Map g = map();
  element(kEcSbend, {{2, l}, {3, ang}, {4, k1}});
  Map s = map();
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(g.re[i], s.re[i], 1e-14) << i;
  // A skew gradient couples the planes symplectically.
  element(kEcGbend, {{2, l}, {3, ang}, {4, k1}, {8, 0.2}});
  Map c = map();
  EXPECT_NE(c.re[r2(1, 3)], 0.0);
  double ri[36], p[36];
  m66inv(c.re, ri);
  m66mpy(ri, c.re, p);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(p[r2(i, k)], i == k ? 1.0 : 0.0, 1e-13);
}

TEST_F(Elements, MisalignmentMaps) {
  beaaux.w[kBaGammaDp] = 2.0;
  beaaux.w[kBaBetaDp] = std::sqrt(0.75);
  const double bs = beaaux.w[kBaBetaDp];
  element(kEcDrift, {{2, 3.0}});
  int32_t la = 0;
  mzbook(2, la, refer.at(1), 1, "EALI", 0, 0, 12, 4, 0);
  double re[36], te[216];
  double orb[6] = {1e-3, 2e-4, -1e-3, 0, 0, 0}, out[6];
  tmali1(1, true, orb, out, re, te);
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(re[r2(i, k)], i == k ? 1.0 : 0.0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], orb[k]);
  // DX: the entrance moves x by -DX, the exit of a straight element back by +DX.
  QD(la + kEaDx) = 2e-3;
  double z[6] = {0};
  tmali1(1, false, z, z, re, te);
  EXPECT_DOUBLE_EQ(z[0], -2e-3);
  tmali2(1, false, z, z, re, te);
  EXPECT_NEAR(z[0], 0.0, 1e-18);
  // DS alone.
  QD(la + kEaDx) = 0.0;
  QD(la + kEaDs) = 0.01;
  double z2[6] = {0};
  tmali1(1, false, z2, z2, re, te);
  EXPECT_DOUBLE_EQ(re[r2(1, 2)], 0.01);
  EXPECT_DOUBLE_EQ(re[r2(3, 4)], 0.01);
  EXPECT_DOUBLE_EQ(re[r2(5, 6)], -0.01 / (bs * 2.0 * bs * 2.0));
  EXPECT_DOUBLE_EQ(z2[4], -0.01 / bs);
  refer[kRfAli] = 0;
}

TEST_F(Elements, BendGeometryAndSurveyAngles) {
  double el, arc, ve[3], we[9];
  element(kEcSbend, {{2, 2.0}, {3, M_PI / 2}});
  suelem(el, arc, ve, we);
  EXPECT_NEAR(ve[0], -4.0 / M_PI, 1e-15);
  EXPECT_NEAR(ve[2], 4.0 / M_PI, 1e-15);
  EXPECT_EQ(el, 2.0);
  EXPECT_EQ(arc, 2.0);
  element(kEcRbend, {{2, 2.0}, {3, M_PI / 2}});
  suelem(el, arc, ve, we);
  EXPECT_NEAR(ve[0], -std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(ve[2], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(arc, M_PI / (2 * std::sin(M_PI / 4)), 1e-15);
  element(kEcSbend, {{2, 2.0}, {3, M_PI / 2}, {7, M_PI / 2}});
  suelem(el, arc, ve, we);
  EXPECT_NEAR(ve[0], 0.0, 1e-15);
  EXPECT_NEAR(ve[1], -4.0 / M_PI, 1e-15);
  // Any tilt: the frame of the plain bend turned about s, W = T W0 T' and
  // V = T V0, T the rotation by the tilt.
  {
    const double a = 0.3, p = 0.4, len = 2.0, rho = len / a;
    element(kEcSbend, {{2, len}, {3, a}, {7, p}});
    suelem(el, arc, ve, we);
    const double w0[3][3] = {{std::cos(a), 0, -std::sin(a)},
                             {0, 1, 0},
                             {std::sin(a), 0, std::cos(a)}};
    const double t[3][3] = {{std::cos(p), -std::sin(p), 0},
                            {std::sin(p), std::cos(p), 0},
                            {0, 0, 1}};
    const double v0[3] = {rho * (std::cos(a) - 1), 0, rho * std::sin(a)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(ve[i], t[i][0] * v0[0] + t[i][1] * v0[1] + t[i][2] * v0[2], 1e-15) << i;
      for (int j = 0; j < 3; ++j) {
        double x = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int m = 0; m < 3; ++m) x += t[i][k] * w0[k][m] * t[j][m];
        EXPECT_NEAR(we[3 * j + i], x, 1e-15) << i << j;
      }
    }
  }
  double w[9];
  sumtrx(0.4, -0.3, 1.2, w);
  double th = 0.4, ph = 0.0, ps = 1.2;
  suangl(w, th, ph, ps);
  EXPECT_NEAR(th, 0.4, 1e-15);
  EXPECT_NEAR(ph, -0.3, 1e-15);
  EXPECT_NEAR(ps, 1.2, 1e-15);
  // Continuity: previous theta 3.1 and an atan2 value of -3.1.
  sumtrx(-3.1, 0.0, 0.0, w);
  th = 3.1;
  ps = 0.0;
  suangl(w, th, ph, ps);
  EXPECT_NEAR(th, 2 * M_PI - 3.1, 1e-14);
}

}  // namespace

namespace {

// Kick of an elliptic Gaussian bunch by its integral form (independent of
// the complex error function): phi_x = fk x I(3/2, 1/2), phi_y = fk y I(1/2, 3/2).
void gauss_kick(double fk, double sx, double sy, double x, double y, double& px, double& py) {
  // q = c u/(1-u) over (0, 1), c at the bunch's scale; midpoint rule.
  const int n = 400000;
  const double c = 2 * sx * sy;
  double ix = 0, iy = 0;
  for (int k = 0; k < n; ++k) {
    const double u = (k + 0.5) / n, q = c * u / (1 - u), dq = c / ((1 - u) * (1 - u)) / n;
    const double a = 2 * sx * sx + q, b = 2 * sy * sy + q;
    const double e = std::exp(-x * x / a - y * y / b);
    ix += e / (a * std::sqrt(a) * std::sqrt(b)) * dq;
    iy += e / (std::sqrt(a) * b * std::sqrt(b)) * dq;
  }
  px = fk * x * ix;
  py = fk * y * iy;
}

TEST_F(Elements, BeamBeamKicksAndStoreMode) {
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfNpart] = 1.0;
  beaaux.w[kBaArad] = 0.5;
  beaaux.w[kBaGammaDp] = 1.0;   // fk = 2 * 0.5 * strength / 1 = strength
  optlog.w[kOptBbKick] = true;  // kick the orbit
  // No opposing charge: the identity, fmap true.
  element(kEcBeambeam, {{3, 1e-3}, {4, 1e-3}});
  Map z = map(true, true);
  EXPECT_TRUE(z.fmap);
  EXPECT_EQ(z.re[r2(2, 1)], 0.0);
  // Round bunch: focusing fk/(2 sigma^2) at the centre, the line-charge kick far out.
  const double fk = 3e-6, s = 1e-3;
  element(kEcBeambeam, {{3, s}, {4, s}, {7, fk}});
  double o[6] = {0};
  Map c = map(true, true, o);
  EXPECT_DOUBLE_EQ(c.re[r2(2, 1)], fk / (2 * s * s));
  EXPECT_EQ(o[1], 0.0);
  double far[6] = {20 * s, 0, 0, 0, 0, 0};
  map(true, true, far);
  EXPECT_DOUBLE_EQ(far[1], fk / (20 * s));
  // Elliptic bunch against the integral form; the map is its derivative.
  const double sx = 2e-3, sy = 0.5e-3, x = 1.5e-3, y = -0.4e-3;
  element(kEcBeambeam, {{3, sx}, {4, sy}, {7, fk}});
  double px, py, e[6] = {x, 0, y, 0, 0, 0};
  gauss_kick(fk, sx, sy, x, y, px, py);
  Map m = map(true, true, e);
  EXPECT_NEAR(e[1], px, 1e-6 * std::fabs(px));
  EXPECT_NEAR(e[3], py, 1e-6 * std::fabs(py));
  const double h = 1e-6;
  double pxp, pyp, pxm, pym;
  gauss_kick(fk, sx, sy, x + h, y, pxp, pyp);
  gauss_kick(fk, sx, sy, x - h, y, pxm, pym);
  EXPECT_NEAR(m.re[r2(2, 1)], (pxp - pxm) / (2 * h), 1e-4 * std::fabs(m.re[r2(2, 1)]));
  EXPECT_NEAR(m.re[r2(4, 1)], (pyp - pym) / (2 * h), 1e-4 * std::fabs(m.re[r2(4, 1)]));
  // Taller than wide: the other branch, same integral.
  element(kEcBeambeam, {{3, sy}, {4, sx}, {7, fk}});
  double e2[6] = {y, 0, x, 0, 0, 0};
  map(true, true, e2);
  EXPECT_NEAR(e2[1], py, 1e-6 * std::fabs(py));
  EXPECT_NEAR(e2[3], px, 1e-6 * std::fabs(px));
  // Store mode without the kick switch: positions recorded, the orbit untouched.
  optlog.w[kOptBbKick] = false;
  optlog.w[kOptWarn] = true;
  element(kEcBeambeam, {{3, sx}, {4, sy}, {7, fk}});
  bbcommi.w[kBbCount] = 198;
  bbcommi.w[kBbStore] = 1;
  const int warn = status.w[kStWarn];
  for (int pos = 1; pos <= 3; ++pos) {
    bbcommi.w[kBbCurrent] = 100 + pos;
    double r[6] = {x, 0, y, 0, 0, 0};
    map(true, true, r);
    EXPECT_EQ(r[1], 0.0);
  }
  EXPECT_EQ(bbcommi.w[kBbCount], 200);
  EXPECT_EQ(bbcommi.w[kBbPos + 199], 102);
  EXPECT_NEAR(bbcommr.w[199][0], px, 1e-6 * std::fabs(px));
  EXPECT_EQ(status.w[kStWarn], warn + 1);
  bbcommi.w[kBbCount] = bbcommi.w[kBbStore] = 0;
}

TEST_F(Elements, LinacCavityEnergyAndDamping) {
  beaflt.w[kBfMass] = 0.000510998950;
  beaflt.w[kBfEnergy] = 1.0;
  beaflt.w[kBfNpart] = 1e10;
  // Zero gain, voltage error and loss: a drift, the energy kept.
  element(kEcLcavity, {{2, 2.0}, {6, 1300.0}});
  Map d = map();
  EXPECT_EQ(d.re[r2(1, 2)], 2.0);
  EXPECT_EQ(beaflt.w[kBfEnergy], 1.0);
  EXPECT_EQ(stflag.w[kSfRfMet], 0);
  // On crest: 100 MeV over 2 m; the transverse determinant is E/E'.
  element(kEcLcavity, {{2, 2.0}, {4, 100.0}, {6, 1300.0}});
  Map m = map();
  EXPECT_EQ(stflag.w[kSfRfMet], 1);
  EXPECT_DOUBLE_EQ(beaflt.w[kBfEnergy], 1.1);
  EXPECT_DOUBLE_EQ(m.re[r2(6, 6)], 1.0 / 1.1);
  const double det = m.re[r2(1, 1)] * m.re[r2(2, 2)] - m.re[r2(1, 2)] * m.re[r2(2, 1)];
  EXPECT_NEAR(det, 1.0 / 1.1, 1e-7);
  for (int i = 0; i < 216; ++i) {
    const int a = i % 6, j = (i / 6) % 6, k = i / 36;
    EXPECT_EQ(m.te[i], m.te[a + 6 * k + 36 * j]);
  }
  // The next cavity starts from there; half the length gains half.
  double orb[6] = {0};
  bool fmap;
  double el, ek[6], re[36], te[216];
  tmlcav(true, false, 0.5, orb, fmap, el, ek, re, te);
  EXPECT_DOUBLE_EQ(beaflt.w[kBfEnergy], 1.15);
  // A tiny gain: R(1,2) is the length exactly.
  beaflt.w[kBfEnergy] = 1.0;
  element(kEcLcavity, {{2, 2.0}, {4, 1e-4}, {6, 1300.0}});
  Map t = map();
  EXPECT_EQ(t.re[r2(1, 2)], 2.0);
  EXPECT_NEAR(t.re[r2(2, 1)], 0.0, 1e-12);  // only the edges' rounding
  // cos(psi) = 0 with a loss: finite, the determinant still E/E', one warning.
  beaflt.w[kBfEnergy] = 1.0;
  optlog.w[kOptWarn] = true;
  const int warn = status.w[kStWarn];
  element(kEcLcavity, {{2, 2.0}, {4, 100.0}, {5, 0.25}, {6, 1300.0}, {7, 1e12}});
  Map z = map();
  EXPECT_EQ(status.w[kStWarn], warn + 1);
  const double e1 = beaflt.w[kBfEnergy];
  EXPECT_LT(e1, 1.0);
  for (double v : z.re) EXPECT_TRUE(std::isfinite(v));
  const double dz = z.re[r2(1, 1)] * z.re[r2(2, 2)] - z.re[r2(1, 2)] * z.re[r2(2, 1)];
  EXPECT_NEAR(dz, 1.0 / e1, 1e-9);
  beaflt.w[kBfEnergy] = 1.0;
}

TEST_F(Elements, LinacCavityThatStopsTheBeamFails) {
  beaflt.w[kBfMass] = 0.000510998950;
  beaflt.w[kBfNpart] = 0.0;
  struct Case {
    double gain;  // MeV over 2 m, on crest
    double frac;
    bool stops;
    double energy;  // beam energy after the map
  };
  // Exit energies 1 - 0.9995 = 0.0005 (below the rest energy), -0.5, and
  // 0.0006 and 0.25 (above it).
  const Case cases[] = {{-999.5, 1.0, true, 1.0},
                        {-1500.0, 1.0, true, 1.0},
                        {-999.4, 1.0, false, 0.0006},
                        {-1500.0, 0.5, false, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    beaflt.w[kBfEnergy] = 1.0;
    status.w[kStErr] = 0;
    const int fails = status.w[kStFail];
    element(kEcLcavity, {{2, 2.0}, {4, c.gain}, {6, 1300.0}});
    double orb[6] = {0};
    EXPECT_EQ(tmlstop(c.frac, orb), c.stops);
    bool fmap = false;
    double el, ek[6], re[36], te[216];
    tmlcav(true, false, c.frac, orb, fmap, el, ek, re, te);
    EXPECT_TRUE(fmap);
    EXPECT_NEAR(beaflt.w[kBfEnergy], c.energy, 1e-12);
    EXPECT_EQ(status.w[kStErr], c.stops ? 1 : 0);
    EXPECT_EQ(status.w[kStFail], fails + (c.stops ? 1 : 0));
    for (double v : re) EXPECT_TRUE(std::isfinite(v));
    // Stopped: the cavity is a drift over its length.
    if (c.stops) {
      EXPECT_EQ(re[r2(1, 2)], 2.0 * c.frac);
    }
  }
  // A second stop in the same command adds no further error.
  beaflt.w[kBfEnergy] = 1.0;
  status.w[kStErr] = 0;
  const int fails = status.w[kStFail];
  element(kEcLcavity, {{2, 2.0}, {4, -1500.0}, {6, 1300.0}});
  EXPECT_TRUE(map().fmap);
  EXPECT_TRUE(map().fmap);
  EXPECT_EQ(status.w[kStFail], fails + 1);
  status.w[kStErr] = 0;
  beaflt.w[kBfEnergy] = 1.0;
}

}  // namespace

namespace {

struct ClassCase {
  const char* name;
  int isp;
  std::initializer_list<std::pair<int, double>> vals;
  bool symplectic;
};

// One element of every class with a map of its own.
const ClassCase kClasses[] = {
    {"drift", 1, {{2, 1.3}}, true},
    {"rbend",
     2,
     {{2, 1.5}, {3, 0.2}, {4, 0.05}, {7, 0.1}, {11, 0.03}, {12, 0.5}, {13, -1.0}},
     true},
    {"sbend", 3, {{2, 1.2}, {3, 0.15}, {4, 0.1}, {5, 0.05}, {6, 0.07}, {7, 0.1}, {10, 0.3}}, true},
    {"gbend", 26, {{2, 1.2}, {3, 0.25}, {4, 0.4}, {8, 0.2}}, true},
    {"quadrupole", 5, {{2, 0.8}, {3, 0.4}, {4, 0.2}}, true},
    {"sextupole", 6, {{2, 0.4}, {3, 2.0}, {4, 0.1}}, true},
    {"octupole", 7, {{2, 0.3}, {3, 20.0}}, true},
    {"multipole", 8, {{5, 0.1}, {7, 0.5}, {8, 0.2}, {9, 3.0}}, true},
    {"solenoid", 9, {{2, 1.0}, {3, 0.5}}, true},
    {"rfcavity", 10, {{2, 0.5}, {3, 5.0}, {4, 0.1}, {5, 200.0}}, true},
    {"separator", 11, {{2, 1.0}, {3, 5.0}}, true},
    {"srot", 12, {{3, 0.3}}, true},
    {"yrot", 13, {{3, 0.02}}, true},
    {"hkicker", 14, {{2, 0.2}, {3, 1e-4}}, true},
    {"kicker", 15, {{2, 0.2}, {3, 1e-4}, {4, -2e-4}}, true},
    {"vkicker", 16, {{2, 0.2}, {3, 1e-4}}, true},
    {"beambeam", 22, {{3, 2e-3}, {4, 1e-3}, {7, 3e-6}}, true},
    {"lcavity", 27, {{2, 2.0}, {4, 100.0}, {5, 0.05}, {6, 1300.0}}, false},
};

TEST_F(Elements, EveryClassHasTSymmetricAndSymplecticMapsInvert) {
  beaflt.w[kBfMass] = 0.938;
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfPc] = 10.0;
  beaflt.w[kBfNpart] = 1.0;
  beaaux.w[kBaArad] = 0.5;
  beaaux.w[kBaGammaDp] = 2.0;
  beaaux.w[kBaBetaDp] = std::sqrt(0.75);
  beaaux.w[kBaBeta] = std::sqrt(0.75);
  stflag.w[kSfRfOn] = 1;  // RF on
  for (const ClassCase& c : kClasses) {
    beaflt.w[kBfEnergy] = 20.0;
    // About an orbit off the axis: T as built, R re-expanded.
    element(c.isp, c.vals);
    double orbit[6] = {1e-3, -2e-4, 5e-4, 1e-4, 1e-3, 1e-3};
    Map t = map(true, true, orbit);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 6; ++k)
          // The tilt rotates the two indices in turn: equal to rounding.
          ASSERT_NEAR(t.te[t3(i, j, k)], t.te[t3(i, k, j)], 1e-14 * std::fabs(t.te[t3(i, j, k)]))
              << c.name << " T" << i << j << k;
    if (!c.symplectic) continue;
    // About the axis: the inverse after the map is the identity to second order.
    beaflt.w[kBfEnergy] = 20.0;
    Map m = map(true, false);
    double ri[36], ti[216], rd[36], td[216];
    tminv(m.re, m.te, ri, ti);
    tmcat(true, ri, ti, m.re, m.te, rd, td);
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR(rd[r2(i, k)], i == k ? 1.0 : 0.0, 1e-12) << c.name << " R" << i << k;
    for (int i = 0; i < 216; ++i) EXPECT_NEAR(td[i], 0.0, 1e-11) << c.name << " T" << i;
  }
  stflag.w[kSfRfOn] = 0;
}

// A Hamiltonian map is symplectic to second order as well: with
// U_k(i,j) = 2 T(i,j,k), the Jacobian R + sum_k U_k z_k keeps J' S J = S to
// first order in z, so R' S U_k + U_k' S R = 0: R' S U_k is symmetric.
TEST_F(Elements, EveryClassIsSymplecticToSecondOrder) {
  beaflt.w[kBfMass] = 0.938;
  beaflt.w[kBfCharge] = 1.0;
  beaflt.w[kBfPc] = 10.0;
  beaflt.w[kBfNpart] = 1.0;
  beaaux.w[kBaArad] = 0.5;
  beaaux.w[kBaGammaDp] = 2.0;
  beaaux.w[kBaBetaDp] = std::sqrt(0.75);
  beaaux.w[kBaBeta] = std::sqrt(0.75);
  stflag.w[kSfRfOn] = 1;
  auto s = [](int i, int j) {  // the unit form, pairs (1,2) (3,4) (5,6)
    if ((i - 1) / 2 != (j - 1) / 2 || i == j) return 0.0;
    return i % 2 == 1 ? 1.0 : -1.0;
  };
  auto check = [&](const ClassCase& c) {
    beaflt.w[kBfEnergy] = 20.0;
    element(c.isp, c.vals);
    Map m = map(true, false);
    for (int k = 1; k <= 6; ++k) {
      double rsu[36] = {0};  // R' S U_k
      for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
          for (int l = 1; l <= 6; ++l)
            for (int n = 1; n <= 6; ++n)
              rsu[r2(i, j)] += m.re[r2(l, i)] * s(l, n) * 2 * m.te[t3(n, j, k)];
      for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
          EXPECT_NEAR(rsu[r2(i, j)], rsu[r2(j, i)], 1e-12)
              << c.name << " k" << k << " (" << i << j << ")";
    }
  };
  // The edge terms of a bend are not symplectic at second order and every
  // bend of the table has edges: a sector bend without them stands in.
  for (const ClassCase& c : kClasses)
    if (c.symplectic && c.isp != 2 && c.isp != 3) check(c);
  check({"sector bend", 3, {{2, 1.2}, {3, 0.15}, {4, 0.1}, {7, 0.1}, {8, 0.4}}, true});
  stflag.w[kSfRfOn] = 0;
}

}  // namespace
