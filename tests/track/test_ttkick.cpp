// Tracking kernels against plain reference sums and closed forms: the
// second-order map, rotations, the thin dipole, zero-length elements, the
// misalignment pair, the photon draw's edge cases and its mean loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/rn.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "store/mz.h"
#include "tests/support/elembank.h"
#include "track/tr.h"
#include "track/trint.h"

namespace {

// The second-order map on count rays as the plain double sum, into out:
// the term programs skip zero terms but must give these sums bit for bit.
void full_sum(const double* ek, const double* re, const double* te, const double* rays, int count,
              double* out) {
  for (int n = 0; n < count; ++n) {
    const double* z = rays + 6 * n;
    for (int i = 0; i < 6; ++i) {
      double sum = ek[i];
      for (int j = 0; j < 6; ++j) {
        double s = re[i + 6 * j];
        for (int k = 0; k < 6; ++k) s += te[i + 6 * j + 36 * k] * z[k];
        sum += s * z[j];
      }
      out[6 * n + i] = sum;
    }
  }
}

class Kicks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::element_store(); }
  void SetUp() override {
    zoqtest::clear_beam();
    beaaux.w[kBaBetaDp] = 0.78;
    beaaux.w[kBaGammaDp] = 1.6;
    beaaux.w[kBaSign] = 1.0;
    refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  }
  // An element bank of class isp (process 5: an element) with real values
  // (position, value).
  int32_t element(int isp, std::initializer_list<std::pair<int, double>> vals, int n = 24) {
    const int32_t l = zoqtest::element_bank(isp, vals, n, n + 3, n + 2);
    IQ(l + kCmProc) = 5;
    return l;
  }
};

TEST_F(Kicks, SecondOrderMapIsTheFullDoubleSum) {
  double ek[6], re[36], te[216];
  for (int i = 0; i < 6; ++i) ek[i] = 1e-4 * (i + 1);
  for (int k = 0; k < 36; ++k) re[k] = (k % 7 == 0) ? 1.0 : (k % 3 == 0 ? 0.0 : 0.01 * k);
  for (int k = 0; k < 216; ++k) te[k] = (k % 5 == 0) ? 0.0 : 0.001 * (k % 11) - 0.004;
  double rays[12] = {1e-3, -2e-4, 3e-4, 1e-4, -1e-3, 2e-4, -1e-3, 2e-4, 1e-3, 0, 0, -1e-4};
  double ref[12];
  full_sum(ek, re, te, rays, 2, ref);
  tttrak(ek, re, te, rays, 2);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(rays[k], ref[k]) << k;
}

// Rays go through maps in blocks and pairs: every count (a block's tail,
// an odd ray) gives each ray the plain sum, and a quadrupole gives a ray
// in company exactly what it gives the ray alone.
TEST_F(Kicks, AnyNumberOfRaysTrackAsOne) {
  double ek[6], re[36], te[216];
  for (int i = 0; i < 6; ++i) ek[i] = 1e-5 * (i + 1);
  for (int k = 0; k < 36; ++k) re[k] = (k % 7 == 0) ? 1.0 : (k % 4 == 0 ? 0.0 : 0.02 * k - 0.3);
  for (int k = 0; k < 216; ++k) te[k] = (k % 3 == 0) ? 0.0 : 0.002 * (k % 13) - 0.01;
  element(kEcQuadrupole, {{2, 0.5}, {3, 0.8}});
  for (int count : {1, 2, 3, 7, 8, 9, 31, 32, 33, 70}) {
    double rays[6 * 70], quad[6 * 70];
    for (int k = 0; k < 6 * count; ++k) rays[k] = 1e-3 * std::sin(0.7 * k + count);
    std::memcpy(quad, rays, sizeof rays);
    double ref[6 * 70];
    full_sum(ek, re, te, rays, count, ref);
    tttrak(ek, re, te, rays, count);
    for (int k = 0; k < 6 * count; ++k) EXPECT_EQ(rays[k], ref[k]) << count << " " << k;
    double alone[6 * 70];
    std::memcpy(alone, quad, sizeof quad);
    double el = 0.0;
    ttquad(el, quad, count);
    for (int n = 0; n < count; ++n) ttquad(el, alone + 6 * n, 1);
    for (int k = 0; k < 6 * count; ++k) EXPECT_EQ(quad[k], alone[k]) << count << " " << k;
  }
}

