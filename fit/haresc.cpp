// haresc, harsig, ha4sum, ha4ana: HRESONANCE, the Fourier analysis of the
// sextupole-driven resonances of one order at the two harmonics that
// bracket each resonance, with thick-element end corrections; for order 3
// the fourth-order effects of sextupole pairs follow (detuning with
// amplitude and the driving terms of 4Qx, 4Qy, 2Qx + 2Qy, 2Qx - 2Qy).
#include "fit/ha.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/er.h"
#include "optics/m66.h"
#include "platform/fio.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Both tables are indexed by order - 1 and read just for orders 3 to 5, so order 3 takes 2.0 and
// 2.066667 and the first two entries of each go unread. kBeat enters raised to the power order -
// 2, kFact as it stands.
constexpr double kBeat[5] = {1.0, 1.0, 2.0, 1.553774, 1.384812};
constexpr double kFact[5] = {1.0, 5.545455, 2.066667, 1.446735, 1.19413};

// Entry row of the element at position i.
const double* entry(int i) { return hatabs.row(i > 1 ? i - 1 : i); }

// The beam emittance is scaled by the square of the user's factor: a factor of 2 gives four times
// the emittance. The argument also picks the factor, so it must be 0 or 1.
double emit(int plane) {
  const double f = harflt.w[plane];
  return (plane == 0 ? beaflt.w[kBfEx] : beaflt.w[kBfEy]) * f * f;
}

}  // namespace

// sum receives the cosine and sine parts without the factorial factor, which haresc applies
// afterwards. p counts harmonics of the whole ring and has to be a multiple of the number of
// superperiods, as haresc's harmonic delivers it, because the scaling by n below assumes that each
// superperiod adds the same amount.
void harsig(bool disp, int nx, int ny, int p, double* sum, double& random) {
  sum[0] = sum[1] = 0.0;
  random = 0.0;
  const int a1 = std::abs(nx), a2 = std::abs(ny);
  // The distance from the resonance becomes a phase slip per unit length. Taking s * fs off the
  // betatron phase spreads the mismatch evenly, so that the phase gains 2 pi p around the ring and
  // the sum is a proper Fourier harmonic.
  const double fs = (nx * hatabs.qx + ny * hatabs.qy - p) * 2.0 * kPi / hatabs.circ;
  for (int i : hatabs.elems) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[2] == 0.0) continue;
    // Position 1 has no predecessor, so entry hands back its own row; el is then 0 and the end
    // corrections drop out.
    const double* r1 = entry(i);
    const double* r2 = hatabs.row(i);
    double d1 = 1.0, d2 = 1.0, dp1 = 0.0, dp2 = 0.0;
    if (disp) {
      d1 = r1[kLDx];
      d2 = r2[kLDx];
      dp1 = r1[kLDpx];
      dp2 = r2[kLDpx];
    }
    const double el = r2[kLS] - r1[kLS];
    const double fb1 = k[2] * std::pow(r1[kLBetx], a1 / 2.0) * std::pow(r1[kLBety], a2 / 2.0);
    const double fb2 = k[2] * std::pow(r2[kLBetx], a1 / 2.0) * std::pow(r2[kLBety], a2 / 2.0);
    const double th1 = nx * r1[kLMux] + ny * r1[kLMuy] - r1[kLS] * fs;
    const double th2 = nx * r2[kLMux] + ny * r2[kLMuy] - r2[kLS] * fs;
    // An element is averaged by the trapezoidal rule with end corrections: half of each end value,
    // plus el / 12 times the entry slope minus the exit slope. aa1 and aa2 carry the slope of the
    // phase, bb1 and bb2 start from the half end values. The exit terms therefore take the
    // opposite sign to the entry terms.
    const double aa1 = (nx / r1[kLBetx] + ny / r1[kLBety] - fs) * d1 * el / 12.0;
    const double aa2 = (nx / r2[kLBetx] + ny / r2[kLBety] - fs) * d2 * el / 12.0;
    const double bb1 = (dp1 - d1 * (nx * r1[kLAlfx] / r1[kLBetx] + ny * r1[kLAlfy] / r1[kLBety])) *
                           el / 12.0 +
                       d1 / 2.0;
    const double bb2 = -(dp2 - d2 * (nx * r2[kLAlfx] / r2[kLBetx] + ny * r2[kLAlfy] / r2[kLBety])) *
                           el / 12.0 +
                       d2 / 2.0;
    const double c1 = std::cos(th1), s1 = std::sin(th1), c2 = std::cos(th2), s2 = std::sin(th2);
    const double c = fb1 * (bb1 * c1 - aa1 * s1) + fb2 * (bb2 * c2 + aa2 * s2);
    const double s = fb1 * (bb1 * s1 + aa1 * c1) + fb2 * (bb2 * s2 - aa2 * c2);
    sum[0] += c;
    sum[1] += s;
    // Squares are added element by element, so the phase relation between elements does not enter
    // the random figure.
    random += c * c + s * s;
  }
  const int n = hatabs.nsup;
  // With symmetry the table covers half a superperiod: the mirrored half doubles the cosine part
  // and cancels the sine part, hence n / pi in place of n / (2 pi) and a factor 2 under the root.
  if (hatabs.symm) {
    sum[0] = n * sum[0] / kPi;
    sum[1] = 0.0;
    random = std::sqrt(2.0 * n * random) / kPi;
  } else {
    sum[0] = n * sum[0] / (2.0 * kPi);
    sum[1] = n * sum[1] / (2.0 * kPi);
    random = std::sqrt(n * random) / kPi;
  }
}

