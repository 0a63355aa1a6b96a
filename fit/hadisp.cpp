// haddsp and hadbet: the first and second momentum derivatives of the
// horizontal dispersion and the relative derivatives of both betas, at the
// interaction point (start of the range) and at the symmetry point (its
// end), as harmonic sums over the elements. The second passes move the
// phase origin to every element by rotating the running sums by one
// superperiod per element, which fills the per-element columns of the
// HARM-SHT copy in linear time.
#include "fit/ha.h"

#include <algorithm>
#include <cmath>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

// Finds how the dispersion and the beta functions change with momentum, from sums of strength
// times the cosine and sine of the phase. A first pass over the elements gives the sums seen from
// the start of the range; a second pass turns them step by step to get the value at each element.
// haddsp always stores its results in the HARM-SHT copy, where its own second order and hadtun
// read them. hadbet uses only the means and strengths, and stores per-element values just at level
// 2.
constexpr double kPi = 3.141592653589793;

}  // namespace

void haddsp(int level, double& d1ip, double& d2ip, double& d1sp, double& d2sp) {
  // With first = 1 there is no row before the range, and the row after the first element stands in
  // for it.
  const double* r0 = hatabs.row(std::max(hatabs.first - 1, 1));
  const double* re = hatabs.row(hatabs.last);
  const double b0 = r0[kLBetx], dd0 = r0[kLDx], be = re[kLBetx], dde = re[kLDx];
  const int n = hatabs.nsup;
  const bool symm = hatabs.symm;
  const double qh = kPi * hatabs.qx / n, cqh = std::cos(qh), sqh = std::sin(qh);
  const double cq = std::cos(2.0 * qh), sq = std::sin(2.0 * qh);
  double dmax[2] = {0.0, 0.0};
  d1ip = d2ip = d1sp = d2sp = 0.0;
  // The orders cannot be swapped or merged: the source of order 2 reads column DXBARP, which the
  // second loop of order 1 has filled.
  for (int order = 1; order <= 2; ++order) {
    auto source = [&](int i, const double* s) {
      double k[5];
      int cls = 0;
      hastrp(i, k, cls);
      const double d = s[kSDx];
      const double g = order == 1 ? (k[1] - 0.5 * k[2] * d) * d
                                  : (k[1] - k[2] * d) * s[kSDxp] - k[3] * d * d * d / 6.0;
      return std::sqrt(s[kSBx]) * g;
    };
    double c = 0.0, s = 0.0;
    for (int i : hatabs.elems) {
      double k[5];
      int cls = 0;
      hastrp(i, k, cls);
      if (k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0) continue;
      const double* row = hatabs.srow(i);
      const double f = source(i, row);
      c += f * std::cos(row[kSMux]);
      s += f * std::sin(row[kSMux]);
    }
    if (symm) {
      // c * cqh + s * sqh is the sum of f * cos(mu - qh), the periodic solution at the start. With
      // symmetry the range ends at phase qh, where the sum reduces to c alone, and the mirrored
      // half doubles both, which turns the divisor 2 sin(qh) into sin(qh).
      const double t1 = (c * cqh + sqh * s) * std::sqrt(b0) / sqh, t2 = std::sqrt(be) * c / sqh;
      if (order == 1) {
        d1ip = t1 - dd0;
        d1sp = t2 - dde;
      } else {
        // t1 is the periodic solution for this order, from which the result of the order before is
        // subtracted; d1ip must still hold the first order here.
        d2ip = t1 - d1ip;
        d2sp = t2 - d1sp;
      }
    } else {
      const double t1 = (c * cqh + sqh * s) * std::sqrt(b0) / (2.0 * sqh);
      if (order == 1) {
        d1ip = d1sp = t1 - dd0;
      } else {
        d2ip = d2sp = t1 - d1ip;
      }
    }
    // Kept because c and s are turned in the loop below, while the mirrored half needs the
    // unturned sums.
    const double ch = c, sh = s;
    for (int i : hatabs.elems) {
      double* row = hatabs.srow(i);
      const double cm = std::cos(row[kSMux]), sm = std::sin(row[kSMux]);
      // Sum of f * cos(mu' - mu - qh) over the elements, with mu the phase here. Elements already
      // passed count with mu' + 2 qh, which puts them one superperiod further on.
      double t = s * (sqh * cm + sm * cqh) + c * (cqh * cm - sm * sqh);
      if (symm) t += ch * (cqh * cm + sm * sqh) + sh * (sqh * cm - sm * cqh);
      t = std::sqrt(row[kSBx]) * t / (2.0 * sqh);
      if (order == 1) {
        row[kSDxp] = t - row[kSDx];
        dmax[0] = std::max(dmax[0], std::fabs(t - row[kSDx]));
      } else {
        row[kSDxpp] = t - row[kSDxp];
        dmax[1] = std::max(dmax[1], std::fabs(t - row[kSDxp]));
      }
      // Must equal the f that went into the sums above. It does, since each order writes a column
      // that its own source does not read.
      const double f = source(i, row);
      // Replaces this element's term at phase mu by the one at mu + 2 qh, ready for the next
      // element.
      c += f * (cm * cq - sq * sm - cm);
      s += f * (sm * cq + sq * cm - sm);
    }
  }
  if (level >= 1) {
    const int u = zunit.w[kZuPrint];
    fio::write(u, "(' '/' Horizontal dispersion:',t42,'first',t57,'second',t74,'third')");
    fio::write(u, "(' at interaction point',t31,1p,3e16.6)", {dd0, d1ip, d2ip});
    if (symm) fio::write(u, "(' at symmetry point',t31,1p,3e16.6)", {dde, d1sp, d2sp});
    fio::write(u, "(' maximum',t47,1p,2e16.6/' ')", {dmax[0], dmax[1]});
  }
}