// Off momentum each ray of a quadrupole moves as the closed-form map of
// gradient K1/(1 + delta) to first order in delta = pt/beta: M(0) z +
// delta dM/d(delta) z in (x, px) and (y, py), the derivative a central
// difference of the exact matrices. Seven rays of seven momenta: four in
// wide registers (where the processor has them), a pair, and one alone.
TEST_F(Kicks, QuadrupoleOffMomentumForEveryRay) {
  const double k1 = 0.8, l = 0.5, beta = 0.78;
  element(kEcQuadrupole, {{2, l}, {3, k1}});
  // The exact map of one plane at delta: u = (x, px / (1 + delta)) turns
  // (or grows) by the gradient kk = +-k1 / (1 + delta).
  auto plane = [&](double sign, double dp, double* m) {
    const double kk = sign * k1 / (1 + dp), q = std::sqrt(std::fabs(kk));
    const double c = sign > 0 ? std::cos(q * l) : std::cosh(q * l);
    const double sn = (sign > 0 ? std::sin(q * l) : std::sinh(q * l)) / q;
    m[0] = c, m[1] = sn / (1 + dp), m[2] = -kk * sn * (1 + dp), m[3] = c;
  };
  constexpr int n = 7;
  double rays[6 * n];
  for (int r = 0; r < n; ++r) {
    double* z = rays + 6 * r;
    z[0] = 1e-3 * std::cos(r + 0.3), z[1] = 2e-4 * std::sin(r + 1.1);
    z[2] = 1.5e-3 * std::sin(r + 0.7), z[3] = -3e-4 * std::cos(2 * r);
    z[4] = 0, z[5] = 4e-4 * (r - 3) - 1e-5;
  }
  double start[6 * n];
  std::memcpy(start, rays, sizeof rays);
  double el = 0.0;
  ttquad(el, rays, n);
  const double eps = 1e-6;
  for (int r = 0; r < n; ++r) {
    const double* z0 = start + 6 * r;
    const double* z = rays + 6 * r;
    const double delta = z0[5] / beta;
    for (int p = 0; p < 2; ++p) {
      double m0[4], mp[4], mm[4];
      const double sign = p == 0 ? 1.0 : -1.0;
      plane(sign, 0.0, m0);
      plane(sign, eps, mp);
      plane(sign, -eps, mm);
      const double u = z0[2 * p], pu = z0[2 * p + 1];
      double want[2];
      for (int i = 0; i < 2; ++i) {
        const double d0 = (mp[2 * i] - mm[2 * i]) / (2 * eps);
        const double d1 = (mp[2 * i + 1] - mm[2 * i + 1]) / (2 * eps);
        want[i] = m0[2 * i] * u + m0[2 * i + 1] * pu + delta * (d0 * u + d1 * pu);
      }
      EXPECT_NEAR(z[2 * p], want[0], 2e-15) << "ray " << r << " plane " << p;
      EXPECT_NEAR(z[2 * p + 1], want[1], 2e-15) << "ray " << r << " plane " << p;
    }
    EXPECT_EQ(z[5], z0[5]);
  }
}

TEST_F(Kicks, RotationThenTiltBackRestores) {
  element(kEcSrot, {{3, 0.3}});
  double rays[6] = {1e-3, 2e-4, -3e-4, 4e-4, 1e-5, 1e-4};
  const double old[6] = {1e-3, 2e-4, -3e-4, 4e-4, 1e-5, 1e-4};
  ttsrot(rays, 1);
  EXPECT_NEAR(rays[0], std::cos(0.3) * 1e-3 + std::sin(0.3) * -3e-4, 1e-18);
  tttilt(-0.3, rays, 1);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(rays[k], old[k], 1e-18);
}