void haresc() {
  int32_t order = 3;
  utgint(refer[kRfCmd], 1, 1, &order);
  bool disp = false;
  utglog(refer[kRfCmd], 2, 2, &disp);
  const double ex0 = emit(0), ey0 = emit(1);
  if (ex0 <= 0.0 || ey0 <= 0.0) {
    std::memset(message.l, ' ', sizeof message.l);
    fio::swrite(std::span<char>(&message.l[0][0], 2 * 120),
                "('Emittances should be greater than zero.'/'Actual values = ',1p,2e12.6)",
                {ex0, ey0}, 120);
    aawarn("HARESC", 2, &message.l[0][0], 120);
    return;
  }
  // Factorials and powers of the order are defined for positive orders.
  if (order < 1) {
    aawarn("HARESC", "Order of resonance must be positive --- no analysis.");
    return;
  }
  // Above this the factorials and beta powers leave the double range and
  // the number of resonances printed grows with the order.
  if (order > 30) {
    aawarn("HARESC", "Order of resonance must not exceed 30 --- no analysis.");
    return;
  }
  // The amplitude factors sqrt(E)^order n^2 / E (order 4 for the fourth-order
  // report) must stay numbers.
  const int pw = std::max<int>(order, 4);
  if (!std::isfinite(std::pow(std::sqrt(std::max(ex0, ey0)), pw) * pw * pw / std::min(ex0, ey0))) {
    aawarn("HARESC", "Emittances too large or too small for this order --- no analysis.");
    return;
  }
  // The harmonics p and N p must fit the integers they are printed from.
  if (pw * (std::fabs(hatabs.qx) + std::fabs(hatabs.qy)) + 2.0 * hatabs.nsup >= 2147483647.0) {
    aawarn("HARESC", "Harmonic numbers out of range --- no analysis.");
    return;
  }
  const int u = zunit.w[kZuPrint];
  const int n = hatabs.nsup;
  const double qx = hatabs.qx, qy = hatabs.qy;
  // The whole listing is produced twice, first at the harmonic from truncation, then one
  // superperiod harmonic higher.
  for (int pass = 1; pass <= 2; ++pass) {
    auto harmonic = [&](int nx, int ny) {
      // Only multiples of n can be driven by n equal superperiods. For n = 4 and a tune
      // combination of 18.6, 18.6 / 4 truncates to 4, so p is 16 in the first pass and 20 in the
      // second.
      const int p = n * int(std::trunc((nx * qx + ny * qy) / n));
      return pass == 1 ? p : p + n;
    };
    fio::write(u,
               "(' '/' Fourier analysis, order of resonance',19x,'Ex0',9x,'Ey0'/32x,i5,10x,"
               "1p,2e12.4)",
               {order, ex0, ey0});
    fio::write(u, "(' '/' Dispersion effects are ',a,'cluded.')", {disp ? "in" : "ex"});
    int count = 1;
    // Sum resonances take even ny only: order 3 gives (3,0) and (1,2), order 4 gives (4,0), (2,2)
    // and (0,4).
    for (int ny = 0; count <= (int64_t(order) + 2) / 2 && ny <= order; ny += 2, ++count) {
      const int nx = order - ny;
      // For order 3 this is 1 / (4 * 3!) = 1/24 for (3,0) and 1 / (4 * 1! * 2!) = 1/8 for (1,2),
      // the same divisors hareso uses.
      const double fact1 = 1.0 / (std::pow(2.0, order - 1) * factor(nx) * factor(ny));
      const int p = harmonic(nx, ny);
      fio::write(u,
                 "(' '/' n1 = ',i5,'  n2 = ',i5,'  p = ',i5/7x,'cosine',8x,'sine',5x,"
                 "'modulus',6x,'random',7x,'dE(s)',7x,'dE(r)',7x,'dQ(s)',7x,'dQ(r)',5x,"
                 "'dQ20(s)',5x,'dQ20(r)')",
                 {nx, ny, p});
      double sum[2], rnd = 0.0;
      harsig(disp, nx, ny, p, sum, rnd);
      const double cs = sum[0] * fact1, sn = sum[1] * fact1, rr = rnd * fact1;
      const double mod = std::sqrt(cs * cs + sn * sn);
      // The amplitude factor divides by both emittances, which is why the command refuses
      // non-positive ones at the start. For (3,0) it reduces to 9 sqrt(Ex0).
      double fact2 = std::pow(std::sqrt(ex0), nx) * std::pow(std::sqrt(ey0), ny) *
                     (double(nx) * nx / ex0 + double(ny) * ny / ey0);
      double fact3 = 1.0;
      // Outside orders 3 to 5 no factors are tabulated; fact3 stays 1 and the dQ20 columns repeat
      // the dQ columns.
      if (order > 2 && order <= 5) {
        fact2 *= std::pow(kBeat[order - 1], order - 2);
        fact3 = kFact[order - 1];
      }
      const double des = fact2 * mod, der = fact2 * rr;
      const double r = std::sqrt(double(nx) * nx + double(ny) * ny);
      const double dqs = des / r, dqr = der / r;
      fio::write(u, "(' ',1p,10e12.4)",
                 {cs, sn, mod, rr, des, der, dqs, dqr, fact3 * dqs, fact3 * dqr});
    }
    count = 1;
    // Difference resonances exist here from order 3 on: order 3 gives (-1,2), order 4 gives
    // (2,-2), order 5 gives (3,-2) and (-1,4). The smaller number gets the minus sign, and on a
    // tie ny does.
    for (int ny = 2; count <= (order - 1) / 2 && ny <= order; ny += 2, ++count) {
      int nx = order - ny;
      int my = ny;
      // This must come before the sign change below, since the factorials need the non-negative
      // numbers.
      const double fact1 = 1.0 / (std::pow(2.0, order - 1) * factor(nx) * factor(my));
      if (nx < my)
        nx = -nx;
      else
        my = -my;
      const int p = harmonic(nx, my);
      fio::write(u,
                 "(' '/' n1 = ',i5,'  n2 = ',i5,'  p = ',i5/7x,'cosine',8x,'sine',5x,"
                 "'modulus',6x,'random')",
                 {nx, my, p});
      double sum[2], rnd = 0.0;
      harsig(disp, nx, my, p, sum, rnd);
      const double cs = sum[0] * fact1, sn = sum[1] * fact1, rr = rnd * fact1;
      fio::write(u, "(' ',1p,4e12.4)", {cs, sn, std::sqrt(cs * cs + sn * sn), rr});
    }
  }
  if (order == 3) ha4ana();
}