void hadbet(int level, double& bxip, double& byip, double& bxsp, double& bysp) {
  const int n = hatabs.nsup;
  const bool symm = hatabs.symm;
  double q[2], cq[2], sq[2], c2q[2], s2q[2];
  for (int p = 0; p < 2; ++p) {
    // Beta errors run at twice the betatron phase, so the full advance of a superperiod takes the
    // place that half of it has in haddsp.
    q[p] = 2.0 * kPi * (p == 0 ? hatabs.qx : hatabs.qy) / n;
    cq[p] = std::cos(q[p]);
    sq[p] = std::sin(q[p]);
    c2q[p] = std::cos(2.0 * q[p]);
    s2q[p] = std::sin(2.0 * q[p]);
  }
  double c[2] = {0.0, 0.0}, s[2] = {0.0, 0.0};
  for (int i : hatabs.elems) {
    double k[5];
    int cls = 0;
    hastrp(i, k, cls);
    if (k[1] == 0.0 && k[2] == 0.0) continue;
    const double* row = hatabs.srow(i);
    const double g = k[1] - row[kSDx] * k[2];
    for (int p = 0; p < 2; ++p) {
      const double f = row[kSBx + p] * g, ph = 2.0 * row[kSMux + p];
      c[p] += f * std::cos(ph);
      s[p] += f * std::sin(ph);
    }
  }
  if (symm) {
    // Same pattern as in haddsp with doubled phases; the minus sign in the vertical plane comes
    // from the opposite focusing.
    bxip = (c[0] * cq[0] + sq[0] * s[0]) / sq[0];
    byip = -(c[1] * cq[1] + sq[1] * s[1]) / sq[1];
    bxsp = c[0] / sq[0];
    bysp = -c[1] / sq[1];
  } else {
    bxip = bxsp = (c[0] * cq[0] + sq[0] * s[0]) / (2.0 * sq[0]);
    byip = bysp = -(c[1] * cq[1] + sq[1] * s[1]) / (2.0 * sq[1]);
  }
  double bmax[2] = {0.0, 0.0};
  // Below level 2 columns BXBARP and BYBARP of the copy keep what they held before, so a caller
  // that wants them must ask for level 2.
  if (level > 1) {
    const double ch[2] = {c[0], c[1]}, sh[2] = {s[0], s[1]};
    for (int i : hatabs.elems) {
      double* row = hatabs.srow(i);
      double k[5];
      int cls = 0;
      hastrp(i, k, cls);
      const double g = k[1] - row[kSDx] * k[2];
      double cu[2], su[2];
      for (int p = 0; p < 2; ++p) {
        cu[p] = std::cos(2.0 * row[kSMux + p]);
        su[p] = std::sin(2.0 * row[kSMux + p]);
        double t = s[p] * (sq[p] * cu[p] + su[p] * cq[p]) + c[p] * (cq[p] * cu[p] - su[p] * sq[p]);
        if (symm)
          t += ch[p] * (cq[p] * cu[p] + su[p] * sq[p]) + sh[p] * (sq[p] * cu[p] - su[p] * cq[p]);
        const double v = p == 0 ? t / (2.0 * sq[0]) : -t / (2.0 * sq[1]);
        // The vertical column follows the horizontal one directly, and kSBxp + p relies on that.
        row[kSBxp + p] = v;
        bmax[p] = std::max(bmax[p], std::fabs(v));
      }
      for (int p = 0; p < 2; ++p) {
        const double f = row[kSBx + p] * g;
        // The phase is moved on by 2 q here, one superperiod in the doubled phase.
        c[p] += f * (cu[p] * c2q[p] - s2q[p] * su[p] - cu[p]);
        s[p] += f * (su[p] * c2q[p] + s2q[p] * cu[p] - su[p]);
      }
    }
  }
  if (level >= 1) {
    const int u = zunit.w[kZuPrint];
    fio::write(u, "(' '/' d(beta)/d(delta) / beta:',t37,'horizontal',t55,'vertical')");
    fio::write(u, "(' at interaction point',t31,1p,2e16.6)", {bxip, byip});
    if (symm) fio::write(u, "(' at symmetry point',t31,1p,2e16.6)", {bxsp, bysp});
    if (level >= 2)
      fio::write(u, "(' maximum',t31,1p,2e16.6/' ')", {bmax[0], bmax[1]});
    else
      fio::write(u, "(' ')");
  }
}