TEST_F(Kicks, ThinDipoleKicksWithMomentum) {
  // px changes by b0 (delta + pt/beta)/(1 + delta), t by -b0 x/(beta (1 + delta)).
  beaaux.w[kBaDeltap] = 1e-3;
  element(kEcMultipole, {{3, 2e-3}});
  double rays[6] = {1e-3, 0, 0, 0, 0, 5e-4};
  ttmult(rays, 1);
  const double b = 0.78, d = 1e-3, b0 = 2e-3;
  EXPECT_NEAR(rays[1], b0 * (d + 5e-4 / b) / (1 + d), 1e-18);
  EXPECT_EQ(rays[3], 0.0);
  EXPECT_NEAR(rays[4], -b0 * 1e-3 / (b * (1 + d)), 1e-18);
}

// The thin multipole keeps its coefficients between calls. A kick in one
// state, then one in a state that differs in exactly one word they are made
// from (or in the field error applied over them), must equal bit for bit
// the kick of a fresh bank in the second state; and the change must show.
// Once outside the turn loop (trepoch 0), once with the two states in two
// turns, where the values are compared once a turn.
TEST_F(Kicks, MultipoleCoefficientsFollowWhatTheyAreMadeOf) {
  constexpr int kBv = 24;
  auto cell = [](int32_t l, int j, int w) -> int32_t& { return IQ(l + kCmCell * j + w); };
  // K0L, K1L, K2L (T2 0), BV set under a reversed beam: orders 0-2.
  auto base = [&]() {
    const int32_t l = element(
        8, {{multkl(0), 2e-4}, {multkl(1), 0.05}, {multkl(2), 0.2}, {multtl(2), 0.0}});
    cell(l, kBv, kCmCellCtl) = 18;
    cell(l, kBv, kCmType) = 51;
    cell(l, kBv, kCmValCtl) = 66;
    cell(l, kBv, kCmVal) = 1;
    beaaux.w[kBaSign] = -1.0;
    for (int m = 0; m <= 20; ++m) beaaux.w[kBaOrdFac + m] = 1.0;
    return l;
  };
  int32_t lf = 0;
  struct Case {
    const char* what;
    void (*change)(int32_t l, int32_t& lf);
  };
  const Case cases[] = {
      {"K2L", [](int32_t l, int32_t&) { QD(l + kCmCell * multkl(2) + kCmVal) = 0.3; }},
      {"T2", [](int32_t l, int32_t&) { QD(l + kCmCell * multtl(2) + kCmVal) = 0.1; }},
      {"K3L, an order above the others",
       [](int32_t l, int32_t&) {
         IQ(l + kCmCell * multkl(3) + kCmType) = 31;
         QD(l + kCmCell * multkl(3) + kCmVal) = 2.0;
       }},
      {"K1L no longer given, its value left",
       [](int32_t l, int32_t&) { IQ(l + kCmCell * multkl(1) + kCmType) = 30; }},
      {"BV off", [](int32_t l, int32_t&) { IQ(l + kCmCell * kBv + kCmVal) = 0; }},
      {"sign factor", [](int32_t, int32_t&) { beaaux.w[kBaSign] = 1.0; }},
      {"factor of order 2", [](int32_t, int32_t&) { beaaux.w[kBaOrdFac + 2] = -1.0; }},
      {"field errors of orders 4 and 11 (past the element's orders)",
       [](int32_t, int32_t& lf) {
         mzbook(2, lf, refer.at(kRfField), 1, "EFLD", 0, 0, kEfOrder * 12, 4, 0);
         QD(lf + kEfOrder * 4 + kEfNorm) = 30.0;
         QD(lf + kEfOrder * 4 + kEfSkew) = -10.0;
         QD(lf + kEfOrder * 11 + kEfNorm) = 1e12;
       }},
  };
  const double start[12] = {2e-3, 1e-4, -1e-3, 2e-4, 0, 1e-4, -3e-3, 0, 2e-3, -1e-4, 0, -2e-4};
  auto kick = [&](double* rays) {
    std::memcpy(rays, start, sizeof start);
    ttmult(rays, 2);
  };
  for (const bool turns : {false, true}) {
    for (const Case& c : cases) {
      refer[kRfField] = 0;
      trepoch = turns ? 7 : 0;
      const int32_t l = base();
      double a[12], again[12], b[12], fresh[12];
      kick(a);
      kick(again);  // from the kept coefficients
      EXPECT_EQ(std::memcmp(a, again, sizeof a), 0) << c.what;
      trepoch = turns ? 8 : 0;
      c.change(l, lf);
      kick(b);
      const int32_t was = l;
      c.change(base(), lf);
      ASSERT_NE(refer[kRfElem], was);
      kick(fresh);
      for (int k = 0; k < 12; ++k) EXPECT_EQ(b[k], fresh[k]) << c.what << " " << turns << " " << k;
      EXPECT_NE(std::memcmp(a, b, sizeof a), 0) << c.what;
    }
  }
  trepoch = 0;
  refer[kRfField] = 0;
}