// Couples two sextupole driving terms, each given by four exponents, over all pairs of elements.
// Running sums of the elements already passed replace the inner loop over partners, so the cost
// grows linearly. Here p counts harmonics per superperiod, unlike the p of harsig.
void ha4sum(int j1, int k1, int l1, int m1, int j2, int k2, int l2, int m2, int p, double* result) {
  const int n = hatabs.nsup;
  const double qx = hatabs.qx, qy = hatabs.qy, circ = hatabs.circ;
  auto coef = [&](int j, int k, int l, int m) {
    const int b = l + m, nn = j + k + l + m;
    // The sign depends on l + m: plus for 0, 3 and 4, minus for 1 and 2. The exponents (1,0,2,0)
    // thus give -n / (16 pi).
    const double sign = ((b + 1) / 2) % 2 == 0 ? 1.0 : -1.0;
    return sign * n / (kPi * std::pow(2.0, nn) * factor(j) * factor(k) * factor(l) * factor(m));
  };
  const double c1 = coef(j1, k1, l1, m1), c2 = coef(j2, k2, l2, m2);
  // Sums of exponents set the powers of beta, differences set the multiples of the phase:
  // (2,1,0,0) has beta power 3/2 but turns with the single horizontal phase.
  const int a1 = j1 + k1, b1 = l1 + m1, a2 = j2 + k2, b2 = l2 + m2;
  const int h11 = j1 - k1, h21 = l1 - m1, h12 = j2 - k2, h22 = l2 - m2;
  const double nu = (h11 * qx + h21 * qy) / n;
  const double cnu = std::cos(kPi * nu), snu = std::sin(kPi * nu);
  double rc1 = 0, rs1 = 0, rc2 = 0, rs2 = 0, p1 = 0, p2 = 0, p11 = 0, p12 = 0, p21 = 0, p22 = 0;
  const bool symm = hatabs.symm;
  for (int i : hatabs.elems) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[2] == 0.0) continue;
    const double* r1 = entry(i);
    const double* r2 = hatabs.row(i);
    const double el = r2[kLS] - r1[kLS];
    const double th = n * kPi * (r1[kLS] + r2[kLS]) / circ;
    auto weight = [&](int a, int b) {
      auto bg = [&](const double* r, double& bb, double& g) {
        bb = std::pow(r[kLBetx], a / 2.0) * std::pow(r[kLBety], b / 2.0);
        g = b * r[kLAlfy] / r[kLBety] + a * r[kLAlfx] / r[kLBetx];
      };
      double bb1, g1, bb2, g2;
      bg(r1, bb1, g1);
      bg(r2, bb2, g2);
      return k[2] * ((bb1 + bb2) / 2.0 + (g2 - g1) * el / 12.0);
    };
    const double w1 = weight(a1, b1), w2 = weight(a2, b2);
    // This is the mean phase over the element: the average of both ends, corrected by el / 12
    // times the change of the phase slope 1 / beta.
    const double mx = (r1[kLMux] + r2[kLMux]) / 2.0 -
                      (1.0 / r2[kLBetx] - 1.0 / r1[kLBetx]) * el / 12.0;
    const double my = (r1[kLMuy] + r2[kLMuy]) / 2.0 -
                      (1.0 / r2[kLBety] - 1.0 / r1[kLBety]) * el / 12.0;
    // tx and ty are the phases with their steady growth removed. Adding th * nu restores it for
    // the first term, so ph1 equals h11 * mx + h21 * my; the second term gets p - nu, so that both
    // phases together advance by p * th.
    const double tx = mx - qx * th / n, ty = my - qy * th / n;
    const double ph1 = th * nu + h11 * tx + h21 * ty;
    const double ph2 = th * (p - nu) + h12 * tx + h22 * ty;
    const double tc1 = w1 * std::cos(ph1), ts1 = w1 * std::sin(ph1);
    const double tc2 = w2 * std::cos(ph2), ts2 = w2 * std::sin(ph2);
    if (symm) {
      // The doubled running sums stand for the partners in both halves of the mirrored
      // superperiod; the element's own products enter undoubled.
      p1 += tc2 * (2.0 * rc1 + tc1) + (2.0 * rc2 + tc2) * tc1;
      p2 += (2.0 * rc2 + tc2) * ts1 - ts2 * (2.0 * rc1 + tc1);
    } else {
      p1 += tc1 * tc2 - ts2 * ts1;
      p2 += ts1 * tc2 + ts2 * tc1;
      // p11 and p21 pair the first term here with the second term of earlier elements, p12 and p22
      // the reverse. They are kept apart because the sine part of the result depends on which of
      // the two comes first.
      p11 += tc1 * rc2 - rs2 * ts1;
      p12 += tc2 * rc1 - rs1 * ts2;
      p21 += ts1 * rc2 + rs2 * tc1;
      p22 += ts2 * rc1 + rs1 * tc2;
    }
    // The running sums are updated last, so that they hold earlier elements only; otherwise an
    // element would be paired with itself twice.
    rs1 += ts1;
    rs2 += ts2;
    rc1 += tc1;
    rc2 += tc2;
  }
  // If nu is so near an integer that snu falls below 1e-10, inv is 0 and both results become 0.
  // The fixed name means one warning per command, however many products are affected.
  const double inv = hadiv(snu, "HA4SUM", "a fourth-order product sum");
  if (symm) {
    result[0] = (p2 * snu + p1 * cnu) * 2.0 * kPi * inv / n * c1 * c2;
    result[1] = 0.0;
  } else {
    result[0] = (snu * (p21 - p22) + (p1 + p11 + p12) * cnu) * kPi * inv / n * c1 * c2;
    result[1] = (snu * (p12 - p11) + (p2 + p22 + p21) * cnu) * kPi * inv / n * c1 * c2;
  }
}

