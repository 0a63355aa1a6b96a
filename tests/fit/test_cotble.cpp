// The correction table of a thick FODO ring against closed forms: the
// periodic lattice functions from products of the quadrupoles' and drifts'
// 2x2 matrices, the values at an element centre through the matrix of its
// first half, and the kinds, counts and status bits of the table banks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fit/co.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "tests/support/langrun.h"

namespace {

struct M2 {
  double a, b, c, d;  // [[a, b], [c, d]]
};
M2 mul(const M2& x, const M2& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d};
}
M2 drift(double l) { return {1, l, 0, 1}; }
// Quadrupole of gradient k (> 0 focusing) and length l.
M2 quad(double k, double l) {
  if (k > 0) {
    const double s = std::sqrt(k);
    return {std::cos(s * l), std::sin(s * l) / s, -s * std::sin(s * l), std::cos(s * l)};
  }
  const double s = std::sqrt(-k);
  return {std::cosh(s * l), std::sinh(s * l) / s, s * std::sinh(s * l), std::cosh(s * l)};
}

struct Twiss {
  double bet, alf, mu;
  void through(const M2& m) {
    const double tb = m.a * bet - alf * m.b, ta = m.c * bet - alf * m.d;
    alf = -(tb * ta + m.b * m.d) / bet;
    mu += std::atan2(m.b, tb);
    bet = (tb * tb + m.b * m.b) / bet;
  }
};

Twiss periodic(const M2& r) {
  const double c = (r.a + r.d) / 2, s = std::copysign(std::sqrt(1 - c * c), r.b);
  return {r.b / s, (r.a - r.d) / (2 * s), 0.0};
}

int32_t bank_at(int pos) { return LQ(LQ(refer[kRfLine] - kSqCotb) - pos); }
double word(int32_t l, int k) { return QD(l + 2 * k - 1); }

TEST(cotble, ThickFodoCentresCountsAndBits) {
  zoqtest::start_language(ZOQ_DICT);
  tbinit(72);
  // Positions: 1 begin, 2 QF, 3 KK, 4 D, 5 SX, 6 QD, 7 HM, 8 D, 9 end.
  zoqtest::run(
      "BEAM, PARTICLE=PROTON, ENERGY=10; "
      "QF: QUADRUPOLE, L=0.5, K1=1.2; QD: QUADRUPOLE, L=0.5, K1=-1.2; "
      "KK: KICKER; SX: SEXTUPOLE, L=0.4; HM: HMONITOR; D: DRIFT, L=1; "
      "R: LINE=(QF,KK,D,SX,QD,HM,D); USE, R; USEKICK, ON, MODE=ALL; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  ASSERT_NE(LQ(refer[kRfLine] - kSqCotb), 0);
  // One-turn matrices from the start of the line, per plane.
  const double k = 1.2;
  auto turn = [](double kf) {
    M2 r = quad(kf, 0.5);
    for (const M2& m : {drift(1), drift(0.4), quad(-kf, 0.5), drift(1)}) r = mul(m, r);
    return r;
  };
  for (int plane = 0; plane < 2; ++plane) {
    SCOPED_TRACE(plane);
    const double kf = plane == 0 ? k : -k;
    Twiss t = periodic(turn(kf));
    // QF centre: the first half of QF.
    Twiss c = t;
    c.through(quad(kf, 0.25));
    const int32_t lq = bank_at(2);
    ASSERT_NE(lq, 0);
    EXPECT_EQ(IQ(lq + kBkId), ztext("DELM"));
    EXPECT_NEAR(word(lq, 5), 0.25, 1e-15);
    EXPECT_NEAR(word(lq, 6 + plane), c.bet, 1e-12);
    EXPECT_NEAR(word(lq, 8 + plane), c.mu, 1e-12);
    // The kicker behind QF, thin: the values at its position.
    t.through(quad(kf, 0.5));
    const int32_t lk = bank_at(3);
    EXPECT_EQ(IQ(lk + kBkId), ztext("DCOR"));
    EXPECT_NEAR(word(lk, 5), 0.5, 1e-15);
    EXPECT_NEAR(word(lk, 6 + plane), t.bet, 1e-12);
    EXPECT_NEAR(word(lk, 8 + plane), t.mu, 1e-12);
    // The sextupole centre: 0.2 m into it.
    t.through(drift(1));
    c = t;
    c.through(drift(0.2));
    const int32_t ls = bank_at(5);
    EXPECT_EQ(IQ(ls + kBkId), ztext("DELM"));
    EXPECT_NEAR(word(ls, 5), 1.7, 1e-14);
    EXPECT_NEAR(word(ls, 6 + plane), c.bet, 1e-12);
    EXPECT_NEAR(word(ls, 8 + plane), c.mu, 1e-12);
    // The monitor behind QD.
    t.through(drift(0.4));
    t.through(quad(-kf, 0.5));
    const int32_t lm = bank_at(7);
    EXPECT_EQ(IQ(lm + kBkId), ztext("DMON"));
    EXPECT_NEAR(word(lm, 5), 2.4, 1e-14);
    EXPECT_NEAR(word(lm, 6 + plane), t.bet, 1e-12);
    EXPECT_NEAR(word(lm, 8 + plane), t.mu, 1e-12);
  }
  // Drifts and the line ends get no bank.
  for (int p : {1, 4, 8, 9}) EXPECT_EQ(bank_at(p), 0) << p;
  // A corrector in both planes counts once in each and is active in both;
  // a horizontal monitor reads and is valid horizontally only.
  EXPECT_EQ(IQ(bank_at(3)) & 63, 1 | 2 | 16 | 32);
  EXPECT_EQ(IQ(bank_at(7)) & 63, 1 | 4 | 16);
  EXPECT_EQ(codata.n[kCnCorX], 1);
  EXPECT_EQ(codata.n[kCnCorY], 1);
  EXPECT_EQ(codata.n[kCnMonX], 1);
  EXPECT_EQ(codata.n[kCnMonY], 0);
  // The chains in position order, the DELM ones pointing at their elements.
  const int32_t ls = refer[kRfLine];
  EXPECT_EQ(LQ(ls - kSqCor), bank_at(3));
  EXPECT_EQ(LQ(ls - kSqMon), bank_at(7));
  EXPECT_EQ(LQ(ls - kSqElm), bank_at(2));
  EXPECT_EQ(LQ(bank_at(2) - 1), bank_at(5));
  EXPECT_EQ(LQ(bank_at(5) - 1), bank_at(6));
  EXPECT_EQ(LQ(bank_at(6) - 1), 0);
  EXPECT_NE(LQ(bank_at(2) - 2), 0);
}

}  // namespace