// Classical radiation of a ray at x through a sector bend with edges: at
// each end pt loses g^3 r/3 L h^2 (1 + h x)(1 - tan(e) x)(1 + pt)^2. The
// exit edge with tan(e2) = h leaves 1 - (h x)^2 there, so its loss hardly
// depends on where the bend takes the ray: (h x)^2 = 2.5e-7 bounds the
// tolerance. Taking the entrance factor the wrong way moves pt by 3e-3.
TEST_F(Kicks, BendRadiationFollowsTheEdgeAtEachEnd) {
  const double l = 2.0, h = 0.1, e1 = 0.3, x = 5e-3, r = 0.5;
  element(kEcSbend, {{2, l}, {3, h * l}, {5, e1}, {6, std::atan(h)}});
  beaaux.w[kBaArad] = r;
  stflag.w[kSfRadiate] = stflag.w[kSfDamp] = 1;
  double rays[6] = {x, 0, 0, 0, 0, 0};
  double el = 0.0;
  ttbend(el, rays, 1);
  stflag.w[kSfRadiate] = stflag.w[kSfDamp] = 0;
  const double g = 1.6, kick = g * g * g * r / 3.0 * l * h * h;
  const double loss1 = kick * (1 + h * x) * (1 - std::tan(e1) * x);
  const double pt = -loss1 - kick * (1 - loss1) * (1 - loss1);
  EXPECT_NEAR(rays[5], pt, 1e-6 * std::fabs(pt));
}

// An element without a map of its own (a monitor of length L) is an exact
// drift: x += L px/pz, t += L (1/beta - (1/beta + pt)/pz) + L pf pt, with
// pz^2 = 1 + 2 pt/beta + pt^2 - px^2 - py^2 and pf the path term of the
// momentum offset. Long double keeps the closed form's cancellation below
// the tolerance.
TEST_F(Kicks, MonitorWithLengthIsAnExactDrift) {
  const double b = 0.78, l = 2.0, pf = 0.01;
  beaaux.w[kBaBetaDp] = b;
  beaaux.w[kBaGammaDp] = 1.0 / std::sqrt(1.0 - b * b);
  beaaux.w[kBaDpEta] = pf;
  element(kEcMonitor, {{2, l}});
  const double z0[6] = {2e-3, -3e-4, 1e-3, 2e-4, 1e-4, 1e-3};
  double rays[6];
  std::memcpy(rays, z0, sizeof rays);
  const long double px = rays[1], py = rays[3], pt = rays[5], bi = 1.0L / b;
  const long double pz = std::sqrt(1 + 2 * pt * bi + pt * pt - px * px - py * py);
  double el = 0.0;
  ttdrf(el, rays, 1);
  beaaux.w[kBaDpEta] = 0.0;
  EXPECT_EQ(el, l);
  EXPECT_NEAR(rays[0], double(z0[0] + l * px / pz), 1e-18);
  EXPECT_NEAR(rays[2], double(z0[2] + l * py / pz), 1e-18);
  EXPECT_NEAR(rays[4], double(z0[4] + l * (bi - (bi + pt) / pz) + l * pf * pt), 1e-17);
}