void ha4ana() {
  const int u = zunit.w[kZuPrint];
  const int n = hatabs.nsup;
  const double qx = hatabs.qx, qy = hatabs.qy;
  const double ex0 = emit(0), ey0 = emit(1);
  // Run twice: first without output, to see that every listed value is a
  // number (sextupoles so strong that their products overflow are not).
  bool finite = true, print = false;
  // vals lists the computed numbers to be tested, items the full print list, which may also hold
  // indices and harmonics.
  auto out = [&](const char* fmt, std::initializer_list<double> vals, fio::OutList items) {
    for (double v : vals) finite = finite && std::isfinite(v);
    if (print) fio::write(u, fmt, items);
  };
  auto run = [&]() {
    if (print) fio::write(u, "(' '/' Fourth order effects of sextupoles:')");
    if (print) fio::write(u, "(' '/' Q shift effects')");
    double a[2], b[2], c[2], g[2];
    ha4sum(3, 0, 0, 0, 0, 3, 0, 0, 0, a);
    ha4sum(2, 1, 0, 0, 1, 2, 0, 0, 0, b);
    for (int k = 0; k < 2; ++k) g[k] = -9.0 * a[k] - 3.0 * b[k];
    double d = 2.0 * g[0];
    out("(' '/20x,'G95000',6x,'dQx/dEx',10x,'dQx'/1p,4e13.5)", {g[0], g[1], d, d * ex0},
        {g[0], g[1], d, d * ex0});
    ha4sum(1, 0, 2, 0, 0, 1, 0, 2, 0, a);
    ha4sum(1, 0, 0, 2, 0, 1, 2, 0, 0, b);
    ha4sum(1, 0, 1, 1, 0, 1, 1, 1, 0, c);
    for (int k = 0; k < 2; ++k) g[k] = -(a[k] + b[k] + c[k]);
    d = 2.0 * g[0];
    out("(' '/20x,'G00950',6x,'dQy/dEy',10x,'dQy'/1p,4e13.5)", {g[0], g[1], d, d * ey0},
        {g[0], g[1], d, d * ey0});
    ha4sum(1, 0, 2, 0, 0, 1, 0, 2, 0, a);
    ha4sum(0, 1, 2, 0, 1, 0, 0, 2, 0, b);
    ha4sum(2, 1, 0, 0, 0, 1, 1, 1, 0, c);
    // One coefficient serves both cross terms: times Ey0 it is the horizontal shift, times Ex0 the
    // vertical one.
    for (int k = 0; k < 2; ++k) g[k] = -4.0 * (a[k] + b[k] + c[k]);
    out("(' '/20x,'G11110',6x,'dQx/dEy',6x,'dQy/dEx',10x,'dQx',10x,'dQy'/1p,6e13.5)",
        {g[0], g[1], ey0 * g[0], ex0 * g[0]}, {g[0], g[1], g[0], g[0], ey0 * g[0], ex0 * g[0]});
    // gg is negated in place, so the caller has to refill it before the next resonance. Both
    // emittances must be positive, which haresc has checked before it calls ha4ana.
    auto block = [&](int j, int k, int l, int m, int p, double* gg) {
      const int nx = j + k, ny = l + m;
      gg[0] = -gg[0];
      gg[1] = -gg[1];
      const double mod = std::sqrt(gg[0] * gg[0] + gg[1] * gg[1]);
      const double de = (ny * ny / ey0 + nx * nx / ex0) * std::pow(std::sqrt(ex0), nx) *
                        std::pow(std::sqrt(ey0), ny) * mod;
      // The constants match those haresc uses for order 4: 2.414213643076 is 1.553774 squared, and
      // 1.446735 is the fourth entry of kFact.
      const double dq = de * 2.414213643076 / std::sqrt(double(nx * nx + ny * ny));
      out("(' '/22x,'cos',9x,'sin',10x,'dE',10x,'dQ',6x,'dQ(20)'/' G',4i1,',',i3,3x,1p,"
          "5e12.4)",
          {gg[0], gg[1], de, dq, 1.446735 * dq},
          {j, k, l, m, n * p, gg[0], gg[1], de, dq, 1.446735 * dq});
    };
    for (int pass = 1; pass <= 2; ++pass) {
      // The harmonic stays in units of superperiods for ha4sum and is multiplied by n only for
      // printing. With n = 4 and 4Qx = 24.8 the passes use 6 and 7 and print 24 and 28.
      auto harm = [&](double q) { return int(std::trunc(q / n)) + (pass == 2 ? 1 : 0); };
      if (print) fio::write(u, "(' '/' Resonance effects')");
      int p = harm(4.0 * qx);
      ha4sum(2, 1, 0, 0, 3, 0, 0, 0, p, a);
      g[0] = 3.0 * a[0];
      g[1] = 3.0 * a[1];
      block(4, 0, 0, 0, p, g);
      p = harm(4.0 * qy);
      ha4sum(0, 1, 2, 0, 1, 0, 2, 0, p, g);
      block(0, 0, 4, 0, p, g);
      p = harm(2.0 * qx + 2.0 * qy);
      ha4sum(2, 1, 0, 0, 1, 0, 2, 0, p, a);
      ha4sum(0, 1, 2, 0, 3, 0, 0, 0, p, b);
      ha4sum(1, 0, 1, 1, 1, 0, 2, 0, p, c);
      for (int k = 0; k < 2; ++k) g[k] = a[k] + 3.0 * b[k] + 2.0 * c[k];
      block(2, 0, 2, 0, p, g);
      p = harm(2.0 * qx - 2.0 * qy);
      ha4sum(2, 1, 0, 0, 1, 0, 0, 2, p, a);
      ha4sum(0, 1, 0, 2, 3, 0, 0, 0, p, b);
      ha4sum(1, 0, 1, 1, 1, 0, 0, 2, p, c);
      for (int k = 0; k < 2; ++k) g[k] = a[k] + 3.0 * b[k] + 2.0 * c[k];
      // The difference resonance bypasses block: it is listed with its modulus only, without
      // widths.
      const double mod = std::sqrt(g[0] * g[0] + g[1] * g[1]);
      out("(' '/22x,'cos',9x,'sin',5x,'modulus'/' G2002',',',i3,3x,1p,3e12.4)", {g[0], g[1], mod},
          {n * p, g[0], g[1], mod});
    }
  };
  run();
  if (!finite) {
    aawarn("HA4ANA", "Fourth-order effects of sextupoles out of range --- not listed.");
    return;
  }
  print = true;
  run();
}