TEST_F(Kicks, ZeroLengthElementsLeaveRaysAlone) {
  // A sextupole of length 0 with a field error, a quadrupole, an octupole
  // and a separator of length 0: no change, el = 0.
  int32_t lf = 0;
  mzbook(2, lf, refer.at(9), 1, "EFLD", 0, 0, 12, 4, 0);
  QD(lf + kEfOrder * 2 + kEfNorm) = 0.5;  // normal order 2
  const double start[6] = {1e-3, 2e-4, -3e-4, 4e-4, 1e-5, 1e-4};
  for (int isp : {5, 6, 7, 11}) {
    element(isp, {{2, 0.0}, {3, 1.0}});
    double rays[6];
    std::memcpy(rays, start, sizeof rays);
    double el = -1.0;
    if (isp == 5) ttquad(el, rays, 1);
    if (isp == 6) ttsext(el, rays, 1);
    if (isp == 7) ttoct(el, rays, 1);
    if (isp == 11) ttsep(el, rays, 1);
    EXPECT_EQ(el, 0.0) << isp;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(rays[k], start[k]) << isp << " " << k;
  }
  refer[kRfField] = 0;
}

TEST_F(Kicks, QuadrupoleTypeFactorReversesFocusing) {
  element(kEcQuadrupole, {{2, 1.0}, {3, 0.8}});
  double a[6] = {1e-3, 0, 0, 0, 0, 0}, b[6] = {1e-3, 0, 0, 0, 0, 0};
  double el = 0.0;
  ttquad(el, a, 1);
  beaaux.w[kBaElFac + 4] = -1.0;
  ttquad(el, b, 1);
  EXPECT_NEAR(a[0], 1e-3 * std::cos(std::sqrt(0.8)), 1e-18);
  EXPECT_NEAR(b[0], 1e-3 * std::cosh(std::sqrt(0.8)), 1e-18);
}

TEST_F(Kicks, MisalignmentInAndOutRestores) {
  element(kEcDrift, {{2, 0.0}});
  int32_t la = 0;
  mzbook(2, la, refer.at(1), 1, "EALI", 0, 0, 12, 4, 0);
  QD(la + kEaDx) = 1e-3;   // DX
  QD(la + kEaDy) = -2e-4;  // DY
  double rays[6] = {2e-3, 1e-4, 1e-3, -1e-4, 0, 1e-4};
  trdsp1(1, rays, 1);
  EXPECT_NEAR(rays[0], 1e-3, 1e-18);
  EXPECT_NEAR(rays[2], 1.2e-3, 1e-18);
  trdsp2(1, rays, 1);
  EXPECT_NEAR(rays[0], 2e-3, 1e-18);
  EXPECT_NEAR(rays[2], 1e-3, 1e-18);
  refer[kRfAli] = 0;
}

TEST_F(Kicks, PhotonsNeedLengthAndCurvature) {
  double rfac = -1.0;
  trphot(0.0, 1.0, rfac);
  EXPECT_EQ(rfac, 0.0);
  rfac = -1.0;
  trphot(1.0, 0.0, rfac);
  EXPECT_EQ(rfac, 0.0);
}

// Photons of 3 GeV electrons over 0.5 m at 1/rho = 0.1: a Poisson number of
// mean lambda = 5 sqrt(3) r PC L h / (12 hbar c) = 1.5459 (no photon with
// probability exp(-lambda) = 0.2131), of mean energy 8/(15 sqrt 3) times the
// critical energy, so that the mean loss is the classical half-kick
// gamma^3 r L h^2 / 3 = 9.5013e-7 (with gamma of the momentum, beta = 1).
TEST_F(Kicks, PhotonsAverageTheClassicalLoss) {
  const double m = 0.000510998902, pc = 3.0, r = 2.8179403e-15, l = 0.5, h = 0.1;
  beaflt.w[kBfMass] = m;
  beaflt.w[kBfPc] = pc;
  beaaux.w[kBaArad] = r;
  beaaux.w[kBaDeltap] = 0.0;
  beaaux.w[kBaGammaDp] = std::sqrt(pc * pc + m * m) / m;
  const double hbarc = 1.9732696008813317e-16;
  const double lambda = 5.0 * std::sqrt(3.0) * r * pc * l * h / (12.0 * hbarc);
  const double g = beaaux.w[kBaGammaDp];
  const double classical = g * g * g * r * l * h * h / 3.0;
  EXPECT_NEAR(lambda, 1.5459, 1e-4);
  init55(54217137);
  const int n = 200000;
  double sum = 0.0;
  int none = 0;
  for (int k = 0; k < n; ++k) {
    double rfac = -1.0;
    trphot(l, h, rfac);
    sum += rfac;
    none += rfac == 0.0;
  }
  // Statistics: sigma of the mean 0.4 %, of the empty fraction 0.001.
  EXPECT_NEAR(sum / n / classical, 1.0, 0.02);
  EXPECT_NEAR(double(none) / n, std::exp(-lambda), 0.005);
}

}  // namespace

namespace {

TEST_F(Kicks, TunesOfAPureRotation) {
  const double pi = 3.141592653589793;
  for (auto [q, n] : {std::pair{0.31, 64}, std::pair{0.2345, 100}, std::pair{0.77, 128}}) {
    double x[128], px[128];
    for (int m = 1; m <= n; ++m) {
      x[m - 1] = std::cos(2 * pi * q * m + 0.3);
      px[m - 1] = -std::sin(2 * pi * q * m + 0.3);
    }
    EXPECT_NEAR(tuneabt(x, px, n), q, 1e-9) << q;
    EXPECT_NEAR(tuneabt2(x, px, n), q, 1e-9) << q;
  }
  double one = 1.0;
  EXPECT_EQ(tuneabt(&one, &one, 1), 0.0);
  // No oscillation at all (a plane not excited): tune 0, never NaN.
  double zero[128] = {};
  EXPECT_EQ(tuneabt(zero, zero, 64), 0.0);
  EXPECT_EQ(tuneabt2(zero, zero, 128), 0.0);
}

TEST_F(Kicks, LyapunovAndSlopes) {
  double d[400], x[10], y[10];
  for (int m = 1; m <= 400; ++m) d[m - 1] = std::exp(0.05 * m);
  EXPECT_NEAR(fitlyap(d, 400), 0.05, 1e-12);
  for (int m = 1; m <= 400; ++m) d[m - 1] = 1 + 0.01 * m;
  EXPECT_EQ(fitlyap(d, 400), 0.0);
  EXPECT_EQ(fitlyap(d, 7), 0.0);
  for (int i = 0; i < 10; ++i) {
    x[i] = i;
    y[i] = 3 * i + 1;
  }
  EXPECT_NEAR(slopexy(x, y, 10), 3.0, 1e-12);
}

TEST_F(Kicks, TransformBackAndForth) {
  double v[16], w[16];
  for (int k = 0; k < 16; ++k) v[k] = w[k] = std::sin(1.0 + k);
  fft(w, 8, -1);
  fft(w, 8, 1);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(w[k], 8 * v[k], 1e-13);
}

}  // namespace

// The track file decoded record by record: block header of 12 units, then
// records of 32-bit header words (more significant unit first), integers
// low unit first, IBM reals more significant unit first.
#include <fstream>
#include <iterator>
#include <vector>

#include "exchange/ep.h"

namespace {

TEST_F(Kicks, TrackFileRecords) {
  std::memset(&epcomm, 0, sizeof epcomm);
  epinit();
  if (trlink.base == 0) trlink = mzlink(0, "/TRLINK/", 6, 10);
  std::memset(troptc.w, 0, sizeof troptc.w);
  for (int k = 0; k < 6; ++k) troptc.w[7 * k] = 1.0;
  beaaux.w[kBaQx] = 0.25;
  beaflt.w[kBfEnergy] = 2.0;
  char comment[512];
  std::memset(comment, ' ', sizeof comment);
  trkint.w[kTkFile] = 1;
  trflop(comment, 3, 2);
  double rays[18] = {0};
  for (int i = 0; i < 3; ++i) rays[6 * i] = 1e-3 * (i + 1);
  int32_t numbers[3] = {0, 2, 5};  // the closed-orbit ray in slot 1
  trflsv(0, rays, numbers, 3);
  trflcl();
  EXPECT_EQ(trkint.w[kTkUnit], 0);
  std::ifstream f("kiru71", std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(b.size(), 32000u);
  std::vector<uint16_t> u(b.size() / 2);
  std::memcpy(u.data(), b.data(), b.size());
  auto hword = [&](int k) { return int32_t(uint32_t(u[k]) << 16 | u[k + 1]); };
  auto iword = [&](int k) { return int32_t(uint32_t(u[k + 1]) << 16 | u[k]); };
  auto real = [&](int k) {
    int32_t w = int32_t(uint32_t(u[k + 1]) << 16 | u[k]);
    cfribm(&w, 1, 3);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  };
  int p = 12;  // first record, after the block header
  EXPECT_EQ(hword(p), 162);
  EXPECT_EQ(hword(p + 8), 0);
  EXPECT_EQ(hword(p + 10), 0);
  const int d = p + 12;
  EXPECT_EQ(iword(d + 2 * 50), 1);
  EXPECT_EQ(iword(d + 2 * 51), 3);
  EXPECT_EQ(iword(d + 2 * 52), 3);
  EXPECT_EQ(iword(d + 2 * 53), 7);
  EXPECT_EQ(iword(d + 2 * 54), 2);
  EXPECT_EQ(real(d + 2 * 55), 0.25f);
  EXPECT_EQ(real(d + 2 * 58), 1.0f);  // E(1,1)
  p += 2 * 162;
  EXPECT_EQ(hword(p), 6 + 18);
  EXPECT_EQ(hword(p + 8), 0);   // turn
  EXPECT_EQ(hword(p + 10), 2);  // rays written
  EXPECT_EQ(iword(p + 12), 2);
  EXPECT_EQ(iword(p + 14), 5);
  EXPECT_FLOAT_EQ(real(p + 16), 2e-3f);
  EXPECT_EQ(iword(p + 16 + 12), 0);
  EXPECT_EQ(real(p + 16 + 14), 2.0f);
  EXPECT_FLOAT_EQ(real(p + 32), 3e-3f);
}

}  // namespace

namespace {

TEST_F(Kicks, SixDimensionalKickSkipsLeaveRaysExactly) {
  // A vertical crossing with a zero emittance turns the rays and back: they
  // are exactly as they came; a round near-equal bunch kicks like the thin
  // round kick to 1e-3.
  double pv[26] = {0};
  pv[kPvSigx] = pv[kPvSigy] = 1.6e-5;
  pv[kPvArad] = 1.5346982e-18;
  pv[kPvStrength] = 1e11;
  pv[kPvGamma] = 7460.5;
  pv[kPvEx] = 0.0;
  pv[kPvEy] = 5e-10;
  pv[kPvSigz] = 0.075;
  pv[kPvSlices] = 1;
  pv[kPvForm] = 10;
  double rays[6] = {1e-5, 2e-7, 5e-6, -1e-7, 1e-4, 1e-5};
  const double old[6] = {1e-5, 2e-7, 5e-6, -1e-7, 1e-4, 1e-5};
  beamint(pv, rays, 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(rays[k], old[k]) << k;
  pv[kPvEx] = 5e-10;
  pv[kPvForm] = 1;
  double r2[6] = {1e-5, 0, 5e-6, 0, 0, 0};
  beamint(pv, r2, 1);
  const double fk = 2 * pv[kPvArad] * pv[kPvStrength] / pv[kPvGamma], rho2 = 1.25e-10;
  const double thin = fk * 1e-5 / rho2 * (1 - std::exp(-rho2 / (2 * 2.56e-10)));
  EXPECT_NEAR(r2[1], thin, 1e-3 * thin);
}

}  // namespace
